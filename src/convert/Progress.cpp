/*
 * Turns ffmpeg's console output into progress display values and handles stopping a conversion.
 * The runner calls the callback from Hook for each output event; conev then advances the abort
 * grace timer, forces a kill once that has run out, and, for real output rather than ticks,
 * rescans m_state.OutputLines. The rescan finds the latest progress line after ffmpeg's output
 * header, parses it with ParseProgressEntry and reports a changed TProgressDisplay through
 * m_displayChanged. Abort sends "q" first and requests a kill only after m_killDelayMs. The noise
 * tables at the end decide which console lines FilterOutputLines removes.
 */
#include "convert/Progress.h"

#include "base/AppInfo.h"
#include "base/ConRun.h"
#include "base/Utils.h"
#include "media/VideoFileInfo.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace {

// Times and sizes come from text that a file's metadata can shape, so every number is limited
// before it is converted or multiplied. 2^31 seconds (68 years) and 2^50 kB bound anything ffmpeg
// can really report and leave room for later arithmetic in milliseconds and bytes.
constexpr double kMaxSeconds = 2147483648.0;
// Multiplied by 1024 this stays at 2^60 bytes, inside qint64.
constexpr qint64 kMaxKilobytes = qint64(1) << 50;

// Rounds to the nearest integer (halves to even) within -limit ... limit; NaN gives 0.
qint64 RoundHalfEven(double value, double limit)
{
    if (std::isnan(value))
        return 0;
    // Clamping first keeps the cast in range; nearbyint uses the default round-to-nearest mode, so
    // 2.5 gives 2 and 3.5 gives 4.
    return static_cast<qint64>(std::nearbyint(std::clamp(value, -limit, limit)));
}

QString AfterMarker(const QString &text, QLatin1String marker, bool *found)
{
    const qsizetype at = text.indexOf(marker);
    *found = at >= 0;
    // found tells an empty tail after the marker apart from a missing marker.
    return *found ? text.mid(at + marker.size()) : QString();
}

const QLatin1String kMultipleFrames("Multiple frames in a packet from stream");

} // namespace

QString TProgressTexts::DefaultAppTitle()
{
    return AppInfo::FullName();
}

TProgressEntry ParseProgressEntry(const QString &entry)
{
    // Example: "frame= 100 size=    512kB time=00:00:04.00 bitrate=1048.6kbits/s speed=1.02x"
    // gives speed "1.02x", bitrate "1048.6 kbits/s", size text from 524288 bytes and time
    // "00:00:04.00". Each field is read on its own; a missing one leaves its Found flag false.
    TProgressEntry result;
    bool found = false;

    QString rest = AfterMarker(entry, QLatin1String("speed="), &found);
    if (found) {
        result.SpeedFound = true;
        result.SpeedText = rest.trimmed();
    }

    rest = AfterMarker(entry, QLatin1String("bitrate="), &found).trimmed();
    if (found) {
        result.BitrateFound = true;
        const qsizetype unit = rest.indexOf(QLatin1String("kbits/s"));
        if (unit >= 0) {
            result.BitrateText = rest.left(unit).trimmed() + QLatin1String(" kbits/s");
        } else {
            // Without a rate ("N/A") the rest still holds the following fields; keep the value.
            const qsizetype blank = rest.indexOf(QLatin1Char(' '));
            result.BitrateText = blank >= 0 ? rest.left(blank) : rest;
        }
    }

    const qsizetype timeAt = entry.indexOf(QLatin1String("time="));
    const QString beforeTime = timeAt >= 0 ? entry.left(timeAt) : entry;
    // Size is looked for only before time=, so its text is what lies between size= and time=.
    rest = AfterMarker(beforeTime, QLatin1String("size="), &found).trimmed();
    if (found) {
        result.SizeFound = true;
        result.SizeText = rest;
        QString number = rest;
        const qsizetype kb = number.indexOf(QLatin1String("kB"));
        if (kb >= 0)
            number.remove(kb, 2);
        bool isNumber = false;
        const qint64 count = number.trimmed().toLongLong(&isNumber);
        // Only a plain number, with or without kB, is turned into bytes; anything else stays as
        // the raw text.
        if (isNumber)
            result.SizeText =
                SizeToTextBytes(std::clamp(count, -kMaxKilobytes, kMaxKilobytes) * 1024);
    }

    rest = AfterMarker(entry, QLatin1String("time="), &found).trimmed();
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    // The time needs a blank after it; a time= at the very end of the entry is not taken.
    if (found && blank >= 0) {
        result.TimeFound = true;
        result.TimeText = rest.left(blank);
        result.Seconds = RoundHalfEven(TimeStrToSec(result.TimeText), kMaxSeconds);
    }
    return result;
}

int ProgressPercent(qint64 seconds, qint64 durationSec)
{
    // Example: 30 s of 120 s gives 25, 1 of 3 gives 33, and times past the duration are held at
    // 100.
    if (durationSec <= 0 || seconds <= 0)
        return 0;
    const qint64 percent =
        RoundHalfEven(static_cast<double>(seconds) * 100.0 / static_cast<double>(durationSec), 100);
    return static_cast<int>(std::clamp<qint64>(percent, 0, 100));
}

TConsoleControl TConsoleControl::Default()
{
    // The default sends to, terminates and asks about the runner's current console child.
    return {[](const QByteArray &bytes) { return SendToConsole(bytes); },
            [](const QString &path) { return TerminateApp(path); },
            [] { return ConsoleChildRunning(); }};
}

TProgressTracker::TProgressTracker(TRunState &state, TProgressTexts texts)
    : m_state(state), m_texts(std::move(texts)), m_console(TConsoleControl::Default())
{}

qint64 TProgressTracker::Now() const
{
    // When m_clock is set it is the only time source; otherwise time counts from the first call of
    // Now in the process.
    if (m_clock)
        return m_clock();
    // Started once by the first caller; the initialisation of a local static is thread-safe.
    static const QElapsedTimer monotonic = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return monotonic.elapsed();
}

std::function<void(const QString &, bool)> TProgressTracker::Hook()
{
    return [this](const QString &line, bool isTick) { conev(line, isTick); };
}

void TProgressTracker::conev(const QString &OutputLine, bool isTick)
{
    Q_UNUSED(OutputLine);
    CheckAbortTimer();
    if (m_state.KillRequested)
        EnforceKill();
    if (!isTick)
        UpdateFromOutput();
}

TAbortResult TProgressTracker::Abort()
{
    // A second Abort while stopping changes nothing, so the grace time is not restarted.
    if (m_state.StopRequested)
        return TAbortResult::AlreadyStopping;
    if (!m_state.ConversionRunning)
        return TAbortResult::NotRunning;
    // The "q" lets ffmpeg end its file; the kill follows only if m_killDelayMs passes without the
    // run ending.
    if (m_console.Send)
        m_console.Send(ToOemText(QStringLiteral("q")));
    m_abortTimerActive = true;
    m_abortTimeMs = Now();
    m_state.StopRequested = true;
    return TAbortResult::Stopping;
}

void TProgressTracker::CheckAbortTimer()
{
    if (!m_abortTimerActive)
        return;
    // The driver clears StopRequested when the run ends; a grace time still running then must
    // not kill the next run's ffmpeg.
    if (!m_state.StopRequested) {
        m_abortTimerActive = false;
        return;
    }
    // Example: with m_killDelayMs 5000 and Abort at 1000, KillRequested is set by the first event
    // at or after 6000.
    if (Now() - m_abortTimeMs < m_killDelayMs)
        return;
    m_abortTimerActive = false;
    m_state.KillRequested = true;
}

void TProgressTracker::EnforceKill()
{
    // The wait happens only when the "q" was sent; it blocks the calling thread for at most
    // m_killWaitMs, polling every 10 ms, and ends early once the child has gone.
    const bool sent = m_console.Send && m_console.Send(ToOemText(QStringLiteral("q")));
    if (sent) {
        // Give ffmpeg a moment to finish its file after the "q". Real time, not the abort clock.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < m_killWaitMs) {
            if (m_console.ChildRunning && !m_console.ChildRunning())
                break;
            QThread::msleep(10);
        }
    }
    // Termination goes by the ffmpeg path and is skipped while that path is empty.
    if (m_console.Terminate && !m_ffmpegPath.isEmpty())
        m_console.Terminate(m_ffmpegPath);
}

void TProgressTracker::ScanLine(TOutputScan &scan, const QString &line, qsizetype index)
{
    using TPhase = TOutputScan::TPhase;
    ++m_linesExamined;
    // Each "Output #" header starts over, so only progress after the last output header counts.
    if (line.startsWith(QLatin1String("Output #"))) {
        scan.Phase = TPhase::OutputHeader;
        scan.LastRelevant = -1;
        return;
    }
    switch (scan.Phase) {
    case TPhase::BeforeOutput:
        return;
    case TPhase::OutputHeader:
        if (line.startsWith(QLatin1String("  Stream #")))
            scan.Phase = TPhase::OutputStreams;
        return;
    case TPhase::OutputStreams:
        // Indented lines still belong to the stream list; the first unindented one ends it and is
        // examined as a possible progress line at once.
        if (line.startsWith(u' '))
            return;
        scan.Phase = TPhase::Progress;
        break;
    case TPhase::Progress:
        break;
    }
    // A later multiple-frames warning becomes the latest relevant line, and UpdateFromOutput then
    // leaves the display as it is.
    if (line.startsWith(kMultipleFrames, Qt::CaseInsensitive) ||
        (line.contains(QLatin1String("time=")) && line.contains(QLatin1String("size="))))
        scan.LastRelevant = index;
}

void TProgressTracker::UpdateFromOutput()
{
    const QStringList &lines = m_state.OutputLines;
    if (lines.size() < m_scan.Done)
        m_scan = {}; // the list was emptied for another run
    // Every entry but the last is final: read each once. The last is read on a copy of the state,
    // since the runner may still replace it.
    for (; m_scan.Done + 1 < lines.size(); ++m_scan.Done)
        ScanLine(m_scan, lines.at(m_scan.Done), m_scan.Done);
    TOutputScan withLast = m_scan;
    if (!lines.isEmpty())
        ScanLine(withLast, lines.last(), lines.size() - 1);
    // No progress line after the output header yet: nothing changes.
    if (withLast.LastRelevant < 0)
        return;
    const QString *progress = &lines.at(withLast.LastRelevant);
    if (progress->startsWith(kMultipleFrames, Qt::CaseInsensitive))
        return;

    const TProgressEntry entry = ParseProgressEntry(*progress);
    const TProgressDisplay before = m_display;
    const int percent = ProgressPercent(entry.Seconds, m_state.ProgressDurationSec);
    // Percent 0 (no duration, or no time yet) keeps the previous percentage and texts.
    if (percent > 0) {
        const QString files =
            QStringLiteral("%1 / %2").arg(m_state.RunFileNo).arg(m_state.RunFileCount);
        m_display.Percent = percent;
        m_display.BarPosition = percent;
        const QString percentText = QString::number(percent);
        m_display.Percent = percent;
        m_display.BarPosition = percent;
        // Concatenated rather than arg(): language texts may hold "%" signs.
        m_display.StatusText = m_texts.ConvertingFile + u' ' + files + QLatin1String("  ::::  ") +
                               m_texts.ConversionComplete + u' ' + percentText +
                               QLatin1String(" %");
        m_display.AppTitle = files + QLatin1String("  ::::  ") + percentText + QLatin1String("% ") +
                             m_texts.AppTitle;
        m_display.Caption =
            m_texts.ProgressLabel + u' ' + percentText + QLatin1String("% (") + files + u')';
    }
    if (entry.TimeFound) {
        m_display.TimeText =
            entry.TimeText + QLatin1String(" / ") + SecToTimeText(m_state.ProgressDurationSec);
        // DoneSeconds keeps the fraction that Seconds rounded away; negative times count as 0.
        m_display.DoneSeconds = std::max(0.0, TimeStrToSec(entry.TimeText));
    }
    // Taken once: while DurationSeconds is positive a later change of ProgressDurationSec does not
    // move it.
    if (m_display.DurationSeconds <= 0 && m_state.ProgressDurationSec > 0)
        m_display.DurationSeconds = double(m_state.ProgressDurationSec);
    if (entry.SizeFound)
        m_display.SizeText = entry.SizeText;
    if (entry.BitrateFound)
        m_display.BitrateText = entry.BitrateText;
    if (entry.SpeedFound)
        m_display.SpeedText = entry.SpeedText;
    // Only a real change is reported, so repeated identical progress lines cause no callback.
    if (!(m_display == before))
        NotifyDisplay();
}

void TProgressTracker::NotifyDisplay()
{
    if (m_displayChanged)
        m_displayChanged(m_display);
}

void TProgressTracker::ClearValues()
{
    // Resetting the scan makes the next update read the lines from the start; percentage, bar,
    // captions and seconds are kept.
    m_scan = {};
    m_display.TimeText.clear();
    m_display.SizeText.clear();
    m_display.BitrateText.clear();
    m_display.SpeedText.clear();
}

namespace {

// Lines that begin (ignoring case) with one of these are ffmpeg's banner or noise. The leading
// blanks belong to the texts. "  built with " is the banner line of current ffmpeg versions.
const char *const kNoisePrefixes[] = {
    "FFmpeg version",
    "  configuration:",
    "  libavutil ",
    "  libavcodec ",
    "  libavformat ",
    "  libavdevice ",
    "  libswscale",
    "  libpostproc",
    "  built on ",
    "  built with ",
    "  libavcore ",
    "  libavfilter ",
    "  libswresample ",
    "Unable to parse option value",
    "Multiple frames in a packet from stream",
    "[mpeg4 @ 01478BD0]",
    "-async is forwarded",
    "Press [q] to stop",
};

// Lines that contain (case-sensitive) one of these are noise.
const char *const kNoiseParts[] = {
    "Note: libopencore_amrnb supports dtx",
    "The requested thread algorithm is not supported with this thread library.",
    "Buffering several frames is not supported. Please consume all available",
    "Warning, extension is not",
    "ff asf skip",
    "ff asf bad header",
    "freeing incomplete packet size",
    "Last message repeated",
    "Invalid and inefficient vfw-avi packed B frames detected",
    "100 buffers queued in output stream",
    "Invalid data found when processing input",
    "Header missing",
    "start time is not set in estimate_timings_from_pts",
    "Consider increasing the value for the",
    "Application provided invalid, non monotonically increasing",
    "Non-monotonous DTS in output stream",
    "Queue input is backward in time",
    "Not yet implemented in FFmpeg, patches welcome",
    "Update your FFmpeg version to the newest one from Git",
    "Using AVStream.codec to pass codec parameters to muxers is deprecated",
    "video_delay is larger in decoder than demuxer 1 > 0.",
    "If you want to help, upload a sample",
    "pts has no value",
};

// Lines that contain both texts of a pair are noise.
const char *const kNoisePairs[][2] = {
    {"h263 @", "warning, clipping"},  {"vcd", "buffer underflow"},
    {"mpeg4", "Error at MB:"},        {"mpeg4", "concealing"},
    {"mpeg @", "Invalid timestamps"}, {"mpegts", "hdmv_pgs_subtitle"},
    {"amrnb", "Corrupt bitstream"},   {"warning", "dct coefficients to"},
    {"overread", "enddists:"},
};

bool IsNoise(const QString &line)
{
    // Blank or whitespace-only lines are noise.
    if (line.trimmed().isEmpty())
        return true;
    // Prefixes compare without regard to case; parts and pairs compare with case.
    for (const char *prefix : kNoisePrefixes) {
        if (line.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    }
    for (const char *part : kNoiseParts) {
        if (line.contains(QLatin1String(part)))
            return true;
    }
    for (const auto &pair : kNoisePairs) {
        if (line.contains(QLatin1String(pair[0])) && line.contains(QLatin1String(pair[1])))
            return true;
    }
    return false;
}

} // namespace

void FilterOutputLines(QStringList &lines)
{
    // Removes in place; the kept lines stay in their order.
    lines.removeIf(IsNoise);
}

bool IsOutputNoiseLine(const QString &line)
{
    return IsNoise(line);
}
