// The conversion driver in process, with a recording stand-in for the windows: what a run tells
// the windows, the after-conversion choice, abort, empty outputs, vanished inputs, the early ends,
// the tag step and the batch export. The real ffmpeg converts media made by ffmpeg for the test;
// the job runs on its own thread while this thread's event loop takes its reports.
#include "convert/Driver.h"
#include "DriverRun.h"
#include "convert/LoudnessPass.h"
#include "convert/TagWriting.h"
#include "filelist/FileList.h"
#include "filelist/FileListAdd.h"
#include "support/Fixtures.h"
#include "support/Processes.h"
#include "support/TextFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include <unistd.h>

namespace {

// An aborted row: "Aborted", or the part ffmpeg made before it stopped kept under a partial name.
bool IsAbortedStatus(const QString &status)
{
    return status == QStringLiteral("Aborted") ||
           status.startsWith(QStringLiteral("partial output kept: "));
}

class TRecordingUi : public TConversionUi
{
public:
    void DisableAll() override { ++Disabled; }
    void EnableAll() override { ++Enabled; }
    void RowChanged(const TRowOutcome &row) override
    {
        Changes.push_back(row);
        if (row.State != TRowState::Analysing)
            return;
        ++RowsStarted;
        if (OnRowStarted)
            OnRowStarted(row.Row, row.FileNo);
    }
    void ProgressChanged(const TProgressDisplay &display) override
    {
        if (OnProgress)
            OnProgress(display);
    }
    void ShowProgressWindow() override { ++ProgressShown; }
    void ShowWarning(const QString &text) override { Warnings << text; }
    void ShowErrorWindow(const QString &caption, bool modal) override
    {
        ++ErrorShown;
        ErrorCaption = caption;
        ErrorModal = modal;
    }
    void HideMainAndProgress() override { ++Hidden; }
    void CloseMainWindow() override { ++Closes; }
    void PowerOff() override { ++PowerOffs; }

    int Disabled = 0;
    int Enabled = 0;
    int ProgressShown = 0;
    QStringList Warnings;
    int ErrorShown = 0;
    QString ErrorCaption;
    bool ErrorModal = false;
    int Hidden = 0;
    int Closes = 0;
    int PowerOffs = 0;
    int RowsStarted = 0;
    std::vector<TRowOutcome> Changes;
    std::function<void(int row, int fileNo)> OnRowStarted;
    std::function<void(const TProgressDisplay &)> OnProgress;
};

using TestFiles::FileHash;

class DriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        InitAppParams(m_params, m_tmp.path());
        m_tools = ResolveToolPaths(m_params);
        PrepareControls(m_controls);
        m_controls.Output.OutDirMode = odmCustom;
        m_controls.Output.OutDir = Path("out");
        m_list.SetAddSettings(FileListAddSettingsFromAppParams(m_params));
        m_driver.SetUi(&m_ui);
        QDir().mkpath(Path("in"));
    }

    QString Path(const QString &name) const { return m_tmp.filePath(name); }
    QString Path(const char *name) const { return Path(QString::fromUtf8(name)); }

    // Copies the fixture into the input folder and adds it to the list, checked.
    QString Add(const QString &fixture, const QString &name)
    {
        const QString file = Fixtures::CopyTo(fixture, Path("in"), name);
        m_list.AddToList(file, true);
        return file;
    }

    QString Status(int row) const { return m_list.CellText(row, colStatus); }

    // Starts the run and keeps this thread's event loop going until it has ended.
    TConversionResult Run(bool batchExport = false, const QString &script = {},
                          TBatchFormat format = TBatchFormat::Script)
    {
        const std::optional<TConversionResult> result = ConvertTest::RunDriverToEnd(m_driver, [&] {
            return batchExport ? m_driver.SaveBatchScript(script, format)
                               : m_driver.actConvertExecute();
        });
        if (result)
            return *result;
        TConversionResult busy;
        busy.End = TRunEnd::Busy;
        return busy;
    }

    QTemporaryDir m_tmp;
    TAppParams m_params;
    TToolPaths m_tools;
    TMainControls m_controls;
    TFileList m_list;
    TErrorLog m_log;
    TConversionDriver m_driver{m_list, m_controls, m_params, m_tools, m_log};
    TRecordingUi m_ui;
};

// ffmpeg's own exit code for converting the file to MP3.
int FFmpegExitCode(const QString &input, const QString &output)
{
    QProcess ffmpeg;
    ffmpeg.start(Fixtures::FfmpegPath(), {QStringLiteral("-y"), QStringLiteral("-i"), input,
                                          QStringLiteral("-vn"), output});
    ffmpeg.closeWriteChannel();
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit)
        return -1;
    return ffmpeg.exitCode();
}

TEST_F(DriverTest, AFailedRowIsLoggedAndBlocksTheAfterConversionChoice)
{
    Add(Fixtures::FlvMp3(), QStringLiteral("one.flv"));
    Add(Fixtures::Corrupt(), QStringLiteral("two.flv"));
    Add(Fixtures::FlvMp3(), QStringLiteral("three.flv"));
    m_controls.AfterConversion = acPowerOff;
    TRunEnd nested = TRunEnd::Finished;
    m_ui.OnRowStarted = [&](int, int) {
        if (nested == TRunEnd::Finished && !m_driver.actConvertExecute())
            nested = TRunEnd::Busy; // a second run while one runs
    };

    const TConversionResult r = Run();
    EXPECT_EQ(nested, TRunEnd::Busy);
    EXPECT_EQ(r.End, TRunEnd::Finished);
    EXPECT_EQ(r.FileCount, 3);
    EXPECT_EQ(r.ErrorCount, 1);
    EXPECT_FALSE(r.Succeeded());
    EXPECT_EQ(Status(0), QString());
    // The number is ffmpeg's own exit code for that file.
    const int code = FFmpegExitCode(Path("in/two.flv"), Path("probe.mp3"));
    ASSERT_GT(code, 0);
    EXPECT_EQ(Status(1), QStringLiteral("Error (%1)").arg(code));
    ASSERT_EQ(r.Rows.size(), 3u);
    EXPECT_EQ(r.Rows[1].ExitCode, code);
    EXPECT_EQ(r.Rows[1].State, TRowState::Failed);
    EXPECT_EQ(Status(2), QString());
    EXPECT_TRUE(QFileInfo::exists(Path("out/one.mp3")));
    EXPECT_TRUE(QFileInfo::exists(Path("out/three.mp3")));

    ASSERT_GE(m_log.Lines().size(), 5);
    EXPECT_EQ(m_log.Lines().at(0), QStringLiteral("Error # 1"));
    EXPECT_TRUE(m_log.Text().contains(QStringLiteral("File no 2 \"") + Path("in/two.flv") +
                                      QStringLiteral("\" is probably damaged!")));
    EXPECT_TRUE(m_log.Lines().contains(QStringLiteral("ExitCode: %1").arg(code)));
    EXPECT_EQ(m_log.ErrorCount(), 1);
    EXPECT_EQ(m_ui.ErrorShown, 1);
    EXPECT_EQ(m_ui.ErrorCaption, QStringLiteral("Errors (1)"));
    EXPECT_FALSE(m_ui.ErrorModal);
    EXPECT_EQ(m_ui.PowerOffs, 0);
    EXPECT_EQ(m_ui.Closes, 0);
    EXPECT_EQ(m_ui.Disabled, 1);
    EXPECT_EQ(m_ui.Enabled, 1);
    EXPECT_EQ(m_ui.ProgressShown, 1);
    EXPECT_FALSE(m_driver.Running());

    // The entry keeps the failed row's command: the shell runs it as it stands, and ffmpeg fails
    // on the file as it did in the run.
    const QString command = m_log.EntryCommand(1);
    EXPECT_EQ(command, r.Rows[1].Command);
    EXPECT_EQ(m_log.LastCommandEntry(), 1);
    ASSERT_TRUE(command.contains(Path("in/two.flv"))) << command.toStdString();
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"), command + QStringLiteral(" </dev/null")});
    ASSERT_TRUE(sh.waitForFinished(60000));
    EXPECT_EQ(sh.exitCode(), code);
    EXPECT_FALSE(QFileInfo::exists(Path("out/two.mp3")));
}

TEST_F(DriverTest, AfterConversionChoiceIsAskedForNeverCarriedOut)
{
    Add(Fixtures::FlvMp3(), QStringLiteral("clip.flv"));
    m_controls.AfterConversion = acPowerOff;
    TConversionResult r = Run();
    EXPECT_TRUE(r.Succeeded());
    EXPECT_TRUE(r.PowerOffRequested);
    EXPECT_EQ(m_ui.PowerOffs, 1); // the stand-in counts; nothing is switched off
    EXPECT_EQ(m_ui.Closes, 1);

    m_controls.AfterConversion = acCloseApplication;
    r = Run();
    EXPECT_FALSE(r.PowerOffRequested);
    EXPECT_EQ(m_ui.PowerOffs, 1);
    EXPECT_EQ(m_ui.Closes, 2);
    EXPECT_EQ(Status(0), QStringLiteral("OK - Renamed"));
}

TEST_F(DriverTest, UnattendedCloseShowsTheErrorWindowModallyUnlessSilentTwo)
{
    Add(Fixtures::Corrupt(), QStringLiteral("bad.flv"));
    m_params.RunParams.bAutoConvert = true;
    m_params.RunParams.bAutoClose = true;
    for (const int silent : {1, 2}) {
        SCOPED_TRACE(silent);
        m_ui = TRecordingUi();
        m_params.RunParams.Silent = silent;
        const TConversionResult r = Run();
        EXPECT_EQ(r.ErrorCount, 1);
        EXPECT_EQ(m_ui.ProgressShown, 0);
        EXPECT_EQ(m_ui.ErrorShown, silent == 1 ? 1 : 0);
        EXPECT_TRUE(silent != 1 || m_ui.ErrorModal);
        EXPECT_EQ(m_ui.Hidden, 1);
        EXPECT_EQ(m_ui.Closes, 1);
        EXPECT_TRUE(r.CloseRequested);
    }
}

TEST_F(DriverTest, AbortStopsAfterTheCurrentRow)
{
    const QString longClip = Fixtures::FlvMp3Long(60);
    ASSERT_FALSE(longClip.isEmpty());
    Add(longClip, QStringLiteral("first.flv"));
    Add(Fixtures::FlvMp3(), QStringLiteral("second.flv"));
    Add(Fixtures::FlvMp3(), QStringLiteral("third.flv"));
    const QString ready = m_list.Texts().Ready;
    m_controls.AfterConversion = acPowerOff;
    // One conversion after the other: the later rows have not begun when the abort comes.
    m_params.SimultaneousConversions = 1;
    // Abort from this thread as soon as ffmpeg reports progress on the first file.
    m_ui.OnProgress = [this](const TProgressDisplay &display) {
        if (!display.TimeText.isEmpty())
            m_driver.Abort();
    };

    const TConversionResult r = Run();
    EXPECT_TRUE(r.Aborted);
    EXPECT_TRUE(IsAbortedStatus(Status(0))) << Status(0).toStdString();
    EXPECT_EQ(Status(1), ready);
    EXPECT_EQ(Status(2), ready);
    EXPECT_FALSE(QFileInfo::exists(Path("out/second.mp3")));
    EXPECT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(m_ui.PowerOffs, 0);
    EXPECT_FALSE(m_driver.Running());
}

// An empty output is no conversion, however well ffmpeg ended: the row fails and nothing stays.
TEST_F(DriverTest, EmptyOutputsFailAndAreDeleted)
{
    // An "ffmpeg" that ends well but writes nothing.
    const QString fake = Path("fake-ffmpeg");
    QFile f(fake);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n"
            "for last in \"$@\"; do :; done\n"
            "[ \"$#\" -le 2 ] && exit 1\n"
            ": > \"$last\"\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    m_tools.FFmpeg = fake;

    Add(Fixtures::FlvMp3(), QStringLiteral("nothing.flv"));
    const TConversionResult r = Run();
    EXPECT_EQ(r.End, TRunEnd::Finished);
    EXPECT_EQ(r.ErrorCount, 1);
    EXPECT_EQ(Status(0), QStringLiteral("Error"));
    EXPECT_TRUE(m_log.Text().contains(QStringLiteral("nothing was encoded")));
    EXPECT_TRUE(QDir(Path("out")).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(Path("in/nothing.flv")));
}

TEST_F(DriverTest, AnInputThatVanishesFailsAloneAndInputsStayUntouched)
{
    const QString a = Add(Fixtures::FlvMp3(), QStringLiteral("a.flv"));
    const QString b = Add(Fixtures::FlvMp3(), QStringLiteral("b.flv"));
    const QString c = Add(Fixtures::FlvMp3(), QStringLiteral("c.flv"));
    const QByteArray hashA = FileHash(a);
    const QByteArray hashC = FileHash(c);
    // One conversion after the other, so b is still waiting when it goes.
    m_params.SimultaneousConversions = 1;
    // Gone while the first row converts (after the job may have looked at it already).
    m_ui.OnRowStarted = [&](int, int fileNo) {
        if (fileNo == 1 && QFileInfo::exists(b))
            QFile::remove(b);
    };

    const TConversionResult r = Run();
    EXPECT_EQ(r.ErrorCount, 1);
    EXPECT_EQ(Status(0), QString());
    EXPECT_TRUE(Status(1).startsWith(QStringLiteral("Error (")));
    EXPECT_EQ(Status(2), QString());
    EXPECT_EQ(FileHash(a), hashA);
    EXPECT_EQ(FileHash(c), hashC);
    EXPECT_TRUE(QFileInfo::exists(Path("out/c.mp3")));
    EXPECT_FALSE(QFileInfo::exists(Path("out/b.mp3")));
}

TEST_F(DriverTest, BatchExportWritesAScriptThatConvertsLikeARun)
{
    const QString name = QStringLiteral("it's \"$HOME\" `id`; x.flv");
    Add(Fixtures::FlvMp3(), name);
    Add(Fixtures::FlvAac(), QStringLiteral("plain.flv"));
    const QString ready = m_list.Texts().Ready;
    const QString script = Path("convert.sh");

    const TConversionResult r = Run(true, script);
    EXPECT_TRUE(r.BatchWritten) << r.BatchError.toStdString();
    EXPECT_TRUE(r.BatchExport);
    EXPECT_EQ(m_ui.ProgressShown, 0);
    EXPECT_EQ(Status(0), ready);
    EXPECT_TRUE(!QFileInfo::exists(Path("out")) || QDir(Path("out")).isEmpty());
    EXPECT_TRUE(QFileInfo(script).isExecutable());

    QProcess sh;
    sh.setWorkingDirectory(m_tmp.path());
    sh.start(QStringLiteral("/bin/sh"), {script});
    sh.closeWriteChannel();
    ASSERT_TRUE(sh.waitForFinished(60000));
    EXPECT_TRUE(QFileInfo(Path("out/it's \"$HOME\" `id`; x.mp3")).size() > 0);
    EXPECT_TRUE(QFileInfo(Path("out/plain.mp3")).size() > 0);
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files).size(), 2);
}

// The outputs in the folder, each with the hash of its content.
std::map<QString, QByteArray> OutputHashes(const QString &folder)
{
    std::map<QString, QByteArray> hashes;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files))
        hashes[file.fileName()] = FileHash(file.filePath());
    return hashes;
}

// The job list holds the script's commands, one complete command per line: xargs runs them side
// by side and makes exactly what the script makes, names with quotes, "$", "`" and a line break
// included.
TEST_F(DriverTest, JobListRunByXargsMakesWhatTheScriptMakes)
{
    Add(Fixtures::FlvMp3(), QStringLiteral("it's \"$HOME\" `id`; x.flv"));
    Add(Fixtures::FlvAac(), QStringLiteral("two\nlines.flv"));
    Add(Fixtures::FlvMp3(), QStringLiteral("plain.flv"));
    ASSERT_EQ(m_list.rowCount(), 3);
    const QString script = Path("convert.sh");
    const QString jobs = Path("jobs.txt");
    ASSERT_TRUE(Run(true, script).BatchWritten);
    const TConversionResult r = Run(true, jobs, TBatchFormat::JobList);
    ASSERT_TRUE(r.BatchWritten) << r.BatchError.toStdString();
    EXPECT_TRUE(QFileInfo(script).isExecutable());
    EXPECT_FALSE(QFileInfo(jobs).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(Path("out/plain.mp3")));

    QFile list(jobs);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QByteArray bytes = list.readAll();
    EXPECT_TRUE(bytes.endsWith('\n'));
    const QList<QByteArray> lines = bytes.chopped(1).split('\n');
    ASSERT_EQ(lines.size(), 4); // the comment and one line per row
    EXPECT_TRUE(lines[0].startsWith("# "));

    const auto runShell = [this](const QString &program, const QStringList &arguments,
                                 const QString &input) {
        QProcess p;
        p.setWorkingDirectory(m_tmp.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setStandardInputFile(input);
        p.start(program, arguments);
        EXPECT_TRUE(p.waitForFinished(120000));
        return QString::fromUtf8(p.readAll());
    };
    const QString scriptLog = runShell(QStringLiteral("/bin/sh"), {script}, QProcess::nullDevice());
    const std::map<QString, QByteArray> byScript = OutputHashes(Path("out"));
    ASSERT_EQ(byScript.size(), 3u) << scriptLog.toStdString();
    for (const auto &[name, hash] : byScript)
        ASSERT_TRUE(QFile::remove(Path("out/") + name));

    const QString xargsLog = runShell(
        QStringLiteral("xargs"),
        {QStringLiteral("-d"), QStringLiteral("\n"), QStringLiteral("-n"), QStringLiteral("1"),
         QStringLiteral("-P"), QStringLiteral("2"), QStringLiteral("sh"), QStringLiteral("-c")},
        jobs);
    EXPECT_EQ(OutputHashes(Path("out")), byScript) << xargsLog.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Path("out/two\nlines.mp3")));
}

// Runs that end before converting anything: each end, what the user is told, and that the
// windows are unlocked again with no row touched and no output made.
TEST_F(DriverTest, EarlyEndsTouchNoRowAndSayWhy)
{
    const auto writeFile = [this](const char *name) {
        QFile f(Path(name));
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
    };
    ASSERT_TRUE(writeFile("afile"));
    const struct
    {
        const char *Name;
        std::function<void()> Setup;
        TRunEnd End;
        QString Warning; // the start of the message shown; empty: none
    } cases[] = {
        {"no ffmpeg", [this] { m_tools.FFmpeg = Path("no-such-ffmpeg"); }, TRunEnd::NoFFmpeg,
         QStringLiteral("Could not find FFmpeg")},
        {"nothing checked", [this] { m_list.SetCell(0, colActive, false); },
         TRunEnd::NothingChecked, QString()},
        {"output folder cannot be made", [this] { m_controls.Output.OutDir = Path("afile/sub"); },
         TRunEnd::CantCreateDirectory,
         QStringLiteral("Could not create the output folder \"") + Path("afile/sub") +
             QStringLiteral("\": Not a directory")},
        {"command-line output folder cannot be made",
         [this] {
             m_params.RunParams.bAutoConvert = true;
             m_params.RunParams.OutDir = Path("afile/sub");
         },
         TRunEnd::OutputNameMessage,
         QStringLiteral("Could not create the output folder \"") + Path("afile/sub") +
             QStringLiteral("\": Not a directory")},
        {"invalid encoder setting",
         [this] { m_controls.Encoder.AudioBitrate = QStringLiteral("1x2"); },
         TRunEnd::InvalidSettings, QString()},
    };
    Add(Fixtures::FlvMp3(), QStringLiteral("clip.flv"));
    const QString ready = m_list.Texts().Ready;
    const TMainControls controls = m_controls;
    const TToolPaths tools = m_tools;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        m_controls = controls;
        m_tools = tools;
        m_params.RunParams = TRunParams();
        m_list.SetCell(0, colActive, true);
        m_ui = TRecordingUi();
        c.Setup();

        const TConversionResult r = Run();
        EXPECT_EQ(r.End, c.End);
        EXPECT_TRUE(r.CouldNotStart());
        EXPECT_FALSE(r.Succeeded());
        EXPECT_TRUE(r.Rows.empty());
        if (c.Warning.isEmpty()) {
            EXPECT_TRUE(m_ui.Warnings.isEmpty());
        } else {
            ASSERT_EQ(m_ui.Warnings.size(), 1);
            EXPECT_TRUE(m_ui.Warnings.first().startsWith(c.Warning))
                << m_ui.Warnings.first().toStdString();
            EXPECT_EQ(r.Message, m_ui.Warnings.first());
        }
        EXPECT_EQ(r.CloseRequested, c.End == TRunEnd::OutputNameMessage);
        EXPECT_EQ(m_ui.Closes, c.End == TRunEnd::OutputNameMessage ? 1 : 0);
        EXPECT_EQ(m_ui.Disabled, 1);
        EXPECT_EQ(m_ui.Enabled, 1);
        EXPECT_EQ(m_ui.ErrorShown, 0);
        EXPECT_EQ(m_ui.ProgressShown,
                  c.End == TRunEnd::NoFFmpeg || c.End == TRunEnd::NothingChecked ? 0 : 1);
        EXPECT_EQ(Status(0), ready);
        EXPECT_TRUE(!QFileInfo::exists(Path("out")) || QDir(Path("out")).isEmpty());
    }
}

// The panel's values differ from the source's tags, which ffmpeg copies by itself: only the
// driver's tag step puts the panel's values into the output.
TEST_F(DriverTest, CustomTagsFromThePanelReachTheOutput)
{
    Add(Fixtures::FlvMp3(), QStringLiteral("first.flv"));
    Add(Fixtures::FlvMp3(), QStringLiteral("second.flv"));
    m_controls.Tags.TagSettings = tsCustom;
    m_controls.Tags.Artist = QStringLiteral("Panel Artist");
    m_controls.Tags.Title = TagFileNamePlaceholder;
    m_controls.Tags.Album = QStringLiteral("Panel Album");
    m_controls.Tags.AutoNumbering = true;
    ASSERT_NE(m_controls.Tags.Artist, QString::fromUtf8(Fixtures::TagArtist));

    const TConversionResult r = Run();
    ASSERT_TRUE(r.Succeeded());
    EXPECT_EQ(r.WarningCount, 0);
    for (const char *name : {"first", "second"}) {
        SCOPED_TRACE(name);
        TTagRec tags;
        ReadFileTags(Path("out/") + QString::fromUtf8(name) + QStringLiteral(".mp3"), tags);
        EXPECT_EQ(tags.Artist, QStringLiteral("Panel Artist"));
        EXPECT_EQ(tags.Album, QStringLiteral("Panel Album"));
        EXPECT_EQ(tags.Title, QString::fromUtf8(name));
    }
    TTagRec second;
    ReadFileTags(Path("out/second.mp3"), second);
    EXPECT_EQ(second.TrackNo, QStringLiteral("2"));
}

// An output that ffmpeg made but whose tags cannot be written stays a success; the error log
// says which output and why, without a number.
TEST_F(DriverTest, TagsThatCannotBeWrittenAreLoggedAsAWarning)
{
    // An "ffmpeg" whose output is no audio file at all, though its report accounts for the file.
    const QString fake = Path("text-ffmpeg");
    QFile f(fake);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n"
            "for last in \"$@\"; do :; done\n"
            "[ \"$#\" -le 2 ] && exit 1\n"
            "printf 'no audio here' > \"$last\"\n"
            "echo 'size=       0kB time=00:00:05.00 bitrate=   0.0kbits/s speed=50x' >&2\n"
            "echo 'video:0kB audio:1kB subtitle:0kB muxing overhead: 0.1%' >&2\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    m_tools.FFmpeg = fake;
    Add(Fixtures::FlvMp3(), QStringLiteral("text.flv"));

    const TConversionResult r = Run();
    EXPECT_EQ(r.End, TRunEnd::Finished);
    EXPECT_EQ(r.ErrorCount, 0);
    EXPECT_EQ(r.WarningCount, 1);
    EXPECT_EQ(Status(0), QString());
    EXPECT_EQ(m_ui.ErrorShown, 0);
    const QString text = m_log.Text();
    EXPECT_TRUE(text.contains(QStringLiteral("The output \"") + Path("out/text.mp3") +
                              QStringLiteral("\" was made, but its tags could not be written: ")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Error #")));
    EXPECT_EQ(m_log.ErrorCount(), 0);
    // The row is done, with the warning it made.
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.Rows[0].State, TRowState::DoneWithWarnings);
    EXPECT_EQ(r.Rows[0].Fault, TRowFault::Tags);
    EXPECT_NE(r.Rows[0].TagResult, TTagResult::Ok);
    ASSERT_EQ(r.Rows[0].LogEntries.size(), 1);
    EXPECT_EQ(r.Rows[0].LogEntries[0].Number, 0);
}

// What a run reports does not depend on how many conversions run at once: a failing file in the
// middle, an existing output under "rename", chapter rows, and two rows with one output name of
// which the first fails (the second then takes the plain name, the third the "_001" one).
TEST_F(DriverTest, SeveralConversionsAtOnceReportWhatOneAfterTheOtherReports)
{
    const auto addIn = [this](const QString &fixture, const char *folder, const char *name) {
        const QString dir = Path("in/") + QString::fromUtf8(folder);
        QDir().mkpath(dir);
        m_list.AddToList(Fixtures::CopyTo(fixture, dir, QString::fromUtf8(name)), true);
    };
    addIn(Fixtures::FlvMp3(), "x", "one.flv");
    addIn(Fixtures::Corrupt(), "a", "talk.flv");
    addIn(Fixtures::FlvMp3(), "b", "talk.flv");
    addIn(Fixtures::F4vChapters(), "x", "chapters.f4v");
    addIn(Fixtures::FlvMp3(), "c", "talk.flv");
    addIn(Fixtures::FlvMp3(), "x", "three.flv");
    for (int row = 0; row < m_list.rowCount(); ++row)
        m_list.SetCell(row, colActive, true); // the chapters' file row too
    m_controls.Tags.TagSettings = tsCustom;
    m_controls.Tags.Artist = QStringLiteral("Panel Artist");
    m_controls.Tags.Title = TagFileNamePlaceholder;
    m_controls.Tags.AutoNumbering = true;

    struct TOutcome
    {
        QStringList Statuses;
        QStringList Outputs; // relative to the run's output folder
        QStringList Files;
        QStringList Tags;
        QStringList Log; // without the date lines
        int Errors = 0;
    };
    const auto run = [&](int jobs, const char *outName) {
        TOutcome o;
        const QString out = Path(outName);
        QDir().mkpath(out);
        QFile existing(out + QStringLiteral("/one.mp3"));
        EXPECT_TRUE(existing.open(QIODevice::WriteOnly) && existing.write("older") == 5);
        existing.close();
        m_controls.Output.OutDir = out;
        m_params.RunParams.SimultaneousConversions = jobs;
        const TConversionResult r = Run();
        EXPECT_EQ(r.End, TRunEnd::Finished);
        o.Errors = r.ErrorCount;
        for (int row = 0; row < m_list.rowCount(); ++row)
            o.Statuses << Status(row);
        for (const TRowOutcome &row : r.Rows)
            o.Outputs << QDir(out).relativeFilePath(row.Output);
        o.Files = QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString &file : o.Files) {
            TTagRec tags;
            ReadFileTags(out + u'/' + file, tags);
            o.Tags << file + u':' + tags.Artist + u'/' + tags.Title + u'/' + tags.TrackNo;
        }
        for (const QString &line : m_log.Lines())
            if (!line.startsWith(QStringLiteral("Date & Time:")))
                o.Log << QString(line).replace(QRegularExpression(QStringLiteral("@ 0x[0-9a-f]+")),
                                               QStringLiteral("@ 0x"));
        return o;
    };
    const TOutcome one = run(1, "out1");
    const TOutcome two = run(2, "out2");

    ASSERT_EQ(m_list.rowCount(), 9); // five files, the chapters' file and its three chapters
    EXPECT_EQ(one.Errors, 1);
    EXPECT_EQ(one.Statuses.at(0), QStringLiteral("OK - Renamed"));
    EXPECT_TRUE(one.Statuses.at(1).startsWith(QStringLiteral("Error (")));
    EXPECT_EQ(one.Statuses.at(2), QString());
    EXPECT_TRUE(one.Outputs.contains(QStringLiteral("one_001.mp3")));
    EXPECT_TRUE(one.Outputs.contains(QStringLiteral("talk.mp3")));
    EXPECT_TRUE(one.Outputs.contains(QStringLiteral("talk_001.mp3")));
    EXPECT_TRUE(one.Files.contains(QStringLiteral("chapters - 02 - Middle Part.m4a")) ||
                one.Files.contains(QStringLiteral("chapters - 02 - Middle Part.mp3")))
        << one.Files.join(u' ').toStdString();
    EXPECT_EQ(one.Files.filter(QStringLiteral(".quelvo-")).size(), 0);
    EXPECT_TRUE(one.Log.contains(QStringLiteral("Error # 1")));

    EXPECT_EQ(two.Statuses, one.Statuses);
    EXPECT_EQ(two.Outputs, one.Outputs);
    EXPECT_EQ(two.Files, one.Files);
    EXPECT_EQ(two.Tags, one.Tags);
    EXPECT_EQ(two.Log, one.Log);
    EXPECT_EQ(two.Errors, one.Errors);
}

// With several conversions at once, each failure's log entry and command reach the row that
// failed, and rows end in list order with the numbers they would get one after the other.
TEST_F(DriverTest, EachFailureReachesItsOwnRowWithSeveralConversionsAtOnce)
{
    const QString longClip = Fixtures::FlvMp3Long(20);
    ASSERT_FALSE(longClip.isEmpty());
    Add(longClip, QStringLiteral("slow.flv")); // still converting when the next rows fail
    Add(Fixtures::Corrupt(), QStringLiteral("bad one.flv"));
    Add(Fixtures::FlvMp3(), QStringLiteral("fine.flv"));
    Add(Fixtures::Corrupt(), QStringLiteral("bad two.flv"));
    m_params.RunParams.SimultaneousConversions = 3;

    const TConversionResult r = Run();
    EXPECT_EQ(r.ErrorCount, 2);
    std::vector<int> ended;
    for (const TRowOutcome &row : m_ui.Changes)
        if (row.IsFinal())
            ended.push_back(row.Row);
    EXPECT_EQ(ended, (std::vector{0, 1, 2, 3}));
    EXPECT_EQ(Status(0), QString());
    EXPECT_TRUE(Status(1).startsWith(QStringLiteral("Error ("))) << Status(1).toStdString();
    EXPECT_EQ(Status(2), QString());
    EXPECT_TRUE(Status(3).startsWith(QStringLiteral("Error ("))) << Status(3).toStdString();

    ASSERT_EQ(r.Rows.size(), 4u);
    const struct
    {
        int Number;
        int Row;
        const char *Input;
    } failures[] = {{1, 1, "in/bad one.flv"}, {2, 3, "in/bad two.flv"}};
    for (const auto &f : failures) {
        SCOPED_TRACE(f.Number);
        const TRowOutcome &row = r.Rows[std::size_t(f.Row)];
        ASSERT_EQ(row.LogEntries.size(), 1);
        EXPECT_EQ(row.LogEntries[0].Number, f.Number);
        EXPECT_TRUE(row.LogEntries[0].Text.startsWith(
            QStringLiteral("File no %1 \"%2\"").arg(f.Row + 1).arg(Path(f.Input))))
            << row.LogEntries[0].Text.toStdString();
        EXPECT_EQ(m_log.EntryCommand(f.Number), row.Command);
        EXPECT_TRUE(row.Command.contains(Path(f.Input))) << row.Command.toStdString();
    }
    EXPECT_LT(m_log.Text().indexOf(Path("in/bad one.flv")),
              m_log.Text().indexOf(Path("in/bad two.flv")));
    EXPECT_EQ(m_log.ErrorCount(), 2);
}

// Abort with several conversions running: every one of them stops, each of those rows reads
// "Aborted", and no ffmpeg is left.
TEST_F(DriverTest, AbortStopsEveryConversionThatRuns)
{
    const QString slow = Path("slow-ffmpeg");
    QFile f(slow);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Real time for conversions only; the analysis runs at full speed.
    f.write("#!/bin/sh\n[ \"$#\" -le 2 ] && exec '" + Fixtures::FfmpegPath().toUtf8() +
            "' \"$@\"\nexec '" + Fixtures::FfmpegPath().toUtf8() + "' -re \"$@\"\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    m_tools.FFmpeg = slow;
    const QString longClip = Fixtures::FlvMp3Long(60);
    ASSERT_FALSE(longClip.isEmpty());
    Add(longClip, QStringLiteral("first.flv"));
    Add(longClip, QStringLiteral("second.flv"));
    Add(longClip, QStringLiteral("third.flv"));
    const QString ready = m_list.Texts().Ready;
    m_params.RunParams.SimultaneousConversions = 2;

    std::set<int> progressing;
    QElapsedTimer sinceAbort;
    m_ui.OnProgress = [&](const TProgressDisplay &display) {
        if (!display.TimeText.isEmpty() && display.DoneSeconds > 0)
            progressing.insert(display.Row);
        if (progressing.size() == 2 && !sinceAbort.isValid()) {
            sinceAbort.start();
            m_driver.Abort();
        }
    };
    const TConversionResult r = Run();
    ASSERT_TRUE(sinceAbort.isValid()) << "two rows never converted at once";
    // ffmpeg ends on "q" at once; a generous bound for a busy machine.
    EXPECT_LT(sinceAbort.elapsed(), 10000);
    EXPECT_TRUE(r.Aborted);
    EXPECT_EQ(progressing, (std::set<int>{0, 1}));
    EXPECT_TRUE(IsAbortedStatus(Status(0))) << Status(0).toStdString();
    EXPECT_TRUE(IsAbortedStatus(Status(1))) << Status(1).toStdString();
    EXPECT_EQ(Status(2), ready);
    EXPECT_EQ(r.Rows.size(), 2u);
    for (const QString &name : QDir(Path("out")).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(name.contains(QStringLiteral(".quelvo-"))) << name.toStdString();
    EXPECT_TRUE(Processes::WaitFor(
        [] { return Processes::LiveChildren(::getpid(), QStringLiteral("ffmpeg")).empty(); },
        5000));
}

TEST(DriverFileDates, DatesAreCopiedToTheNanosecond)
{
    QTemporaryDir tmp;
    const QString a = tmp.filePath(QStringLiteral("a"));
    const QString b = tmp.filePath(QStringLiteral("b"));
    for (const QString &f : {a, b}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TFileDates dates;
    ASSERT_TRUE(ReadFileDates(a, dates));
    dates.ModifySec = 1200000000;
    dates.ModifyNsec = 987654321;
    dates.AccessSec = 1300000000;
    dates.AccessNsec = 123456789;
    ASSERT_TRUE(WriteFileDates(b, dates));
    TFileDates back;
    ASSERT_TRUE(ReadFileDates(b, back));
    EXPECT_EQ(back.ModifySec, 1200000000);
    EXPECT_EQ(back.ModifyNsec, 987654321);
    EXPECT_EQ(back.AccessSec, 1300000000);
    EXPECT_EQ(back.AccessNsec, 123456789);
    EXPECT_FALSE(ReadFileDates(tmp.filePath(QStringLiteral("missing")), dates));
}

// The audio packets of each output in the folder, as digests (the tags left out).
// The integrated loudness of every output in the folder, as ffmpeg's own meter reads it.
std::map<QString, double> OutputLoudness(const QString &folder)
{
    std::map<QString, double> lufs;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files)) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(Fixtures::FfmpegPath(),
                {"-nostats", "-i", file.filePath(), "-af", Ebur128Filter(), "-f", "null", "-"});
        p.waitForFinished(60000);
        const auto m = ParseEbur128Summary(QString::fromUtf8(p.readAll()).split(u'\n'));
        lufs[file.fileName()] = m ? m->IntegratedLufs : 0.0;
    }
    return lufs;
}

// Normalising: the run puts each row's measured loudness into the list's Loudness column, and the
// job list runs both passes per line: its outputs come out as loud as the run's. (The run measures
// with Quelvo's own meter, the job list with ffmpeg's, which prints one decimal: the gains may
// differ by a few hundredths of a dB.)
TEST_F(DriverTest, NormalisingFillsTheLoudnessColumnAndTheJobListMeasuresToo)
{
    Add(Fixtures::FlvMp3(), QStringLiteral("one.flv"));
    Add(Fixtures::FlvAac(), QStringLiteral("it's two.flv"));
    m_controls.Encoder.LoudnessMode = lmNormalise;
    ASSERT_TRUE(Run().Succeeded());
    for (int row = 0; row < 2; ++row)
        EXPECT_TRUE(m_list.DisplayText(row, colLoudness).endsWith(QStringLiteral(" LUFS"))) << row;
    const std::map<QString, double> byRun = OutputLoudness(Path("out"));
    ASSERT_EQ(byRun.size(), 2u);
    for (const auto &[name, lufs] : byRun)
        ASSERT_TRUE(QFile::remove(Path("out/") + name));

    const QString jobs = Path("jobs.txt");
    ASSERT_TRUE(Run(true, jobs, TBatchFormat::JobList).BatchWritten);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(jobs);
    p.start(QStringLiteral("xargs"),
            {QStringLiteral("-d"), QStringLiteral("\n"), QStringLiteral("-n"), QStringLiteral("1"),
             QStringLiteral("sh"), QStringLiteral("-c")});
    ASSERT_TRUE(p.waitForFinished(120000));
    const std::map<QString, double> byJobs = OutputLoudness(Path("out"));
    ASSERT_EQ(byJobs.size(), 2u) << p.readAll().toStdString();
    for (const auto &[name, lufs] : byRun) {
        ASSERT_TRUE(byJobs.count(name)) << name.toStdString();
        EXPECT_NEAR(byJobs.at(name), lufs, 0.15) << name.toStdString();
    }
}

} // namespace
