#pragma once

#include "settings/Loudness.h"

#include <QStringList>

#include <memory>

class TMeterPipe;
struct TMeterReading;

// The loudness steps of a conversion row: the measure pass before the encode, or the measure
// inside it, and what they found.

struct TEncodingParams;

// What a conversion job does about loudness for one row, and what came of it.
struct TLoudnessRow
{
    TLoudnessMode Mode = lmOff;
    int OutputFormat = 0;
    TConsoleCommand Measure; // normalising: the measure pass
    // The pipe the measured audio goes through to Quelvo's own meter; none where it could not be
    // made (then ffmpeg's ebur128 filter measures and its summary is read from the output).
    std::shared_ptr<TMeterPipe> Pipe;
    double TargetLufs = DefaultLoudnessTarget;
    double TruePeakDbtp = DefaultLoudnessTruePeak;
    double MarginDb = 0.0;
    std::optional<TLoudnessMeasure> Measured; // a measurable result only
    double GainDb = 0.0;                      // the gain the encode applied
    QString Note;                             // a line for the log
};

// The row's loudness work for the composed conversion (abort: the token both passes stop by).
// The command that measures (the measure pass, or the encode itself for "tags only") is routed to
// a meter pipe where one can be made.
TLoudnessRow LoudnessRowOf(const TEncodingParams &ep, int outputFormat, TConsoleCommand &encode,
                           std::shared_ptr<TConsoleAbort> abort);

// Rewrites a composed command whose meter is ffmpeg's ebur128 filter (the measure pass's "-af
// ...,ebur128=... -f null -", or the encode's split branch "[m]ebur128=...[mo]" with its "-map
// [mo] ... -f null -" output) so the same audio goes into pipePath as a float WAV stream instead.
// False, and the command unchanged, when it holds no meter of that form.
bool RouteMeterToPipe(TConsoleCommand &command, const QString &pipePath);

// A reading of Quelvo's meter as the rest of the loudness code takes ebur128's summary.
TLoudnessMeasure MeasureOfReading(const TMeterReading &reading);

// Normalising, on the conversion's thread before the encode: runs the measure pass (its output
// into lines, through the hook, so the progress shows it) and puts the gain into the encode's
// command; a file that cannot be measured gets no gain and a note. Does nothing in other modes.
// Returns why ffmpeg could not be started for the measure pass; empty when it ran.
QString MeasureBeforeEncode(TLoudnessRow &row, TConsoleCommand &encode, const QString &input,
                            const TLoudnessTexts &texts, QStringList &lines,
                            const TConsoleLineHook &hook);

// "Tags only", after the encode: the measure from the encode's own output, or a note.
void TakeMeasureOfEncode(TLoudnessRow &row, int exitCode, const QStringList &lines,
                         const QString &input, const TLoudnessTexts &texts);
