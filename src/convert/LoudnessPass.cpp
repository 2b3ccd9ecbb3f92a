#include "convert/LoudnessPass.h"

#include "convert/EncodingParams.h"
#include "convert/OutputCommit.h"
#include "settings/AppStrings.h"
#include "settings/EncoderControls.h"

TLoudnessRow LoudnessRowOf(const TEncodingParams &ep, int outputFormat,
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
    return row;
}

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
    const std::optional<TLoudnessMeasure> measure =
        exitCode == 0 ? ParseEbur128Summary(lines) : std::nullopt;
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
    const std::optional<TLoudnessMeasure> measure = ParseEbur128Summary(lines);
    if (measure && LoudnessMeasurable(*measure))
        row.Measured = measure;
    else
        row.Note = FormatPlaceholders(texts.NoTags, {input});
}
