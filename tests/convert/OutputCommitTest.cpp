// Handing a converted output over to its final name: the exclusive temporary file, the judgement
// whether an output is whole, the no-replace commit and the protection of the run's inputs.
#include "convert/OutputCommit.h"
#include "ConvertTestUtil.h"
#include "convert/OutputName.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The ASSERT only returns from this helper, so a failed open is reported but the calling test goes
// on.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// An unreadable file gives an empty array, so the content checks fail instead of throwing.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class OutputCommit : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_tmp.isValid()); }
    QString Path(const QString &name) const { return m_tmp.filePath(name); }
    // A temporary file holding bytes, as ffmpeg would leave it.
    QString Temp(const QString &finalName, const QByteArray &bytes)
    {
        // Errno is printed only when no temporary path came back, as the reason the creation
        // failed.
        const TTempOutput t = CreateTemporaryOutput(Path(finalName));
        EXPECT_FALSE(t.Path.isEmpty()) << t.Errno;
        WriteBytes(t.Path, bytes);
        return t.Path;
    }
    // Hidden is included so the dot-prefixed temporary files appear, which lets a test prove that
    // none were left behind.
    QStringList Entries() const { return QDir(m_tmp.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir m_tmp;
};

} // namespace

TEST_F(OutputCommit, TemporaryNamesAreHiddenExclusiveAndKeepTheExtension)
{
    const QString final = Path(QStringLiteral("talk.mp3"));
    const TTempOutput a = CreateTemporaryOutput(final);
    const TTempOutput b = CreateTemporaryOutput(final);
    ASSERT_FALSE(a.Path.isEmpty());
    ASSERT_FALSE(b.Path.isEmpty());
    // Two calls for the same final name have to give two distinct files, each created empty in the
    // final file's folder.
    EXPECT_NE(a.Path, b.Path);
    for (const QString &p : {a.Path, b.Path}) {
        const QFileInfo fi(p);
        EXPECT_EQ(fi.absolutePath(), QFileInfo(final).absolutePath());
        EXPECT_TRUE(fi.fileName().startsWith(QStringLiteral(".talk.quelvo-"))) << p.toStdString();
        EXPECT_EQ(fi.suffix(), QStringLiteral("mp3"));
        EXPECT_EQ(fi.size(), 0);
    }
    // Creating temporary files must not create or reserve the final name itself.
    EXPECT_FALSE(QFileInfo::exists(final));

    // The mode is the ordinary one for a new file, not the private one of a temporary file.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // The two umask calls above read the mask by setting it and then restoring it, as umask can
    // only be read that way; with a mask of 022 the expected mode is 0644.
    struct stat st
    {};
    ASSERT_EQ(::stat(QFile::encodeName(a.Path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    // No extension, and a name that only just fits the file system.
    EXPECT_TRUE(QFileInfo(CreateTemporaryOutput(Path(QStringLiteral("noext"))).Path)
                    .fileName()
                    .startsWith(QStringLiteral(".noext.quelvo-")));
    // 250 characters plus ".mp3" makes a 254-character name; only success and the kept extension
    // are checked, not the hidden prefix.
    const QString longName = QString(250, u'x') + QStringLiteral(".mp3");
    const TTempOutput lng = CreateTemporaryOutput(Path(longName));
    EXPECT_FALSE(lng.Path.isEmpty()) << lng.Errno;
    EXPECT_TRUE(lng.Path.endsWith(QStringLiteral(".mp3")));

    // A folder that is not there: the reason comes back.
    const TTempOutput missing = CreateTemporaryOutput(Path(QStringLiteral("no/such/x.mp3")));
    // A missing folder gives an empty path, and errno says why.
    EXPECT_TRUE(missing.Path.isEmpty());
    EXPECT_EQ(missing.Errno, ENOENT);
}

TEST_F(OutputCommit, DevicesAreWrittenDirectly)
{
    // Both device files are written directly; a file that is missing or regular is not, and goes
    // through a temporary file.
    EXPECT_TRUE(WritesDirectly(QStringLiteral("/dev/null")));
    EXPECT_TRUE(WritesDirectly(QStringLiteral("/dev/full")));
    EXPECT_FALSE(WritesDirectly(Path(QStringLiteral("absent.mp3"))));
    WriteBytes(Path(QStringLiteral("there.mp3")), "x");
    EXPECT_FALSE(WritesDirectly(Path(QStringLiteral("there.mp3"))));
}

TEST(OutputJudgement, ExitCodeWordsSizeAndLengthDecide)
{
    // The banner's progress line reports 4 s of output, the length most of the cases compare
    // against.
    const QStringList banner = {
        QStringLiteral("ffmpeg version 6.1"),
        QStringLiteral("size=      64kB time=00:00:04.00 bitrate= 128kbits/s")};
    // Signal defaults to 0, so only the "killed" case expects a signal number.
    struct TCase
    {
        const char *Name;
        // Read from the cases, in order: exit code, ffmpeg's lines, output size in bytes, an
        // expected and a read-back length in ms (-1 where not known), whether the run was stopped,
        // and sometimes a promised source length.
        TOutputCheck Check;
        TOutputFault Fault;
        int Signal = 0;
    };
    const auto lines = [&](std::initializer_list<const char *> extra) {
        QStringList l = banner;
        for (const char *e : extra)
            l << QString::fromUtf8(e);
        return l;
    };
    // Worked cases: 4000 of 60000 ms is clearly short, but kept when the run was stopped; exit 137
    // with a stop is Aborted, without one it is Killed with signal 9; exit 255 is an ordinary
    // failure.
    const std::vector<TCase> cases = {
        {"whole", {0, banner, 65536, 4000, 4010, false}, TOutputFault::None},
        {"length unknown", {0, banner, 65536, 0, -1, false}, TOutputFault::None},
        {"a little short", {0, banner, 65536, 5000, 4900, false}, TOutputFault::None},
        {"clearly short", {0, banner, 4096, 60000, 4000, false}, TOutputFault::Incomplete},
        {"stopped with q keeps the usable part",
         {0, banner, 4096, 60000, 4000, true},
         TOutputFault::None},
        {"empty file, exit 0", {0, banner, 0, 4000, -1, false}, TOutputFault::NothingEncoded},
        {"tags only: ffmpeg says nothing was encoded",
         {0,
          {QStringLiteral("size=       1kB time=00:00:00.00 bitrate=N/A speed=   0x"),
           QStringLiteral("video:0kB audio:0kB subtitle:0kB other streams:0kB global headers:0kB "
                          "muxing overhead: unknown"),
           QStringLiteral("Output file is empty, nothing was encoded (check -ss / -t / -frames "
                          "parameters if used)")},
          561,
          0,
          0},
         TOutputFault::NothingEncoded},
        {"summary of no audio",
         {0, lines({"video:0kB audio:0kB subtitle:0kB global headers:0kB muxing overhead: 5%"}),
          600, 4000, 4000},
         TOutputFault::NothingEncoded},
        {"read back: no packet", {0, banner, 600, 4000, 0, false}, TOutputFault::NothingEncoded},
        {"a source that promised 66 s gave 0.18 s, though ffmpeg reports it whole",
         {0, banner, 3904, 180, 180, false, 66000},
         TOutputFault::Incomplete},
        {"promised length met within a tenth",
         {0, banner, 65536, 4000, 4000, false, 4400},
         TOutputFault::None},
        {"stopped: the promised length does not count",
         {0, banner, 4096, 4000, -1, true, 66000},
         TOutputFault::None},
        {"stopped before any audio: tags only",
         {0, {QStringLiteral("size=       1kB time=00:00:00.00 bitrate=N/A")}, 609, 0, -1, true},
         TOutputFault::Empty},
        {"stopped before any report", {0, {}, 609, -1, -1, true}, TOutputFault::Empty},
        {"trailer not written, exit 0",
         {0, lines({"[mp3 @ 0x1] Error writing trailer of out.mp3: No space left on device"}), 4096,
          4000, -1, false},
         TOutputFault::NoSpace},
        {"muxing error, exit 0",
         {0, lines({"av_interleaved_write_frame(): Input/output error", "Error muxing a packet"}),
          4096, 4000, -1, false},
         TOutputFault::WriteError},
        {"disk full, exit 1",
         {1, lines({"Error writing trailer: No space left on device", "Conversion failed!"}), 4096,
          4000, -1, false},
         TOutputFault::NoSpace},
        {"permission denied",
         {1, lines({"/ro/x.mp3: Permission denied"}), 0, 4000, -1, false},
         TOutputFault::PermissionDenied},
        {"corrupt input",
         {1, lines({"/in/x.flv: Invalid data found when processing input"}), 0, 0, -1, false},
         TOutputFault::InputInvalid},
        {"other failure",
         {1, lines({"Unknown encoder 'x'"}), 0, 0, -1, false},
         TOutputFault::Failed},
        {"killed", {137, banner, 4096, 60000, -1, false}, TOutputFault::Killed, 9},
        {"aborted and killed", {137, banner, 4096, 60000, -1, true}, TOutputFault::Aborted},
        {"ffmpeg's own exit on a signal",
         {255, banner, 4096, 60000, -1, false},
         TOutputFault::Failed},
        {"a device: no size", {0, banner, -1, 4000, -1, false}, TOutputFault::None},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TOutputVerdict v = JudgeOutput(c.Check);
        // The enums are compared as ints so gtest can print them when they differ.
        EXPECT_EQ(int(v.Fault), int(c.Fault));
        EXPECT_EQ(v.Signal, c.Signal);
        EXPECT_EQ(v.Keep(), c.Fault == TOutputFault::None);
        // Empty is the only fault that is neither kept nor counted as a failure, as in a run
        // stopped before any audio was written.
        EXPECT_EQ(v.Failed(), c.Fault != TOutputFault::None && c.Fault != TOutputFault::Empty);
    }
    EXPECT_EQ(int(FaultOfErrno(ENOSPC)), int(TOutputFault::NoSpace));
    EXPECT_EQ(int(FaultOfErrno(EACCES)), int(TOutputFault::PermissionDenied));
    // A read-only file system counts as permission denied, like EACCES.
    EXPECT_EQ(int(FaultOfErrno(EROFS)), int(TOutputFault::PermissionDenied));
    EXPECT_EQ(int(FaultOfErrno(EIO)), int(TOutputFault::WriteError));
}

TEST(OutputJudgement, LogKeepsTheReasonAndDropsTheNoise)
{
    const QStringList raw = {
        QStringLiteral("ffmpeg version 6.1 Copyright (c) 2000-2023"),
        QStringLiteral("  configuration: --prefix=/usr"),
        QStringLiteral("  libavutil      58. 29.100 / 58. 29.100"),
        QStringLiteral("Last message repeated 3 times"),
        QStringLiteral("/in/bad.flv: Invalid data found when processing input"),
        QStringLiteral(""),
    };
    // The version, configuration, library version, repeat-notice and blank lines are all dropped;
    // only the reason for the failure is kept.
    const QStringList kept = LogOutputLines(raw);
    EXPECT_EQ(kept,
              QStringList{QStringLiteral("/in/bad.flv: Invalid data found when processing input")});
    EXPECT_EQ(FailureLines(raw), kept);

    // Only the last few failure lines are forced in; earlier repeats stay filtered.
    QStringList many;
    // Twenty failure lines and one progress line give six kept lines, which hold the last failure
    // line but not the first.
    for (int i = 0; i < 20; ++i)
        many << QStringLiteral("[flv @ 0x1] Invalid data found when processing input %1").arg(i);
    many << QStringLiteral("size=  1kB time=00:00:01.00 bitrate=1kbits/s");
    EXPECT_EQ(LogOutputLines(many).size(), 6);
    EXPECT_TRUE(LogOutputLines(many).contains(many.at(19)));
    EXPECT_FALSE(LogOutputLines(many).contains(many.at(0)));

    const TCommitTexts texts;
    TOutputVerdict v;
    v.Fault = TOutputFault::Killed;
    v.Signal = 9;
    // A "%s" inside the file name stays literal in the headline instead of being treated as a
    // placeholder.
    EXPECT_EQ(FailureHeadline(texts, v, 3, QStringLiteral("/in/%s.flv")),
              QStringLiteral("File no 3 \"/in/%s.flv\" could not be converted: ffmpeg was killed "
                             "by signal 9!"));
    v.Fault = TOutputFault::InputInvalid;
    EXPECT_EQ(FailureHeadline(texts, v, 2, QStringLiteral("/in/a.flv")),
              QStringLiteral("File no 2 \"/in/a.flv\" is probably damaged!"));
    v.Fault = TOutputFault::NoSpace;
    EXPECT_TRUE(FailureHeadline(texts, v, 2, QStringLiteral("/a"))
                    .contains(QStringLiteral("No space left on device")));
    // The headline, an "ExitCode:" line and each given line are joined with newlines.
    EXPECT_EQ(OutputFailureText(QStringLiteral("H"), 1, {QStringLiteral("a"), QStringLiteral("b")}),
              QStringLiteral("H\nExitCode: 1\na\nb"));
}

TEST(OutputJudgement, ShortfallTolerance)
{
    // The time is taken from the progress line: 00:00:32.65 is 32650 ms.
    EXPECT_EQ(ReportedTimeMs({QStringLiteral("size=  512kB time=00:00:32.65 bitrate= 128.4kbits/s"),
                              QStringLiteral("video:0kB audio:512kB")}),
              32650);
    // 01:02:03.5 is 3600000 + 120000 + 3000 + 500 = 3723500 ms; a time of N/A, or no progress line
    // at all, gives -1.
    EXPECT_EQ(ReportedTimeMs({QStringLiteral("size=1kB time=01:02:03.5 bitrate=1kbits/s")}),
              3723500);
    EXPECT_EQ(ReportedTimeMs({QStringLiteral("size=N/A time=N/A bitrate=N/A")}), -1);
    EXPECT_EQ(ReportedTimeMs({QStringLiteral("Conversion failed!")}), -1);

    // An unknown actual length or an expected length of 0 is never short, and neither is a longer
    // one.
    EXPECT_FALSE(IsClearlyShorter(-1, 5000));
    EXPECT_FALSE(IsClearlyShorter(100, 0));
    EXPECT_FALSE(IsClearlyShorter(3000, 5000)); // 2 s: rounding and track differences
    // The cases fit an allowed shortfall of the larger of 2 s and a tenth: 2100 of 5000 ms missing
    // is too much, 6000 of 60000 is allowed, 7000 is not.
    EXPECT_TRUE(IsClearlyShorter(2900, 5000));
    EXPECT_FALSE(IsClearlyShorter(54000, 60000)); // a tenth of a long file
    EXPECT_TRUE(IsClearlyShorter(53000, 60000));
    EXPECT_FALSE(IsClearlyShorter(6000, 5000));
}

// ffmpeg's own report of what it wrote decides whether the file has to be read again.
TEST(OutputJudgement, TheReportAccountsForTheFile)
{
    const QString summary = QStringLiteral(
        "video:0kB audio:470kB subtitle:0kB other streams:0kB global headers:0kB muxing "
        "overhead: 0.096036%");
    const QStringList older = {
        QStringLiteral("size=     256kB time=00:00:22.07 bitrate= 95.0kbits/s"),
        QStringLiteral("size=     470kB time=00:00:30.04 bitrate= 128.2kbits/s"), summary};
    // Newer versions print the summary before the last progress line and count in KiB.
    const QStringList newer = {
        QStringLiteral("[out#0/mp3 @ 0x1] ") + summary,
        QStringLiteral("size=     470KiB time=00:00:30.04 bitrate=128.2kbits/s")};
    // 470kB and 470KiB both mean 470 * 1024 = 481280 bytes, whichever order the summary and the
    // progress line come in.
    EXPECT_EQ(ReportedSizeBytes(older), 470 * 1024);
    EXPECT_EQ(ReportedSizeBytes(newer), 470 * 1024);
    EXPECT_EQ(ReportedSizeBytes({QStringLiteral("size=N/A time=00:00:01.00 bitrate=N/A")}), -1);
    // The size is taken only from a progress line, so a summary alone gives -1.
    EXPECT_EQ(ReportedSizeBytes({summary}), -1);
    EXPECT_TRUE(HasMuxerSummary(older));
    EXPECT_TRUE(HasMuxerSummary(newer));
    // Dropping the last line of the older log removes its summary.
    EXPECT_FALSE(HasMuxerSummary(older.mid(0, 2)));

    // The real file is 253 bytes larger than the reported size and a file 500 bytes smaller still
    // matches, but a 4 KiB file or a 600 KiB file does not; without a summary, or without a
    // reported size, nothing matches.
    EXPECT_TRUE(OutputMatchesReport(older, 481533)); // the real file of that run
    EXPECT_TRUE(OutputMatchesReport(newer, 470 * 1024 - 500));
    EXPECT_FALSE(OutputMatchesReport(older, 4096));             // cut after ffmpeg ended
    EXPECT_FALSE(OutputMatchesReport(older, 600 * 1024));       // something else wrote to it
    EXPECT_FALSE(OutputMatchesReport(older.mid(0, 2), 481533)); // no summary: trailer unsure
    EXPECT_FALSE(OutputMatchesReport({summary}, 481533));
}

TEST(OutputJudgement, ProbedLengthOfAFixture)
{
    const QString wav = Fixtures::Wav();
    ASSERT_FALSE(wav.isEmpty());
    const qint64 ms = ProbeDurationMs(Fixtures::FfmpegPath(), wav);
    // The 3 s fixture has to probe to within 50 ms; a missing file or an empty ffmpeg path gives
    // -1.
    EXPECT_NEAR(double(ms), 3000.0, 50.0);
    EXPECT_EQ(ProbeDurationMs(Fixtures::FfmpegPath(), QStringLiteral("/nonexistent.mp3")), -1);
    EXPECT_EQ(ProbeDurationMs(QString(), wav), -1);

    // A file cut after it was written whole: its header still claims the full length.
    QTemporaryDir tmp;
    const QString mp3 = tmp.filePath(QStringLiteral("cut.mp3"));
    QProcess ffmpeg;
    ffmpeg.start(Fixtures::FfmpegPath(),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                  Fixtures::FlvMp3Long(20), QStringLiteral("-vn"), mp3});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    // Written whole, the 20 s file probes to within 200 ms of its length.
    EXPECT_NEAR(double(ProbeDurationMs(Fixtures::FfmpegPath(), mp3)), 20000.0, 200.0);
    ASSERT_TRUE(QFile::resize(mp3, 8192));
    const qint64 cut = ProbeDurationMs(Fixtures::FfmpegPath(), mp3);
    EXPECT_GE(cut, 0);
    // After the cut to 8192 bytes, under 1 s is measured even though the header claims more.
    EXPECT_LT(cut, 1000);

    // A file of tags alone, which ffmpeg cannot read back as media: no packet, no length.
    const QString tagsOnly = tmp.filePath(QStringLiteral("tags-only.mp3"));
    ASSERT_TRUE(QFile::resize(mp3, 0));
    QFile f(tagsOnly);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("ID3\x04\0\0\0\0\0\x10") + QByteArray(16, '\0'));
    f.close();
    // The probe runs but finds no packet, which gives 0, not the -1 of a failed probe.
    EXPECT_EQ(ProbeDurationMs(Fixtures::FfmpegPath(), tagsOnly), 0);
}

TEST(OutputJudgement, PartialOutputsGetANameOfTheirOwn)
{
    // ".partial" goes before the last extension of the file name.
    EXPECT_EQ(PartialOutputName(QStringLiteral("/out/talk.mp3")),
              QStringLiteral("/out/talk.partial.mp3"));
    // A dot earlier in the file name, like the one in "v1.2", does not count as the extension.
    EXPECT_EQ(PartialOutputName(QStringLiteral("/out/v1.2 talk.m4a")),
              QStringLiteral("/out/v1.2 talk.partial.m4a"));
    // A dot in the folder name is ignored, and a name without an extension just gets ".partial"
    // appended.
    EXPECT_EQ(PartialOutputName(QStringLiteral("/out.d/noext")),
              QStringLiteral("/out.d/noext.partial"));
    // A leading dot alone does not make an extension.
    EXPECT_EQ(PartialOutputName(QStringLiteral("/out/.hidden")),
              QStringLiteral("/out/.hidden.partial"));
    // The placeholders are filled in order, and a "%s" inside an inserted value stays literal.
    EXPECT_EQ(FormatPlaceholders(
                  QStringLiteral("kept: %s (%s of %s s)"),
                  {QStringLiteral("a%s.mp3"), QStringLiteral("125"), QStringLiteral("1800")}),
              QStringLiteral("kept: a%s.mp3 (125 of 1800 s)"));
}

TEST_F(OutputCommit, CommitNeverReplacesUnlessOverwriting)
{
    // An empty input set, so only the policy decides.
    const TInputSet none;
    const QString final = Path(QStringLiteral("talk.mp3"));

    // Free name: the temporary file takes it.
    QString temp = Temp(QStringLiteral("talk.mp3"), "first");
    // The name is free, so the temporary file takes it unchanged and no longer exists under its
    // own name.
    TCommitResult r = CommitOutput(temp, final, TCommitPolicy::Rename, none);
    EXPECT_TRUE(r.Ok);
    EXPECT_FALSE(r.Renamed);
    EXPECT_EQ(r.Final, final);
    EXPECT_EQ(ReadBytes(final), "first");
    EXPECT_FALSE(QFileInfo::exists(temp));

    // The name appeared meanwhile, policy rename: the next free name.
    temp = Temp(QStringLiteral("talk.mp3"), "second");
    // Under Rename the next free name is talk_001.mp3, and the file already at the name keeps its
    // bytes.
    r = CommitOutput(temp, final, TCommitPolicy::Rename, none);
    EXPECT_TRUE(r.Ok);
    EXPECT_TRUE(r.Renamed);
    EXPECT_EQ(r.Final, Path(QStringLiteral("talk_001.mp3")));
    EXPECT_EQ(ReadBytes(final), "first");
    EXPECT_EQ(ReadBytes(r.Final), "second");

    // Policy skip: the other file stays, ours goes.
    temp = Temp(QStringLiteral("talk.mp3"), "third");
    // Skip still counts as Ok; the other file stays and our temporary file is deleted.
    r = CommitOutput(temp, final, TCommitPolicy::Skip, none);
    EXPECT_TRUE(r.Ok);
    EXPECT_TRUE(r.Skipped);
    EXPECT_EQ(ReadBytes(final), "first");
    EXPECT_FALSE(QFileInfo::exists(temp));

    // Policy overwrite replaces, in one step.
    temp = Temp(QStringLiteral("talk.mp3"), "fourth");
    r = CommitOutput(temp, final, TCommitPolicy::Overwrite, none);
    EXPECT_TRUE(r.Ok);
    EXPECT_FALSE(r.Renamed);
    EXPECT_EQ(ReadBytes(final), "fourth");

    // Only the two committed names are left, so no hidden temporary file stayed behind in any of
    // the steps.
    EXPECT_EQ(Entries(), (QStringList{QStringLiteral("talk.mp3"), QStringLiteral("talk_001.mp3")}));

    // A temporary file that vanished: the reason comes back.
    r = CommitOutput(Path(QStringLiteral(".gone.mp3")), Path(QStringLiteral("gone.mp3")),
                     TCommitPolicy::Rename, none);
    // A temporary file that is not there gives a failed commit with ENOENT.
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Errno, ENOENT);
}

TEST_F(OutputCommit, InputsOfTheRunAreNeverReplacedHoweverSpelled)
{
    const QString song = Path(QStringLiteral("song.mp3"));
    WriteBytes(song, "input bytes");
    // A symbolic link to the input, one more spelling of the same file.
    ASSERT_TRUE(QFile::link(song, Path(QStringLiteral("link.mp3"))));
    TInputSet inputs;
    inputs.Add(Path(QStringLiteral("other.flv"))); // absent: adds nothing
    // A path that does not exist is not added, so the set stays empty.
    EXPECT_TRUE(inputs.IsEmpty());
    inputs.Add(song);

    const QString dotted = m_tmp.path() + QStringLiteral("/./") + QStringLiteral("song.mp3");
    const QString doubled = m_tmp.path() + QStringLiteral("//song.mp3");
    // The plain path, a "/./" path, a doubled slash and the link all have to be seen as the input.
    for (const QString &spelling : {song, dotted, doubled, Path(QStringLiteral("link.mp3"))}) {
        SCOPED_TRACE(spelling.toStdString());
        EXPECT_TRUE(inputs.Contains(spelling));
        const QString temp = Temp(QStringLiteral("song.mp3"), "output");
        // Even under Overwrite, a commit onto an input is renamed, so the input keeps its bytes.
        const TCommitResult r = CommitOutput(temp, spelling, TCommitPolicy::Overwrite, inputs);
        EXPECT_TRUE(r.Ok);
        EXPECT_TRUE(r.Renamed);
        EXPECT_EQ(ReadBytes(song), "input bytes");
        EXPECT_EQ(ReadBytes(r.Final), "output");
    }
    // A renamed output does not become an input of the run.
    EXPECT_FALSE(inputs.Contains(Path(QStringLiteral("song_001.mp3"))));

    // The naming sees it too: under overwrite another input of the run is renamed.
    TOutputControls out;
    out.OutputExists = opOverwrite;
    const TOutputRow row{Path(QStringLiteral("song.flv")), false, {}, {}};
    // With the run's inputs passed, the naming renames even under overwrite, since song.mp3 is an
    // input; without them it returns song.mp3 itself.
    const TOutputName named = GetOutputFileName(row, QStringLiteral(".mp3"), out, {}, {}, &inputs);
    EXPECT_EQ(named.Action, TOutputNameAction::Use);
    EXPECT_NE(QFileInfo(named.Path).fileName(), QStringLiteral("song.mp3"));
    EXPECT_TRUE(QFileInfo(named.Path).fileName().startsWith(QStringLiteral("song_")));
    EXPECT_EQ(named.Status, QStringLiteral("OK - Renamed"));
    // Without the run's inputs it would overwrite.
    EXPECT_EQ(GetOutputFileName(row, QStringLiteral(".mp3"), out, {}).Path, song);
}
