#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>

// The analysis of one media file: what ffmpeg's banner, the MediaInfo library and ffprobe's chapter
// list tell about it. Plain values, copied by assignment. The arrays have fixed capacities; the
// analysers count streams beyond them but never describe more than fits.

inline constexpr int MaxStreamLines = 256; // ffmpeg stream lines kept (at most 255 are filled)
inline constexpr int MaxStreamLinesFilled = 255;
inline constexpr int MaxVideoStreams = 10;
inline constexpr int MaxAudioStreams = 98;
inline constexpr int MaxChapters = 256;

// One raw "Stream #" line of ffmpeg's banner.
struct TSTreamInfoStr
{
    bool StreamExists = false;
    QString Str1; // the trimmed line
};

struct TVideoStreamInfo
{
    bool Exists = false;
    QString Codec;   // ffmpeg: first field after "Video:"; MediaInfo: format [- version]
    QString CodecID; // MediaInfo "CodecID/Hint", else "CodecID"
    QString Profile;
    QString PixelFormat; // ffmpeg only
    double DAR = 0;
    QString DARStr;
    QString ScanType;
    quint16 Width = 0;
    quint16 Height = 0;
    qint32 Bitrate = 0; // kbit/s
    double FPS = 0;
    double BitsPerPixel = 0;
    quint32 Frames = 0;
    qint64 StreamSize = 0;
    QString StreamSizeStr;
    quint8 StreamSizeInPercent = 0;
    QString EncodedLibrary;
    quint8 StreamIndex = 0; // ffmpeg's stream number within the input
};

struct TAudioStreamInfo
{
    bool Exists = false;
    QString Codec;   // ffmpeg: first field after "Audio:"; MediaInfo: format [- version] [(hint)]
    QString CodecID; // MediaInfo
    QString CodecFF; // ffmpeg's codec name (aac, mp3, pcm_s16le, ...); MediaInfo never changes it
    QString Profile;
    qint32 SamplingRate = 0; // Hz
    quint8 Channels = 0;
    QString ChannelsStr;
    quint8 BitsPerSample = 0;
    quint32 Frames = 0;  // samples
    qint32 Bitrate = 0;  // kbit/s
    QString BitrateMode; // "CBR" for a constant rate
    QString Language;
    qint32 VideoDelay = 0; // ms
    qint64 StreamSize = 0;
    QString StreamSizeStr;
    quint8 StreamSizeInPercent = 0;
    QString EncodedLibrary;
    quint8 StreamIndex = 0; // ffmpeg's stream number; the conversion picks an audio track by it
    qint32 DurationMs = 0;
};

struct TMediaChapter
{
    QString Title;
    QString IDStr; // ffprobe's chapter id
    QString StartTimeStr;
    QString EndTimeStr;
    qint32 StartTimeMs = -1; // -1: not set
    qint32 EndTimeMs = -1;
    qint32 DurationMs = -1;
    bool Exists = false;
};

// The metadata a container carries in its own header (FLV, Matroska, MP4, ...), as texts; empty
// when absent. TrackNo and TrackCount come apart also when the file stores "3/12".
struct TContainerTags
{
    QString Title;
    QString Artist;
    QString Album;
    QString Year;
    QString Genre;
    QString Comment;
    QString TrackNo;
    QString TrackCount;

    bool operator==(const TContainerTags &) const = default;
};

struct TVideoFileInfo
{
    QString FileName; // full path of the analysed file
    qint64 FileSize = 0;
    quint32 Seconds = 0; // whole seconds after subtracting the start time (ffmpeg only)
    double Duration = 0; // ms
    QString DurationStr;
    quint32 Start = 0; // whole seconds (ffmpeg only)
    QString Format;
    QString FormatInfo;
    qint32 OverallBitrate = 0; // kbit/s
    // The arrays are default-initialised on purpose: "{}" here makes the compiler expand every
    // element's initialisation inline, which takes many minutes for each file that creates one.
    std::array<TSTreamInfoStr, MaxStreamLines> StreamsStr;
    std::array<TVideoStreamInfo, MaxVideoStreams> VideoStreams;
    std::array<TAudioStreamInfo, MaxAudioStreams> AudioStreams;
    quint8 NumberOfAudioStreams = 0; // as found; may exceed the entries described
    quint8 NumberOfVideoStreams = 0;
    quint16 NumberOfDataStreams = 0; // all streams but the general one (MediaInfo)
    QString EncodedApplication;
    bool MenuExists = false; // MediaInfo saw a menu stream: the file carries chapters
    std::array<TMediaChapter, MaxChapters> Chapters; // the first entry not Exists ends the list
    qint32 ChapterCount = 0;
    QString MediaInfoFull; // MediaInfo's full text report
    // Filled by the MediaInfo analysis from the general stream: the file list shows it for files
    // whose tags TagLib cannot read (FLV, Matroska, ...) without starting ffprobe for each.
    TContainerTags ContainerTags;
};

// Puts the record into its empty state: texts empty, numbers and flags zero, chapter times -1.
void ClearVideoFileInfo(TVideoFileInfo &info);

// "h:m:s[.frac]" (either "." or "," as decimal mark, blanks ignored) to seconds. Without a colon
// the result is 0; with only one colon the text is read as hours alone.
double TimeStrToSec(const QString &text);

// Splits at every separator, trimming each piece; empty pieces between separators are kept, the
// rest after the last separator only when it is not empty.
QStringList SplitToList(const QString &text, const QString &separator);
