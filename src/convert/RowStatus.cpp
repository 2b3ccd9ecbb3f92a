/*
 * Turns a row's outcome into the words and colour kind the front ends show for it. RowStatusText
 * picks a text by state, using helpers for the output note, a failure with its exit code, and a
 * kept partial output. RowResultText turns an empty text into "OK", and RowStatusKind maps states
 * to a colour kind.
 */
#include "convert/RowStatus.h"

#include "convert/OutputCommit.h"

#include <QFileInfo>

namespace {

// A new output gets no note, so a row converted under a free name shows an empty status.
QString NoteText(TOutputNote note, const TOutputNameTexts &texts)
{
    switch (note) {
    case TOutputNote::Overwritten:
        return texts.OK_Overwritten;
    case TOutputNote::Renamed:
        return texts.OK_Renamed;
    case TOutputNote::Skipped:
        return texts.Skipped;
    case TOutputNote::New:
        break;
    }
    return QString();
}

QString FailedText(const TRowOutcome &row, const TDriverTexts &texts)
{
    // Exit code 0, or a commit fault, shows the bare error text, e.g. "Error"; exit code 3 gives
    // "Error (3)".
    if (row.Fault == TRowFault::Commit || row.ExitCode == 0)
        return texts.Error;
    return texts.Error + QStringLiteral(" (") + QString::number(row.ExitCode) + QLatin1Char(')');
}

// Lengths are rounded to whole seconds by adding 500 ms: 12499 ms shows 12 and 12500 ms shows 13.
// An unknown asked length shows "?".
QString PartialKeptText(const TRowOutcome &row, const TDriverTexts &texts)
{
    return FormatPlaceholders(
        texts.PartialKept.isEmpty() ? QStringLiteral("partial output kept: %s (%s of %s s)")
                                    : texts.PartialKept,
        {QFileInfo(row.Output).fileName(), QString::number((row.PartialMs + 500) / 1000),
         row.AskedMs > 0 ? QString::number((row.AskedMs + 500) / 1000) : QStringLiteral("?")});
}

} // namespace

QString RowStatusText(const TRowOutcome &row, const TDriverTexts &texts)
{
    switch (row.State) {
    case TRowState::Pending:
    case TRowState::Analysing:
        return QString();
    case TRowState::Converting:
    case TRowState::Finishing:
        return texts.PleaseWait;
    case TRowState::Done:
    case TRowState::DoneWithWarnings:
        return NoteText(row.Note, texts.OutputName);
    case TRowState::Skipped:
        return texts.OutputName.Skipped;
    case TRowState::Failed:
        // A fault that ends the run gives the row an empty status; any other fault shows the error
        // text.
        return RowFaultEndsRun(row.Fault) ? QString() : FailedText(row, texts);
    case TRowState::Aborted:
        return row.PartialKept ? PartialKeptText(row, texts) : texts.Aborted;
    }
    return QString();
}

TStatusKind RowStatusKind(const TRowOutcome &row)
{
    switch (row.State) {
    case TRowState::Done:
    case TRowState::DoneWithWarnings:
        return TStatusKind::OK;
    case TRowState::Skipped:
        // A skipped row counts as OK only if ffmpeg was started for it; a row skipped at its
        // naming stays Normal.
        return row.Converted ? TStatusKind::OK : TStatusKind::Normal;
    case TRowState::Failed:
    case TRowState::Aborted:
        return TStatusKind::Error;
    case TRowState::Pending:
    case TRowState::Analysing:
    case TRowState::Converting:
    case TRowState::Finishing:
        break;
    }
    return TStatusKind::Normal;
}

QString RowResultText(const TRowOutcome &row, const TDriverTexts &texts)
{
    const QString status = RowStatusText(row, texts);
    return status.isEmpty() ? QStringLiteral("OK") : status;
}
