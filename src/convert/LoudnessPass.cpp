#include "convert/LoudnessPass.h"

#include "convert/EncodingParams.h"
#include "convert/MeterPipe.h"
#include "convert/OutputCommit.h"
#include "settings/AppStrings.h"
#include "settings/EncoderControls.h"

#include <cmath>

namespace {

// The output that discards the meter's frames; the meter pipe's WAV output replaces it.
bool EndsInNullOutput(const QStringList &args)
{
    const qsizetype n = args.size();
    return n >= 3 && args[n - 3] == QLatin1String("-f") && args[n - 2] == QLatin1String("null") &&
           args[n - 1] == QLatin1String("-");
}

void ReplaceNullOutput(QStringList &args, const QString &pipePath)
{
    args.resize(args.size() - 3);
    args << QStringLiteral("-c:a") << QStringLiteral("pcm_f32le") << QStringLiteral("-f")
         << QStringLiteral("wav") << pipePath;
    // The pipe exists before ffmpeg starts: without -y it would ask whether to overwrite it.
    if (!args.contains(QStringLiteral("-y")))
        args.prepend(QStringLiteral("-y"));
}

// The index of the argument that follows option (not a path after -i); -1 when there is none.
qsizetype ValueOf(const QStringList &args, QLatin1String option)
{
    for (qsizetype i = 1; i < args.size(); ++i)
        if (args[i - 1] == option && (i < 2 || args[i - 2] != QLatin1String("-i")))
            return i;
    return -1;
}

} // namespace

bool RouteMeterToPipe(TConsoleCommand &command, const QString &pipePath)
{
    QStringList args = command.Arguments;
    if (pipePath.isEmpty() || !EndsInNullOutput(args))
        return false;
    const QString meter = Ebur128Filter();
    const QString branch = QStringLiteral(";[m]") + meter + QStringLiteral("[mo]");
    const qsizetype graph = ValueOf(args, QLatin1String("-filter_complex"));
    if (graph >= 0 && args[graph].endsWith(branch)) {
        // "tags only": the split's second branch goes out unfiltered.
        args[graph].chop(branch.size());
        const qsizetype map = args.lastIndexOf(QStringLiteral("[mo]"));
        if (map < 1 || args[map - 1] != QLatin1String("-map"))
            return false;
        args[map] = QStringLiteral("[m]");
    } else {
        // The measure pass: the meter ends its filter chain.
        const qsizetype af = ValueOf(args, QLatin1String("-af"));
        if (af < 0)
            return false;
        if (args[af] == meter) {
            args.remove(af - 1, 2);
        } else if (args[af].endsWith(u',' + meter)) {
            args[af].chop(meter.size() + 1);
        } else {
            return false;
        }
    }
    ReplaceNullOutput(args, pipePath);
    command.Arguments = args;
    return true;
}

TLoudnessMeasure MeasureOfReading(const TMeterReading &reading)
{
    TLoudnessMeasure m;
    // Like ebur128's summary: -70 LUFS when no 400 ms block passed the gates.
    if (reading.Blocks > 0 && std::isfinite(reading.IntegratedLufs))
        m.IntegratedLufs = std::max(reading.IntegratedLufs, LoudnessTooQuiet);
    m.TruePeakDbtp = reading.TruePeakDbtp;
    m.HasPeak = true;
    return m;
}

TLoudnessRow LoudnessRowOf(const TEncodingParams &ep, int outputFormat, TConsoleCommand &encode,
                           std::shared_ptr<TConsoleAbort> abort)
{
    TLoudnessRow row;
    row.Mode = TLoudnessMode(ep.LoudnessMode);
    row.OutputFormat = outputFormat;
    row.TargetLufs = ep.LoudnessTarget;
    row.TruePeakDbtp = ep.LoudnessTruePeak;
    row.MarginDb = ep.LoudnessMarginDb;
    if (row.Mode == lmNormalise) {
        row.Measure = MeasureCommand(ep);
        row.Measure.Abort = std::move(abort);
    }
    TConsoleCommand *measuring = row.Mode == lmNormalise  ? &row.Measure
                                 : row.Mode == lmTagsOnly ? &encode
                                                          : nullptr;
    if (!measuring || measuring->Arguments.isEmpty())
        return row;
    // Where the pipe cannot be made, ffmpeg's own meter still measures (slower, same result).
    auto pipe = std::make_shared<TMeterPipe>();
    if (pipe->IsValid() && RouteMeterToPipe(*measuring, pipe->Path()))
        row.Pipe = std::move(pipe);
    return row;
}

namespace {

// The measure of a finished run: from the meter pipe, or from ebur128's summary in its output.
std::optional<TLoudnessMeasure> MeasureOfRun(TLoudnessRow &row, const QStringList &lines)
{
    if (!row.Pipe)
        return ParseEbur128Summary(lines);
    const std::optional<TMeterReading> reading = row.Pipe->Finish();
    row.Pipe.reset();
    if (!reading)
        return std::nullopt;
    return MeasureOfReading(*reading);
}

} // namespace

QString MeasureBeforeEncode(TLoudnessRow &row, TConsoleCommand &encode, const QString &input,
                            const TLoudnessTexts &texts, QStringList &lines,
                            const TConsoleLineHook &hook)
{
    if (row.Mode != lmNormalise)
        return {};
    const TConsoleRun run = RunConsoleResult(row.Measure, lines, hook);
    if (!run.Started())
        return run.StartError;
    const int exitCode = run.ExitCode;
    std::optional<TLoudnessMeasure> measure = MeasureOfRun(row, lines);
    if (exitCode != 0)
        measure.reset();
    row.GainDb = 0.0;
    if (!measure) {
        row.Note = FormatPlaceholders(texts.MeasureFailed, {input, QString::number(exitCode)});
    } else if (!LoudnessMeasurable(*measure)) {
        row.Note = FormatPlaceholders(texts.NotMeasurable, {input});
    } else {
        row.Measured = measure;
        row.GainDb = NormaliseGainDb(*measure, row.TargetLufs, row.TruePeakDbtp, row.MarginDb);
    }
    ApplyLoudnessGain(encode, row.GainDb);
    return {};
}

void TakeMeasureOfEncode(TLoudnessRow &row, int exitCode, const QStringList &lines,
                         const QString &input, const TLoudnessTexts &texts)
{
    if (row.Mode != lmTagsOnly || exitCode != 0)
        return;
    const std::optional<TLoudnessMeasure> measure = MeasureOfRun(row, lines);
    if (measure && LoudnessMeasurable(*measure))
        row.Measured = measure;
    else
        row.Note = FormatPlaceholders(texts.NoTags, {input});
}
