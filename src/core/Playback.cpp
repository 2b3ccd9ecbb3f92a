/*
 * Builds the ffplay command that plays ep.fIn with ep's start offset, duration and volume, with
 * subtitles off and a window title naming the program and the file. GetFFplayParamsStr stores the
 * argument list in ep.ArgsFFplay, which FFplayConsoleCommand later pairs with ep.ffplay, so it
 * must run first.
 */
#include "core/Playback.h"

#include <QFileInfo>

TCommandLine FFplayCommand(const TEncodingParams &ep, const QString &appName)
{
    TCommandLine cmd;
    cmd.space().arg(QStringLiteral("-i")).space().path(ep.fIn).space();
    // Zero or negative offsets and durations add no option, so the whole file plays.
    if (ep.StartOffsetMs > 0)
        cmd.arg(QStringLiteral("-ss")).space().arg(MsToSecStr4(ep.StartOffsetMs)).space();
    if (ep.DurationMs > 0)
        cmd.opt(QStringLiteral("-t"), MsToSecStr4(ep.DurationMs));
    // At 100 no filter is added.
    if (ep.AudioVolume != 100)
        cmd.opt(QStringLiteral("-af"), QStringLiteral("volume=") + VolumeToStr(ep.AudioVolume))
            .space();
    cmd.space()
        .arg(QStringLiteral("-sn"))
        .space()
        .arg(QStringLiteral("-window_title"))
        .space()
        .quoted(appName + QStringLiteral(" - ") + QFileInfo(ep.fIn).fileName() +
                QStringLiteral(" - Press Q to exit!"));
    return cmd;
}

QString GetFFplayParamsStr(TEncodingParams &ep, const QString &appName)
{
    const TCommandLine cmd = FFplayCommand(ep, appName);
    ep.ArgsFFplay = cmd.args();
    return cmd.text();
}

TConsoleCommand FFplayConsoleCommand(const TEncodingParams &ep)
{
    return {ep.ffplay, ep.ArgsFFplay};
}
