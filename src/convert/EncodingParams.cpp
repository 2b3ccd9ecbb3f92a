/*
 * Turns encoder control settings and a probed input file into ffmpeg command lines. TCommandLine
 * builds every command twice over: as shell-quoted display text and as an argument list for
 * running it. GetEncodingParams fills a TEncodingParams in a fixed order, because each step reads
 * fields the step before it wrote. The audio part comes first (codec, bit rate, sampling,
 * channels, loudness filters), then the time range, then the seeks, and last the measure pass and
 * the one-pass command. Helpers beside it map codecs to extensions, build the audio track list for
 * the combo box and keep the selected track valid.
 */
#include "convert/EncodingParams.h"

#include "convert/LoudnessPass.h"
#include "convert/Playback.h"
#include "settings/AppStrings.h"
#include "settings/OutputFormats.h"

#include <QFileInfo>
#include <algorithm>
#include <array>

// ---- TCommandLine ----

TCommandLine &TCommandLine::space(int count)
{
    // Only the display text gets the spaces; the argument list is unaffected, so spacing never
    // creates empty arguments.
    m_text += QString(count, QLatin1Char(' '));
    return *this;
}

// The argument goes verbatim into both forms, so it must contain no characters the shell would
// read; quoted() is for anything else.
TCommandLine &TCommandLine::arg(const QString &a)
{
    m_text += a;
    m_args << a;
    return *this;
}

TCommandLine &TCommandLine::opt(const QString &name, const QString &value)
{
    // Yields " name value" in the text and two separate arguments.
    return space().arg(name).space().arg(value);
}

TCommandLine &TCommandLine::path(const QString &p)
{
    // The argument list gets the unquoted path, while the text gets it inside double quotes.
    const QString a = FFmpegPathArg(p);
    m_text += ShellQuote(a);
    m_args << a;
    return *this;
}

TCommandLine &TCommandLine::quoted(const QString &text)
{
    m_text += ShellQuote(text);
    m_args << text;
    return *this;
}

TCommandLine &TCommandLine::append(const TCommandLine &other)
{
    m_text += other.m_text;
    m_args += other.m_args;
    return *this;
}

bool TCommandLine::removePair(const QString &a, const QString &b)
{
    // Only the first adjacent pair a, b is removed; the search in the text is valid because plain
    // arguments stand unquoted with one space between them.
    for (qsizetype i = 0; i + 1 < m_args.size(); ++i) {
        if (m_args[i] != a || m_args[i + 1] != b)
            continue;
        m_args.remove(i, 2);
        // Plain arguments stand verbatim in the text.
        const qsizetype pos = m_text.indexOf(a + QLatin1Char(' ') + b);
        if (pos >= 0)
            m_text.remove(pos, a.size() + 1 + b.size());
        return true;
    }
    return false;
}

TCommandLine &TCommandLine::trim()
{
    m_text = m_text.trimmed();
    return *this;
}

QString ShellQuote(const QString &text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar ch : text) {
        // Inside double quotes the shell still interprets backslash, quote, dollar and backtick,
        // so each is escaped; for example a$b becomes "a\$b".
        if (ch == u'\\' || ch == u'"' || ch == u'$' || ch == u'`')
            quoted += QLatin1Char('\\');
        quoted += ch;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

QString FFmpegPathArg(const QString &path)
{
    // A relative name gets ffmpeg's file: protocol prefix so that a colon inside it is not read as
    // a protocol name; absolute and empty paths are left unchanged.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return path;
    return QStringLiteral("file:") + path;
}

// ---- small texts ----

QString MsToSecStr(qint64 ms)
{
    // Seconds with three decimals, for example 61500 ms gives "61.500".
    return QString::number(ms / 1000) + QLatin1Char('.') +
           QStringLiteral("%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString MsToSecStr4(qint64 ms)
{
    // The same with the seconds padded to four digits, for example 61500 ms gives "0061.500".
    return QStringLiteral("%1").arg(ms / 1000, 4, 10, QLatin1Char('0')) + QLatin1Char('.') +
           QStringLiteral("%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString GetAudioCodecStr(const TEncoderControls &c)
{
    if (c.OutputFormat == ofMp3)
        return QStringLiteral("libmp3lame");
    if (c.OutputFormat == ofExtract)
        return QStringLiteral("copy");
    return ModernFormatCodec(c.OutputFormat);
}

int RoundToMp3Bitrate(int bitrate, int minimum, int maximum)
{
    static constexpr std::array<int, 32> rates{
        32,  40,  48,  56,  64,  80,  96,  112, 128,  160,  192,  224,  256,  320,  384,  448,
        512, 576, 640, 704, 768, 832, 896, 960, 1024, 1088, 1152, 1216, 1280, 1344, 1408, 1472};
    if (bitrate < minimum)
        return minimum;
    if (bitrate > maximum)
        return maximum;
    const auto it = std::find_if(rates.begin(), rates.end(), [&](int r) { return r >= bitrate; });
    return it == rates.end() ? maximum : *it;
}

QString CodecToExt(const QString &codec, const QString &defaultExt)
{
    const QString c = codec.toLower().trimmed();
    const auto is = [&](const char *s) { return c == QLatin1String(s); };
    const auto has = [&](const char *s) { return c.contains(QLatin1String(s)); };
    const auto begins = [&](const char *s) { return c.startsWith(QLatin1String(s)); };

    // The order of the tests matters: big-endian 16-bit PCM must be caught before the general
    // pcm_s test, which would give wav.
    if (is("pcm_s16be"))
        return QStringLiteral("aiff");
    if (has("pcm_s") || has("pcm_u"))
        return QStringLiteral("wav");
    // A substring test, so a name such as mp3float also maps to mp3.
    if (has("mp3"))
        return QStringLiteral("mp3");
    if (has("truehd"))
        return QStringLiteral("thd");
    if (is("liba52") || is("ac3") || has("ac-3"))
        return QStringLiteral("ac3");
    if (has("wma")) // also covers "wmav"
        return QStringLiteral("wma");
    if (is("mpeg4aac") || is("aac") || is("libfaad") || is("libfaac") || is("libfdk_aac") ||
        is("mp4a"))
        return QStringLiteral("m4a");
    if (is("mp2"))
        return QStringLiteral("mp2");
    if (is("mp1"))
        return QStringLiteral("mpa");
    if (is("flac"))
        return QStringLiteral("flac");
    if (is("vorbis"))
        return QStringLiteral("ogg");
    if (is("alac"))
        return QStringLiteral("m4a");
    if (begins("dts"))
        return QStringLiteral("dts");
    if (begins("amr"))
        return QStringLiteral("amr");
    // Reached only by PCM names not caught above, for example pcm_f32le, which still gives wav.
    if (begins("pcm"))
        return QStringLiteral("wav");
    if (is("wavpack"))
        return QStringLiteral("wv");
    return defaultExt;
}

// The audio stream a track index points at, or nothing outside the record.
static const TAudioStreamInfo *AudioStream(const TVideoFileInfo &fi, int streamNo)
{
    // Track indices outside the fixed stream array give no stream, so callers fall back to their
    // defaults.
    if (streamNo < 0 || streamNo >= MaxAudioStreams)
        return nullptr;
    return &fi.AudioStreams[streamNo];
}

QString GetExt(const TEncoderControls &c, const TVideoFileInfo &fi, bool bIncludeDot)
{
    // Non-modern formats other than MP3 start from wav; extract then replaces the base from the
    // source codec.
    QString base = c.OutputFormat == ofMp3 ? QStringLiteral("mp3") : QStringLiteral("wav");
    if (IsModernFormat(c.OutputFormat))
        base = ModernFormatExt(c.OutputFormat);
    if (c.OutputFormat == ofExtract) {
        // A track number of 0 or less means the first track.
        const int k = c.AudioTrackNo <= 0 ? 1 : c.AudioTrackNo;
        QString codec;
        // ffmpeg's own codec name is preferred when the probe gave one.
        if (const TAudioStreamInfo *s = AudioStream(fi, k - 1))
            codec = s->CodecFF.isEmpty() ? s->Codec : s->CodecFF;
        base = CodecToExt(codec, QStringLiteral("UNSUPPORTED"));
        if (base == QLatin1String("UNSUPPORTED"))
            base = QStringLiteral("WAV"); // upper case marks the extract fallback
    }
    return bIncludeDot ? QLatin1Char('.') + base : base;
}

TCommandLine GetMapParams(const TEncoderControls &c, const TVideoFileInfo &fi)
{
    TCommandLine map;
    const int i = c.AudioTrackNo;
    // Only a track that exists in the file and in the array is mapped; for example track 2 whose
    // stream index is 3 gives "-map 0:3", and anything else gives an empty command.
    if (i >= 1 && i <= fi.NumberOfAudioStreams && i <= MaxAudioStreams)
        map.arg(QStringLiteral("-map"))
            .space()
            .arg(QStringLiteral("0:") + QString::number(fi.AudioStreams[i - 1].StreamIndex));
    return map;
}

static bool IsAutoText(const QString &upperText, const QString &autoText)
{
    // Compares with the already upper-cased, trimmed field, so case and surrounding spaces in the
    // auto word do not matter.
    return upperText == autoText.trimmed().toUpper();
}

static bool ParseInt(const QString &text, int &value)
{
    bool ok = false;
    value = text.toInt(&ok, 10);
    return ok;
}

// The filters that shape the audio before it is measured or encoded: surround layouts libopus
// takes, and a chosen channel count (applied here, not only by -ac at the graph's end, so that
// what is measured is what is encoded).
static QStringList ShapingFilters(const TEncoderControls &c, const TEncodingParams &ep,
                                  int channels)
{
    QStringList filters;
    if (c.OutputFormat == ofOpus && channels > 2)
        filters << QStringLiteral("aformat=channel_layouts=") + OpusChannelLayouts();
    if (ep.AudioChannels == 1)
        filters << QStringLiteral("aformat=channel_layouts=mono");
    else if (ep.AudioChannels == 2)
        filters << QStringLiteral("aformat=channel_layouts=stereo");
    return filters;
}

// A filter text as one argument: quoted in the display text when the shell would read it.
static void AddFilterArg(TCommandLine &cmd, const QString &option, const QString &filters)
{
    // Letters, digits and =.:,_- need no quoting; a graph with brackets or a semicolon is quoted
    // in the text but stays one argument.
    const bool plain = std::all_of(filters.begin(), filters.end(), [](QChar ch) {
        return ch.isLetterOrNumber() || QStringView(u"=.:,_-").contains(ch);
    });
    cmd.space().arg(option).space();
    if (plain)
        cmd.arg(filters);
    else
        cmd.quoted(filters);
}

// The filter part of a conversion that normalises (a gain still to be measured) or measures
// during the conversion (the decoded audio split into the encoder and the meter); the filters of
// the measure pass go into ep.CmdMeasureFilter.
static TCommandLine LoudnessFilters(TEncodingParams &ep, const TEncoderControls &c,
                                    const TVideoFileInfo &fi, int channels)
{
    QStringList chain = ShapingFilters(c, ep, channels);
    // The meter sees the same shaping as the encoder, so the measure pass hears what will be
    // encoded.
    QStringList meter = chain;
    meter << Ebur128Filter();
    AddFilterArg(ep.CmdMeasureFilter, QStringLiteral("-af"), meter.join(u','));
    TCommandLine cmd;
    if (ep.LoudnessMode == lmNormalise) {
        // The volume slider is off while normalising: the measured gain replaces it.
        chain.prepend(QStringLiteral("volume=") + LoudnessGainToken + QStringLiteral("dB"));
        AddFilterArg(cmd, QStringLiteral("-af"), chain.join(u','));
        return cmd;
    }
    if (ep.AudioVolume != 100)
        chain.prepend(QStringLiteral("volume=") + VolumeToStr(ep.AudioVolume));
    QString input = QStringLiteral("[0:a:0]");
    const int i = c.AudioTrackNo;
    if (i >= 1 && i <= fi.NumberOfAudioStreams && i <= MaxAudioStreams)
        input = QStringLiteral("[0:") + QString::number(fi.AudioStreams[i - 1].StreamIndex) + u']';
    chain << QStringLiteral("asplit[a][m]");
    // For example "[0:1]volume=…,asplit[a][m];[m]<meter>[mo]": [a] goes to the file and [mo] feeds
    // the null output added by ComposeLoudnessPieces.
    const QString graph = input + chain.join(u',') + QStringLiteral(";[m]") + Ebur128Filter() +
                          QStringLiteral("[mo]");
    AddFilterArg(cmd, QStringLiteral("-filter_complex"), graph);
    AddFilterArg(cmd, QStringLiteral("-map"), QStringLiteral("[a]"));
    return cmd;
}

QString GetAudioParamsStr(TEncodingParams &ep, const TEncoderControls &c, const TVideoFileInfo &fi,
                          const QString &autoText, QStringList *errors)
{
    const bool isMp3 = c.OutputFormat == ofMp3;
    ep.ParamsDamaged = false;
    const bool modernRate = ModernFormatTakesBitrate(c.OutputFormat);
    ep.AudioCodec = GetAudioCodecStr(c);
    // Bit-rate mode 0 is CBR, 1 is ABR, and any other value is the preset mode.
    ep.MP3BitrateMode = c.BitrateMode == 0 ? bmCbr : c.BitrateMode == 1 ? bmAbr : bmPreset;
    ep.AudioBitrate = -1;
    ep.LamePreset = -1;
    int errorCount = 0;
    const auto fail = [&](const QString &text) {
        ++errorCount;
        if (errors)
            *errors << text;
    };
    const bool rateMode = ep.MP3BitrateMode == bmCbr || ep.MP3BitrateMode == bmAbr;

    if (isMp3 && rateMode) {
        const QString text = c.AudioBitrate.trimmed().toUpper();
        int value = 0;
        if (IsAutoText(text, autoText)) {
            // In auto mode the source stream's rate is used, 128 when it is unknown or zero, and
            // for CBR it is rounded onto the MP3 rates between 64 and 320.
            const int k = std::max(c.AudioTrackNo - 1, 0);
            const TAudioStreamInfo *s = AudioStream(fi, k);
            ep.AudioBitrate = s ? s->Bitrate : 0;
            if (ep.AudioBitrate <= 0)
                ep.AudioBitrate = 128;
            if (ep.MP3BitrateMode == bmCbr)
                ep.AudioBitrate = RoundToMp3Bitrate(ep.AudioBitrate, 64, 320);
        } else if (ParseInt(text, value)) {
            ep.AudioBitrate = value;
        } else {
            // A field that is neither auto nor a number is recorded as an error; it does not stop
            // the other fields being read.
            fail(c.AudioBitrate);
        }
    } else if (modernRate) {
        // These encoders have no bit-rate modes of their own in the box: the rate is the target.
        const QString text = c.AudioBitrate.trimmed().toUpper();
        int value = 0;
        if (IsAutoText(text, autoText)) {
            const TAudioStreamInfo *s = AudioStream(fi, std::max(c.AudioTrackNo - 1, 0));
            ep.AudioBitrate = ModernAutoBitrate(c.OutputFormat, s ? s->Bitrate : 0);
        } else if (ParseInt(text, value)) {
            ep.AudioBitrate = ModernClampBitrate(c.OutputFormat, value);
        } else {
            fail(c.AudioBitrate);
        }
    }

    ep.AudioSampling = -1;
    if (const QString text = c.AudioSampling.trimmed().toUpper(); !IsAutoText(text, autoText)) {
        int value = 0;
        if (ParseInt(text, value))
            ep.AudioSampling = value;
        else
            fail(c.AudioSampling);
    }

    ep.AudioChannels = -1;
    if (const QString text = c.AudioChannels.trimmed().toUpper(); !IsAutoText(text, autoText)) {
        int value = 0;
        // Only the first word is parsed, so a text like "2 (stereo)" gives 2; unparseable text
        // leaves the channels at auto without counting an error.
        if (ParseInt(text.section(QLatin1Char(' '), 0, 0), value))
            ep.AudioChannels = value;
    }

    if (c.OutputFormat == ofOpus)
        ep.AudioSampling = OpusSamplingRate(ep.AudioSampling);
    // The Vorbis cap applies only to an auto rate, using the chosen or else the source sampling
    // rate and channels.
    if (c.OutputFormat == ofVorbis && ep.AudioBitrate > 0 &&
        IsAutoText(c.AudioBitrate.trimmed().toUpper(), autoText)) {
        const TAudioStreamInfo *s = AudioStream(fi, std::max(c.AudioTrackNo - 1, 0));
        const int rate = ep.AudioSampling > 0 ? ep.AudioSampling : s ? s->SamplingRate : 0;
        const int channels = ep.AudioChannels > 0 ? ep.AudioChannels : s ? s->Channels : 0;
        if (const int cap = VorbisAutoBitrateCap(rate, channels); cap > 0)
            ep.AudioBitrate = std::min(ep.AudioBitrate, cap);
    }

    ep.AudioVolume = c.AudioVolume;

    TCommandLine s;
    if (ep.AudioBitrate > 0 && modernRate) {
        s.opt(QStringLiteral("-b:a"), QString::number(ep.AudioBitrate) + QLatin1Char('k'));
    } else if (ep.AudioBitrate > 0 && rateMode) {
        s.opt(QStringLiteral("-b:a"), QString::number(ep.AudioBitrate) + QLatin1Char('k'));
        if (ep.MP3BitrateMode == bmAbr)
            s.opt(QStringLiteral("-abr"), QStringLiteral("1"));
    }
    if (isMp3 && ep.MP3BitrateMode == bmPreset) {
        // No selected item (a negative index) means no preset option at all.
        if (c.Preset == 0)
            s.opt(QStringLiteral("-b:a"), QStringLiteral("320k"));
        else if (c.Preset >= 1)
            s.opt(QStringLiteral("-q:a"), QString::number(c.Preset - 1));
    }
    if (c.OutputFormat == ofFlac) {
        // ffmpeg's FLAC encoder takes 24-bit samples in 32-bit words, told by the raw depth.
        if (FlacNeeds24Bit(AudioStream(fi, std::max(c.AudioTrackNo - 1, 0))))
            s.opt(QStringLiteral("-sample_fmt"), QStringLiteral("s32"))
                .opt(QStringLiteral("-bits_per_raw_sample"), QStringLiteral("24"));
        else
            s.opt(QStringLiteral("-sample_fmt"), QStringLiteral("s16"));
    }
    const TAudioStreamInfo *source = AudioStream(fi, std::max(c.AudioTrackNo - 1, 0));
    const TLoudnessMode loudness = EffectiveLoudnessMode(c);
    // A gain filter must not decide the output's rate: it is always named when normalising.
    if (loudness == lmNormalise && ep.AudioSampling <= 0 && source && source->SamplingRate > 0)
        ep.AudioSampling = source->SamplingRate;
    if (ep.AudioSampling > 0)
        s.opt(QStringLiteral("-ar"), QString::number(ep.AudioSampling));
    if (ep.AudioChannels > 0)
        s.opt(QStringLiteral("-ac"), QString::number(ep.AudioChannels));
    // The channel count used for shaping is the chosen one, or the source's, or 0 when neither is
    // known.
    const int channels = ep.AudioChannels > 0 ? ep.AudioChannels : source ? source->Channels : 0;
    ep.LoudnessMode = loudness;
    ep.LoudnessTarget = ClampLoudnessTarget(c.LoudnessTarget);
    ep.LoudnessTruePeak = ClampLoudnessTruePeak(c.LoudnessTruePeak);
    ep.LoudnessMarginDb = TruePeakMarginDb(c.OutputFormat);
    ep.CmdMeasureFilter = TCommandLine();
    if (loudness != lmOff) {
        s.append(LoudnessFilters(ep, c, fi, channels));
    } else if (c.OutputFormat == ofOpus && channels > 2) {
        // libopus takes only the Vorbis channel layouts: a 5.1(side) source (common for AC-3)
        // would stop the encoder, so surround sound is mapped onto them first.
        QString filters = QStringLiteral("aformat=channel_layouts=") + OpusChannelLayouts();
        if (ep.AudioVolume != 100)
            filters.prepend(QStringLiteral("volume=") + VolumeToStr(ep.AudioVolume) + u',');
        s.space().arg(QStringLiteral("-af")).space().quoted(filters);
    } else if (ep.AudioVolume != 100) {
        s.opt(QStringLiteral("-af"), QStringLiteral("volume=") + VolumeToStr(ep.AudioVolume));
    }

    TCommandLine audio;
    if (!ep.AudioCodec.isEmpty())
        audio.arg(QStringLiteral("-c:a")).space().arg(ep.AudioCodec);
    audio.append(s);
    // Every piece above is made of numbers and fixed words, so no double quote can appear in it.

    if (ep.AudioCodec == QLatin1String("copy")) {
        // A copied stream is not re-encoded: its sampling, channels, volume and texts do not
        // matter.
        audio = TCommandLine();
        audio.arg(QStringLiteral("-c:a")).space().arg(QStringLiteral("copy"));
    } else if (errorCount > 0) {
        // Any error clears the audio part and marks the parameters damaged; the empty return is
        // what callers receive instead of a command.
        ep.CmdAudio = TCommandLine();
        ep.ParamsDamaged = true;
        return {};
    }

    ep.CmdMap = c.AudioTrackNo > 0 ? GetMapParams(c, fi) : TCommandLine();
    // A measuring conversion names its stream inside the filter graph.
    if (c.AudioTrackNo > 0 && ep.LoudnessMode != lmTagsOnly)
        audio.space().append(ep.CmdMap);

    TCommandLine result;
    // Every command starts by dropping video and subtitles: "-vn -sn" then the audio part.
    result.arg(QStringLiteral("-vn")).space().arg(QStringLiteral("-sn")).space().append(audio);
    result.trim();
    ep.CmdAudio = result;
    return result.text();
}

static qint32 RangeFieldsMs(int h, int m, int s, int ms)
{
    // The spin boxes keep the fields small; a damaged profile must not overflow the sum.
    const qint64 t = ((qint64(h) * 3600 + qint64(m) * 60 + s) * 1000) + ms;
    return qint32(std::clamp<qint64>(t, INT32_MIN, INT32_MAX));
}

QString GetAdditionalParamsStr(TEncodingParams &ep, const TEncoderControls &c,
                               const std::optional<TChapterRange> &chapter)
{
    TCommandLine result;
    if (chapter) {
        if (chapter->EndMs - chapter->StartMs > 0) {
            ep.StartOffsetMs = chapter->StartMs;
            ep.EndOffsetMs = chapter->EndMs;
            ep.DurationMs = chapter->EndMs - chapter->StartMs;
        } else {
            // A chapter without a positive length has no range of its own; it must not reuse the
            // range of whatever row was composed before it, so it converts the whole input.
            ep.StartOffsetMs = -1;
            ep.EndOffsetMs = -1;
            ep.DurationMs = -1;
        }
    } else {
        ep.DurationMs = -1;
        ep.StartOffsetMs = -1;
        if (c.TimeStart) {
            // A start of zero is treated as no start at all.
            const qint32 t = RangeFieldsMs(c.TimeStartH, c.TimeStartM, c.TimeStartS, c.TimeStartMs);
            if (t > 0)
                ep.StartOffsetMs = t;
        }
        ep.EndOffsetMs = -1;
        if (c.TimeEnd) {
            ep.EndOffsetMs = RangeFieldsMs(c.TimeEndH, c.TimeEndM, c.TimeEndS, c.TimeEndMs);
            // An end before the start is set to 0, so the duration below goes negative and is
            // clamped to 0.
            if (ep.StartOffsetMs > 0 && ep.StartOffsetMs > ep.EndOffsetMs)
                ep.EndOffsetMs = 0;
            if (ep.EndOffsetMs >= 0) {
                ep.DurationMs = ep.EndOffsetMs - ep.StartOffsetMs;
                // Without a start the offset is -1, so the subtraction would add one millisecond;
                // for example end 5000 gives 5001, corrected to 5000.
                if (ep.StartOffsetMs < 0)
                    ep.DurationMs -= 1;
                ep.DurationMs = std::max(ep.DurationMs, 0);
            }
        }
    }
    // Only a duration is written here; the start becomes "-ss" seeks in GetEncodingParams.
    if (ep.DurationMs >= 0)
        result.opt(QStringLiteral("-t"), MsToSecStr(ep.DurationMs));
    result.trim();
    ep.CmdAdditional = result;
    return result.text();
}

// The one-pass command from the stored pieces and the given audio part.
static void ComposeOnePass(TEncodingParams &ep, const TCommandLine &audio)
{
    TCommandLine cmd;
    // The order is: overwrite, fast seek, input, exact seek, audio options, duration, output file,
    // then an optional second (meter) output.
    cmd.arg(QStringLiteral("-y"))
        .space()
        .append(ep.CmdFastSeek)
        .space()
        .arg(QStringLiteral("-i"))
        .space()
        .path(ep.fIn)
        .space()
        .append(ep.CmdSlowSeek)
        .append(audio)
        .space()
        .append(ep.CmdAdditional)
        .space()
        .path(ep.fOut)
        .append(ep.CmdLoudnessOutput);
    ep.Params_OnePass = cmd.text();
    ep.Args_OnePass = cmd.args();
}

// The measure pass of a normalising conversion and the meter's output of a measuring one. Both
// cover exactly the range the conversion converts.
static void ComposeLoudnessPieces(TEncodingParams &ep)
{
    ep.CmdLoudnessOutput = TCommandLine();
    ep.Params_Measure.clear();
    ep.Args_Measure.clear();
    // The duration option is repeated for the null output so that it stops at the same point as
    // the file output.
    const auto nullOutput = [&ep](TCommandLine &cmd) {
        if (!ep.CmdAdditional.isEmpty())
            cmd.space().append(ep.CmdAdditional);
        cmd.opt(QStringLiteral("-f"), QStringLiteral("null")).space().arg(QStringLiteral("-"));
    };
    // A measuring conversion adds the meter's [mo] output to the same ffmpeg run instead of a
    // separate pass.
    if (ep.LoudnessMode == lmTagsOnly && !ep.ParamsDamaged) {
        AddFilterArg(ep.CmdLoudnessOutput, QStringLiteral("-map"), QStringLiteral("[mo]"));
        nullOutput(ep.CmdLoudnessOutput);
        return;
    }
    if (ep.LoudnessMode != lmNormalise || ep.ParamsDamaged)
        return;
    TCommandLine cmd;
    cmd.append(ep.CmdFastSeek)
        .space()
        .arg(QStringLiteral("-i"))
        .space()
        .path(ep.fIn)
        .space()
        .append(ep.CmdSlowSeek)
        .arg(QStringLiteral("-vn"))
        .space()
        .arg(QStringLiteral("-sn"));
    if (!ep.CmdMap.isEmpty())
        cmd.space().append(ep.CmdMap);
    cmd.append(ep.CmdMeasureFilter);
    nullOutput(cmd);
    cmd.trim();
    ep.Params_Measure = cmd.text();
    ep.Args_Measure = cmd.args();
}

void GetEncodingParams(TEncodingParams &ep, const TEncoderControls &c, const TVideoFileInfo &fi,
                       const TEncodingContext &ctx, const std::optional<TChapterRange> &chapter)
{
    ep.DisableSubtitles = true;
    ep.ffmpeg = ctx.FFmpegPath;
    ep.ffplay = ctx.FFplayPath;
    ep.StartOffsetQuickMs = -1;
    ep.StartOffsetSlowMs = -1;
    ep.CmdFastSeek = TCommandLine();
    ep.CmdSlowSeek = TCommandLine();

    // The audio step must come first: it sets LoudnessMode, CmdMap and CmdMeasureFilter, which the
    // composing steps at the end read.
    ep.ParamsAudio = GetAudioParamsStr(ep, c, fi, ctx.AutoText);
    ep.ParamsAdditional = GetAdditionalParamsStr(ep, c, chapter);

    // Seek quickly to 40 s before the start in front of "-i", and decode the rest of the way
    // behind it, so the cut is exact without decoding the whole beginning.
    if (ep.StartOffsetMs > 0) {
        // For example a start of 100000 ms seeks quickly to 60.000 before "-i" and decodes 40.000
        // after it; a start of 25000 ms has no fast seek and decodes all 25.000.
        const qint32 q = ep.StartOffsetMs - 40000;
        ep.StartOffsetQuickMs = q;
        if (q > 0) {
            ep.CmdFastSeek.arg(QStringLiteral("-ss")).space().arg(MsToSecStr(q));
            ep.StartOffsetSlowMs = 40000;
        } else {
            ep.StartOffsetSlowMs = ep.StartOffsetMs;
        }
        ep.CmdSlowSeek.arg(QStringLiteral("-ss"))
            .space()
            .arg(MsToSecStr(ep.StartOffsetSlowMs))
            .space();
    }

    // A damaged header can claim thousands of hours: the milliseconds stop at the largest value
    // instead of wrapping round to a negative duration.
    if (ep.StartOffsetMs <= 0 && ep.EndOffsetMs <= 0)
        ep.DurationMs = qint32(std::min<qint64>(qint64(fi.Seconds) * 1000, INT32_MAX));

    ep.ParamsFFplay = GetFFplayParamsStr(ep, ctx.AppName);
    ep.ParamsALL = ep.ParamsAudio + QLatin1Char(' ') + ep.ParamsAdditional;
    // These two run last, because the one-pass command appends the loudness output built here.
    ComposeLoudnessPieces(ep);
    ComposeOnePass(ep, ep.CmdAudio);
}

bool EncodingParamsError(const TEncodingParams &ep)
{
    return ep.ParamsDamaged;
}

bool ApplyExtractFallback(TEncodingParams &ep, const TEncoderControls &c, const QString &ext)
{
    // Only an extract whose codec had no known extension (the upper-case fallback) is handled;
    // other commands are left as they are.
    if (c.OutputFormat != ofExtract || ext != QLatin1String(".WAV"))
        return false;
    TCommandLine audio = ep.CmdAudio;
    // Without "-c:a copy" ffmpeg re-encodes instead of copying; the measure pass and other stored
    // pieces are not rebuilt.
    if (!audio.removePair(QStringLiteral("-c:a"), QStringLiteral("copy")))
        return false;
    ComposeOnePass(ep, audio);
    return true;
}

TConsoleCommand OnePassCommand(const TEncodingParams &ep)
{
    return {ep.ffmpeg, ep.Args_OnePass};
}

TConsoleCommand MeasureCommand(const TEncodingParams &ep)
{
    return {ep.ffmpeg, ep.Args_Measure};
}

QStringList AudioTrackItems(const TVideoFileInfo &fi, const TAudioTrackTexts &texts)
{
    // Entry 0 is the auto/first-track item, so entry n is track n.
    QStringList items{AudioTrackItem0(texts.Auto, texts.FirstAudioTrack)};
    const int count = std::min<int>(fi.NumberOfAudioStreams, MaxAudioStreams);
    for (int n = 1; n <= count; ++n) {
        const TAudioStreamInfo &s = fi.AudioStreams[n - 1];
        const QString codec =
            s.Codec.contains(QLatin1String("(MP3)")) ? QStringLiteral("MP3") : s.Codec;
        const QString language = s.Language.isEmpty() ? texts.AudioLanguageUndefined : s.Language;
        QString item = QString::number(n) + QStringLiteral(": ") + codec + QStringLiteral(" - ") +
                       QString::number(s.Bitrate) + QStringLiteral(" kbit/s") +
                       QStringLiteral(" - ") + texts.AudioChannels + QLatin1Char(' ') +
                       QString::number(s.Channels) + QStringLiteral(" - ") + texts.AudioLanguage +
                       QLatin1Char(' ') + language;
        // A stream with an unknown (zero) bit rate loses its bit-rate part instead of showing 0
        // kbit/s.
        const qsizetype pos = item.indexOf(QLatin1String(" - 0 kbit/s"));
        if (pos >= 0)
            item.remove(pos, QLatin1String(" - 0 kbit/s").size());
        items << item;
    }
    return items;
}

TAudioTrackTexts AudioTrackTexts(const TAppStrings &strings)
{
    const TMainModuleStrings &m = strings.Main;
    TAudioTrackTexts texts;
    texts.Auto = m.Auto;
    texts.FirstAudioTrack = m.FirstAudioTrack;
    texts.AudioLanguageUndefined = m.AudioLanguageUndefined;
    texts.AudioChannels = m.AudioChannels;
    texts.AudioLanguage = m.AudioLanguage;
    return texts;
}

void UpdateCbAudioTrackNo(TMainControls &c, bool focusedRowValid, const TVideoFileInfo &fi,
                          const TAudioTrackTexts &texts)
{
    if (!focusedRowValid)
        return;
    const int remembered = c.Encoder.AudioTrackNo;
    c.AudioTrackItems = AudioTrackItems(fi, texts);
    // The remembered index is kept only when the new list still has it; for example index 3 in a
    // list of three entries (0 to 2) falls back to 0, the auto item.
    c.Encoder.AudioTrackNo =
        remembered >= 0 && remembered < c.AudioTrackItems.size() ? remembered : 0;
}
