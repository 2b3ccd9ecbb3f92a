/*
 * Reads a media file's container, video and audio properties through the MediaInfo shared library,
 * which is loaded at run time with QLibrary and reached only through its C entry points.
 * GetFileInfoMediaInfo loads the library once, opens the file with a MediaInfoHandle, takes the
 * text report and hands a getter lambda to ApplyMediaInfoValues. That function runs the value
 * rules in order: stream counts, general fields, then each video and audio stream up to the fixed
 * maxima. The rules see the library only through TMediaInfoGetter, so any source of (kind, stream,
 * parameter) strings can feed them. The entry points sit in the shared gApi, and library options
 * are process-wide, so changing one takes gOptionMutex.
 */
#include "media/MediaInfoAnalysis.h"

#include "base/Log.h"
#include "base/Utils.h"
#include "media/MediaText.h"

#include <QFileInfo>
#include <QLibrary>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <mutex>
#include <stdexcept>

using namespace MediaText;

namespace {

using Kind = TMediaInfoStreamKind;

// ---------------------------------------------------------------------------------------------
// Value rules

void ReadStreamCounts(const TMediaInfoGetter &get, TVideoFileInfo &info)
{
    const QString count = QStringLiteral("StreamCount");
    // The count starts from whatever NumberOfDataStreams already holds and adds every kind's
    // StreamCount from General to Menu; e.g. starting at 0 with one general, one video and two
    // audio streams gives 4, stored as 3 after the general stream is taken off.
    qint64 total = info.NumberOfDataStreams;
    for (int k = int(Kind::General); k <= int(Kind::Menu); ++k) {
        const auto n = ToInt(get(Kind(k), 0, count));
        // A kind whose count is missing or not a number adds nothing and leaves its stream field
        // untouched.
        if (!n)
            continue;
        total += *n;
        // Clamped into the quint8 range, so a count of 300 is stored as 255.
        if (Kind(k) == Kind::Video)
            info.NumberOfVideoStreams = quint8(std::clamp(*n, 0, 255));
        if (Kind(k) == Kind::Audio)
            info.NumberOfAudioStreams = quint8(std::clamp(*n, 0, 255));
    }
    // Only taken off when something was counted; the clamp below also keeps the result within
    // 0..65535.
    if (total > 0)
        --total; // the general stream
    info.NumberOfDataStreams = quint16(std::clamp<qint64>(total, 0, 65535));

    if (const auto menus = ToInt(get(Kind::Menu, 0, count)); menus && *menus > 0)
        info.MenuExists = true;
}

// MediaInfo names the tags it knows (Title, Performer, ...); the rest it keeps under the name the
// file uses, which is case-sensitive for MediaInfo_Get: ffmpeg writes them in lower case into FLV
// and in upper case into Matroska. The first non-empty value wins.
QString FirstValue(const TMediaInfoGetter &get, std::initializer_list<const char *> names)
{
    // Names are tried in the order given, so MediaInfo's own name comes before the lower-case and
    // upper-case tag spellings.
    for (const char *name : names) {
        const QString value = get(Kind::General, 0, QLatin1String(name)).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

void ReadContainerTagValues(const TMediaInfoGetter &get, TContainerTags &tags)
{
    tags.Title = FirstValue(get, {"Title", "title", "TITLE"});
    tags.Artist = FirstValue(get, {"Performer", "artist", "ARTIST"});
    tags.Album = FirstValue(get, {"Album", "album", "ALBUM"});
    tags.Year = FirstValue(get, {"Recorded_Date", "date", "DATE", "year", "YEAR"});
    tags.Genre = FirstValue(get, {"Genre", "genre", "GENRE"});
    tags.Comment = FirstValue(get, {"Comment", "comment", "COMMENT"});
    // "3", or "3/12" when the container keeps both in one value (FLV, Matroska).
    const QString track = FirstValue(get, {"Track/Position", "track", "TRACK"});
    const qsizetype slash = track.indexOf(QLatin1Char('/'));
    // With no slash, left(-1) returns the whole text: "3/12" gives TrackNo "3", and plain "3" also
    // gives "3".
    tags.TrackNo = track.left(slash).trimmed();
    tags.TrackCount = FirstValue(get, {"Track/Position_Total"});
    // The explicit total wins; the part after the slash is used only when there is no total field,
    // so "3/12" gives TrackCount "12".
    if (tags.TrackCount.isEmpty() && slash >= 0)
        tags.TrackCount = track.mid(slash + 1).trimmed();
}

void ReadGeneral(const TMediaInfoGetter &get, TVideoFileInfo &info)
{
    const auto n = ToInt(get(Kind::General, 0, QStringLiteral("StreamCount")));
    // Without a general stream there is no file-level data, so every general field and tag keeps
    // its previous value.
    if (!n || *n <= 0)
        return;
    const auto value = [&](const char *name) { return get(Kind::General, 0, QLatin1String(name)); };
    info.Format = value("Format");
    info.FormatInfo = value("Format/Info");
    // The bit rate comes in bit/s and is stored in kbit/s.
    if (const auto rate = ToInt64(value("OverallBitRate")))
        StoreIfFits(*rate / 1000, info.OverallBitrate);
    info.EncodedApplication = value("Encoded_Application");
    // The library name is the fallback when no application is named.
    if (info.EncodedApplication.isEmpty())
        info.EncodedApplication = value("Encoded_Library");
    ReadContainerTagValues(get, info.ContainerTags);
}

void ReadVideo(const TMediaInfoGetter &get, int stream, const TVideoFileInfo &info,
               TVideoStreamInfo &v)
{
    const auto value = [&](const char *name) {
        return get(Kind::Video, stream, QLatin1String(name));
    };
    const QString format = value("Format");
    const QString version = value("Format_Version");
    QString hint = value("CodecID/Hint");
    if (hint.isEmpty())
        hint = value("CodecID");
    v.CodecID = hint;
    // The version is joined on only when present, e.g. a format "MPEG Video" with version "Version
    // 2" gives "MPEG Video - Version 2".
    v.Codec = version.isEmpty() ? format : format + QStringLiteral(" - ") + version;
    v.Profile = value("Format_Profile");
    if (const auto rate = ToInt64(value("BitRate")))
        StoreIfFits(*rate / 1000, v.Bitrate);
    // A negative value left in the field is reset to 0, so the bits-per-pixel test below reads it
    // as unknown.
    if (v.Bitrate < 0)
        v.Bitrate = 0;
    if (const auto w = ToInt64(value("Width")))
        StoreIfFits(*w, v.Width);
    if (const auto h = ToInt64(value("Height")))
        StoreIfFits(*h, v.Height);
    if (const auto dar = ToDecimal(value("DisplayAspectRatio")))
        v.DAR = *dar;
    v.DARStr = value("DisplayAspectRatio/String");
    if (const auto fps = ToDecimal(value("FrameRate")))
        v.FPS = *fps;
    if (const auto frames = ToInt64(value("FrameCount"))) {
        qint64 c = *frames;
        // A negative frame count is estimated from the file's duration in ms when that is known;
        // e.g. 90000 ms at 25 fps gives 90 * 25 = 2250 frames.
        if (c < 0 && info.Duration > 0)
            c = RoundTo<qint64>(info.Duration / 1000 * v.FPS);
        v.Frames = quint32(std::clamp<qint64>(c, 0, std::numeric_limits<quint32>::max()));
    }
    // Derived from kbit/s back to bit/s over pixels per second: 4000 kbit/s at 1920x1080 and 25
    // fps gives 4,000,000 / 51,840,000, about 0.077. A numeric value from the library replaces
    // this estimate.
    if (v.Bitrate > 0 && v.Width > 0 && v.Height > 0 && v.FPS > 0)
        v.BitsPerPixel = v.Bitrate * 1000.0 / (double(v.Width) * v.Height * v.FPS);
    if (const auto bpp = ToDecimal(value("Bits-(Pixel*Frame)")))
        v.BitsPerPixel = *bpp;
    v.ScanType = value("ScanType/String");
    if (const auto size = ToInt64(value("StreamSize")))
        v.StreamSize = *size;
    ApplyStreamSizeText(value("StreamSize/String"), v.StreamSizeStr, v.StreamSizeInPercent);
    // The application name comes first, and the library's display string is the fallback.
    v.EncodedLibrary = value("Encoded_Application");
    if (v.EncodedLibrary.isEmpty())
        v.EncodedLibrary = value("Encoded_Library/String");
}

// "96000 / 128000" (two rates) gives their mean; a plain integer gives itself; else 0.
qint64 AudioBitRate(const QString &text)
{
    // e.g. "96000 / 128000" gives (96000 + 128000) / 2 = 112000; if either side is not a number
    // the result is 0, which the caller treats as unknown.
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return ToInt64(text).value_or(0);
    const auto first = ToInt64(text.left(slash));
    const auto second = ToInt64(text.mid(slash + 1));
    if (!first || !second)
        return 0;
    return (*first + *second) / 2;
}

void ReadAudio(const TMediaInfoGetter &get, int stream, TVideoFileInfo &info, TAudioStreamInfo &a)
{
    const auto value = [&](const char *name) {
        return get(Kind::Audio, stream, QLatin1String(name));
    };
    const QString format = value("Format");
    const QString version = value("Format_Version");
    QString hint = value("CodecID/Hint");
    // A numeric hint (a format tag such as 85) says less than the codec description.
    if (hint.isEmpty() || ToInt64(hint))
        hint = value("CodecID/Info");
    a.CodecID = value("CodecID");
    // A hint equal to the format would only repeat it, so it is dropped; the name then reads
    // "format - version (hint)" with each part present only when non-empty.
    if (format == hint)
        hint.clear();
    a.Codec = format;
    if (!version.isEmpty())
        a.Codec += QStringLiteral(" - ") + version;
    if (!hint.isEmpty())
        a.Codec += QStringLiteral(" (") + hint + QLatin1Char(')');

    a.DurationMs = 0;
    if (const auto d = ToInt(value("Duration"))) {
        // The first audio stream with a duration fills in the file's duration when the file has
        // none yet; each stream keeps its own duration either way.
        if (info.Duration <= 0) {
            info.Duration = *d;
            info.DurationStr = MsToTimeText(*d);
        }
        a.DurationMs = *d;
    }
    a.Profile = value("Format_Profile");

    // Only a positive rate is stored, divided to kbit/s as for video.
    if (const qint64 rate = AudioBitRate(value("BitRate")); rate > 0)
        StoreIfFits(rate / 1000, a.Bitrate);
    if (a.Bitrate < 0)
        a.Bitrate = 0;
    a.BitrateMode = value("BitRate_Mode");
    // A constant rate is a standard one: 127 999 bit/s is reported for 128 kbit/s.
    if (a.BitrateMode.compare(QLatin1String("CBR"), Qt::CaseInsensitive) == 0 && a.Bitrate % 2 != 0)
        ++a.Bitrate;

    if (const auto ch = ToInt64(value("Channel(s)_Original")))
        StoreIfFits(*ch, a.Channels);
    // The current channel count is used only when the original count left the field at 0.
    if (a.Channels == 0) {
        if (const auto ch = ToInt64(value("Channel(s)")))
            StoreIfFits(*ch, a.Channels);
    }
    a.ChannelsStr = value("Channel(s)/String");
    if (const auto rate = ToInt(value("SamplingRate")))
        a.SamplingRate = *rate;
    if (const auto bits = ToInt64(value("BitDepth")))
        StoreIfFits(*bits, a.BitsPerSample);
    if (const auto samples = ToInt64(value("SamplingCount")))
        StoreIfFits(*samples, a.Frames);
    if (const auto delay = ToInt(value("Video_Delay")))
        a.VideoDelay = *delay;
    a.Language = value("Language/String");
    if (const auto size = ToInt64(value("StreamSize")))
        a.StreamSize = *size;
    ApplyStreamSizeText(value("StreamSize/String"), a.StreamSizeStr, a.StreamSizeInPercent);
    a.EncodedLibrary = value("Encoded_Library");
    if (a.EncodedLibrary.isEmpty())
        a.EncodedLibrary = value("Encoded_Library/String");
    a.EncodedLibrary.remove(QChar(0x015E));
}

// ---------------------------------------------------------------------------------------------
// The library

using MiNew = void *(*)();
using MiDelete = void (*)(void *);
using MiOpen = size_t (*)(void *, const wchar_t *);
using MiClose = void (*)(void *);
using MiInform = const wchar_t *(*)(void *, size_t);
using MiGet = const wchar_t *(*)(void *, int, size_t, const wchar_t *, int, int);
using MiOption = const wchar_t *(*)(void *, const wchar_t *, const wchar_t *);

// The seven C entry points used here; LoadOnce stores them only when every one has been resolved,
// so a set gApi never holds a null pointer.
struct MediaInfoApi
{
    MiNew New = nullptr;
    MiDelete Delete = nullptr;
    MiOpen Open = nullptr;
    MiClose Close = nullptr;
    MiInform Inform = nullptr;
    MiGet Get = nullptr;
    MiOption Option = nullptr;
};

// The library stays loaded from the first successful load to the end of the process.
std::once_flag gLoadOnce;
// Written once inside call_once and only read afterwards; every reader first passes through
// LoadMediaInfoLibrary, whose call_once orders the write before the reads.
MediaInfoApi gApi;
QLibrary *gLibrary = nullptr; // kept, never unloaded: gApi points into the library
// Options are process-wide inside the library: one caller at a time.
std::mutex gOptionMutex;

// Throws on any failure, so call_once does not mark the load as done and the next call may try
// again.
void LoadOnce(const QString &libraryPath)
{
    auto library = std::make_unique<QLibrary>(libraryPath);
    if (!library->load())
        throw std::runtime_error(library->errorString().toStdString());
    MediaInfoApi api;
    api.New = reinterpret_cast<MiNew>(library->resolve("MediaInfo_New"));
    api.Delete = reinterpret_cast<MiDelete>(library->resolve("MediaInfo_Delete"));
    api.Open = reinterpret_cast<MiOpen>(library->resolve("MediaInfo_Open"));
    api.Close = reinterpret_cast<MiClose>(library->resolve("MediaInfo_Close"));
    api.Inform = reinterpret_cast<MiInform>(library->resolve("MediaInfo_Inform"));
    api.Get = reinterpret_cast<MiGet>(library->resolve("MediaInfo_Get"));
    api.Option = reinterpret_cast<MiOption>(library->resolve("MediaInfo_Option"));
    if (!api.New || !api.Delete || !api.Open || !api.Close || !api.Inform || !api.Get ||
        !api.Option) {
        // The unique_ptr then deletes the QLibrary object, so a failed attempt keeps nothing.
        library->unload();
        throw std::runtime_error("MediaInfo library lacks its C interface");
    }
    gApi = api;
    // Never unloaded: the entry points are used for the life of the process.
    gLibrary = library.release();
}

QString FromWide(const wchar_t *text)
{
    // A null result from the library gives a null QString, which reads as empty to every value
    // rule.
    return text ? QString::fromWCharArray(text) : QString();
}

// Switches the calling thread to a UTF-8 character type while it lives, when the process locale
// is not UTF-8 already (file names on Linux are UTF-8 bytes). Other threads are not affected.
class Utf8CType
{
public:
    Utf8CType()
    {
        // A process locale that is already UTF-8 needs no switch; m_previous stays null and the
        // destructor does nothing.
        if (IsUtf8(nl_langinfo(CODESET)))
            return;
        // Created once for the whole process and never freed; if the system has no "C.UTF-8"
        // locale, no switch happens and the open uses the current character set.
        static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        if (utf8)
            m_previous = uselocale(utf8);
    }
    ~Utf8CType()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    Utf8CType(const Utf8CType &) = delete;
    Utf8CType &operator=(const Utf8CType &) = delete;

private:
    static bool IsUtf8(const char *codeset)
    {
        // Compared case-insensitively, and a null codeset counts as not UTF-8.
        const QByteArray name = QByteArray(codeset ? codeset : "").toUpper();
        return name == "UTF-8" || name == "UTF8";
    }
    locale_t m_previous = locale_t(nullptr);
};

// One library handle, closed and released when the analysis ends.
class MediaInfoHandle
{
public:
    // New may give a null handle; open then returns false and the destructor skips Close and
    // Delete.
    MediaInfoHandle() : m_handle(gApi.New()) {}
    ~MediaInfoHandle()
    {
        if (!m_handle)
            return;
        gApi.Close(m_handle);
        gApi.Delete(m_handle);
    }
    MediaInfoHandle(const MediaInfoHandle &) = delete;
    MediaInfoHandle &operator=(const MediaInfoHandle &) = delete;

    bool open(const QString &fileName)
    {
        if (!m_handle)
            return false;
        // The library turns the wide path into bytes with the thread's character set; under the
        // "C" locale every non-ASCII name would fail, so this thread uses UTF-8 for the open.
        const Utf8CType utf8;
        // The library returns 0 when it could not open the file.
        return gApi.Open(m_handle, fileName.toStdWString().c_str()) != 0;
    }
    QString inform() const { return FromWide(gApi.Inform(m_handle, 0)); }
    QString get(Kind kind, int stream, const QString &parameter) const
    {
        // Kind of information 1 is the text value; kind of search 0 is by name.
        return FromWide(
            gApi.Get(m_handle, int(kind), size_t(stream), parameter.toStdWString().c_str(), 1, 0));
    }

private:
    void *m_handle;
};

} // namespace

// Each binary unit's first occurrence is renamed, then a trailing share in parentheses is split
// off: "1.23 GiB (45%)" gives sizeStr "1.23 GB" and percent 45; text without a parenthesis is
// stored whole and the percent is left unchanged.
void ApplyStreamSizeText(const QString &sizeString, QString &sizeStr, quint8 &percent)
{
    QString text = sizeString;
    for (const auto &[from, to] :
         {std::pair{"MiB", "MB"}, std::pair{"KiB", "KB"}, std::pair{"GiB", "GB"}}) {
        const qsizetype at = text.indexOf(QLatin1String(from), 0, Qt::CaseInsensitive);
        if (at >= 0)
            text.replace(at, 3, QLatin1String(to));
    }
    const qsizetype paren = text.indexOf(QLatin1Char('('));
    if (paren < 0) {
        sizeStr = text;
        return;
    }
    sizeStr = text.left(paren).trimmed();
    QString share = text.mid(paren + 1);
    share.remove(QLatin1String("%)"));
    if (const auto value = ToInt64(share))
        StoreIfFits(*value, percent);
}

void ApplyMediaInfoValues(const TMediaInfoGetter &get, const QString &report, TVideoFileInfo &info)
{
    info.MediaInfoFull = report;
    ReadStreamCounts(get, info);
    ReadGeneral(get, info);

    const QString count = QStringLiteral("StreamCount");
    // A missing count gives -1, so no stream is read; the cap keeps the index inside VideoStreams,
    // and the same holds for audio below.
    const int videos = std::min(ToInt(get(Kind::Video, 0, count)).value_or(-1), MaxVideoStreams);
    for (int s = 0; s < videos; ++s)
        ReadVideo(get, s, info, info.VideoStreams[s]);
    const int audios = std::min(ToInt(get(Kind::Audio, 0, count)).value_or(-1), MaxAudioStreams);
    for (int s = 0; s < audios; ++s)
        ReadAudio(get, s, info, info.AudioStreams[s]);

    // A file with only one audio stream takes the overall bit rate for that stream when it is at
    // least as large as the stream's own.
    if (info.NumberOfAudioStreams == 1 && info.NumberOfDataStreams == 1 &&
        info.OverallBitrate >= info.AudioStreams[0].Bitrate)
        info.AudioStreams[0].Bitrate = info.OverallBitrate;
}

bool LoadMediaInfoLibrary(const QString &libraryPath)
{
    try {
        std::call_once(gLoadOnce, LoadOnce, libraryPath);
    } catch (const std::exception &e) {
        // The flag stays unset: a later call may load another path.
        qCWarning(lcMedia) << "cannot use the MediaInfo library" << libraryPath << "-" << e.what();
        return false;
    }
    return true;
}

void GetFileInfoMediaInfo(const QString &fileName, const QString &libraryPath, TVideoFileInfo &info)
{
    // Every early return leaves info exactly as the caller passed it.
    if (libraryPath.isEmpty() || !QFileInfo::exists(libraryPath))
        return;
    const QFileInfo media(fileName);
    // Directories, missing files and empty files are never handed to the library.
    if (!media.isFile() || media.size() == 0)
        return;
    if (!LoadMediaInfoLibrary(libraryPath))
        return;

    MediaInfoHandle handle;
    if (!handle.open(media.absoluteFilePath()))
        return;
    // The normal report, not the complete one. The option is process-wide inside the library.
    {
        const std::lock_guard lock(gOptionMutex);
        // Set after the open and before Inform, so the report below is built with this option.
        gApi.Option(nullptr, L"Complete", L"0");
    }
    const QString report = handle.inform();
    // The getter captures the handle by reference and is used only during this call, while the
    // handle is still open.
    ApplyMediaInfoValues(
        [&](Kind kind, int stream, const QString &parameter) {
            return handle.get(kind, stream, parameter);
        },
        report, info);
}

QString MediaInfoLibraryVersion(const QString &libraryPath)
{
    if (libraryPath.isEmpty() || !QFileInfo::exists(libraryPath) ||
        !LoadMediaInfoLibrary(libraryPath))
        return {};
    QString version;
    {
        const std::lock_guard lock(gOptionMutex);
        version = FromWide(gApi.Option(nullptr, L"Info_Version", L""));
    }
    // "MediaInfoLib - v23.04"
    const qsizetype v = version.lastIndexOf(QLatin1String(" - v"));
    // mid(v + 4) skips the four characters of " - v"; text without that marker is returned whole,
    // trimmed.
    return v >= 0 ? version.mid(v + 4).trimmed() : version.trimmed();
}
