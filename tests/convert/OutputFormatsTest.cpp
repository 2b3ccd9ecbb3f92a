// The formats after MP3, WAV and the extracted stream: their encoders, extensions, stored words,
// bit-rate lists and the audio arguments they compose.
#include "settings/OutputFormats.h"
#include "ConvertTestUtil.h"
#include "convert/EncodingParams.h"

#include <gtest/gtest.h>

using ConvertTest::FileInfo;

// Each format in the table is checked in both directions. The test checks its encoder name, the
// extension GetExt gives and the word OutputFormatWord stores. It then reads that word back
// through OutputFormatOfWord twice: once upper-cased, and once lower-cased behind a blank.
TEST(OutputFormats, EncodersExtensionsAndWords)
{
    struct Case
    {
        int format;
        const char *codec, *ext, *word;
    };
    // WAV has an empty encoder name, and AAC and Vorbis are the formats whose extensions (.m4a,
    // .ogg) differ from their words.
    const Case cases[] = {
        {ofMp3, "libmp3lame", ".mp3", "MP3"}, {ofWav, "", ".wav", "WAV"},
        {ofOpus, "libopus", ".opus", "opus"}, {ofFlac, "flac", ".flac", "flac"},
        {ofAac, "aac", ".m4a", "aac"},        {ofVorbis, "libvorbis", ".ogg", "vorbis"},
    };
    for (const Case &k : cases) {
        TEncoderControls c;
        c.OutputFormat = k.format;
        EXPECT_EQ(GetAudioCodecStr(c), k.codec) << k.word;
        // Every format gets the same AAC source at 128 kbit/s, yet each must still give its own
        // extension; an AAC source does not make the MP3 or Opus row come out as .m4a.
        EXPECT_EQ(GetExt(c, FileInfo({{"aac", 128}}), true), k.ext) << k.word;
        EXPECT_EQ(OutputFormatWord(k.format), k.word);
        EXPECT_EQ(OutputFormatOfWord(QString::fromUtf8(k.word).toUpper()), k.format) << k.word;
        EXPECT_EQ(OutputFormatOfWord(QStringLiteral(" ") + QString::fromUtf8(k.word).toLower()),
                  k.format)
            << k.word;
    }
    // "extract" reads back to ofExtract although it has no row in the table; an unknown word and
    // the empty string both give -1.
    EXPECT_EQ(OutputFormatOfWord("extract"), ofExtract);
    EXPECT_EQ(OutputFormatOfWord("speex"), -1);
    EXPECT_EQ(OutputFormatOfWord(""), -1);
    // Stored indexes 0 to 2 keep their items; the new ones follow.
    const QStringList items = OutputFormatItems();
    // The list must hold exactly OutputFormatCount items. mid(3) then compares the four added
    // formats in their stored order, so a format inserted among them would shift the later indexes
    // and fail here.
    ASSERT_EQ(items.size(), OutputFormatCount);
    EXPECT_EQ(items.mid(3),
              (QStringList{"Opus", "FLAC - Free Lossless Audio Codec", "AAC (M4A)", "Ogg Vorbis"}));
}

TEST(OutputFormats, BitrateListsPerFormat)
{
    // MP3 and WAV reuse the shared list unchanged; the other formats get lists of their own.
    EXPECT_EQ(AudioBitrateItemsFor(ofMp3), AudioBitrateItems());
    EXPECT_EQ(AudioBitrateItemsFor(ofWav), AudioBitrateItems());
    // The second argument is the text of the first item, and the Opus range from 6 to 510 follows
    // it.
    const QStringList opus = AudioBitrateItemsFor(ofOpus, "Automatisch");
    EXPECT_EQ(opus.first(), "Automatisch");
    EXPECT_EQ(opus.at(1), "6");
    EXPECT_EQ(opus.last(), "510");
    // AAC and Vorbis have the same range behind the first item: 32 to 320.
    for (const int format : {ofAac, ofVorbis}) {
        const QStringList list = AudioBitrateItemsFor(format);
        EXPECT_EQ(list.at(1), "32");
        EXPECT_EQ(list.last(), "320");
    }
    // AllAudioBitrates spans 6 to 510 and holds "128" exactly once.
    EXPECT_EQ(AllAudioBitrates().first(), "6");
    EXPECT_EQ(AllAudioBitrates().last(), "510");
    EXPECT_EQ(AllAudioBitrates().count("128"), 1);

    // What the box shows when the format changes: a rate the list lacks becomes "Auto".
    EXPECT_EQ(AudioBitrateTextFor(ofOpus, "128", "Auto"), "128");
    // AAC's list starts at 32, so "8" is replaced by the fallback text. "510" is missing from the
    // MP3 list. The lower-case "auto" is no list value either, so it too becomes the given "Auto".
    EXPECT_EQ(AudioBitrateTextFor(ofAac, "8", "Auto"), "Auto");
    EXPECT_EQ(AudioBitrateTextFor(ofMp3, "510", "Auto"), "Auto");
    EXPECT_EQ(AudioBitrateTextFor(ofVorbis, "auto", "Auto"), "Auto");

    struct AutoCase
    {
        int format, source, expected;
    };
    // The rows trace ModernAutoBitrate. An unknown source (0) gives 128, and a source between
    // steps goes up to the next step (Opus 93 → 96, AAC 129 → 160, Vorbis 193 → 224). An exact
    // step stays (AAC 256 → 256), and low sources are raised to 64 (Opus 40, Vorbis 20). High ones
    // stop at 192 for Opus, 256 for AAC and 320 for Vorbis.
    const AutoCase autos[] = {
        {ofOpus, 0, 128},   {ofOpus, 93, 96},   {ofOpus, 40, 64},     {ofOpus, 320, 192},
        {ofAac, 129, 160},  {ofAac, 330, 256},  {ofAac, 256, 256},    {ofVorbis, 330, 320},
        {ofVorbis, 0, 128}, {ofVorbis, 20, 64}, {ofVorbis, 193, 224},
    };
    // The format number and source are streamed into the failure message, since the rows are not
    // otherwise told apart.
    for (const AutoCase &k : autos)
        EXPECT_EQ(ModernAutoBitrate(k.format, k.source), k.expected)
            << k.format << " from " << k.source;
}

// Each row sets format, bitrate, sampling and bitrate mode on fresh controls, gives a source, and
// compares the whole argument string from GetAudioParamsStr. A row with an empty expectation must
// also leave ParamsDamaged set.
TEST(OutputFormats, AudioParamsTable)
{
    struct Case
    {
        const char *name;
        int format;
        const char *bitrate, *sampling;
        int mode;
        TVideoFileInfo fi;
        const char *expected;
    };
    // aac128 is the ordinary source; high, at 330 kbit/s, pushes an automatic rate to each
    // format's ceiling.
    const TVideoFileInfo aac128 = FileInfo({{"aac", 128}});
    const TVideoFileInfo high = FileInfo({{"aac", 330}});
    TVideoFileInfo pcm24 = FileInfo({{"pcm_s24le", 2116}});
    TVideoFileInfo flac24 = FileInfo({{"flac", 900}});
    // The FLAC source's 24-bit depth is given through BitsPerSample, since its codec name carries
    // no depth, unlike pcm_s24le.
    flac24.AudioStreams[0].BitsPerSample = 24;
    const TVideoFileInfo float32 = FileInfo({{"pcm_f32le", 2822}});
    // Opus always gets -ar: 44100 becomes 48000 while 16000 is kept. Opus also ignores the bitrate
    // mode and clamps 900 to 510. AAC raises 8 to 32, the bottom of its list. Vorbis at 11025 Hz
    // turns Auto into 96 but keeps a typed 128. Sampling Auto adds no -ar for the others. FLAC
    // ignores the rate, even an unreadable one, and picks s16, or s32 with 24 raw bits for 24-bit
    // and float sources.
    const Case cases[] = {
        {"opus auto", ofOpus, "Auto", "Auto", bmCbr, aac128,
         "-vn -sn -c:a libopus -b:a 128k -ar 48000"},
        {"opus auto high source", ofOpus, "Auto", "Auto", bmCbr, high,
         "-vn -sn -c:a libopus -b:a 192k -ar 48000"},
        {"opus 44100 resampled", ofOpus, "64", "44100", bmCbr, aac128,
         "-vn -sn -c:a libopus -b:a 64k -ar 48000"},
        {"opus 16000 kept", ofOpus, "24", "16000", bmCbr, aac128,
         "-vn -sn -c:a libopus -b:a 24k -ar 16000"},
        {"opus ignores abr and presets", ofOpus, "96", "Auto", bmPreset, aac128,
         "-vn -sn -c:a libopus -b:a 96k -ar 48000"},
        {"opus rate clamped", ofOpus, "900", "Auto", bmAbr, aac128,
         "-vn -sn -c:a libopus -b:a 510k -ar 48000"},
        {"aac auto high source", ofAac, "Auto", "Auto", bmCbr, high, "-vn -sn -c:a aac -b:a 256k"},
        {"aac 8 raised", ofAac, "8", "44100", bmCbr, aac128, "-vn -sn -c:a aac -b:a 32k -ar 44100"},
        {"vorbis auto", ofVorbis, "Auto", "Auto", bmAbr, FileInfo({{"aac", 129}}),
         "-vn -sn -c:a libvorbis -b:a 160k"},
        {"vorbis auto within what libvorbis takes at 11025 Hz", ofVorbis, "Auto", "11025", bmCbr,
         aac128, "-vn -sn -c:a libvorbis -b:a 96k -ar 11025"},
        {"vorbis typed rate stays", ofVorbis, "128", "11025", bmCbr, aac128,
         "-vn -sn -c:a libvorbis -b:a 128k -ar 11025"},
        {"flac 16 bit", ofFlac, "320", "Auto", bmCbr, aac128, "-vn -sn -c:a flac -sample_fmt s16"},
        {"flac 24-bit pcm", ofFlac, "Auto", "96000", bmCbr, pcm24,
         "-vn -sn -c:a flac -sample_fmt s32 -bits_per_raw_sample 24 -ar 96000"},
        {"flac 24-bit by depth", ofFlac, "Auto", "Auto", bmCbr, flac24,
         "-vn -sn -c:a flac -sample_fmt s32 -bits_per_raw_sample 24"},
        {"flac float", ofFlac, "Auto", "Auto", bmCbr, float32,
         "-vn -sn -c:a flac -sample_fmt s32 -bits_per_raw_sample 24"},
        {"flac ignores a damaged rate", ofFlac, "x", "Auto", bmCbr, aac128,
         "-vn -sn -c:a flac -sample_fmt s16"},
        {"vorbis damaged rate", ofVorbis, "x", "Auto", bmCbr, aac128, ""},
        {"opus damaged sampling", ofOpus, "Auto", "48k", bmCbr, aac128, ""},
    };
    for (const Case &k : cases) {
        TEncoderControls c;
        c.OutputFormat = k.format;
        c.AudioBitrate = QString::fromUtf8(k.bitrate);
        c.AudioSampling = QString::fromUtf8(k.sampling);
        c.BitrateMode = k.mode;
        TEncodingParams ep;
        EXPECT_EQ(GetAudioParamsStr(ep, c, k.fi), QString::fromUtf8(k.expected)) << k.name;
        // A damaged text gives no audio part and marks the parameters.
        EXPECT_EQ(ep.ParamsDamaged, *k.expected == 0) << k.name;
    }

    // Channels, volume and the chosen track follow as for the other formats.
    TEncoderControls c;
    // The same c and ep carry over into the Opus checks below, so the typed 128 and the volume of
    // 150 stay set there.
    c.OutputFormat = ofVorbis;
    c.AudioBitrate = "128";
    // The number before " - " becomes -ac, volume 150 becomes the factor 1.50, and track 2 is
    // mapped as 0:2. ep also keeps the bitrate as a number and the encoder name.
    c.AudioChannels = "1 - Mono";
    c.AudioVolume = 150;
    c.AudioTrackNo = 2;
    TEncodingParams ep;
    EXPECT_EQ(GetAudioParamsStr(ep, c, FileInfo({{"mp3", 64, 1}, {"aac", 128, 2}})),
              "-vn -sn -c:a libvorbis -b:a 128k -ac 1 -af volume=1.50 -map 0:2");
    EXPECT_EQ(ep.AudioBitrate, 128);
    EXPECT_EQ(ep.AudioCodec, "libvorbis");

    // Surround sound into Opus goes through a layout libopus takes; the filter text is quoted
    // for the shell (its "|"), the argument stays one piece.
    c.OutputFormat = ofOpus;
    // Track 0 adds no -map; the 128k below is the typed rate kept from the Vorbis case, not one
    // derived from the 448 kbit/s source.
    c.AudioTrackNo = 0;
    c.AudioChannels = "Auto";
    const TVideoFileInfo surround = FileInfo({{"ac3", 448, 1, 6}});
    EXPECT_EQ(GetAudioParamsStr(ep, c, surround),
              "-vn -sn -c:a libopus -b:a 128k -ar 48000 -af "
              "\"volume=1.50,aformat=channel_layouts=mono|stereo|3.0|quad|5.0|5.1|6.1|7.1\"");
    // CmdAudio.args() holds the filter chain as one element without the shell quotes that the
    // string form shows.
    EXPECT_TRUE(ep.CmdAudio.args().contains(
        "volume=1.50,aformat=channel_layouts=mono|stereo|3.0|quad|5.0|5.1|6.1|7.1"));
    // With stereo chosen and the volume back at 100, no -af is added at all: the layout filter is
    // gone and -ac 2 follows the rate.
    c.AudioVolume = 100;
    c.AudioChannels = "2 - Stereo";
    EXPECT_EQ(GetAudioParamsStr(ep, c, surround), "-vn -sn -c:a libopus -b:a 128k -ar 48000 -ac 2");
}
