/*
 * Converts a probe record to and from the JSON object in the helper's answer. The writing side
 * sends only existing stream lines, a clamped range of video and audio entries, tags as ordered
 * pairs and the chapters. The reading side starts from an empty record and reads each number only
 * when it has the expected JSON type and fits its field; text and flags fall back to empty and
 * false. Arrays are clipped to the fixed table sizes, and ApplyProbeChapters copies decoded
 * chapters into the info's chapter table.
 */
#include "media/ProbeRecord.h"

#include "media/MediaText.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

using namespace MediaText;

namespace {

// JSON numbers are doubles: every integer field of the record fits one exactly.
template <typename T> void ReadInt(const QJsonObject &json, const char *key, T &field)
{
    // A missing or non-number value leaves the field as it was; a fraction such as 2.5 is skipped,
    // and a value outside T's range, such as 300 for an 8-bit field, is dropped by StoreIfFits.
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isDouble())
        return;
    const double d = value.toDouble();
    // Beyond ±2^62 (and NaN) a double is no value any field holds; qint64(d) would be undefined.
    if (!(std::fabs(d) < 4.6e18) || d != std::nearbyint(d))
        return;
    StoreIfFits(qint64(d), field);
}

void ReadDouble(const QJsonObject &json, const char *key, double &field)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isDouble())
        field = value.toDouble();
}

void ReadText(const QJsonObject &json, const char *key, QString &field)
{
    // Unlike numbers, a missing or non-string value overwrites the field with an empty text.
    field = json.value(QLatin1String(key)).toString();
}

void ReadBool(const QJsonObject &json, const char *key, bool &field)
{
    // A missing or non-boolean value sets false.
    field = json.value(QLatin1String(key)).toBool();
}

QJsonObject VideoToJson(const TVideoStreamInfo &v)
{
    return {{QStringLiteral("exists"), v.Exists},
            {QStringLiteral("codec"), v.Codec},
            {QStringLiteral("pixelFormat"), v.PixelFormat},
            {QStringLiteral("width"), v.Width},
            {QStringLiteral("height"), v.Height},
            {QStringLiteral("bitrate"), v.Bitrate},
            {QStringLiteral("fps"), v.FPS},
            {QStringLiteral("bitsPerPixel"), v.BitsPerPixel},
            {QStringLiteral("frames"), qint64(v.Frames)},
            {QStringLiteral("streamIndex"), v.StreamIndex}};
}

void VideoFromJson(const QJsonObject &json, TVideoStreamInfo &v)
{
    ReadBool(json, "exists", v.Exists);
    ReadText(json, "codec", v.Codec);
    ReadText(json, "pixelFormat", v.PixelFormat);
    ReadInt(json, "width", v.Width);
    ReadInt(json, "height", v.Height);
    ReadInt(json, "bitrate", v.Bitrate);
    ReadDouble(json, "fps", v.FPS);
    ReadDouble(json, "bitsPerPixel", v.BitsPerPixel);
    ReadInt(json, "frames", v.Frames);
    ReadInt(json, "streamIndex", v.StreamIndex);
}

QJsonObject AudioToJson(const TAudioStreamInfo &a)
{
    return {{QStringLiteral("exists"), a.Exists},
            {QStringLiteral("codec"), a.Codec},
            {QStringLiteral("codecFF"), a.CodecFF},
            {QStringLiteral("channels"), a.Channels},
            {QStringLiteral("bitsPerSample"), a.BitsPerSample},
            {QStringLiteral("bitrate"), a.Bitrate},
            {QStringLiteral("streamIndex"), a.StreamIndex}};
}

void AudioFromJson(const QJsonObject &json, TAudioStreamInfo &a)
{
    ReadBool(json, "exists", a.Exists);
    ReadText(json, "codec", a.Codec);
    ReadText(json, "codecFF", a.CodecFF);
    ReadInt(json, "channels", a.Channels);
    ReadInt(json, "bitsPerSample", a.BitsPerSample);
    ReadInt(json, "bitrate", a.Bitrate);
    ReadInt(json, "streamIndex", a.StreamIndex);
}

QJsonObject ChapterToJson(const TMediaChapter &c)
{
    return {{QStringLiteral("title"), c.Title},
            {QStringLiteral("id"), c.IDStr},
            {QStringLiteral("startText"), c.StartTimeStr},
            {QStringLiteral("endText"), c.EndTimeStr},
            {QStringLiteral("startMs"), c.StartTimeMs},
            {QStringLiteral("endMs"), c.EndTimeMs},
            {QStringLiteral("durationMs"), c.DurationMs}};
}

TMediaChapter ChapterFromJson(const QJsonObject &json)
{
    TMediaChapter c;
    ReadText(json, "title", c.Title);
    ReadText(json, "id", c.IDStr);
    ReadText(json, "startText", c.StartTimeStr);
    ReadText(json, "endText", c.EndTimeStr);
    ReadInt(json, "startMs", c.StartTimeMs);
    ReadInt(json, "endMs", c.EndTimeMs);
    ReadInt(json, "durationMs", c.DurationMs);
    // Exists is not sent; it is rebuilt from both times being present and non-negative.
    c.Exists = c.StartTimeMs >= 0 && c.EndTimeMs >= 0;
    return c;
}

// The entries a table of capacity entries describes for count streams; the first video entry is
// always written, since the duration line's rate estimate lands there even without video.
int DescribedEntries(int count, int capacity, int minimum)
{
    return std::clamp(count, minimum, capacity);
}

} // namespace

QJsonObject ProbeRecordToJson(const TProbeRecord &record)
{
    // Info is dereferenced without a check, so the record must carry one.
    const TVideoFileInfo &info = *record.Info;
    QJsonArray lines;
    for (const TSTreamInfoStr &line : info.StreamsStr) {
        if (line.StreamExists)
            lines.append(line.Str1);
    }
    QJsonArray videos;
    for (int i = 0; i < DescribedEntries(info.NumberOfVideoStreams, MaxVideoStreams, 1); ++i)
        videos.append(VideoToJson(info.VideoStreams[i]));
    QJsonArray audios;
    for (int i = 0; i < DescribedEntries(info.NumberOfAudioStreams, MaxAudioStreams, 0); ++i)
        audios.append(AudioToJson(info.AudioStreams[i]));
    QJsonArray tags;
    // Pairs in an array keep the tags' order and repeated keys, which a JSON object would lose.
    for (const auto &[key, value] : record.FormatTags)
        tags.append(QJsonArray{key, value});
    QJsonArray chapters;
    for (const TMediaChapter &chapter : record.Chapters)
        chapters.append(ChapterToJson(chapter));

    return {{QStringLiteral("seconds"), qint64(info.Seconds)},
            {QStringLiteral("duration"), info.Duration},
            {QStringLiteral("durationText"), info.DurationStr},
            {QStringLiteral("start"), qint64(info.Start)},
            {QStringLiteral("streamLines"), lines},
            {QStringLiteral("videoCount"), info.NumberOfVideoStreams},
            {QStringLiteral("audioCount"), info.NumberOfAudioStreams},
            {QStringLiteral("video"), videos},
            {QStringLiteral("audio"), audios},
            {QStringLiteral("formatTags"), tags},
            {QStringLiteral("chapters"), chapters},
            {QStringLiteral("chapterTotal"), record.ChaptersInFile}};
}

void ProbeRecordFromJson(const QJsonObject &json, TProbeRecord &record)
{
    // Resetting first makes any field missing from the JSON keep its default rather than a value
    // left from an earlier file.
    record = TProbeRecord();
    TVideoFileInfo &info = *record.Info;
    ReadInt(json, "seconds", info.Seconds);
    ReadDouble(json, "duration", info.Duration);
    ReadText(json, "durationText", info.DurationStr);
    ReadInt(json, "start", info.Start);
    const QJsonArray lines = json.value(QLatin1String("streamLines")).toArray();
    // Each line received is marked existing; lines beyond MaxStreamLinesFilled are dropped.
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), MaxStreamLinesFilled); ++i)
        info.StreamsStr[i] = {true, lines.at(i).toString()};
    ReadInt(json, "videoCount", info.NumberOfVideoStreams);
    ReadInt(json, "audioCount", info.NumberOfAudioStreams);
    const QJsonArray videos = json.value(QLatin1String("video")).toArray();
    for (qsizetype i = 0; i < std::min<qsizetype>(videos.size(), MaxVideoStreams); ++i)
        VideoFromJson(videos.at(i).toObject(), info.VideoStreams[i]);
    const QJsonArray audios = json.value(QLatin1String("audio")).toArray();
    for (qsizetype i = 0; i < std::min<qsizetype>(audios.size(), MaxAudioStreams); ++i)
        AudioFromJson(audios.at(i).toObject(), info.AudioStreams[i]);
    for (const QJsonValue &tag : json.value(QLatin1String("formatTags")).toArray()) {
        const QJsonArray pair = tag.toArray();
        // A tag that is not a two-element array is skipped.
        if (pair.size() == 2)
            record.FormatTags.append({pair.at(0).toString(), pair.at(1).toString()});
    }
    // A missing or negative total gives 0.
    record.ChaptersInFile =
        std::max<qint64>(0, json.value(QLatin1String("chapterTotal")).toInteger());
    for (const QJsonValue &chapter : json.value(QLatin1String("chapters")).toArray()) {
        // At most MaxChapters are kept, and the first chapter without valid times ends the list,
        // even when valid ones follow.
        if (record.Chapters.size() >= size_t(MaxChapters))
            break;
        TMediaChapter entry = ChapterFromJson(chapter.toObject());
        if (!entry.Exists)
            break;
        record.Chapters.push_back(std::move(entry));
    }
}

// Copies at most MaxChapters entries. Only the entry after the last is marked not existing; later
// entries keep their old contents, so ChapterCount bounds the valid range.
void ApplyProbeChapters(const std::vector<TMediaChapter> &chapters, TVideoFileInfo &info)
{
    const int count = int(std::min<size_t>(chapters.size(), MaxChapters));
    for (int i = 0; i < count; ++i)
        info.Chapters[i] = chapters[i];
    if (count < MaxChapters)
        info.Chapters[count].Exists = false;
    info.ChapterCount = count;
}
