/*
 * Builds the request for one list row and composes from it the ffmpeg command line that converting
 * that row would run. RowCommandRequest copies the row's path and chapter cells from the list,
 * along with the controls, run parameters and tool paths. ComposeRowCommand then probes the input
 * and names the output the way a run does. It fills the encoding parameters and renders them as
 * one shell command, or as a measure line followed by the conversion line when loudness is
 * normalised. Without a row, the command keeps placeholder file names.
 */
#include "convert/RowCommand.h"

#include "base/AppInfo.h"
#include "base/Utils.h"
#include "convert/BatchScript.h"
#include "convert/LoudnessPass.h"
#include "convert/OutputCommit.h"
#include "convert/OutputName.h"
#include "filelist/FileList.h"
#include "media/FFmpegInfo.h"

#include <QFileInfo>
#include <optional>

// An invalid row index leaves Row with an empty Path, which makes ComposeRowCommand show
// placeholders. An empty autoText falls back to DefaultAutoText.
TRowCommandRequest RowCommandRequest(const TFileList &list, int row, const TMainControls &controls,
                                     const TRunParams &run, const TToolPaths &tools,
                                     const QString &autoText)
{
    TRowCommandRequest r;
    if (list.IsValidRowIndex(row)) {
        r.Row.Row = row;
        r.Row.Path = list.GetNgFullFileName(row);
        r.Row.Chapter = list.IsChapterRow(row);
        r.Row.ChapterTitle = list.CellText(row, colChapterTitle);
        r.Row.ChapterNo = list.CellInt(row, colChapterNo);
        r.Row.ChapterStartMs = list.CellInt(row, colChapterStart);
        r.Row.ChapterEndMs = list.CellInt(row, colChapterEnd);
        r.Row.ValidRow = true;
    }
    r.Controls = controls;
    r.Run = run;
    r.Tools = tools;
    r.AutoText = autoText.isEmpty() ? DefaultAutoText : autoText;
    return r;
}

TRowCommand ComposeRowCommand(const TRowCommandRequest &request)
{
    TRowCommand result;
    TEncodingContext ctx;
    ctx.AutoText = request.AutoText;
    ctx.FFmpegPath = request.Tools.FFmpeg;
    ctx.FFplayPath = request.Tools.FFplay;
    ctx.AppName = AppInfo::Name();
    const TEncoderControls &enc = request.Controls.Encoder;

    // The record is large (fixed stream and chapter tables): it lives on the heap.
    auto info = std::make_unique<TVideoFileInfo>();
    ClearVideoFileInfo(*info);
    TEncodingParams &ep = result.Ep;
    ep.StartOffsetMs = 0;
    // Whether a row exists is judged by its path alone. Without one, the input is the placeholder
    // "<input_file>" and no probe runs, so info stays cleared.
    const bool hasRow = !request.Row.Path.isEmpty();
    const QString in = hasRow ? CollapseSlashes(request.Row.Path) : QStringLiteral("<input_file>");
    if (hasRow)
        GetFileInfoWithProbe(in, request.Tools.FFmpeg, *info, request.Tools.MediaInfoLib,
                             request.Tools.Probe.get());
    // The extension is used twice: it is appended to the output name and passed to the extract
    // fallback below.
    const QString ext = GetExt(enc, *info, true);

    // This placeholder name survives only when there is no row; otherwise the naming result
    // replaces it.
    QString out = QStringLiteral("output_file") + ext;
    if (hasRow) {
        TOutputRow outRow;
        outRow.FullFileName = in;
        outRow.bChapter = request.Row.Chapter;
        outRow.ChapterTitle = request.Row.ChapterTitle;
        outRow.ChapterNo = QString::number(request.Row.ChapterNo);
        const TOutputRunParams run = OutputRunParamsOf(request.Run);
        TInputSet inputs;
        inputs.Add(in);
        const TOutputName name = GetOutputFileName(outRow, ext, request.Controls.Output, run,
                                                   request.NameTexts, &inputs);
        // A Stop action still assigns name.Path to out below; the message is returned alongside
        // whatever path the naming gave.
        if (name.Action == TOutputNameAction::Stop)
            result.Message = name.Message;
        out = name.Path;
        // Only a nonempty name is made absolute, so an empty name stays empty in both Output and
        // fOut.
        if (!out.isEmpty())
            out = QFileInfo(out).absoluteFilePath();
        result.Output = out;
    }

    // A chapter row converts only its start-to-end span in milliseconds; any other row passes no
    // range.
    std::optional<TChapterRange> range;
    if (request.Row.Chapter)
        range = TChapterRange{request.Row.ChapterStartMs, request.Row.ChapterEndMs};
    ep.fIn = in;
    ep.fOut = out;
    GetEncodingParams(ep, enc, *info, ctx, range);
    ApplyExtractFallback(ep, enc, ext);
    if (EncodingParamsError(ep)) {
        // Nothing would run: the window says why instead of showing a command to copy.
        result.InvalidSettings = true;
        return result;
    }
    TConsoleCommand command = OnePassCommand(ep);
    // An empty executable path is shown as plain "ffmpeg", so the text still runs from a shell's
    // search path.
    if (command.Exe.isEmpty())
        command.Exe = QStringLiteral("ffmpeg");
    result.Text = ShellCommandLine(command);
    if (ep.LoudnessMode == lmNormalise) {
        // Both passes: the measure pass sets the gain the conversion applies.
        TConsoleCommand measure = MeasureCommand(ep);
        // The measure pass uses the same executable as the conversion, the "ffmpeg" default
        // included.
        measure.Exe = command.Exe;
        // The text becomes two lines: the measure command wrapped in the gain assignment, then the
        // conversion command rewritten to use that gain variable.
        result.Text = GainAssignmentLine(ShellCommandLine(measure), ep) + u'\n' +
                      WithGainVariable(result.Text);
    }
    if (!hasRow) {
        // Placeholders, not files: without the "file:" that keeps a relative name from being
        // taken for an option or a protocol.
        result.Text.replace(QStringLiteral("file:<input_file>"), QStringLiteral("<input_file>"));
        // Matching the prefix "file:output_file" also catches the extension appended to it, e.g.
        // "file:output_file.mp3" becomes "output_file.mp3".
        result.Text.replace(QStringLiteral("file:output_file"), QStringLiteral("output_file"));
    }
    return result;
}
