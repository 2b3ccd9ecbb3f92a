#pragma once

#include "media/VideoFileInfo.h"

class TProbeClient;
struct TProbeRecord;

#include <QString>
#include <QStringList>

// The ffmpeg console analysis: "ffmpeg -i <file>" without an output prints the input's banner
// (duration, start, bit rate and one line per stream) and exits with an error; the banner is parsed
// into the record, then the MediaInfo analysis refines it.

// The parameter text of the analysis run, for display: -i and the quoted path.
QString FFmpegAnalysisParamsText(const QString &fileName);

// Parses ffmpeg's output lines into the record: the duration line and the stream lines, then the
// video and audio streams described by the stream lines. The record should be cleared beforehand.
void ParseFFmpegOutput(const QStringList &lines, TVideoFileInfo &info);

// The steps after MediaInfo: the single video stream's size from what the audio streams leave of
// the file, and the rule that the only stream of a file carries the overall bit rate.
void ApplyVideoSizeFromRemainder(TVideoFileInfo &info);
void ApplySingleStreamBitrate(TVideoFileInfo &info);

// Analyses fileName with the ffmpeg at ffmpegPath and then with the MediaInfo library at
// mediaInfoDll (an empty or missing library skips that stage). Always sets FileName and FileSize
// (0 for a missing file); a missing input or ffmpeg leaves everything else empty. Never throws.
void GetFileInfoFFmpeg(const QString &fileName, const QString &ffmpegPath, TVideoFileInfo &info,
                       const QString &mediaInfoDll);

// The same analysis with the probe helper in place of the ffmpeg start, when probe is given and
// serves this ffmpeg (TProbeClient::ServesFFmpeg): the helper's record, then the MediaInfo stage
// and the steps after it, exactly as GetFileInfoFFmpeg goes on after parsing ffmpeg's text. A file
// the helper gets no answer for (it crashed or hung on it) is analysed by ffmpeg after all.
// probeRecord, when given, receives the helper's whole answer (container tags, chapters); it is
// left empty when ffmpeg ran. Returns true when the helper's answer was used.
bool GetFileInfoWithProbe(const QString &fileName, const QString &ffmpegPath, TVideoFileInfo &info,
                          const QString &mediaInfoDll, TProbeClient *probe,
                          TProbeRecord *probeRecord = nullptr);
