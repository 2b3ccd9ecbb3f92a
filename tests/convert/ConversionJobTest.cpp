// The conversion job on its own thread, driven from this thread's event loop as the main window
// would: the loop is never blocked for long, an abort from this thread stops the job's own ffmpeg
// and no other, and no ffmpeg is left behind. The real ffmpeg converts media made for the test.
#include "convert/ConversionJob.h"
#include "convert/RowStatus.h"
#include "convert/TagWriting.h"
#include "support/Fixtures.h"
#include "support/JobSnapshot.h"
#include "support/LoopGapMeter.h"
#include "support/Processes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <map>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Lets this thread's event loop run until the condition holds; false after timeoutMs.
bool SpinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// What a job reported, collected on this thread.
struct TReports
{
    explicit TReports(TConversionJob &job)
    {
        QObject::connect(&job, &TConversionJob::RowChanged, &job, [this](const TRowOutcome &row) {
            States[row.Row].push_back(row.State);
            if (row.State == TRowState::Analysing)
                ++RowsStarted;
            if (row.IsFinal())
                Rows.push_back(row);
        });
        QObject::connect(&job, &TConversionJob::ProgressChanged, &job,
                         [this](const TProgressDisplay &d) {
                             if (!d.TimeText.isEmpty())
                                 ++Progress;
                         });
        QObject::connect(&job, &TConversionJob::Finished, &job, [this](const TConversionResult &r) {
            Result = r;
            Done = true;
        });
    }
    int RowsStarted = 0;
    int Progress = 0;
    std::vector<TRowOutcome> Rows;                // as they ended
    std::map<int, std::vector<TRowState>> States; // every change of each row
    TConversionResult Result;
    bool Done = false;
};

class ConversionJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_snapshot = Fixtures::JobSnapshot(m_tmp.path(), Path("out"));
        ASSERT_TRUE(QDir().mkpath(Path("in")));
    }

    QString Path(const QString &name) const { return m_tmp.filePath(name); }
    QString Path(const char *name) const { return Path(QString::fromUtf8(name)); }

    void AddRow(const QString &fixture, const QString &name)
    {
        Fixtures::AddJobRow(m_snapshot, Fixtures::CopyTo(fixture, Path("in"), name));
    }

    // An ffmpeg that reads its input at its real speed; with ignoreQuit it also ignores the "q".
    QString SlowFFmpeg(bool ignoreQuit)
    {
        const QString file = Path(ignoreQuit ? "stubborn-ffmpeg" : "slow-ffmpeg");
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexec '" + Fixtures::FfmpegPath().toUtf8() + "' " +
                (ignoreQuit ? "-nostdin " : "") + "-re \"$@\"\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return file;
    }

    QTemporaryDir m_tmp;
    TConversionSnapshot m_snapshot;
};

// A job over several files with tags and dates to write: this thread's loop keeps its 10 ms timer
// turning while each file is analysed, converted, tagged and dated.
TEST_F(ConversionJobTest, TheModelThreadsEventLoopIsNeverBlocked)
{
    for (int i = 1; i <= 5; ++i) {
        AddRow(Fixtures::FlvMp3(), QStringLiteral("clip %1.flv").arg(i));
        QFile input(m_snapshot.Rows.back().Path);
        ASSERT_TRUE(input.open(QIODevice::ReadWrite));
        ASSERT_TRUE(input.setFileTime(QDateTime(QDate(2009, 2, 13), QTime(23, 31, 30 + i)),
                                      QFileDevice::FileModificationTime));
    }
    m_snapshot.Controls.Output.KeepDates = true;
    m_snapshot.Controls.Tags.TagSettings = tsCustom;
    m_snapshot.Controls.Tags.Artist = QStringLiteral("Job Artist");

    TConversionJob job(m_snapshot);
    TReports reports(job);
    // The phase of a turn is the row being worked on.
    const TLoopGapMeter meter([&] { return reports.Done ? -1 : reports.RowsStarted; });
    job.Start();
    ASSERT_TRUE(SpinUntil([&] { return reports.Done; }, 300000));

    EXPECT_TRUE(reports.Result.Succeeded());
    EXPECT_EQ(reports.RowsStarted, 5);
    EXPECT_EQ(reports.Rows.size(), 5u);
    EXPECT_GT(reports.Progress, 0);
    for (int row = 1; row <= 5; ++row)
        EXPECT_TRUE(meter.TurnedIn(row))
            << "the event loop did not turn while row " << row << " ran";
    for (int i = 1; i <= 5; ++i) {
        TTagRec tags;
        const QString out = Path("out/clip %1.mp3").arg(i);
        // The dates come after the tags: the output has the source's modification time.
        EXPECT_EQ(QFileInfo(out).lastModified(),
                  QFileInfo(Path("in/clip %1.flv").arg(i)).lastModified())
            << i;
        ReadFileTags(out, tags);
        EXPECT_EQ(tags.Artist, QStringLiteral("Job Artist")) << i;
    }
}

// The tools a row starts: its conversion, nothing else. MediaInfo's analysis in process serves the
// settings (bit rate "Auto", the length), the output is judged from what ffmpeg reported and the
// source's container tags come from the row's analysis, so no further ffmpeg or ffprobe runs per
// file; the tags still reach the output. Settings that need ffmpeg's own view of the streams (the
// extract format) still get its analysis.
TEST_F(ConversionJobTest, EachRowRunsOnlyItsAnalysisAndItsConversion)
{
    const auto logged = [this](const char *name, const QString &tool) {
        const QString file = Path(name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho \"$*\" >> '" + Path("calls.log").toUtf8() + "'\nexec '" +
                tool.toUtf8() + "' \"$@\"\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return file;
    };
    m_snapshot.Tools.FFmpeg = logged("ffmpeg", Fixtures::FfmpegPath());
    m_snapshot.Tools.FFprobe = logged("ffprobe", Fixtures::FfprobePath());
    ASSERT_FALSE(m_snapshot.Tools.MediaInfoLib.isEmpty()) << "MediaInfo is needed here";
    for (int i = 1; i <= 3; ++i)
        AddRow(Fixtures::FlvMp3(), QStringLiteral("clip %1.flv").arg(i));
    m_snapshot.Controls.Tags.TagSettings = tsCopyFromSource;

    TConversionJob job(m_snapshot);
    const TConversionResult r = job.RunHere();
    ASSERT_TRUE(r.Succeeded());
    QFile log(Path("calls.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList calls = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(calls.size(), 3) << calls.join(u'\n').toStdString();
    EXPECT_EQ(calls.filter(QStringLiteral("libmp3lame -b:a 128k")).size(), 3);
    for (int i = 1; i <= 3; ++i) {
        TTagRec tags;
        ReadFileTags(Path("out/clip %1.mp3").arg(i), tags);
        EXPECT_EQ(tags.Artist, QString::fromUtf8(Fixtures::TagArtist)) << i;
    }

    log.close();
    ASSERT_TRUE(log.remove());
    m_snapshot.Controls.Encoder.OutputFormat = ofExtract;
    m_snapshot.Controls.Output.OutDir = Path("extract");
    TConversionJob extract(m_snapshot);
    ASSERT_TRUE(extract.RunHere().Succeeded());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts).size(), 6);
}

// Each row reports every step it takes, with what is known of it by then: a converted row, a row
// whose output exists under "skip", and a row ffmpeg fails on.
TEST_F(ConversionJobTest, EachRowReportsTheStatesItGoesThrough)
{
    AddRow(Fixtures::FlvMp3(), QStringLiteral("good.flv"));
    AddRow(Fixtures::FlvMp3(), QStringLiteral("there.flv"));
    AddRow(Fixtures::Corrupt(), QStringLiteral("bad.flv"));
    ASSERT_TRUE(QDir().mkpath(Path("out")));
    QFile existing(Path("out/there.mp3"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly) && existing.write("older") == 5);
    existing.close();
    m_snapshot.Controls.Output.OutputExists = opSkip;

    TConversionJob job(m_snapshot);
    TReports reports(job);
    job.Start();
    ASSERT_TRUE(SpinUntil([&] { return reports.Done; }, 120000));

    using S = TRowState;
    EXPECT_EQ(reports.States[0], (std::vector{S::Analysing, S::Converting, S::Finishing, S::Done}));
    EXPECT_EQ(reports.States[1], (std::vector{S::Analysing, S::Skipped}));
    EXPECT_EQ(reports.States[2],
              (std::vector{S::Analysing, S::Converting, S::Finishing, S::Failed}));
    ASSERT_EQ(reports.Rows.size(), 3u);
    ASSERT_EQ(reports.Result.Rows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TRowOutcome &row = reports.Rows[i];
        EXPECT_EQ(row.Row, int(i)); // in list order
        EXPECT_EQ(row.FileNo, int(i) + 1);
        EXPECT_EQ(row.FileCount, 3);
        EXPECT_EQ(row.State, reports.Result.Rows[i].State);
    }

    const TRowOutcome &good = reports.Rows[0];
    EXPECT_EQ(good.Fault, TRowFault::None);
    EXPECT_EQ(good.Output, Path("out/good.mp3"));
    EXPECT_TRUE(good.Converted);
    EXPECT_EQ(good.ExitCode, 0);
    EXPECT_TRUE(good.LogEntries.isEmpty());
    // The command names the final output, not the file ffmpeg wrote into.
    EXPECT_TRUE(good.Command.contains(Path("out/good.mp3"))) << good.Command.toStdString();

    const TRowOutcome &skipped = reports.Rows[1];
    EXPECT_EQ(skipped.Output, Path("out/there.mp3"));
    EXPECT_EQ(skipped.Note, TOutputNote::Skipped);
    EXPECT_FALSE(skipped.Converted);
    EXPECT_TRUE(skipped.Command.isEmpty());

    const TRowOutcome &bad = reports.Rows[2];
    EXPECT_EQ(bad.Fault, TRowFault::Conversion);
    EXPECT_NE(bad.OutputFault, TOutputFault::None);
    EXPECT_GT(bad.ExitCode, 0);
    EXPECT_TRUE(bad.Reason.contains(Path("in/bad.flv"))) << bad.Reason.toStdString();
    ASSERT_EQ(bad.LogEntries.size(), 1);
    EXPECT_EQ(bad.LogEntries[0].Number, 1);
    EXPECT_TRUE(bad.LogEntries[0].Text.startsWith(bad.Reason));
    EXPECT_TRUE(bad.Command.contains(Path("in/bad.flv")));
    EXPECT_EQ(reports.Result.ErrorCount, 1);
    EXPECT_FALSE(QFileInfo::exists(Path("out/bad.mp3")));
}

// Two jobs side by side, each with an ffmpeg that takes 20 s. Abort on one reaches only its own
// ffmpeg, within moments, whether ffmpeg stops on "q" or has to be killed; in the end no ffmpeg
// is left.
TEST_F(ConversionJobTest, AbortStopsOnlyTheJobsOwnFFmpeg)
{
    const QString longClip = Fixtures::FlvMp3Long(20);
    ASSERT_FALSE(longClip.isEmpty());
    AddRow(longClip, QStringLiteral("long.flv"));
    AddRow(Fixtures::FlvMp3(), QStringLiteral("after.flv"));
    const qint64 self = ::getpid();

    for (const bool ignoreQuit : {false, true}) {
        SCOPED_TRACE(ignoreQuit ? "ffmpeg ignores q" : "ffmpeg stops on q");
        QDir(Path("out")).removeRecursively();
        TConversionSnapshot a = m_snapshot;
        a.Tools.FFmpeg = SlowFFmpeg(ignoreQuit);
        a.Controls.Output.OutDir = Path("out/a");
        TConversionSnapshot b = a;
        b.Controls.Output.OutDir = Path("out/b");
        TConversionJob jobA(a);
        TConversionJob jobB(b);
        TReports ra(jobA);
        TReports rb(jobB);
        jobA.Start();
        jobB.Start();
        ASSERT_TRUE(SpinUntil([&] { return ra.Progress > 0 && rb.Progress > 0; }, 60000));

        QElapsedTimer sinceAbort;
        sinceAbort.start();
        jobA.Abort();
        ASSERT_TRUE(SpinUntil([&] { return ra.Done; }, 30000));
        EXPECT_LT(sinceAbort.elapsed(), 5000);
        ASSERT_EQ(ra.Result.Rows.size(), 1u);
        EXPECT_EQ(ra.Result.Rows[0].State, TRowState::Aborted);
        // Aborted, or the part ffmpeg made before the "q" kept under a name of its own.
        const QString status = RowStatusText(ra.Result.Rows[0], TDriverTexts::English());
        EXPECT_TRUE(status == QStringLiteral("Aborted") ||
                    status.startsWith(QStringLiteral("partial output kept: ")))
            << status.toStdString();
        EXPECT_TRUE(ra.Result.Aborted);
        EXPECT_EQ(ra.Result.Killed, ignoreQuit);
        EXPECT_FALSE(QFileInfo::exists(Path("out/a/after.mp3")));

        // The other job goes on converting.
        EXPECT_FALSE(rb.Done);
        EXPECT_GE(Processes::LiveChildren(self, QStringLiteral("ffmpeg")).size(), 1u);
        jobB.Abort();
        ASSERT_TRUE(SpinUntil([&] { return rb.Done; }, 30000));
        ASSERT_EQ(rb.Result.Rows.size(), 1u);
        EXPECT_EQ(rb.Result.Rows[0].State, TRowState::Aborted);

        EXPECT_TRUE(Processes::WaitFor(
            [&] { return Processes::LiveChildren(self, QStringLiteral("ffmpeg")).empty(); }, 5000));
    }
}

} // namespace
