/*
 * Maps the integer output-format index to ffmpeg encoder names, file extensions, stored words and
 * bit-rate lists, and picks or clamps bit rates for Opus, AAC and Vorbis. Three rate lists are
 * built once on first use and shared through RatesOf, which falls back to the MP3 list for any
 * format other than Opus, AAC and Vorbis. The box items, the "Auto" pick and the clamp all read
 * that same list. So a change to a list changes what the box offers and what the encoder is given.
 */
#include "settings/OutputFormats.h"

#include "media/VideoFileInfo.h"

#include <QList>
#include <algorithm>

namespace {

const QList<int> &Mp3Rates()
{
    static const QList<int> rates{8,  16,  24,  32,  40,  48,  56,  64, 80,
                                  96, 112, 128, 160, 192, 224, 256, 320};
    return rates;
}

const QList<int> &OpusRates()
{
    static const QList<int> rates{6,   8,   12,  16,  24,  32,  48,  64,  80,  96,
                                  112, 128, 160, 192, 224, 256, 320, 384, 448, 510};
    return rates;
}

const QList<int> &AacVorbisRates()
{
    static const QList<int> rates{32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    return rates;
}

const QList<int> &RatesOf(int format)
{
    if (format == ofOpus)
        return OpusRates();
    if (format == ofAac || format == ofVorbis)
        return AacVorbisRates();
    return Mp3Rates();
}

// The highest rate "Auto" picks: more buys nothing audible from these codecs.
int AutoTop(int format)
{
    if (format == ofOpus)
        return 192;
    if (format == ofAac)
        return 256;
    return 320;
}

} // namespace

// This is a range check on the enum values. Every format numbered from ofOpus through ofVorbis
// counts as modern, so the enum's order decides which formats are included.
bool IsModernFormat(int format)
{
    return format >= ofOpus && format <= ofVorbis;
}

bool ModernFormatTakesBitrate(int format)
{
    // FLAC is left out because its lossless encoder takes no bit rate.
    return format == ofOpus || format == ofAac || format == ofVorbis;
}

QString ModernFormatCodec(int format)
{
    switch (format) {
    case ofOpus:
        return QStringLiteral("libopus");
    case ofFlac:
        return QStringLiteral("flac");
    case ofAac:
        return QStringLiteral("aac");
    case ofVorbis:
        return QStringLiteral("libvorbis");
    default:
        return {};
    }
}

QString ModernFormatExt(int format)
{
    switch (format) {
    case ofOpus:
        return QStringLiteral("opus");
    case ofFlac:
        return QStringLiteral("flac");
    case ofAac:
        return QStringLiteral("m4a");
    case ofVorbis:
        return QStringLiteral("ogg");
    default:
        return {};
    }
}

QString OutputFormatWord(int format)
{
    switch (format) {
    case ofMp3:
        return QStringLiteral("MP3");
    case ofWav:
        return QStringLiteral("WAV");
    case ofOpus:
        return QStringLiteral("opus");
    case ofFlac:
        return QStringLiteral("flac");
    case ofAac:
        return QStringLiteral("aac");
    case ofVorbis:
        return QStringLiteral("vorbis");
    default:
        return QStringLiteral("extract");
    }
}

int OutputFormatOfWord(const QString &word)
{
    const QString w = word.trimmed();
    // Tries each index from 0 below OutputFormatCount in turn and returns the first whose word
    // matches the trimmed text, ignoring case. For example, " OPUS " gives ofOpus.
    for (int format = 0; format < OutputFormatCount; ++format) {
        if (OutputFormatWord(format).compare(w, Qt::CaseInsensitive) == 0)
            return format;
    }
    return -1;
}

QStringList AudioBitrateItemsFor(int format, const QString &autoText)
{
    // The auto text always comes first. This makes index 0 the fallback item that the profile
    // loader picks for anything it cannot match.
    QStringList items{autoText};
    for (const int rate : RatesOf(format))
        items << QString::number(rate);
    return items;
}

QStringList AllAudioBitrates()
{
    QList<int> all = Mp3Rates() + OpusRates() + AacVorbisRates();
    // std::unique drops only neighbouring duplicates, so the merged list is sorted first. For
    // example, 32, which all three lists hold, is then kept once.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    QStringList texts;
    for (const int rate : all)
        texts << QString::number(rate);
    return texts;
}

QString AudioBitrateTextFor(int format, const QString &text, const QString &autoText)
{
    const QStringList items = AudioBitrateItemsFor(format, autoText);
    for (const QString &item : items) {
        // Ignoring case lets "auto" match an autoText of "Auto". The item's own spelling is
        // returned.
        if (item.compare(text.trimmed(), Qt::CaseInsensitive) == 0)
            return item;
    }
    return autoText;
}

int ModernAutoBitrate(int format, int sourceKbps)
{
    // An unknown source is treated as 128 kbit/s.
    const int wanted = sourceKbps > 0 ? sourceKbps : 128;
    const int top = AutoTop(format);
    // A source at or above the codec's top gets the top directly. For example, AAC from a 300
    // kbit/s source gives 256.
    if (wanted >= top)
        return top;
    const QList<int> &rates = RatesOf(format);
    // Takes the first list rate at or above the source, with a floor of 64. For example, Opus from
    // 50 kbit/s gives 64, and Opus from 170 gives 192.
    const auto it =
        std::find_if(rates.begin(), rates.end(), [&](int r) { return r >= std::max(wanted, 64); });
    return it == rates.end() ? top : std::min(*it, top);
}

int VorbisAutoBitrateCap(int samplingHz, int channels)
{
    // 0 stands for "no cap known". It is returned for a missing sampling rate and for anything
    // other than one or two channels.
    if (samplingHz <= 0 || channels < 1 || channels > 2)
        return 0;
    struct TCap
    {
        int UpToHz, Mono, Stereo;
    };
    // What libvorbis set up at each rate, measured; above 32 kHz the list's top is taken.
    static constexpr TCap caps[] = {
        {8000, 40, 80}, {11025, 48, 96}, {16000, 96, 192}, {22050, 80, 160}, {32000, 160, 320}};
    // Takes the first entry whose UpToHz is at or above the rate. For example, 12000 Hz falls in
    // the 16000 entry and gives 96 mono or 192 stereo, while 44100 passes every entry and gives
    // 224 or 320.
    for (const TCap &cap : caps) {
        if (samplingHz <= cap.UpToHz)
            return channels == 1 ? cap.Mono : cap.Stereo;
    }
    return channels == 1 ? 224 : 320;
}

int ModernClampBitrate(int format, int kbps)
{
    const QList<int> &rates = RatesOf(format);
    // Only the list's ends bind, so the result need not be a list item. For example, Opus 5
    // becomes 6, and Opus 100 stays 100.
    return std::clamp(kbps, rates.first(), rates.last());
}

int OpusSamplingRate(int chosenHz)
{
    // Only an exact match stays. 44100 and -1 both become 48000.
    for (const int rate : {8000, 12000, 16000, 24000, 48000}) {
        if (chosenHz == rate)
            return rate;
    }
    return 48000;
}

QString OpusChannelLayouts()
{
    return QStringLiteral("mono|stereo|3.0|quad|5.0|5.1|6.1|7.1");
}

bool FlacNeeds24Bit(const TAudioStreamInfo *stream)
{
    // A missing stream is treated as 16-bit.
    if (!stream)
        return false;
    if (stream->BitsPerSample > 16)
        return true;
    // The codec name catches deep PCM whose analysed bits per sample is 16 or less, such as
    // pcm_s24le or pcm_f32le.
    const QString codec = stream->CodecFF.toLower();
    return codec.startsWith(QLatin1String("pcm_s24")) ||
           codec.startsWith(QLatin1String("pcm_s32")) || codec.startsWith(QLatin1String("pcm_f"));
}
