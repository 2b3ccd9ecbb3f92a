/*
 * Opens a media file with libavformat, rebuilds from the format context the text that "ffmpeg -i"
 * prints (the duration line and one line per stream), and feeds that text to ParseFFmpegOutput, so
 * this analysis and the console one fill the record the same way. Container tags and chapters are
 * copied straight from the context. Small RAII wrappers release the format context, codec contexts
 * and option dictionaries on every return path. AnalyseWithLibav is the entry point and resets the
 * record before anything else.
 */
#include "media/LibavAnalysis.h"

#include "media/FFmpegInfo.h"

#include <QFileInfo>
#include <cinttypes>
#include <cmath>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

namespace {

// Deleter for the unique_ptr; avformat_close_input takes the pointer's address, closes the input
// and frees the context.
struct TFormatCloser
{
    void operator()(AVFormatContext *ctx) const { avformat_close_input(&ctx); }
};
using TFormatContext = std::unique_ptr<AVFormatContext, TFormatCloser>;

// Deleter that frees a codec context and everything it holds.
struct TCodecFreer
{
    void operator()(AVCodecContext *ctx) const { avcodec_free_context(&ctx); }
};
using TCodecContext = std::unique_ptr<AVCodecContext, TCodecFreer>;

// Owns an option dictionary. Address lets the library create or replace it, and the destructor
// frees whatever is left, including options that avformat_open_input did not use.
class TDictionary
{
public:
    ~TDictionary() { av_dict_free(&m_dict); }
    AVDictionary **Address() { return &m_dict; }

private:
    AVDictionary *m_dict = nullptr;
};

// Turns a negative library error code into the library's message text.
QString ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// A null C string becomes a null QString, so missing dictionary values need no check.
QString Utf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Opens the file the way ffmpeg opens an input: every program of a transport stream scanned,
// then the stream information read.
TFormatContext OpenInput(const QString &fileName, QString &error)
{
    // Absolute path, as the console run uses, so a name containing a colon is not read as a
    // protocol.
    const QByteArray path = QFileInfo(fileName).absoluteFilePath().toUtf8();
    TDictionary options;
    av_dict_set(options.Address(), "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    AVFormatContext *raw = nullptr;
    // When opening fails, the library frees the context itself and leaves raw null, so an empty
    // pointer is returned.
    const int opened = avformat_open_input(&raw, path.constData(), nullptr, options.Address());
    if (opened < 0) {
        error = ErrorText(opened);
        return {};
    }
    TFormatContext ctx(raw);
    // A failed stream search still returns the context, so AnalyseWithLibav reports success while
    // error holds text.
    const int found = avformat_find_stream_info(ctx.get(), nullptr);
    if (found < 0) {
        // ffmpeg goes on with what it found and prints the banner all the same.
        error = ErrorText(found);
    }
    return ctx;
}

// "  Duration: 00:03:25.47, start: 0.000000, bitrate: 128 kb/s", with ffmpeg's rounding: the
// duration to hundredths (rounded half up), the start to microseconds, the rate in whole kb/s.
QString DurationLine(const AVFormatContext &ctx)
{
    QString line = QStringLiteral("  Duration: ");
    if (ctx.duration != AV_NOPTS_VALUE) {
        // Adding 5000 µs (half a hundredth of a second) rounds half up, and it is skipped near
        // INT64_MAX so the sum cannot overflow. Example: 205,465,000 µs becomes 205,470,000, which
        // is 205 s and 470,000 µs, printed as 00:03:25.47.
        const int64_t duration = ctx.duration + (ctx.duration <= INT64_MAX - 5000 ? 5000 : 0);
        int64_t secs = duration / AV_TIME_BASE;
        const int64_t us = duration % AV_TIME_BASE;
        int64_t mins = secs / 60;
        secs %= 60;
        const int64_t hours = mins / 60;
        mins %= 60;
        line += QString::asprintf("%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%02" PRId64, hours,
                                  mins, secs, (100 * us) / AV_TIME_BASE);
    } else {
        line += QStringLiteral("N/A");
    }
    if (ctx.start_time != AV_NOPTS_VALUE) {
        // Seconds and microseconds come from absolute values and the sign is printed on its own:
        // -1,500,000 µs gives "-1.500000".
        const int secs = int(llabs(ctx.start_time / AV_TIME_BASE));
        const int us = int(llabs(ctx.start_time % AV_TIME_BASE));
        line += QString::asprintf(", start: %s%d.%06d", ctx.start_time >= 0 ? "" : "-", secs,
                                  int(av_rescale(us, 1000000, AV_TIME_BASE)));
    }
    line += QStringLiteral(", bitrate: ");
    // A zero bit rate means unknown; the division truncates, so 128,700 b/s prints as 128 kb/s.
    if (ctx.bit_rate)
        line += QString::asprintf("%" PRId64 " kb/s", ctx.bit_rate / 1000);
    else
        line += QStringLiteral("N/A");
    return line;
}

// ffmpeg's frame rate text: "25 fps", "29.97 tbr", "1k tbn", "0.0417 fps".
QString RateText(double d, const char *postfix)
{
    // v is the rate in rounded hundredths. Zero gives four decimals ("0.0417"); a fraction gives
    // two ("29.97"); a whole number that is not a multiple of 1000 prints plainly ("25", "1500");
    // a multiple of 1000 gets "k" (90000 gives v = 9,000,000, printed "90k").
    const uint64_t v = uint64_t(lrintf(float(d * 100)));
    if (!v)
        return QString::asprintf("%1.4f %s", d, postfix);
    if (v % 100)
        return QString::asprintf("%3.2f %s", d, postfix);
    if (v % (100 * 1000))
        return QString::asprintf("%1.0f %s", d, postfix);
    return QString::asprintf("%1.0fk %s", d / 1000, postfix);
}

QString DispositionText(int disposition)
{
    // The table's order sets the order of the suffixes. Every flag that is set appends its text,
    // so one stream can carry several.
    static const std::pair<int, const char *> names[] = {
        {AV_DISPOSITION_DEFAULT, " (default)"},
        {AV_DISPOSITION_DUB, " (dub)"},
        {AV_DISPOSITION_ORIGINAL, " (original)"},
        {AV_DISPOSITION_COMMENT, " (comment)"},
        {AV_DISPOSITION_LYRICS, " (lyrics)"},
        {AV_DISPOSITION_KARAOKE, " (karaoke)"},
        {AV_DISPOSITION_FORCED, " (forced)"},
        {AV_DISPOSITION_HEARING_IMPAIRED, " (hearing impaired)"},
        {AV_DISPOSITION_VISUAL_IMPAIRED, " (visual impaired)"},
        {AV_DISPOSITION_CLEAN_EFFECTS, " (clean effects)"},
        {AV_DISPOSITION_ATTACHED_PIC, " (attached pic)"},
        {AV_DISPOSITION_TIMED_THUMBNAILS, " (timed thumbnails)"},
        {AV_DISPOSITION_CAPTIONS, " (captions)"},
        {AV_DISPOSITION_DESCRIPTIONS, " (descriptions)"},
        {AV_DISPOSITION_METADATA, " (metadata)"},
        {AV_DISPOSITION_DEPENDENT, " (dependent)"},
        {AV_DISPOSITION_STILL_IMAGE, " (still image)"},
    };
    QString text;
    for (const auto &[flag, name] : names) {
        if (disposition & flag)
            text += QLatin1String(name);
    }
    return text;
}

// The codec part of a stream line ("Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s"). ffmpeg gives
// an audio stream without a channel order the default layout for its channel count before it
// prints the banner, so "2 channels" reads "stereo" there too.
QString CodecText(const AVStream &stream)
{
    // A context without a codec, used only to hold the parameters for avcodec_string. A failure
    // here gives an empty codec part.
    TCodecContext codec(avcodec_alloc_context3(nullptr));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream.codecpar) < 0)
        return {};
    if (codec->codec_type == AVMEDIA_TYPE_AUDIO &&
        codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int channels = codec->ch_layout.nb_channels;
        AVChannelLayout guessed;
        // The guessed layout is used only when the library has a default for this channel count.
        // Uninit first releases any custom channel map.
        av_channel_layout_default(&guessed, channels);
        if (guessed.order != AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_uninit(&codec->ch_layout);
            codec->ch_layout = guessed;
        }
    }
    char text[256] = {};
    // The description is cut at 256 bytes.
    avcodec_string(text, sizeof text, codec.get(), 0);
    return QString::fromUtf8(text);
}

// "Stream #0:1[0x101](eng): Audio: ..." as ffmpeg prints it for the stream.
QString StreamLine(const AVFormatContext &ctx, unsigned index)
{
    const AVStream &stream = *ctx.streams[index];
    // The input index is always 0 because only one input is opened.
    QString line = QStringLiteral("  Stream #0:%1").arg(index);
    // Formats flagged AVFMT_SHOW_IDS, such as MPEG-TS, show the stream id in hex, for example
    // "[0x101]".
    if (ctx.iformat && (ctx.iformat->flags & AVFMT_SHOW_IDS))
        line += QString::asprintf("[0x%x]", unsigned(stream.id));
    if (const AVDictionaryEntry *lang = av_dict_get(stream.metadata, "language", nullptr, 0))
        line += QStringLiteral("(%1)").arg(Utf8(lang->value));
    line += QStringLiteral(": ") + CodecText(stream);

    const AVCodecParameters &par = *stream.codecpar;
    // SAR and DAR are printed only when the stream's aspect ratio is set and differs from the
    // codec's. DAR is reduced with terms of at most 1024×1024: 720x576 with SAR 16:15 gives
    // 11520:8640, which reduces to 4:3.
    if (stream.sample_aspect_ratio.num &&
        av_cmp_q(stream.sample_aspect_ratio, par.sample_aspect_ratio)) {
        AVRational dar;
        av_reduce(&dar.num, &dar.den, par.width * int64_t(stream.sample_aspect_ratio.num),
                  par.height * int64_t(stream.sample_aspect_ratio.den), 1024 * 1024);
        line += QString::asprintf(", SAR %d:%d DAR %d:%d", stream.sample_aspect_ratio.num,
                                  stream.sample_aspect_ratio.den, dar.num, dar.den);
    }
    if (par.codec_type == AVMEDIA_TYPE_VIDEO) {
        // Each rate is printed only when both its numerator and denominator are nonzero. The
        // postfix carries ", " only when a later rate follows, so the list never ends with a
        // comma.
        const bool fps = stream.avg_frame_rate.den && stream.avg_frame_rate.num;
        const bool tbr = stream.r_frame_rate.den && stream.r_frame_rate.num;
        const bool tbn = stream.time_base.den && stream.time_base.num;
        if (fps || tbr || tbn)
            line += QStringLiteral(", ");
        if (fps)
            line += RateText(av_q2d(stream.avg_frame_rate), tbr || tbn ? "fps, " : "fps");
        if (tbr)
            line += RateText(av_q2d(stream.r_frame_rate), tbn ? "tbr, " : "tbr");
        if (tbn)
            line += RateText(1 / av_q2d(stream.time_base), "tbn");
    }
    return line + DispositionText(stream.disposition);
}

// The stream lines in ffmpeg's order: the streams of each program, then those of no program.
QStringList StreamLines(const AVFormatContext &ctx)
{
    QStringList lines;
    // Marks streams already listed. A stream that belongs to several programs is listed once for
    // each of them, and program indexes beyond nb_streams are skipped.
    std::vector<bool> printed(ctx.nb_streams, false);
    for (unsigned p = 0; p < ctx.nb_programs; ++p) {
        const AVProgram &program = *ctx.programs[p];
        for (unsigned k = 0; k < program.nb_stream_indexes; ++k) {
            const unsigned index = program.stream_index[k];
            if (index >= ctx.nb_streams)
                continue;
            lines.append(StreamLine(ctx, index));
            printed[index] = true;
        }
    }
    for (unsigned i = 0; i < ctx.nb_streams; ++i) {
        if (!printed[i])
            lines.append(StreamLine(ctx, i));
    }
    return lines;
}

TFFKeyValueList DictionaryPairs(const AVDictionary *dict)
{
    TFFKeyValueList pairs;
    const AVDictionaryEntry *entry = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry. A null dictionary gives an
    // empty list.
    while ((entry = av_dict_get(dict, "", entry, AV_DICT_IGNORE_SUFFIX)))
        pairs.append({Utf8(entry->key), Utf8(entry->value)});
    return pairs;
}

// The chapters as the chapter reader fills them from ffprobe's report: times as ffprobe prints
// them ("%f" seconds), the title from the chapter's tags ("Chapter n" when it has tags but no
// title).
std::vector<TMediaChapter> ChaptersOf(const AVFormatContext &ctx)
{
    std::vector<TMediaChapter> chapters;
    // Stops at MaxChapters. The first chapter with unset times, or with milliseconds outside
    // qint32, ends the list and drops the chapters after it.
    for (unsigned i = 0; i < ctx.nb_chapters && chapters.size() < size_t(MaxChapters); ++i) {
        const AVChapter &source = *ctx.chapters[i];
        if (source.start == AV_NOPTS_VALUE || source.end == AV_NOPTS_VALUE)
            break;
        const double start = source.start * av_q2d(source.time_base);
        const double end = source.end * av_q2d(source.time_base);
        // Example: start 90000 in time base 1/1000 is 90 s, or 90000 ms.
        const double startMs = std::nearbyint(start * 1000.0);
        const double endMs = std::nearbyint(end * 1000.0);
        if (!std::isfinite(startMs) || !std::isfinite(endMs) || startMs < 0 || endMs < 0 ||
            startMs > INT32_MAX || endMs > INT32_MAX)
            break;
        TMediaChapter chapter;
        chapter.IDStr = QString::number(qint64(source.id));
        chapter.EndTimeStr = QString::asprintf("%f", end);
        chapter.StartTimeMs = qint32(startMs);
        chapter.EndTimeMs = qint32(endMs);
        chapter.DurationMs = chapter.EndTimeMs - chapter.StartTimeMs;
        chapter.Exists = true;
        // A chapter with no tags keeps an empty title. One with tags but no title is named by its
        // 1-based position in the list.
        if (av_dict_count(source.metadata) > 0) {
            const AVDictionaryEntry *title = av_dict_get(source.metadata, "title", nullptr, 0);
            chapter.Title = title ? Utf8(title->value) : QString();
            if (chapter.Title.isEmpty())
                chapter.Title = QStringLiteral("Chapter %1").arg(chapters.size() + 1);
        }
        chapters.push_back(std::move(chapter));
    }
    return chapters;
}

} // namespace

QString LinkedLibavformatVersion()
{
    // The AV_VERSION macros split the packed version number into its three parts.
    const unsigned version = avformat_version();
    return QStringLiteral("%1.%2.%3")
        .arg(AV_VERSION_MAJOR(version))
        .arg(AV_VERSION_MINOR(version))
        .arg(AV_VERSION_MICRO(version));
}

bool AnalyseWithLibav(const QString &fileName, TProbeRecord &record, QString &error)
{
    // Reset first, so a file that fails to open leaves an empty record beside the error text.
    record = TProbeRecord();
    const TFormatContext ctx = OpenInput(fileName, error);
    if (!ctx)
        return false;
    // The banner's text is composed from the fields and read by the console analysis' own parser,
    // so that both analyses give one record, down to how ffmpeg's text is split into fields.
    ParseFFmpegOutput(QStringList{DurationLine(*ctx)} + StreamLines(*ctx), *record.Info);
    record.FormatTags = DictionaryPairs(ctx->metadata);
    record.Chapters = ChaptersOf(*ctx);
    // The total count from the file, kept even when ChaptersOf stopped early.
    record.ChaptersInFile = qint64(ctx->nb_chapters);
    return true;
}
