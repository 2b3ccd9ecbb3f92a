/*
 * Builds the text for the tools listing: the title, then one aligned line per tool showing its
 * path or "not found", then the detailed ToolsReport for the same four paths. The exit status
 * depends on ffmpeg alone.
 */
#include "app/ToolsReport.h"

#include "base/AppInfo.h"
#include "core/ToolsInfo.h"

#include <QFileInfo>

namespace {

QString toolLine(const QString &label, const QString &path)
{
    // A path that names a folder or nothing counts as not found.
    const bool found = !path.isEmpty() && QFileInfo(path).isFile();
    // The label and its colon are padded to 19 columns so the paths line up; leftJustified does
    // not cut longer labels.
    return (label + u':').leftJustified(19) + (found ? path : QStringLiteral("not found")) + u'\n';
}

} // namespace

QString ToolsReportText(const TAppParams &params)
{
    QString text = AppInfo::FullName() + u'\n';
    text += toolLine(QStringLiteral("ffmpeg"), params.ffmpeg);
    text += toolLine(QStringLiteral("ffprobe"), params.ffprobe);
    text += toolLine(QStringLiteral("ffplay"), params.ffplay);
    text += toolLine(QStringLiteral("MediaInfo library"), params.MediaInfoDll);
    // Then every file in detail: size, CRC-32, binary type, version.
    TToolPaths tools;
    tools.FFmpeg = params.ffmpeg;
    tools.FFplay = params.ffplay;
    tools.FFprobe = params.ffprobe;
    tools.MediaInfoLib = params.MediaInfoDll;
    text += u'\n' + ToolsReport(tools) + u'\n';
    return text;
}

int ToolsReportExitCode(const TAppParams &params)
{
    return !params.ffmpeg.isEmpty() && QFileInfo(params.ffmpeg).isFile() ? 0 : 1;
}
