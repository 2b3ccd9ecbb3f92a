#pragma once

#include "base/ConRun.h"

#include <QString>
#include <QStringList>
#include <optional>

struct TEncoderControls;
class TAppStrings;

// Loudness after EBU R128: what a conversion does about it ([AUDIO] LoudnessMode), the parser of
// ffmpeg's ebur128 summary, the gain that normalising applies and the ReplayGain 2.0 / R128 tag
// values that "tags only" writes.
//
// Normalising measures first, in a decode-only ffmpeg pass, and then encodes with one constant
// gain: the target loudness minus the measured one, lowered where the true peak would rise above
// the limit. A constant gain keeps the dynamics exactly as they were. "Tags only" splits the
// conversion's own decoded audio into the encoder and the meter, so the audio is encoded untouched
// and measured in the same decode.
//
// The commands are composed with ffmpeg's ebur128 filter (true peak) as the meter: so the batch
// script and the command-line view work on their own. A run of Quelvo's sends that branch into a
// pipe to its own meter instead (convert/MeterPipe.h), which measures on another core.

// Order of the "Loudness:" list and the stored [AUDIO] LoudnessMode.
enum TLoudnessMode { lmOff = 0, lmNormalise = 1, lmTagsOnly = 2 };

inline constexpr double DefaultLoudnessTarget = -16.0;  // LUFS
inline constexpr double MinLoudnessTarget = -31.0;      // LUFS
inline constexpr double MaxLoudnessTarget = -5.0;       // LUFS
inline constexpr double DefaultLoudnessTruePeak = -1.0; // dBTP
inline constexpr double MinLoudnessTruePeak = -9.0;     // dBTP
inline constexpr double MaxLoudnessTruePeak = 0.0;      // dBTP
inline constexpr double ReplayGainReference = -18.0;    // LUFS, ReplayGain 2.0
inline constexpr double R128Reference = -23.0;          // LUFS, Opus R128_* tags
inline constexpr double LoudnessTooQuiet = -70.0;       // ebur128's value for nothing measured

// The targets the list offers by name: broadcast (EBU R128), podcast, streaming.
inline constexpr double LoudnessPresetTargets[] = {-23.0, -16.0, -14.0};

double ClampLoudnessTarget(double lufs);
double ClampLoudnessTruePeak(double dbtp);
int ClampLoudnessMode(int mode);

// The mode that applies to a conversion with these settings: a copied stream cannot take a gain
// and is never measured; WAV holds no tags, so "tags only" does nothing there.
TLoudnessMode EffectiveLoudnessMode(const TEncoderControls &c);

// What ebur128 printed at the end of a run.
struct TLoudnessMeasure
{
    double IntegratedLufs = LoudnessTooQuiet;
    double RangeLu = 0.0;
    // -inf for digital silence; valid only when HasPeak.
    double TruePeakDbtp = 0.0;
    bool HasPeak = false;
};

// The last ebur128 summary among ffmpeg's output lines; nothing when there is none.
std::optional<TLoudnessMeasure> ParseEbur128Summary(const QStringList &lines);

// False for a file under 0.4 s (no gating block) or silence: no gain may be derived from it.
bool LoudnessMeasurable(const TLoudnessMeasure &m);

// Headroom below the true-peak limit that an encoder needs: lossy encoders may raise the true
// peak a little (quantisation noise, the encoder's own resampling).
double TruePeakMarginDb(int outputFormat);

// The constant gain that brings the measured loudness to the target, lowered so the true peak
// stays marginDb below the limit. 0 for a measure that is not measurable.
double NormaliseGainDb(const TLoudnessMeasure &m, double targetLufs, double truePeakLimitDbtp,
                       double marginDb);

// The gain as ffmpeg's volume filter takes it ("-3.45").
QString GainText(double db);

// REPLAYGAIN_TRACK_GAIN: -18 LUFS minus the loudness, "+2.00 dB" / "-3.45 dB".
QString ReplayGainTrackGainText(double lufs);
// REPLAYGAIN_TRACK_PEAK: the true peak as a linear amplitude, six decimals ("0.891251").
QString ReplayGainTrackPeakText(double dbtp);
// R128_TRACK_GAIN: -23 LUFS minus the loudness in Q7.8 (1/256 dB), as a decimal integer.
QString R128TrackGainText(double lufs);

// Tag field name and value pairs for the output format: R128_TRACK_GAIN for Opus, the two
// ReplayGain track fields for every other format.
struct TLoudnessTag
{
    QString Name;
    QString Value;
};
QList<TLoudnessTag> LoudnessTagsFor(int outputFormat, const TLoudnessMeasure &m);

// The gain of a normalising encode is known only after the measure pass: the composed command
// holds this word in its volume filter until then. The batch script puts a shell variable there.
inline const QString LoudnessGainToken = QStringLiteral("LOUDNESSGAIN");

// The filter that measures: ebur128 with true peak, its per-frame lines below the default level.
QString Ebur128Filter();

// Replaces the gain word in the command's filter arguments by the gain. Only the arguments that
// follow -af or -filter_complex are touched, never a path.
void ApplyLoudnessGain(TConsoleCommand &command, double gainDb);
// The same for a command's display text.
QString WithLoudnessGain(QString text, double gainDb);

// Texts of the log lines about loudness.
struct TLoudnessTexts
{
    // Too short or silent: converted without gain / without tags. %s receives the input.
    QString NotMeasurable =
        QStringLiteral("Loudness not measurable (shorter than 0.4 s or silent), converted "
                       "without gain: %s");
    QString NoTags = QStringLiteral(
        "Loudness not measurable (shorter than 0.4 s or silent), no loudness tags written: %s");
    // The measure pass failed: the input, then ffmpeg's exit code.
    QString MeasureFailed =
        QStringLiteral("Loudness could not be measured, converted without gain: %s (exit code %s)");

    static TLoudnessTexts FromAppStrings(const TAppStrings &strings);
};
