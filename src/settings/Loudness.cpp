/*
 * Computes loudness normalization and tagging from the summary that ffmpeg's ebur128 filter
 * prints. ParseEbur128Summary turns the output lines of a measuring run into a TLoudnessMeasure.
 * From that measure, LoudnessMeasurable and NormaliseGainDb give a gain, which ApplyLoudnessGain
 * or WithLoudnessGain puts in place of LoudnessGainToken in a command or script. LoudnessTagsFor
 * builds ReplayGain or R128 tags from the same measure. The clamp functions and
 * EffectiveLoudnessMode keep the stored settings within their ranges.
 */
#include "settings/Loudness.h"

#include "settings/AppStrings.h"
#include "settings/EncoderControls.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

double ClampLoudnessTarget(double lufs)
{
    // NaN or infinite input falls back to the default, and any finite value is clamped into range.
    if (!std::isfinite(lufs))
        return DefaultLoudnessTarget;
    return std::clamp(lufs, MinLoudnessTarget, MaxLoudnessTarget);
}

double ClampLoudnessTruePeak(double dbtp)
{
    if (!std::isfinite(dbtp))
        return DefaultLoudnessTruePeak;
    return std::clamp(dbtp, MinLoudnessTruePeak, MaxLoudnessTruePeak);
}

int ClampLoudnessMode(int mode)
{
    // Relies on the modes lmOff..lmTagsOnly being contiguous; any value outside that range means
    // off.
    return mode >= lmOff && mode <= lmTagsOnly ? mode : lmOff;
}

TLoudnessMode EffectiveLoudnessMode(const TEncoderControls &c)
{
    // Extraction gets no loudness step at all, and tags-only with WAV output is treated as off as
    // well.
    if (c.OutputFormat == ofExtract)
        return lmOff;
    const int mode = ClampLoudnessMode(c.LoudnessMode);
    if (mode == lmTagsOnly && c.OutputFormat == ofWav)
        return lmOff;
    return TLoudnessMode(mode);
}

namespace {

// A value of the summary: "-16.0", "-inf", "inf" or "nan".
std::optional<double> SummaryNumber(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("-inf"))
        return -std::numeric_limits<double>::infinity();
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<TLoudnessMeasure> ParseEbur128Summary(const QStringList &lines)
{
    // The summary follows a line that ends in "Summary:"; the last one counts (a run holds one).
    qsizetype start = -1;
    // Searches from the last line backwards, so the latest summary in the output is used.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines[i].contains(QLatin1String("ebur128")) &&
            lines[i].trimmed().endsWith(QLatin1String("Summary:"))) {
            start = i;
            break;
        }
    }
    if (start < 0)
        return std::nullopt;
    // Matches lines such as "    I:         -16.0 LUFS"; lines with other names or units are
    // ignored.
    static const QRegularExpression entry(
        QStringLiteral(R"(^\s*(I|LRA|Peak):\s*(\S+)\s*(LUFS|LU|dBFS|dBTP)\s*$)"));
    TLoudnessMeasure m;
    bool integrated = false;
    for (qsizetype i = start + 1; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = entry.match(lines[i]);
        if (!match.hasMatch())
            continue;
        const std::optional<double> value = SummaryNumber(match.captured(2));
        const QString name = match.captured(1);
        // Only the first "I" after the summary header counts. A "-inf" integrated value is stored
        // as LoudnessTooQuiet so that it fails LoudnessMeasurable.
        if (name == QLatin1String("I") && !integrated && value) {
            m.IntegratedLufs = std::isfinite(*value) ? *value : LoudnessTooQuiet;
            integrated = true;
        } else if (name == QLatin1String("LRA") && value && std::isfinite(*value)) {
            m.RangeLu = *value;
        } else if (name == QLatin1String("Peak") && value) {
            m.TruePeakDbtp = *value;
            m.HasPeak = true;
        }
    }
    // Without an integrated value the summary does not count, even if other entries parsed.
    if (!integrated)
        return std::nullopt;
    return m;
}

bool LoudnessMeasurable(const TLoudnessMeasure &m)
{
    // ebur128 reports -70 LUFS when no 400 ms block passed the absolute gate.
    const bool silentPeak = m.HasPeak && !std::isfinite(m.TruePeakDbtp);
    // Needs the integrated value to be more than 0.05 above LoudnessTooQuiet, so a value printed
    // as exactly that level counts as unmeasurable.
    return m.IntegratedLufs > LoudnessTooQuiet + 0.05 && !silentPeak;
}

double TruePeakMarginDb(int outputFormat)
{
    // ebur128 prints one decimal: half a step covers its rounding for the lossless formats.
    if (outputFormat == ofWav || outputFormat == ofFlac)
        return 0.05;
    return 0.5;
}

double NormaliseGainDb(const TLoudnessMeasure &m, double targetLufs, double truePeakLimitDbtp,
                       double marginDb)
{
    if (!LoudnessMeasurable(m))
        return 0.0;
    double gain = targetLufs - m.IntegratedLufs;
    if (m.HasPeak)
        gain = std::min(gain, truePeakLimitDbtp - marginDb - m.TruePeakDbtp);
    return gain;
}

QString GainText(double db)
{
    // Never "-0.00": ffmpeg takes it, but it reads oddly in a script.
    const double rounded = std::round(db * 100.0) / 100.0;
    // Example: -0.004 rounds to -0.0, which compares equal to 0.0 and is printed as "0.00".
    return QString::number(rounded == 0.0 ? 0.0 : rounded, 'f', 2);
}

QString ReplayGainTrackGainText(double lufs)
{
    // Rounded to hundredths before the sign is chosen. A zero result, -0.0 included, prints as
    // "+0.00 dB", and a gain of 3.5 prints as "+3.50 dB".
    const double gain = std::round((ReplayGainReference - lufs) * 100.0) / 100.0;
    const QString number = QString::number(std::abs(gain), 'f', 2);
    return (gain < 0 ? QStringLiteral("-") : QStringLiteral("+")) + number + QStringLiteral(" dB");
}

QString ReplayGainTrackPeakText(double dbtp)
{
    // Converts dBTP to a linear amplitude: -6 dBTP gives 10^-0.3, printed as "0.501187", and a
    // "-inf" peak gives "0.000000".
    const double linear = std::isfinite(dbtp) ? std::pow(10.0, dbtp / 20.0) : 0.0;
    return QString::number(linear, 'f', 6);
}

QString R128TrackGainText(double lufs)
{
    // The difference is counted in 1/256 dB steps, so 1.5 dB gives 384. It is clamped to the
    // 16-bit range -32768..32767 before the int conversion.
    const double q78 = std::round((R128Reference - lufs) * 256.0);
    return QString::number(int(std::clamp(q78, -32768.0, 32767.0)));
}

QList<TLoudnessTag> LoudnessTagsFor(int outputFormat, const TLoudnessMeasure &m)
{
    // Opus output gets only the R128 gain tag; every other format gets the ReplayGain gain tag
    // and, when a peak was measured, the peak tag as well.
    if (outputFormat == ofOpus)
        return {{QStringLiteral("R128_TRACK_GAIN"), R128TrackGainText(m.IntegratedLufs)}};
    QList<TLoudnessTag> tags{
        {QStringLiteral("REPLAYGAIN_TRACK_GAIN"), ReplayGainTrackGainText(m.IntegratedLufs)}};
    if (m.HasPeak)
        tags.append(
            {QStringLiteral("REPLAYGAIN_TRACK_PEAK"), ReplayGainTrackPeakText(m.TruePeakDbtp)});
    return tags;
}

QString Ebur128Filter()
{
    // ffmpeg 5 knows no "quiet" frame log: "verbose" keeps the lines below the default level.
    return QStringLiteral("ebur128=peak=true:framelog=verbose");
}

void ApplyLoudnessGain(TConsoleCommand &command, double gainDb)
{
    QStringList &args = command.Arguments;
    // The token is replaced only in the argument right after "-af" or "-filter_complex", so the
    // loop starts at index 1.
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i - 1] == QLatin1String("-af") || args[i - 1] == QLatin1String("-filter_complex"))
            args[i].replace(LoudnessGainToken, GainText(gainDb));
    }
}

QString WithLoudnessGain(QString text, double gainDb)
{
    // Only the token written as "volume=<token>" is replaced; a bare token elsewhere stays.
    return text.replace(QStringLiteral("volume=") + LoudnessGainToken,
                        QStringLiteral("volume=") + GainText(gainDb));
}

TLoudnessTexts TLoudnessTexts::FromAppStrings(const TAppStrings &strings)
{
    TLoudnessTexts t;
    t.NotMeasurable = strings.Main.LoudnessNotMeasurable;
    t.NoTags = strings.Main.LoudnessNoTags;
    t.MeasureFailed = strings.Main.LoudnessMeasureFailed;
    return t;
}
