/*
 * Tests how a conversion's console output turns into progress. ParseProgressEntry reads one ffmpeg
 * status line into texts and clamped seconds, and ProgressPercent turns a position within a
 * duration into 0 to 100. TProgressTracker shares a TRunState with the run. On each conev call it
 * reads the growing state.OutputLines and ignores everything up to the end of ffmpeg's output
 * listing. It then takes the newest entry and reports a changed display through its callback.
 * Abort sends "q" and, after the grace time, terminates the ffmpeg path. FilterOutputLines trims a
 * run's lines for the log.
 */
#include "convert/Progress.h"
#include "base/ConRun.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

// A null size, bitrate or speed means the value must be reported as not found, with an empty text.
struct EntryCase
{
    const char *entry;
    bool timeFound;
    const char *time;
    qint64 seconds;
    const char *size; // nullptr: not found
    const char *bitrate;
    const char *speed;
};

TEST(ParseProgressEntry, ReadsEveryValueOfAnEntry)
{
    // Seconds come from rounding the time (32.65 → 33). Sizes in kB are rescaled with two
    // decimals: 2048kB gives "2.00 MB" and 0kB gives " 0 bytes" with its leading blank. The
    // bitrate gains a blank before its unit, and padded speeds lose their blanks. "Lsize=" counts
    // as a size, and a size is found even when the time after it is not.
    const EntryCase cases[] = {
        {"size=     512kB time=00:00:32.65 bitrate= 128.4kbits/s speed=31.2x", true, "00:00:32.65",
         33, "512.00 KB", "128.4 kbits/s", "31.2x"},
        // Halves round to the even neighbour.
        {"size=     100kB time=00:01:30.50 bitrate= 9.0kbits/s speed=2x", true, "00:01:30.50", 90,
         "100.00 KB", "9.0 kbits/s", "2x"},
        {"size=     100kB time=00:01:31.50 bitrate= 9.0kbits/s speed=2x", true, "00:01:31.50", 92,
         "100.00 KB", "9.0 kbits/s", "2x"},
        // Another unit than kB is shown as ffmpeg wrote it.
        {"size=    1024KiB time=00:00:05.00 bitrate=1677.7kbits/s speed=  50x", true, "00:00:05.00",
         5, "1024KiB", "1677.7 kbits/s", "50x"},
        {"size=N/A time=00:01:31.00 bitrate=N/A speed=N/A", true, "00:01:31.00", 91, "N/A", "N/A",
         "N/A"},
        // The final statistics line ("Lsize=") and video counters before it.
        {"frame=  125 fps=0.0 q=-1.0 Lsize=    2048kB time=00:00:05.00 bitrate=3355.4kbits/s "
         "speed=40x",
         true, "00:00:05.00", 5, "2.00 MB", "3355.4 kbits/s", "40x"},
        {"size=       0kB time=00:00:00.00 bitrate=N/A speed=N/A", true, "00:00:00.00", 0,
         " 0 bytes", "N/A", "N/A"},
        // A time at the very end (no blank after it) is not taken.
        {"size=       1kB time=00:00:01.00", false, "", 0, "1.00 KB", nullptr, nullptr},
        {"Stream mapping:", false, "", 0, nullptr, nullptr, nullptr},
    };
    for (const EntryCase &c : cases) {
        SCOPED_TRACE(c.entry);
        const TProgressEntry e = ParseProgressEntry(QString::fromUtf8(c.entry));
        EXPECT_EQ(e.TimeFound, c.timeFound);
        EXPECT_EQ(e.TimeText, QString::fromUtf8(c.time));
        EXPECT_EQ(e.Seconds, c.seconds);
        EXPECT_EQ(e.SizeFound, c.size != nullptr);
        EXPECT_EQ(e.SizeText, QString::fromUtf8(c.size ? c.size : ""));
        EXPECT_EQ(e.BitrateFound, c.bitrate != nullptr);
        EXPECT_EQ(e.BitrateText, QString::fromUtf8(c.bitrate ? c.bitrate : ""));
        EXPECT_EQ(e.SpeedFound, c.speed != nullptr);
        EXPECT_EQ(e.SpeedText, QString::fromUtf8(c.speed ? c.speed : ""));
    }
}

// A file's metadata can put any text where an entry is parsed; numbers beyond every real run
// are limited instead of overflowing.
TEST(ParseProgressEntry, LimitsNumbersOfHostileEntries)
{
    // Seconds are held between -2147483648 and 2147483648: infinities go to a bound and nan to 0.
    // An oversized size turns into the fixed limit shown, keeping its sign. Minutes far beyond any
    // real run are clamped as well.
    const struct
    {
        const char *entry;
        qint64 seconds;
        const char *size;
    } cases[] = {
        {"size=99999999999999999kB time=00:00:01.00 x", 1, "1073741824.00 GB"},
        {"size=-99999999999999999kB time=0:0:-1e300 x", -2147483648, "-1073741824.00 GB"},
        {"size=1kB time=0:0:1e300 x", 2147483648, "1.00 KB"},
        {"size=1kB time=0:0:inf x", 2147483648, "1.00 KB"},
        {"size=1kB time=0:0:-inf x", -2147483648, "1.00 KB"},
        {"size=1kB time=0:0:nan x", 0, "1.00 KB"},
        {"size=1kB time=0:99999999999:377777777777777777777777777777777777777777777777777777.5 x",
         2147483648, "1.00 KB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        const TProgressEntry e = ParseProgressEntry(QString::fromUtf8(c.entry));
        EXPECT_TRUE(e.TimeFound);
        EXPECT_EQ(e.Seconds, c.seconds);
        EXPECT_EQ(e.SizeText, QString::fromUtf8(c.size));
    }
    // Neither a huge position nor a huge duration overflows the percentage; they give 100 and 0.
    EXPECT_EQ(ProgressPercent(std::numeric_limits<qint64>::max(), 1), 100);
    EXPECT_EQ(ProgressPercent(1, std::numeric_limits<qint64>::max()), 0);
}

// Inputs that once showed undefined behaviour; the sanitizer build of the tests watches them.
TEST(ParseProgressEntry, FormerCrashersParseAsEntries)
{
    // The count check makes sure the three stored inputs are really read, since an empty folder
    // would pass the loop unnoticed.
    const QDir dir(QStringLiteral(QUELVO_TEST_SOURCE_DIR "/fuzz/corpus/progress"));
    const QStringList names = dir.entryList({QStringLiteral("progress-*")}, QDir::Files);
    ASSERT_EQ(names.size(), 3);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const TProgressEntry e = ParseProgressEntry(QString::fromUtf8(file.readAll()));
        EXPECT_TRUE(e.SizeFound);
        // Only bounds are checked: each stored input must yield a size and seconds within 0 to
        // 2147483648.
        EXPECT_GE(e.Seconds, 0);
        EXPECT_LE(e.Seconds, 2147483648);
    }
}

TEST(ProgressPercent, RoundsHalfToEvenAndStaysWithinZeroToHundred)
{
    const struct
    {
        qint64 seconds, duration;
        int percent;
    } cases[] = {{90, 180, 50}, {91, 180, 51}, {200, 180, 100}, {180, 180, 100}, {0, 180, 0},
                 {90, 0, 0},    {90, -5, 0},   {1, 200, 0},     {3, 200, 2},     {5, 200, 2}};
    // 91 of 180 is 50.6 and gives 51. 1/200 is 0.5 and 5/200 is 2.5, and both round down to the
    // even neighbour, while 3/200, 1.5, rounds up to 2. A position past the end gives 100, and a
    // duration of zero or below gives 0.
    for (const auto &c : cases)
        EXPECT_EQ(ProgressPercent(c.seconds, c.duration), c.percent)
            << c.seconds << " of " << c.duration;
}

// What ffmpeg prints before its first progress entry; the input's and the output's metadata both
// hold a title that looks like a progress entry.
QStringList OutputListing()
{
    // Both titles look like an entry at 02:42 of the three-minute input, which is 90 %, so any
    // display taken from them before the listing ends would show in the tests below.
    return {
        QStringLiteral("Input #0, mp3, from 'in.mp3':"),
        QStringLiteral("  Metadata:"),
        QStringLiteral("    title           : size=99999kB time=00:02:42.00 bitrate=1kbits/s x"),
        QStringLiteral("  Duration: 00:03:00.00, start: 0.025057, bitrate: 64 kb/s"),
        QStringLiteral("  Stream #0:0: Audio: mp3, 44100 Hz, mono, fltp, 64 kb/s"),
        QStringLiteral("Stream mapping:"),
        QStringLiteral("  Stream #0:0 -> #0:0 (mp3 (mp3float) -> mp3 (libmp3lame))"),
        QStringLiteral("Press [q] to stop, [?] for help"),
        QStringLiteral("Output #0, mp3, to 'out.mp3':"),
        QStringLiteral("  Metadata:"),
        QStringLiteral("    TIT2            : size=99999kB time=00:02:42.00 bitrate=1kbits/s x"),
        QStringLiteral("  Stream #0:0: Audio: mp3, 44100 Hz, mono, fltp, 128 kb/s"),
        QStringLiteral("    Metadata:"),
        QStringLiteral("      encoder         : Lavc59.37.100 libmp3lame"),
    };
}

// Only time and speed vary; size and bitrate stay fixed, so their texts are the same in every
// test.
QString Entry(const char *time, const char *speed = "2x")
{
    return QStringLiteral("size=     512kB time=%1 bitrate= 128.0kbits/s speed=%2")
        .arg(QLatin1String(time), QLatin1String(speed));
}

// state is declared before tracker, so it is built first and exists when the tracker's constructor
// receives it.
class ProgressTrackerTest : public testing::Test
{
protected:
    ProgressTrackerTest() : tracker(state)
    {
        // File 2 of 5 and 180 seconds give the numbers in the texts below. The clock returns
        // nowMs, so tests move time by hand, and changes counts display callbacks.
        state.ConversionRunning = true;
        state.RunFileNo = 2;
        state.RunFileCount = 5;
        state.ProgressDurationSec = 180;
        tracker.SetConsoleControl(console());
        tracker.SetClock([this] { return nowMs; });
        tracker.SetFFmpegPath(QStringLiteral("/opt/ffmpeg/ffmpeg"));
        tracker.SetDisplayChanged([this](const TProgressDisplay &) { ++changes; });
        // The listing is already complete here, so the first entry a test appends is read.
        state.OutputLines = OutputListing();
    }

    TConsoleControl console()
    {
        // The first callable records what is written to the child and the second the path it is
        // told to terminate; both report success, and the third always returns false.
        return {[this](const QByteArray &bytes) {
                    sent.append(QString::fromUtf8(bytes));
                    return true;
                },
                [this](const QString &path) {
                    terminated.append(path);
                    return true;
                },
                [] { return false; }};
    }

    // The line goes into the shared output first, since the tracker reads state.OutputLines rather
    // than its argument.
    void Deliver(const QString &line)
    {
        state.OutputLines.append(line);
        tracker.conev(line, false);
    }

    TRunState state;
    TProgressTracker tracker;
    // The clock starts at 10000 ms; the grace-time tests advance it.
    qint64 nowMs = 10000;
    QStringList sent;
    QStringList terminated;
    int changes = 0;
};

TEST_F(ProgressTrackerTest, ShowsPercentageStatusTitlesAndValues)
{
    // 90.5 of 180 seconds is 50.3 %, shown as 50. The duration in TimeText is printed without
    // fractions.
    Deliver(Entry("00:01:30.50"));
    const TProgressDisplay &d = tracker.Display();
    EXPECT_EQ(d.Percent, 50);
    EXPECT_EQ(d.BarPosition, 50);
    EXPECT_EQ(d.StatusText, QStringLiteral("Converting file: 2 / 5  ::::  Complete: 50 %"));
    EXPECT_EQ(d.AppTitle, QStringLiteral("2 / 5  ::::  50% ") + TProgressTexts::DefaultAppTitle());
    EXPECT_EQ(d.Caption, QStringLiteral("Progress: 50% (2 / 5)"));
    EXPECT_EQ(d.TimeText, QStringLiteral("00:01:30.50 / 00:03:00"));
    EXPECT_EQ(d.SizeText, QStringLiteral("512.00 KB"));
    EXPECT_EQ(d.BitrateText, QStringLiteral("128.0 kbits/s"));
    EXPECT_EQ(d.SpeedText, QStringLiteral("2x"));
    EXPECT_DOUBLE_EQ(d.DoneSeconds, 90.5); // the position unrounded, for the time left
    EXPECT_EQ(changes, 1);

    // The same entry delivered again changes nothing and reports nothing.
    tracker.conev(QString(), false);
    // The empty argument still made the tracker look at the newest line, which was unchanged, so
    // no callback came.
    EXPECT_EQ(changes, 1);

    // Replacing the last line acts like ffmpeg rewriting its status line. 91 of 180 seconds gives
    // 51, and 200 seconds is past the end and gives 100.
    state.OutputLines.last() = Entry("00:01:31.00");
    tracker.conev(QString(), false);
    EXPECT_EQ(tracker.Display().Percent, 51);
    state.OutputLines.last() = Entry("00:03:20.00");
    tracker.conev(QString(), false);
    EXPECT_EQ(tracker.Display().Percent, 100);
    EXPECT_EQ(tracker.Display().StatusText,
              QStringLiteral("Converting file: 2 / 5  ::::  Complete: 100 %"));
}

TEST_F(ProgressTrackerTest, TakesTheNewestProgressEntry)
{
    // 36 of 180 seconds is 20 % and the speed is 3x: the later entry wins although warning lines
    // follow both.
    state.OutputLines << Entry("00:00:18.00", "1x")
                      << QStringLiteral("[mp3 @ 0x5581] Estimating duration from bitrate")
                      << Entry("00:00:36.00", "3x") << QStringLiteral("[aac @ 0x1] a warning");
    tracker.conev(QString(), false);
    EXPECT_EQ(tracker.Display().Percent, 20);
    EXPECT_EQ(tracker.Display().SpeedText, QStringLiteral("3x"));
}

TEST_F(ProgressTrackerTest, TakesProgressOnlyAfterTheOutputListing)
{
    // Before the listing is complete, metadata holding "time=" and "size=" shows nothing.
    const QStringList listing = state.OutputLines;
    // count runs up to the full size, so the complete listing with no entry after it is checked
    // too.
    for (qsizetype count = 0; count <= listing.size(); ++count) {
        state.OutputLines = listing.mid(0, count);
        tracker.conev(QString(), false);
        EXPECT_EQ(changes, 0) << "after " << count << " lines";
    }

    // Newer ffmpeg versions print "Press [q]" after the listing.
    state.OutputLines << QStringLiteral("Press [q] to stop, [?] for help");
    tracker.conev(QString(), false);
    EXPECT_EQ(changes, 0);

    Deliver(Entry("00:00:36.00"));
    EXPECT_EQ(tracker.Display().Percent, 20);
    EXPECT_EQ(tracker.Display().SizeText, QStringLiteral("512.00 KB"));
}

TEST_F(ProgressTrackerTest, ALineBreakInTheOutputNameEndsNoListing)
{
    // The output name spans two lines, and its second line looks like an entry. No change follows,
    // and only the real entry after the stream line is read: 18 of 180 seconds, 10 %.
    state.OutputLines = {
        QStringLiteral("Output #0, mp3, to '/music/a"),
        QStringLiteral("size=99kB time=00:02:42.00 bitrate=1kbits/s b.mp3':"),
        QStringLiteral("  Stream #0:0: Audio: mp3, 44100 Hz, mono, fltp, 128 kb/s")};
    tracker.conev(QString(), false);
    EXPECT_EQ(changes, 0);
    Deliver(Entry("00:00:18.00"));
    EXPECT_EQ(tracker.Display().Percent, 10);
}

TEST_F(ProgressTrackerTest, MultipleFramesWarningAsNewestEntryChangesNothing)
{
    Deliver(Entry("00:00:18.00"));
    const TProgressDisplay before = tracker.Display();
    // The entry is changed first and then covered by the warning line, so the tracker must not
    // reach back past a warning that is the newest line.
    state.OutputLines.last() = Entry("00:01:30.00"); // hidden behind the warning below
    Deliver(QStringLiteral("multiple frames in a packet from stream 1"));
    EXPECT_EQ(tracker.Display(), before);
    EXPECT_EQ(changes, 1);
}

TEST_F(ProgressTrackerTest, UnknownLengthUpdatesValuesButNotBarOrStatus)
{
    Deliver(Entry("00:00:18.00", "1x"));
    const TProgressDisplay before = tracker.Display();
    // With the duration at zero there is no percent to take, so bar, status and caption keep what
    // they had while the values still follow.
    state.ProgressDurationSec = 0;
    state.OutputLines.last() = Entry("00:00:36.00", "3x");
    tracker.conev(QString(), false);
    const TProgressDisplay &d = tracker.Display();
    EXPECT_EQ(d.Percent, before.Percent);
    EXPECT_EQ(d.BarPosition, before.BarPosition);
    EXPECT_EQ(d.StatusText, before.StatusText);
    EXPECT_EQ(d.Caption, before.Caption);
    EXPECT_EQ(d.TimeText, QStringLiteral("00:00:36.00 / 00:00:00"));
    EXPECT_EQ(d.SpeedText, QStringLiteral("3x"));
}

TEST_F(ProgressTrackerTest, ValuesNotFoundKeepTheirText)
{
    Deliver(Entry("00:00:18.00", "1x"));
    // This entry lacks a speed and gives its size in KiB. The size is taken as written and the
    // found "N/A" bitrate replaces the old one, while the speed keeps the earlier entry's text.
    state.OutputLines.last() = QStringLiteral("size=    1024KiB time=00:00:20.00 bitrate=N/A");
    tracker.conev(QString(), false);
    const TProgressDisplay &d = tracker.Display();
    EXPECT_EQ(d.SizeText, QStringLiteral("1024KiB"));
    EXPECT_EQ(d.BitrateText, QStringLiteral("N/A"));
    EXPECT_EQ(d.SpeedText, QStringLiteral("1x"));
    EXPECT_EQ(d.TimeText, QStringLiteral("00:00:20.00 / 00:03:00"));
}

TEST_F(ProgressTrackerTest, TicksDoNotReadTheOutput)
{
    state.OutputLines << Entry("00:00:18.00");
    // A tick does not read the entry; the next call that is not a tick does.
    tracker.conev(QString(), true);
    EXPECT_EQ(changes, 0);
    tracker.conev(QString(), false);
    EXPECT_EQ(changes, 1);
}

TEST_F(ProgressTrackerTest, AbortWithoutRunAsksToCloseTheWindow)
{
    state.ConversionRunning = false;
    EXPECT_EQ(tracker.Abort(), TAbortResult::NotRunning);
    EXPECT_FALSE(state.StopRequested);
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(ProgressTrackerTest, AbortTwiceActsOnceAndKillsAfterTheGraceTime)
{
    // The second press only reports AlreadyStopping, so a single "q" has been sent.
    EXPECT_EQ(tracker.Abort(), TAbortResult::Stopping);
    EXPECT_EQ(tracker.Abort(), TAbortResult::AlreadyStopping);
    EXPECT_TRUE(state.StopRequested);
    EXPECT_EQ(sent, QStringList{QStringLiteral("q")});

    // 999 ms after the first press the child is left alone. At 1000 ms it gets a second "q" and is
    // terminated by the ffmpeg path set in the fixture.
    nowMs += 999;
    tracker.conev(QString(), true);
    EXPECT_FALSE(state.KillRequested);
    EXPECT_TRUE(terminated.isEmpty());

    nowMs += 1; // one second after the first press, not the second
    tracker.conev(QString(), true);
    EXPECT_TRUE(state.KillRequested);
    EXPECT_EQ(sent.size(), 2);
    EXPECT_EQ(terminated, QStringList{QStringLiteral("/opt/ffmpeg/ffmpeg")});

    // Every later hook call sends "q" and kills again.
    tracker.conev(Entry("00:00:01.00"), false);
    EXPECT_EQ(sent.size(), 3);
    EXPECT_EQ(terminated.size(), 2);
}

TEST_F(ProgressTrackerTest, RunEndingBeforeTheGraceTimeKillsNothingLater)
{
    tracker.Abort();
    state.StopRequested = false; // the driver's clean-up at the end of the run
    nowMs += 5000;
    // Five seconds later, well past the grace time, the cleared StopRequested keeps the tracker
    // from killing.
    tracker.conev(QString(), true);
    EXPECT_FALSE(state.KillRequested);
    EXPECT_TRUE(terminated.isEmpty());
}

// The bytes travel as hex text, so the line breaks and the "\r" inside them stay within one
// command-line argument.
QByteArray Hex(const QByteArray &bytes)
{
    return bytes.toHex();
}

// A real child that ignores "q" is killed after the grace time.
TEST(ProgressTrackerProcess, KillsAChildThatIgnoresQuit)
{
    TRunState state;
    state.ConversionRunning = true;
    state.ProgressDurationSec = 60;
    TProgressTracker tracker(state);
    const QString emit = QStringLiteral(QUELVO_TEST_EMIT);
    tracker.SetFFmpegPath(emit);
    // Stops as soon as the first progress line shows.
    tracker.SetDisplayChanged([&](const TProgressDisplay &display) {
        // Abort is called from inside the display callback on the first entry; the StopRequested
        // check keeps later displays from calling it again.
        if (!state.StopRequested && display.Percent > 0)
            tracker.Abort();
    });
    // The entry ends in "\r", as ffmpeg ends its status lines; 30 of 60 seconds is the 50 %
    // checked at the end.
    const QByteArray progress =
        OutputListing().join(QLatin1Char('\n')).toUtf8() +
        "\nsize=     512kB time=00:00:30.00 bitrate= 128.0kbits/s speed=1x\r";
    // The three arguments make QUELVO_TEST_EMIT write the bytes, sleep and exit, in that order.
    const TConsoleCommand command{emit,
                                  {QStringLiteral("hex:") + QString::fromLatin1(Hex(progress)),
                                   QStringLiteral("sleep:20000"), QStringLiteral("exit:0")}};
    QElapsedTimer timer;
    timer.start();
    const int exitCode = RunConsoleResult(command, state.OutputLines, tracker.Hook()).ExitCode;
    const qint64 elapsed = timer.elapsed();

    // 128 + 9 is the shell-style code for a child ended by signal 9, the code RunConsoleResult
    // must report here.
    EXPECT_EQ(exitCode, 128 + 9);
    EXPECT_TRUE(state.StopRequested);
    EXPECT_TRUE(state.KillRequested);
    // Killed (the child would sleep 20 s and exit 0), and only after the grace time.
    EXPECT_GE(elapsed, 1000);
    EXPECT_EQ(tracker.Display().Percent, 50);
}

// A real ffmpeg prints the input's title before its progress; a title that looks like a progress
// entry never reaches the display.
TEST(ProgressTrackerProcess, TitleLookingLikeProgressIsNotShown)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("in.mp3"));
    const QString output = dir.filePath(QStringLiteral("out.mp3"));
    // The title mixes an impossible size, a time of 1e300 and a speed of 9x, so any of the three
    // reaching the display is caught below.
    const QString title = QStringLiteral("size=99999999999999999kB time=0:0:1e300 speed=9x");
    QStringList made;
    // This first run only makes the two-second input carrying that title, with no tracker
    // attached; its lines are printed if it fails.
    ASSERT_EQ(
        RunConsoleResult({Fixtures::FfmpegPath(),
                          {QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                           QStringLiteral("-i"), QStringLiteral("sine=d=2"),
                           QStringLiteral("-metadata"), QStringLiteral("title=") + title,
                           QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), input}},
                         made)
            .ExitCode,
        0)
        << made.join(u'\n').toStdString();

    TRunState state;
    state.ConversionRunning = true;
    state.RunFileNo = 1;
    state.RunFileCount = 1;
    // The two seconds match the sine input. The tracker gets no console control, since nothing is
    // aborted.
    state.ProgressDurationSec = 2;
    TProgressTracker tracker(state);
    std::vector<TProgressDisplay> shown;
    tracker.SetDisplayChanged([&](const TProgressDisplay &d) { shown.push_back(d); });
    const TConsoleCommand command{Fixtures::FfmpegPath(),
                                  {QStringLiteral("-y"), QStringLiteral("-i"), input,
                                   QStringLiteral("-vn"), QStringLiteral("-c:a"),
                                   QStringLiteral("libmp3lame"), output}};
    ASSERT_EQ(RunConsoleResult(command, state.OutputLines, tracker.Hook()).ExitCode, 0);

    ASSERT_TRUE(state.OutputLines.join(u'\n').contains(title)); // ffmpeg did print it
    ASSERT_FALSE(shown.empty());
    for (const TProgressDisplay &d : shown) {
        // Each shown time must lie within the first ten seconds, which rules out the title's
        // 1e300.
        EXPECT_TRUE(d.TimeText.startsWith(QLatin1String("00:00:0"))) << d.TimeText.toStdString();
        EXPECT_FALSE(d.SizeText.contains(QLatin1String("GB"))) << d.SizeText.toStdString();
        EXPECT_NE(d.SpeedText, QStringLiteral("9x"));
    }
}

// A real ffmpeg stops by itself on "q" and leaves a finished output; no kill is needed.
TEST(ProgressTrackerProcess, QuitStopsARealFfmpeg)
{
    const QString input = Fixtures::FlvMp3();
    ASSERT_FALSE(input.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("out.mp3"));

    TRunState state;
    state.ConversionRunning = true;
    state.RunFileNo = 1;
    state.RunFileCount = 1;
    state.ProgressDurationSec = 5;
    TProgressTracker tracker(state);
    tracker.SetFFmpegPath(Fixtures::FfmpegPath());
    // Abort is called on the first display that has a time text.
    tracker.SetDisplayChanged([&](const TProgressDisplay &display) {
        if (!state.StopRequested && !display.TimeText.isEmpty())
            tracker.Abort();
    });
    // -re reads the input in real time, so the five seconds take five seconds unless stopped.
    const TConsoleCommand command{
        Fixtures::FfmpegPath(),
        {QStringLiteral("-y"), QStringLiteral("-re"), QStringLiteral("-i"), input,
         QStringLiteral("-vn"), QStringLiteral("-sn"), QStringLiteral("-c:a"),
         QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k"), output}};
    QElapsedTimer timer;
    timer.start();
    const int exitCode =
        RunConsoleResult(command, state.OutputLines, tracker.Hook(), dir.path()).ExitCode;
    const qint64 elapsed = timer.elapsed();

    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(state.StopRequested);
    // Stopping on "q" gave exit code 0 and needed no kill, which would have set KillRequested.
    EXPECT_FALSE(state.KillRequested);
    // The "q" reached ffmpeg: it says so when it stops on it, before the input's end.
    EXPECT_TRUE(std::any_of(
        state.OutputLines.cbegin(), state.OutputLines.cend(),
        [](const QString &line) { return line.contains(QLatin1String("[q] command received")); }))
        << "ran " << elapsed << " ms";
    // A non-empty output shows ffmpeg finished writing the file after the "q".
    EXPECT_GT(QFileInfo(output).size(), 0);
}

TEST(FilterOutputLines, RemovesNoiseAndKeepsMessages)
{
    // Blank lines go, and the version line goes in any letter case. Indented "lib" lines also go
    // in any case. "  built" and "  configuration:" go only with two leading blanks, and "Header
    // missing" only as spelled. The repeat note, a few known decoder and muxer warnings and "Press
    // [q]" go too. Output headers, unknown problems and errors stay.
    const struct
    {
        const char *line;
        bool kept;
    } cases[] = {
        {"", false},
        {"   ", false},
        {"FFMPEG VERSION 4.4 Copyright (c) 2000-2021", false},
        {"ffmpeg version 5.1.9 Copyright (c) 2000-2026 the FFmpeg developers", false},
        {"  built with gcc 12 (Debian 12.2.0-14)", false},
        {"  configuration: --prefix=/usr", false},
        {" configuration: one blank only", true},
        {"  libavutil      57. 28.100 / 57. 28.100", false},
        {"  LIBSWSCALE      6.  7.100 /  6.  7.100", false},
        {"libavutil at the line start", true},
        {"Press [q] to stop, [?] for help", false},
        {"[mp3float @ 0x55d1] Header missing", false},
        {"[mp3float @ 0x55d1] header missing", true},
        {"    Last message repeated 3 times", false},
        {"[h263 @ 0x1] warning, clipping 1 dct coefficients to -127..127", false},
        {"[mpeg4 @ 0x1] Error at MB: 12", false},
        {"[mpeg4 @ 0x1] concealing 12 DC, 12 AC, 12 MV errors", false},
        {"[mpeg4 @ 0x1] an unknown problem", true},
        {"vcd mux: buffer underflow", false},
        {"Output #0, mp3, to 'out.mp3':", true},
        {"Unknown encoder 'nonesuch'", true},
        {"Conversion failed!", true},
    };
    // The kept lines, in order, form the expectation; the filter works on the list in place.
    QStringList lines;
    QStringList expected;
    for (const auto &c : cases) {
        lines << QString::fromUtf8(c.line);
        if (c.kept)
            expected << QString::fromUtf8(c.line);
    }
    FilterOutputLines(lines);
    EXPECT_EQ(lines, expected);
}

TEST(FilterOutputLines, KeepsTheErrorOfAFailingConversion)
{
    const QString input = Fixtures::FlvMp3();
    ASSERT_FALSE(input.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList lines;
    const TConsoleCommand command{Fixtures::FfmpegPath(),
                                  {QStringLiteral("-y"), QStringLiteral("-i"), input,
                                   QStringLiteral("-vn"), QStringLiteral("-c:a"),
                                   QStringLiteral("nonesuch_encoder"),
                                   dir.filePath(QStringLiteral("out.mp3"))}};
    // The made-up encoder makes ffmpeg fail after printing its banner; an empty hook is passed,
    // since no progress is tracked.
    const int exitCode = RunConsoleResult(command, lines, {}, dir.path()).ExitCode;
    ASSERT_NE(exitCode, 0);
    ASSERT_TRUE(lines.first().startsWith(QLatin1String("ffmpeg version")));

    FilterOutputLines(lines);
    EXPECT_FALSE(lines.isEmpty());
    // None of the banner's lines may survive the filter, while the line naming the encoder must.
    for (const QString &line : lines) {
        EXPECT_FALSE(line.trimmed().isEmpty());
        EXPECT_FALSE(line.startsWith(QLatin1String("ffmpeg version"), Qt::CaseInsensitive));
        EXPECT_FALSE(line.startsWith(QLatin1String("  lib"))) << line.toStdString();
        EXPECT_FALSE(line.startsWith(QLatin1String("  built"))) << line.toStdString();
        EXPECT_FALSE(line.startsWith(QLatin1String("  configuration:")));
    }
    EXPECT_TRUE(lines.filter(QStringLiteral("nonesuch_encoder")).size() >= 1)
        << lines.join(u'\n').toStdString();
}

} // namespace

// A file with many chapters, streams or metadata lines makes ffmpeg print a banner of hundreds of
// thousands of lines before it lists the output; each delivered line calls the tracker. Reading
// must cost a few looks per line, not a walk over everything collected so far.
TEST(ProgressTrackerWork, ALongBannerIsReadOncePerLine)
{
    // 200000 chapter lines, and at every 1000th a title that looks like an entry plus a blank
    // line: 200 of each.
    constexpr int BannerLines = 200000;
    QByteArray bytes = "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'in.m4a':\n  Metadata:\n";
    for (int i = 0; i < BannerLines; ++i) {
        bytes += "    Chapter #0:" + QByteArray::number(i) + ": start 0.000400, end 0.000800\n";
        // Metadata may look like progress, and blank lines are noise for the log filter.
        if (i % 1000 == 0)
            bytes += "      title           : size=1kB time=00:09:59.00\n\n";
    }
    bytes += "Output #0, mp3, to 'out.mp3':\n"
             "  Stream #0:0: Audio: mp3, 44100 Hz, mono, fltp, 128 kb/s\n";
    // Four entries at 1 to 4 seconds, each ended by "\r"; the last, 4 of 8 seconds, gives the 50 %
    // checked below.
    for (int s = 1; s <= 4; ++s)
        bytes += "size=      64kB time=00:00:0" + QByteArray::number(s) +
                 ".00 bitrate= 128.0kbits/s speed=2x    \r";
    bytes += "\nvideo:0kB audio:63kB subtitle:0kB muxing overhead: 0.5%\n";

    TRunState state;
    state.ConversionRunning = true;
    state.ProgressDurationSec = 8;
    TProgressTracker tracker(state);
    // An empty console control is enough, since nothing is aborted.
    tracker.SetConsoleControl({});
    qint64 hookCalls = 0;
    TConsoleLineSplitter splitter(
        state.OutputLines,
        [&](const QString &line, bool isTick) {
            ++hookCalls;
            tracker.conev(line, isTick);
        },
        true);
    // The bytes arrive in 20481-byte pieces, so many lines are cut across two pieces before the
    // splitter joins them.
    for (qsizetype at = 0; at < bytes.size(); at += 20481)
        splitter.feed(bytes.constData() + at, std::min<qsizetype>(20481, bytes.size() - at));
    splitter.finish();

    const qsizetype lines = state.OutputLines.size();
    ASSERT_GT(lines, BannerLines);
    EXPECT_GE(hookCalls, BannerLines);
    // Each final line once, the changing last line once per call.
    EXPECT_LE(tracker.LinesExamined(), lines + hookCalls + 10);
    EXPECT_EQ(tracker.Display().Percent, 50);
    EXPECT_EQ(tracker.Display().TimeText, QStringLiteral("00:00:04.00 / 00:00:08"));

    // The same lines through the log filter: the noise goes, every chapter line stays.
    QStringList filtered = state.OutputLines;
    FilterOutputLines(filtered);
    // BannerLines / 1000 is the 200 blank lines the loop adds, and one further line is removed as
    // well.
    EXPECT_EQ(filtered.size(), lines - BannerLines / 1000 - 1); // the blank ones
}
