/*
 * Decides whether a file holds audio by filling a TVideoFileInfo record. The MediaInfo library is
 * tried first when one is configured; ffmpeg's probe runs only if that found no audio stream.
 */
#include "filelist/AudioProbe.h"

#include "media/FFmpegInfo.h"
#include "media/MediaInfoAnalysis.h"
#include "media/VideoFileInfo.h"

#include <QFileInfo>

#include <memory>

bool HasAudioStream(const QString &path, const TFileListAddSettings &settings)
{
    if (!QFileInfo(path).isFile())
        return false;
    // The record is large (fixed stream and chapter tables): keep it off the thread's stack.
    auto info = std::make_unique<TVideoFileInfo>();
    ClearVideoFileInfo(*info);
    if (!settings.MediaInfoDll.isEmpty()) {
        GetFileInfoMediaInfo(path, settings.MediaInfoDll, *info);
        if (info->NumberOfAudioStreams > 0)
            return true;
        // Cleared again so the ffmpeg analysis starts from the same empty record and no MediaInfo
        // values mix into its result.
        ClearVideoFileInfo(*info);
    }
    if (settings.FFmpegPath.isEmpty())
        return false;
    GetFileInfoWithProbe(path, settings.FFmpegPath, *info, settings.MediaInfoDll,
                         settings.Probe.get());
    return info->NumberOfAudioStreams > 0;
}
