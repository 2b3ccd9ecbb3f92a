#include "media/FFmpegInfo.h"

#include "base/ConRun.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "media/MediaInfoAnalysis.h"
#include "media/MediaText.h"
#include "media/ProbeClient.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

using namespace MediaText;

namespace {

const QString kDuration = QStringLiteral("Duration:");
const QString kStart = QStringLiteral("start:");
const QString kBitrate = QStringLiteral("bitrate:");
const QString kKbs = QStringLiteral("kb/s");

// The text before the first occurrence of mark (the whole text when there is none).
QString CutBefore(const QString &text, const QString &mark)
{
    const qsizetype at = text.indexOf(mark);
    return at < 0 ? text : text.left(at);
}

// The text after the first occurrence of mark, and whether it was found.
bool TextAfter(const QString &text, const QString &mark, QString &after)
{
    const qsizetype at = text.indexOf(mark);
    if (at < 0)
        return false;
    after = text.mid(at + mark.size());
    return true;
}

// "Duration: 00:03:25.47, start: 0.000000, bitrate: 128 kb/s"
void ParseDurationLine(const QString &line, TVideoFileInfo &info)
{
    QString after;
    TextAfter(line, kDuration, after);
    const qsizetype comma = after.indexOf(QLatin1Char(','));
    if (comma < 0)
        return;

    info.DurationStr = after.left(comma).trimmed();
    double d = TimeStrToSec(info.DurationStr);
    info.Duration = d * 1000;
    info.Seconds = RoundTo<quint32>(d);

    const QString rest = after.mid(comma + 1);
    QString bitrateSearch = rest;
    QString startText;
    if (TextAfter(rest, kStart, startText)) {
        startText = startText.trimmed();
        bitrateSearch = startText;
        const qsizetype startComma = startText.indexOf(QLatin1Char(','));
        if (startComma >= 0) {
            if (const auto s = ToDecimal(startText.left(startComma))) {
                // A negative start (ffmpeg prints one for some streams) cannot be stored as a
                // count of seconds; it still lengthens the playing time.
                info.Start = RoundTo<quint32>(*s);
                d -= *s;
            }
            if (d < 0)
                d = 0;
            info.Seconds = RoundTo<quint32>(d);
        }
    }

    QString bitrateText;
    if (!TextAfter(bitrateSearch, kBitrate, bitrateText))
        return;
    if (bitrateText.contains(kKbs))
        bitrateText = CutBefore(bitrateText, kKbs).trimmed();
    if (const auto n = ToInt(bitrateText)) {
        // The overall rate less an allowance for the audio is the first guess at the video rate.
        int estimate = *n > 100 ? *n - 60 : *n;
        info.VideoStreams[0].Bitrate = estimate < 0 ? 0 : estimate;
    }
}

// Frame rate from a field such as "25 fps", "29.97 tbr" or "25".
std::optional<double> FrameRate(const QString &field)
{
    return ToDecimal(CutBefore(CutBefore(field, QStringLiteral("fps")), QStringLiteral("tbr")));
}

void ParseVideoLine(const QString &text, TVideoStreamInfo &v, quint32 seconds)
{
    // ffmpeg's label "#0:1": one character after the colon is read as the index.
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        const QString label = text.mid(hash + 1, 3);
        const qsizetype colon = label.indexOf(QLatin1Char(':'));
        const QString digit = colon < 0 ? label.left(1) : label.mid(colon + 1, 1);
        if (const auto index = ToInt(digit); index && digit.size() == 1)
            StoreIfFits(*index, v.StreamIndex);
    }

    const QStringList fields = SplitToList(text, QStringLiteral(","));
    for (qsizetype i = 0; i < fields.size(); ++i) {
        QString field = fields.at(i);
        switch (i) {
        case 0: {
            QString codec;
            if (TextAfter(field, QStringLiteral("Video:"), codec))
                field = codec.mid(1).trimmed();
            v.Exists = true;
            v.Codec = field;
            break;
        }
        case 1:
            v.PixelFormat = field;
            break;
        case 2: {
            const qsizetype x = field.indexOf(QLatin1Char('x'));
            if (x < 0)
                break;
            if (const auto w = ToInt(field.left(x)))
                StoreIfFits(*w, v.Width);
            if (const auto h = ToInt(CutBefore(field.mid(x + 1), QStringLiteral("["))))
                StoreIfFits(*h, v.Height);
            break;
        }
        case 3:
            if (field.contains(kKbs)) {
                field = CutBefore(field, kKbs).trimmed();
                if (const auto rate = ToInt(field); rate && *rate > 0) {
                    // ffmpeg reports a meaningless maximum rate for MPEG-1 video.
                    if (!(*rate >= 10000 && v.Codec == QLatin1String("mpeg1video")))
                        v.Bitrate = *rate;
                }
            }
            if (field.contains(QLatin1String("tbr")) || field.contains(QLatin1String("fps"))) {
                if (const auto fps = FrameRate(field))
                    v.FPS = *fps;
            }
            break;
        case 4:
            if (const auto fps = FrameRate(field))
                v.FPS = *fps;
            break;
        case 5:
            if (v.FPS == 0) {
                if (const auto fps = FrameRate(field))
                    v.FPS = *fps;
            }
            break;
        default:
            break;
        }
    }

    if (v.Bitrate > 0 && v.Width > 0 && v.Height > 0 && v.FPS > 0)
        v.BitsPerPixel = (v.Bitrate * 1000.0) / (double(v.Width) * v.Height * v.FPS);
    v.Frames = v.FPS == 0 ? 0 : RoundTo<quint32>(seconds * v.FPS);
}

void ParseAudioLine(const QString &text, TAudioStreamInfo &a)
{
    // ffmpeg's label "#0:12[0x2](eng)": every digit after the colon is read as the index.
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        const QString label = text.mid(hash + 1, 20);
        const qsizetype colon = label.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            QString digits = label.mid(colon + 1);
            qsizetype n = 0;
            while (n < digits.size() && digits.at(n).isDigit() && digits.at(n).unicode() < 128)
                ++n;
            digits.truncate(n);
            if (const auto index = ToInt(digits))
                StoreIfFits(*index, a.StreamIndex);
        }
    }

    const QStringList fields = SplitToList(text, QStringLiteral(","));
    for (qsizetype i = 0; i < fields.size(); ++i) {
        QString field = fields.at(i);
        if (i == 0) {
            QString codec;
            if (TextAfter(field, QStringLiteral("Audio:"), codec))
                field = codec.mid(1).trimmed();
            a.Exists = true;
            a.Codec = field;
            a.CodecFF = CutBefore(field, QStringLiteral(" ")).trimmed();
        }
        if (field.contains(kKbs)) {
            field = CutBefore(field, kKbs).trimmed();
            if (const auto rate = ToInt(field))
                a.Bitrate = *rate;
        }
        if (i == 3) {
            // The sample format: s16 and s32 name their width; s16p, fltp and u8 give nothing.
            QString format = field;
            if (format.contains(QLatin1Char('(')))
                format = CutBefore(format, QStringLiteral("(")).trimmed();
            if (format.startsWith(QLatin1Char('s')))
                format.remove(0, 1);
            if (const auto bits = ToInt(format))
                StoreIfFits(*bits, a.BitsPerSample);
        }
        if (field == QLatin1String("stereo") && a.Channels == 0)
            a.Channels = 2;
        if (field == QLatin1String("mono") && a.Channels == 0)
            a.Channels = 1;
    }
}

void ParseStreamLines(TVideoFileInfo &info)
{
    for (const TSTreamInfoStr &entry : info.StreamsStr) {
        if (!entry.StreamExists)
            continue;
        const QString &text = entry.Str1;
        if (text.contains(QLatin1String("Video:"))) {
            if (info.NumberOfVideoStreams < 255)
                ++info.NumberOfVideoStreams;
            if (info.NumberOfVideoStreams > MaxVideoStreams)
                continue; // counted, not described, and not looked at for audio
            ParseVideoLine(text, info.VideoStreams[info.NumberOfVideoStreams - 1], info.Seconds);
        }
        if (text.contains(QLatin1String("Audio:"))) {
            if (info.NumberOfAudioStreams < 255)
                ++info.NumberOfAudioStreams;
            if (info.NumberOfAudioStreams > MaxAudioStreams)
                continue;
            ParseAudioLine(text, info.AudioStreams[info.NumberOfAudioStreams - 1]);
        }
    }
}

// The steps after the banner was read: MediaInfo over it, the video size from what the audio
// leaves, the single stream's rate; then the caller's record gets the whole result.
void FinishFFmpegAnalysis(const QString &fileName, const QString &mediaInfoDll,
                          TVideoFileInfo &work, TVideoFileInfo &info)
{
    GetFileInfoMediaInfo(fileName, mediaInfoDll, work);
    ApplyVideoSizeFromRemainder(work);
    ApplySingleStreamBitrate(work);
    work.FileName = fileName;
    info = std::move(work);
}

} // namespace

QString FFmpegAnalysisParamsText(const QString &fileName)
{
    QString quoted = fileName;
    for (const QChar c : {QLatin1Char('\\'), QLatin1Char('"'), QLatin1Char('$'), QLatin1Char('`')})
        quoted.replace(c, QStringLiteral("\\") + c);
    return QStringLiteral("-i \"") + quoted + QLatin1Char('"');
}

void ParseFFmpegOutput(const QStringList &lines, TVideoFileInfo &info)
{
    int streamLines = 0;
    for (const QString &line : lines) {
        if (line.contains(kDuration))
            ParseDurationLine(line, info);
        const QString trimmed = line.trimmed();
        // "Guessed Channel Layout for Input Stream #0.1 : mono" names a stream but is no stream
        // line.
        if (line.contains(QLatin1String("Stream #")) &&
            !trimmed.startsWith(QLatin1String("Guess"))) {
            ++streamLines;
            if (streamLines <= MaxStreamLinesFilled)
                info.StreamsStr[streamLines - 1] = {true, trimmed};
        }
    }
    ParseStreamLines(info);
}

void ApplyVideoSizeFromRemainder(TVideoFileInfo &info)
{
    TVideoStreamInfo &video = info.VideoStreams[0];
    if (info.NumberOfVideoStreams != 1 || video.StreamSize > 0)
        return;
    qint64 audioSize = 0;
    const int audioCount = std::min<int>(info.NumberOfAudioStreams, MaxAudioStreams);
    for (int i = 0; i < audioCount; ++i)
        audioSize += info.AudioStreams[i].StreamSize;
    if (audioSize <= 0)
        return;
    video.StreamSize = info.FileSize - audioSize;
    video.StreamSizeStr = SizeToTextBytes(video.StreamSize);
    if (info.FileSize == 0) {
        video.StreamSizeInPercent = 0;
        return;
    }
    const double percent = std::nearbyint(double(video.StreamSize) * 100.0 / double(info.FileSize));
    video.StreamSizeInPercent = static_cast<quint8>(std::clamp(percent, 0.0, 100.0));
}

void ApplySingleStreamBitrate(TVideoFileInfo &info)
{
    if (info.NumberOfAudioStreams == 1 && info.NumberOfDataStreams == 1 &&
        info.OverallBitrate >= info.AudioStreams[0].Bitrate)
        info.AudioStreams[0].Bitrate = info.OverallBitrate;
}

void GetFileInfoFFmpeg(const QString &fileName, const QString &ffmpegPath, TVideoFileInfo &info,
                       const QString &mediaInfoDll)
{
    TVideoFileInfo work;
    work.FileName = fileName;
    const QFileInfo input(fileName);
    work.FileSize = input.isFile() ? input.size() : 0;
    info = work; // the caller sees name and size even if the rest fails

    if (!input.isFile() || ffmpegPath.isEmpty() || !QFileInfo(ffmpegPath).isFile())
        return;

    // The absolute path starts with "/", so ffmpeg never reads a name such as "pipe:0" or
    // "http:..." as a protocol.
    QStringList lines;
    const TConsoleRun run =
        RunConsoleResult({ffmpegPath, {QStringLiteral("-i"), input.absoluteFilePath()}}, lines);
    if (!run.Started()) {
        qCWarning(lcMedia) << "no analysis of" << fileName << "-" << run.StartError;
        return; // name and size only
    }

    ParseFFmpegOutput(lines, work);
    FinishFFmpegAnalysis(fileName, mediaInfoDll, work, info);
}

bool GetFileInfoWithProbe(const QString &fileName, const QString &ffmpegPath, TVideoFileInfo &info,
                          const QString &mediaInfoDll, TProbeClient *probe,
                          TProbeRecord *probeRecord)
{
    if (probeRecord)
        *probeRecord = TProbeRecord();
    const QFileInfo input(fileName);
    if (!probe || !input.isFile() || !probe->ServesFFmpeg(ffmpegPath)) {
        GetFileInfoFFmpeg(fileName, ffmpegPath, info, mediaInfoDll);
        return false;
    }
    TProbeResult result = probe->Analyse(input.absoluteFilePath());
    if (result.Status == TProbeResult::TStatus::Failed) {
        qCWarning(lcMedia) << "probe helper failed on" << fileName << result.Error
                           << "- analysing with ffmpeg";
        GetFileInfoFFmpeg(fileName, ffmpegPath, info, mediaInfoDll);
        return false;
    }
    // A file the libraries cannot open gives ffmpeg's banner no streams either: the record stays
    // empty but for what MediaInfo finds.
    TVideoFileInfo &work = *result.Record.Info;
    work.FileName = fileName;
    work.FileSize = input.size();
    FinishFFmpegAnalysis(fileName, mediaInfoDll, work, info);
    if (probeRecord)
        *probeRecord = std::move(result.Record);
    return true;
}
