/*
 * Checks the ffmpeg and ffplay argument composition with no tool run: each test fills controls and
 * an analysis record, composes, and compares the display texts, the argument lists and the numeric
 * fields. Compose uses fixed absolute paths so the texts can be written out literally. Tables of
 * cases cover the audio part, the time ranges and the chapter ranges. Other tests cover the output
 * extensions, the extract fallback, shell quoting, the ffplay texts and the track list of the
 * window. Some tests reuse one params record across compositions, so fields left from an earlier
 * row must be reset.
 */
#include "convert/EncodingParams.h"
#include "ConvertTestUtil.h"
#include "convert/Playback.h"

#include <gtest/gtest.h>

using ConvertTest::FileInfo;

namespace {

// The default controls produce MP3 at constant bit rate, so only the rate text is set here.
TEncoderControls Mp3Cbr(const QString &bitrate)
{
    TEncoderControls c;
    c.AudioBitrate = bitrate;
    return c;
}

// Fixed tool paths and file names keep the composed texts the same from run to run. The chapter is
// optional, as in the driver.
TEncodingParams Compose(const TEncoderControls &c, const TVideoFileInfo &fi,
                        const std::optional<TChapterRange> &chapter = std::nullopt,
                        const QString &in = QStringLiteral("/a/x.flv"),
                        const QString &out = QStringLiteral("/a/x.mp3"))
{
    TEncodingParams ep;
    ep.fIn = in;
    ep.fOut = out;
    TEncodingContext ctx;
    ctx.FFmpegPath = QStringLiteral("/usr/bin/ffmpeg");
    ctx.FFplayPath = QStringLiteral("/usr/bin/ffplay");
    GetEncodingParams(ep, c, fi, ctx, chapter);
    return ep;
}

} // namespace

TEST(EncodingParams, SecondsTexts)
{
    // Seconds with exactly three decimals: 45 ms becomes "0.045".
    EXPECT_EQ(MsToSecStr(90000), "90.000");
    EXPECT_EQ(MsToSecStr(3723500), "3723.500");
    EXPECT_EQ(MsToSecStr(45), "0.045");
    EXPECT_EQ(MsToSecStr(0), "0.000");
    // Pads the seconds to at least four digits ("0065.500") and widens when needed ("123456.789").
    EXPECT_EQ(MsToSecStr4(65500), "0065.500");
    EXPECT_EQ(MsToSecStr4(3723500), "3723.500");
    EXPECT_EQ(MsToSecStr4(123456789), "123456.789");
}

TEST(EncodingParams, RoundToMp3BitrateAndVolume)
{
    const struct
    {
        int in, out;
    } rates[] = {{30, 64}, {93, 96},   {128, 128}, {129, 160}, {400, 320},
                 {64, 64}, {320, 320}, {321, 320}, {0, 64}};
    // Rounds up to the next MPEG rate inside the bounds: 93 gives 96 and 129 gives 160. 0 and 30
    // give the minimum of 64, and 321 and 400 give the maximum of 320.
    for (const auto &r : rates)
        EXPECT_EQ(RoundToMp3Bitrate(r.in, 64, 320), r.out) << r.in;
    // Above the highest table rate the maximum is returned, even when it is no table rate; 33 with
    // a minimum of 32 rounds up to 40.
    EXPECT_EQ(RoundToMp3Bitrate(1500, 32, 2000), 2000); // beyond the table: the maximum
    EXPECT_EQ(RoundToMp3Bitrate(33, 32, 2000), 40);

    // Percent over 100 with two decimals: 150 becomes "1.50" and 1 becomes "0.01". The label adds
    // an "x".
    EXPECT_EQ(VolumeToStr(100), "1.00");
    EXPECT_EQ(VolumeToStr(150), "1.50");
    EXPECT_EQ(VolumeToStr(1), "0.01");
    EXPECT_EQ(VolumeToStr(300), "3.00");
    EXPECT_EQ(VolumeToStr(99), "0.99");
    EXPECT_EQ(VolumeLabelText(250), "2.50x");
}

TEST(EncodingParams, CodecToExtTable)
{
    const struct
    {
        const char *codec, *ext;
    } cases[] = {
        {"pcm_s16be", "aiff"}, {"pcm_s24le", "wav"},  {"PCM_U8", "wav"}, {"mp3", "mp3"},
        {"mp3float", "mp3"},   {"truehd", "thd"},     {"liba52", "ac3"}, {"ac3", "ac3"},
        {"E-AC-3", "ac3"},     {"wmav2", "wma"},      {"wmapro", "wma"}, {" AAC ", "m4a"},
        {"mpeg4aac", "m4a"},   {"libfdk_aac", "m4a"}, {"mp4a", "m4a"},   {"mp2", "mp2"},
        {"mp1", "mpa"},        {"flac", "flac"},      {"vorbis", "ogg"}, {"alac", "m4a"},
        {"dts", "dts"},        {"dtshd", "dts"},      {"amr_nb", "amr"}, {"pcm_f32le", "wav"},
        {"pcm_alaw", "wav"},   {"wavpack", "wv"},     {"cook", "DEF"},   {"", "DEF"},
        {"aac_latm", "DEF"},   {"opus", "DEF"},
    };
    // The lookup ignores case and surrounding spaces (" AAC ", "PCM_U8", "E-AC-3"). Big-endian
    // 16-bit PCM maps to aiff, while the other PCM kinds map to wav. Unknown names, the empty
    // name, aac_latm and opus get the default passed in.
    for (const auto &c : cases)
        EXPECT_EQ(CodecToExt(QString::fromUtf8(c.codec), QStringLiteral("DEF")),
                  QString::fromUtf8(c.ext))
            << c.codec;
}

// ParamsAudio for every example and edge case of the settings.
TEST(EncodingParams, AudioParamsTable)
{
    // name labels a failure, c and fi are the input, and expected is the exact audio part; an
    // empty expected text means the settings are damaged.
    struct Case
    {
        const char *name;
        TEncoderControls c;
        TVideoFileInfo fi;
        const char *expected;
    };
    // Applies a change to default controls, so each case states only what differs.
    const auto make = [](auto change) {
        TEncoderControls c;
        change(c);
        return c;
    };
    // One AAC stream at 128 kbit/s, for cases that do not depend on the source.
    const TVideoFileInfo aac128 = FileInfo({{"aac", 128}});
    const Case cases[] = {
        {"cbr 192 44100 stereo", make([](auto &c) {
             c.AudioBitrate = "192";
             c.AudioSampling = "44100";
             c.AudioChannels = "2 - Stereo";
         }),
         aac128, "-vn -sn -c:a libmp3lame -b:a 192k -ar 44100 -ac 2"},
        {"abr auto 93", make([](auto &c) { c.BitrateMode = bmAbr; }), FileInfo({{"aac", 93}}),
         "-vn -sn -c:a libmp3lame -b:a 93k -abr 1"},
        {"preset -V 2", make([](auto &c) { c.BitrateMode = bmPreset; }), aac128,
         "-vn -sn -c:a libmp3lame -q:a 2"},
        {"wav volume 150", make([](auto &c) {
             // WAV has no codec option, which leaves the empty codec part as a double space in the
             // text.
             c.OutputFormat = ofWav;
             c.AudioVolume = 150;
         }),
         aac128, "-vn -sn  -af volume=1.50"},
        {"wav 44100", make([](auto &c) {
             c.OutputFormat = ofWav;
             c.AudioSampling = "44100";
         }),
         aac128, "-vn -sn  -ar 44100"},
        {"extract second track", make([](auto &c) {
             // Track 2 maps the container index of the second stream, here 2.
             c.OutputFormat = ofExtract;
             c.AudioTrackNo = 2;
         }),
         FileInfo({{"mp3", 64, 1}, {"aac", 128, 2}}), "-vn -sn -c:a copy -map 0:2"},
        {"cbr auto unknown", Mp3Cbr("Auto"), FileInfo({{"aac", 0}}),
         "-vn -sn -c:a libmp3lame -b:a 128k"},
        {"cbr auto no stream", Mp3Cbr("Auto"), FileInfo({}), "-vn -sn -c:a libmp3lame -b:a 128k"},
        {"cbr auto 40", Mp3Cbr("auto "), FileInfo({{"aac", 40}}),
         "-vn -sn -c:a libmp3lame -b:a 64k"},
        {"cbr auto 330", Mp3Cbr("Auto"), FileInfo({{"aac", 330}}),
         "-vn -sn -c:a libmp3lame -b:a 320k"},
        {"cbr auto 93 rounds", Mp3Cbr("Auto"), FileInfo({{"aac", 93}}),
         "-vn -sn -c:a libmp3lame -b:a 96k"},
        {"cbr auto reads the chosen track", make([](auto &c) { c.AudioTrackNo = 2; }),
         FileInfo({{"aac", 40, 1}, {"aac", 200, 3}}), "-vn -sn -c:a libmp3lame -b:a 224k -map 0:3"},
        {"abr auto 330 unclamped", make([](auto &c) { c.BitrateMode = bmAbr; }),
         FileInfo({{"aac", 330}}), "-vn -sn -c:a libmp3lame -b:a 330k -abr 1"},
        {"cbr typed rate unrounded", Mp3Cbr("100"), aac128, "-vn -sn -c:a libmp3lame -b:a 100k"},
        {"preset 0", make([](auto &c) {
             // Preset 0 is a constant 320 kbit/s rather than a quality level.
             c.BitrateMode = bmPreset;
             c.Preset = 0;
         }),
         aac128, "-vn -sn -c:a libmp3lame -b:a 320k"},
        {"preset 10", make([](auto &c) {
             // Preset 10 gives -q:a 9, one below the preset, as preset 3 gives -q:a 2.
             c.BitrateMode = bmPreset;
             c.Preset = 10;
         }),
         aac128, "-vn -sn -c:a libmp3lame -q:a 9"},
        {"no preset selected", make([](auto &c) {
             // With no preset chosen, no rate or quality option is written at all.
             c.BitrateMode = bmPreset;
             c.Preset = -1;
         }),
         aac128, "-vn -sn -c:a libmp3lame"},
        {"wav ignores rate, mode and preset", make([](auto &c) {
             // WAV ignores the MP3 rate, mode and preset entirely.
             c.OutputFormat = ofWav;
             c.AudioBitrate = "192";
             c.BitrateMode = bmPreset;
             c.Preset = 0;
         }),
         aac128, "-vn -sn"},
        {"extract auto", make([](auto &c) { c.OutputFormat = ofExtract; }), aac128,
         "-vn -sn -c:a copy"},
        {"extract drops sampling, volume and errors", make([](auto &c) {
             // Extraction never reads sampling, channels or volume, so a damaged sampling text
             // does not count as damaged here.
             c.OutputFormat = ofExtract;
             c.AudioSampling = "4x100";
             c.AudioChannels = "1 - Mono";
             c.AudioVolume = 50;
         }),
         aac128, "-vn -sn -c:a copy"},
        {"track 3 of two: no map", make([](auto &c) {
             // A track number beyond the stream count writes no -map, which leaves the first
             // track.
             c.OutputFormat = ofExtract;
             c.AudioTrackNo = 3;
         }),
         FileInfo({{"aac", 128, 1}, {"aac", 128, 2}}), "-vn -sn -c:a copy"},
        {"volume 99", make([](auto &c) {
             // Any volume other than 100 writes the filter, even 99.
             c.AudioBitrate = "128";
             c.AudioVolume = 99;
         }),
         aac128, "-vn -sn -c:a libmp3lame -b:a 128k -af volume=0.99"},
        {"mono channels", make([](auto &c) {
             c.OutputFormat = ofWav;
             c.AudioChannels = "1 - Mono";
         }),
         aac128, "-vn -sn  -ac 1"},
        {"damaged channels text is ignored", make([](auto &c) {
             // An unreadable channel text is dropped, while an unreadable rate or sampling text
             // (the next cases) marks the settings damaged.
             c.OutputFormat = ofWav;
             c.AudioChannels = "two";
         }),
         aac128, "-vn -sn"},
        {"damaged bit rate", Mp3Cbr("19x2"), aac128, ""},
        {"damaged sampling", make([](auto &c) {
             // A rate written with a decimal point and a unit does not parse, so the whole audio
             // part is empty.
             c.OutputFormat = ofWav;
             c.AudioSampling = "44.1k";
         }),
         aac128, ""},
        {"damaged bit rate ignored for presets", make([](auto &c) {
             // In preset mode the bit rate text is never parsed, so even shell text there is
             // harmless to the result.
             c.BitrateMode = bmPreset;
             c.AudioBitrate = "\"; rm -rf /";
         }),
         aac128, "-vn -sn -c:a libmp3lame -q:a 2"},
    };
    // A fresh record for each case, so ParamsDamaged from one case cannot carry over to the next.
    for (const Case &k : cases) {
        TEncodingParams ep;
        EXPECT_EQ(GetAudioParamsStr(ep, k.c, k.fi), QString::fromUtf8(k.expected)) << k.name;
        // Only a damaged text gives no audio part.
        EXPECT_EQ(ep.ParamsDamaged, *k.expected == 0) << k.name;
    }
}

TEST(EncodingParams, AudioParamsNumericFieldsAndErrors)
{
    TEncoderControls c = Mp3Cbr("abc");
    c.AudioSampling = "1 2";
    TEncodingParams ep;
    QStringList errors;
    // The errors list receives each unreadable text in order: the bit rate first, then the
    // sampling rate.
    EXPECT_EQ(GetAudioParamsStr(ep, c, FileInfo({{"aac", 128}}), DefaultAutoText, &errors), "");
    EXPECT_TRUE(ep.ParamsDamaged);
    EXPECT_EQ(errors, (QStringList{"abc", "1 2"}));

    // The language's "Auto" is what the lists hold; the comparison ignores letter case.
    c = Mp3Cbr("Automatisch");
    c.AudioSampling = "AUTOMATISCH";
    c.AudioChannels = "automatisch";
    EXPECT_EQ(GetAudioParamsStr(ep, c, FileInfo({{"aac", 129}}), "Automatisch"),
              "-vn -sn -c:a libmp3lame -b:a 160k");
    EXPECT_EQ(ep.AudioBitrate, 160);
    // -1 stands for auto in the sampling and channel fields; 100 is unchanged volume, and -1 means
    // no preset.
    EXPECT_EQ(ep.AudioSampling, -1);
    EXPECT_EQ(ep.AudioChannels, -1);
    EXPECT_EQ(ep.AudioVolume, 100);
    EXPECT_EQ(ep.LamePreset, -1);
    EXPECT_EQ(ep.AudioCodec, "libmp3lame");
    // The default auto text is the English "Auto", so "Automatisch" reads as a damaged number.
    EXPECT_EQ(GetAudioParamsStr(ep, c, FileInfo({{"aac", 129}})), ""); // English "Auto"
    EXPECT_TRUE(ep.ParamsDamaged);

    // A damaged text stops the run.
    const TEncodingParams bad = Compose(Mp3Cbr("x"), FileInfo({{"aac", 128}}));
    EXPECT_TRUE(EncodingParamsError(bad));
}

TEST(EncodingParams, OnePassTexts)
{
    const TVideoFileInfo fi = FileInfo({{"aac", 128}});
    TEncoderControls c = Mp3Cbr("192");
    TEncodingParams ep = Compose(c, fi);
    // Double spaces mark the empty seek parts and the empty time-limit part; the display text
    // quotes the file names.
    EXPECT_EQ(ep.Params_OnePass,
              R"(-y  -i "/a/x.flv" -vn -sn -c:a libmp3lame -b:a 192k  "/a/x.mp3")");
    // The argument list has no empty items and carries the names without quotes.
    EXPECT_EQ(ep.Args_OnePass, (QStringList{"-y", "-i", "/a/x.flv", "-vn", "-sn", "-c:a",
                                            "libmp3lame", "-b:a", "192k", "/a/x.mp3"}));
    EXPECT_EQ(ep.ParamsALL, "-vn -sn -c:a libmp3lame -b:a 192k ");
    // With no range, DurationMs is the record's whole length in ms.
    EXPECT_EQ(ep.DurationMs, 205000); // the whole file, for progress
    // A length beyond what milliseconds in 32 bits hold stops at the largest value.
    EXPECT_EQ(Compose(c, FileInfo({{"aac", 128}}, 3000000)).DurationMs, INT32_MAX);
    EXPECT_EQ(ep.ffmpeg, "/usr/bin/ffmpeg");
    EXPECT_EQ(ep.ffplay, "/usr/bin/ffplay");
    EXPECT_TRUE(ep.DisableSubtitles);
    EXPECT_EQ(OnePassCommand(ep).Exe, "/usr/bin/ffmpeg");
    EXPECT_EQ(OnePassCommand(ep).Arguments, ep.Args_OnePass);

    // A start of 90 s splits into a quick seek of 50 s before -i and 40 s decoded after it. The
    // end of 120 s becomes -t 30.000.
    c.TimeStart = true;
    c.TimeStartS = 30;
    c.TimeStartM = 1; // 90 s
    c.TimeEnd = true;
    c.TimeEndM = 2; // 120 s
    ep = Compose(c, fi);
    EXPECT_EQ(ep.Params_OnePass, R"(-y -ss 50.000 -i "/a/x.flv" -ss 40.000 -vn -sn -c:a )"
                                 R"(libmp3lame -b:a 192k -t 30.000 "/a/x.mp3")");
    EXPECT_EQ(ep.Args_OnePass,
              (QStringList{"-y", "-ss", "50.000", "-i", "/a/x.flv", "-ss", "40.000", "-vn", "-sn",
                           "-c:a", "libmp3lame", "-b:a", "192k", "-t", "30.000", "/a/x.mp3"}));
    EXPECT_EQ(ep.StartOffsetQuickMs, 50000);
    EXPECT_EQ(ep.StartOffsetSlowMs, 40000);
    EXPECT_EQ(ep.DurationMs, 30000);
}

TEST(EncodingParams, TimeRanges)
{
    // Two hours of source, so the whole length is 7 200 000 ms.
    const TVideoFileInfo fi = FileInfo({{"aac", 128}}, 7200);
    struct Case
    {
        const char *name;
        bool start;
        int sh, sm, ss, sms;
        bool end;
        int eh, em, es, ems;
        const char *fast, *slow, *additional;
        int startMs, endMs, durationMs, quickMs, slowMs;
    };
    // Starts of up to 40 s have no fast part, and the whole start is the slow seek.
    // StartOffsetQuickMs is still the start minus 40 s, so a 30 s start gives −10000. An end
    // before the start gives -t 0.000 with a duration of 0. A checked start of 0 counts as no
    // start.
    const Case cases[] = {
        {"start 30 s alone", true, 0, 0, 30, 0, false, 0, 0, 0, 0, "", "-ss 30.000 ", "", 30000, -1,
         -1, -10000, 30000},
        {"start one hour", true, 1, 0, 0, 0, false, 0, 0, 0, 0, "-ss 3560.000 ", "-ss 40.000 ", "",
         3600000, -1, -1, 3560000, 40000},
        {"start exactly 40 s", true, 0, 0, 40, 0, false, 0, 0, 0, 0, "", "-ss 40.000 ", "", 40000,
         -1, -1, 0, 40000},
        {"end one minute alone", false, 0, 0, 0, 0, true, 0, 1, 0, 0, "", "", "-t 60.000", -1,
         60000, 60000, -1, -1},
        {"end before start", true, 0, 1, 0, 0, true, 0, 0, 30, 0, "-ss 20.000", "-ss 40.000 ",
         "-t 0.000", 60000, 0, 0, 20000, 40000},
        // Without a start and with an end of 0 the text has -t 0.000, while the duration for
        // the progress is the whole file.
        {"end 0 without start", false, 0, 0, 0, 0, true, 0, 0, 0, 0, "", "", "-t 0.000", -1, 0,
         7200000, -1, -1},
        {"start checked but zero", true, 0, 0, 0, 0, false, 0, 0, 0, 0, "", "", "", -1, -1, 7200000,
         -1, -1},
        {"fields ignored when unchecked", false, 0, 5, 0, 0, false, 0, 9, 0, 0, "", "", "", -1, -1,
         7200000, -1, -1},
        {"start with milliseconds", true, 0, 0, 1, 5, true, 0, 0, 2, 0, "", "-ss 1.005 ",
         "-t 0.995", 1005, 2000, 995, -38995, 1005},
    };
    for (const Case &k : cases) {
        TEncoderControls c = Mp3Cbr("128");
        c.TimeStart = k.start;
        c.TimeStartH = k.sh, c.TimeStartM = k.sm, c.TimeStartS = k.ss, c.TimeStartMs = k.sms;
        c.TimeEnd = k.end;
        c.TimeEndH = k.eh, c.TimeEndM = k.em, c.TimeEndS = k.es, c.TimeEndMs = k.ems;
        const TEncodingParams ep = Compose(c, fi);
        // The fast part is trimmed because the composed text has a single space before -i. The
        // slow part keeps its trailing space.
        const QString expected =
            QStringLiteral("-y %1 -i \"/a/x.flv\" %2%3 %4 \"/a/x.mp3\"")
                .arg(QString::fromUtf8(k.fast).trimmed(), QString::fromUtf8(k.slow),
                     "-vn -sn -c:a libmp3lame -b:a 128k", QString::fromUtf8(k.additional));
        EXPECT_EQ(ep.Params_OnePass, expected) << k.name;
        EXPECT_EQ(ep.ParamsAdditional, QString::fromUtf8(k.additional)) << k.name;
        EXPECT_EQ(ep.StartOffsetMs, k.startMs) << k.name;
        EXPECT_EQ(ep.EndOffsetMs, k.endMs) << k.name;
        EXPECT_EQ(ep.DurationMs, k.durationMs) << k.name;
        EXPECT_EQ(ep.StartOffsetQuickMs, k.quickMs) << k.name;
        EXPECT_EQ(ep.StartOffsetSlowMs, k.slowMs) << k.name;
        // Empty parts of the text must never become empty arguments.
        EXPECT_FALSE(ep.Args_OnePass.contains(QString())) << k.name;
    }
}

TEST(EncodingParams, ChapterRanges)
{
    const TVideoFileInfo fi = FileInfo({{"aac", 128}}, 300);
    TEncoderControls c = Mp3Cbr("128");
    // The chapter's 65.5 s start replaces the window's 5 s start.
    c.TimeStart = true; // the row's chapter range wins over the window's range
    c.TimeStartS = 5;
    // 65.5 s becomes a quick seek of 25.5 s and a slow seek of 40 s. The end of 130 s leaves -t
    // 64.500.
    TEncodingParams ep = Compose(c, fi, TChapterRange{65500, 130000});
    EXPECT_EQ(ep.Params_OnePass, R"(-y -ss 25.500 -i "/a/x.flv" -ss 40.000 -vn -sn -c:a )"
                                 R"(libmp3lame -b:a 128k -t 64.500 "/a/x.mp3")");
    EXPECT_EQ(ep.StartOffsetMs, 65500);
    EXPECT_EQ(ep.EndOffsetMs, 130000);
    EXPECT_EQ(ep.DurationMs, 64500);

    // A chapter from 0 s: no seek at all.
    ep = Compose(c, fi, TChapterRange{0, 3000});
    // A chapter starting at 0 has only -t, because a 0 start means no start.
    EXPECT_EQ(ep.Params_OnePass,
              R"(-y  -i "/a/x.flv" -vn -sn -c:a libmp3lame -b:a 128k -t 3.000 "/a/x.mp3")");

    // A chapter whose end is not after its start has no range: it must not keep the range of
    // the row composed before it (the same ep is reused, as the driver does).
    for (const TChapterRange bad : {TChapterRange{5000, 5000}, TChapterRange{9000, 3000}}) {
        // The first composition leaves a range in the record; the bad chapter must clear it.
        TEncodingParams reused = Compose(c, fi, TChapterRange{65500, 130000});
        TEncodingContext ctx;
        GetEncodingParams(reused, c, fi, ctx, bad);
        EXPECT_EQ(reused.Params_OnePass,
                  R"(-y  -i "/a/x.flv" -vn -sn -c:a libmp3lame -b:a 128k  "/a/x.mp3")");
        EXPECT_EQ(reused.StartOffsetMs, -1);
        EXPECT_EQ(reused.EndOffsetMs, -1);
        // Without a range the duration falls back to the whole 300 s.
        EXPECT_EQ(reused.DurationMs, 300000);
        EXPECT_EQ(reused.StartOffsetQuickMs, -1);
        EXPECT_EQ(reused.StartOffsetSlowMs, -1);
    }
}

TEST(EncodingParams, ExtensionsAndExtractFallback)
{
    TEncoderControls c;
    // With true the extension has its dot. The default format is MP3.
    EXPECT_EQ(GetExt(c, FileInfo({{"aac", 128}}), true), ".mp3");
    c.OutputFormat = ofWav;
    EXPECT_EQ(GetExt(c, FileInfo({{"aac", 128}}), false), "wav");
    c.OutputFormat = ofExtract;
    EXPECT_EQ(GetExt(c, FileInfo({{"aac", 128}}), true), ".m4a");
    // The extract format follows the source codec through the codec table.
    EXPECT_EQ(GetExt(c, FileInfo({{"pcm_s16be", 1411}}), true), ".aiff");
    EXPECT_EQ(GetExt(c, FileInfo({{"pcm_s24le", 2116}}), true), ".wav");
    EXPECT_EQ(GetExt(c, FileInfo({{"cook", 64}}), true), ".WAV");
    // No audio stream at all also falls back to ".WAV".
    EXPECT_EQ(GetExt(c, FileInfo({}), true), ".WAV");
    c.AudioTrackNo = 2;
    // The extension follows the chosen track's codec, not the first track's.
    EXPECT_EQ(GetExt(c, FileInfo({{"aac", 128, 1}, {"mp3", 128, 2}}), true), ".mp3");
    // CodecFF wins over the descriptive codec text; the latter is used when CodecFF is empty.
    TVideoFileInfo fi = FileInfo({{"aac", 128}});
    fi.AudioStreams[0].Codec = QStringLiteral("MPEG Audio (MP3)");
    fi.AudioStreams[0].CodecFF.clear();
    c.AudioTrackNo = 0;
    EXPECT_EQ(GetExt(c, fi, false), "mp3");

    // pcm_s24le keeps the copy; cook falls back to decoding into WAV.
    const TVideoFileInfo pcm = FileInfo({{"pcm_s24le", 2116}});
    TEncodingParams ep = Compose(c, pcm, std::nullopt, "/a/x.flv", "/a/x.wav");
    // A table codec keeps the stream copy: nothing changes and false is returned.
    EXPECT_FALSE(ApplyExtractFallback(ep, c, GetExt(c, pcm, true)));
    EXPECT_EQ(ep.Params_OnePass, R"(-y  -i "/a/x.flv" -vn -sn -c:a copy  "/a/x.wav")");

    const TVideoFileInfo cook = FileInfo({{"cook", 64, 1}, {"cook", 64, 2}});
    c.AudioTrackNo = 2;
    // The input name contains "-c:a copy", so the fallback must drop the option itself and leave
    // the file name alone.
    ep = Compose(c, cook, std::nullopt, "/a/-c:a copy.flv", "/a/x.WAV");
    const QString audioBefore = ep.ParamsAudio;
    EXPECT_TRUE(ApplyExtractFallback(ep, c, GetExt(c, cook, true)));
    // The codec part is gone and leaves spaces behind, but -map still picks track 2.
    EXPECT_EQ(ep.Params_OnePass, R"(-y  -i "/a/-c:a copy.flv" -vn -sn  -map 0:2  "/a/x.WAV")");
    EXPECT_EQ(ep.Args_OnePass, (QStringList{"-y", "-i", "/a/-c:a copy.flv", "-vn", "-sn", "-map",
                                            "0:2", "/a/x.WAV"}));
    EXPECT_EQ(ep.ParamsAudio, audioBefore); // the tags' encoder note still tells what was asked

    // Only the extract format falls back.
    c.OutputFormat = ofWav;
    // Returns false for a non-extract format even when the extension is ".WAV".
    EXPECT_FALSE(ApplyExtractFallback(ep, c, ".WAV"));
}

// Names with characters a shell would act on stay one argument each and are quoted in the text.
TEST(EncodingParams, AwkwardNames)
{
    const TVideoFileInfo fi = FileInfo({{"aac", 128}});
    // Inside double quotes the text escapes ", $, ` and \. The single quote and the newline stay
    // as they are.
    const QString in = QStringLiteral("/m/it's \"a\" $HOME `id` back\\slash\nline.flv");
    const QString out = QStringLiteral("/m/o $(x).mp3");
    const TEncodingParams ep = Compose(Mp3Cbr("128"), fi, std::nullopt, in, out);
    EXPECT_EQ(
        ep.Params_OnePass,
        QStringLiteral("-y  -i \"/m/it's \\\"a\\\" \\$HOME \\`id\\` back\\\\slash\nline.flv\" "
                       "-vn -sn -c:a libmp3lame -b:a 128k  \"/m/o \\$(x).mp3\""));
    // The input name appears as exactly one whole argument.
    EXPECT_EQ(ep.Args_OnePass.count(in), 1);
    EXPECT_EQ(ep.Args_OnePass.last(), out);
    EXPECT_EQ(ShellQuote("plain"), "\"plain\"");

    // Relative names cannot pass for options or protocols.
    const TEncodingParams rel = Compose(Mp3Cbr("128"), fi, std::nullopt, "-x.flv", "a:b.mp3");
    // Relative names get "file:" in front, so "-x.flv" is not read as an option and "a:b.mp3" is
    // not read as a protocol; absolute names stay bare.
    EXPECT_EQ(rel.Args_OnePass[2], "file:-x.flv");
    EXPECT_EQ(rel.Args_OnePass.last(), "file:a:b.mp3");
    EXPECT_TRUE(rel.Params_OnePass.contains("\"file:-x.flv\""));
}

TEST(Playback, FFplayParams)
{
    // 205 s of source gives the ffplay limit -t 0205.000, with the seconds padded to four digits.
    const TVideoFileInfo fi = FileInfo({{"aac", 128}}, 205);
    TEncoderControls c = Mp3Cbr("128");
    TEncodingParams ep = Compose(c, fi, std::nullopt, "/v/a.flv");
    // The seek part is empty, hence the leading space. The window title uses only the base name.
    EXPECT_EQ(
        ep.ParamsFFplay,
        R"( -i "/v/a.flv"  -t 0205.000 -sn -window_title "Quelvo - a.flv - Press Q to exit!")");
    EXPECT_EQ(ep.ArgsFFplay, (QStringList{"-i", "/v/a.flv", "-t", "0205.000", "-sn",
                                          "-window_title", "Quelvo - a.flv - Press Q to exit!"}));
    EXPECT_EQ(FFplayConsoleCommand(ep).Exe, "/usr/bin/ffplay");

    // ffplay gets the whole start of 65.5 s after -i, with no quick and slow split. The end of 130
    // s leaves 64.5 s, and the volume filter is passed on.
    c.TimeStart = true;
    c.TimeStartM = 1, c.TimeStartS = 5, c.TimeStartMs = 500;
    c.TimeEnd = true;
    c.TimeEndM = 2, c.TimeEndS = 10;
    c.AudioVolume = 150;
    ep = Compose(c, fi, std::nullopt, "/v/a.flv");
    EXPECT_EQ(ep.ParamsFFplay, R"( -i "/v/a.flv" -ss 0065.500  -t 0064.500 -af volume=1.50 )"
                               R"( -sn -window_title "Quelvo - a.flv - Press Q to exit!")");

    // A chapter gives the same range as the time fields above. The $ is escaped in the display
    // text and in the title but stays as it is in the argument list.
    ep = Compose(Mp3Cbr("128"), fi, TChapterRange{65500, 130000}, "/v/$a.flv");
    EXPECT_EQ(ep.ParamsFFplay, R"( -i "/v/\$a.flv" -ss 0065.500  -t 0064.500 -sn )"
                               R"(-window_title "Quelvo - \$a.flv - Press Q to exit!")");
    EXPECT_EQ(ep.ArgsFFplay[1], "/v/$a.flv");
}

TEST(EncodingParams, AudioTrackItems)
{
    // Each tuple is codec, kbit/s, container index, channels and language. The second stream has
    // no rate and no language.
    TVideoFileInfo fi = FileInfo({{"aac", 128, 1, 2, "eng"}, {"aac", 0, 2, 2, ""}});
    fi.AudioStreams[0].Codec = QStringLiteral("mp3 (MP3)");
    // The auto item comes first. The descriptive codec text "mp3 (MP3)" shows as MP3, a rate of 0
    // is left out, and an empty language shows as "(undefined)".
    EXPECT_EQ(AudioTrackItems(fi), (QStringList{"Auto (first audio track)",
                                                "1: MP3 - 128 kbit/s - Channels: 2 - Language: eng",
                                                "2: aac - Channels: 2 - Language: (undefined)"}));

    TMainControls c;
    // Freshly prepared controls list only the auto item.
    PrepareControls(c);
    EXPECT_EQ(c.AudioTrackItems, QStringList{"Auto (first audio track)"});
    c.Encoder.AudioTrackNo = 2;
    UpdateCbAudioTrackNo(c, false, fi); // no valid row: nothing changes
    EXPECT_EQ(c.AudioTrackItems.size(), 1);
    // With a valid row the list gets one item per stream, and track 2 is kept because it exists.
    UpdateCbAudioTrackNo(c, true, fi);
    EXPECT_EQ(c.AudioTrackItems.size(), 3);
    EXPECT_EQ(c.Encoder.AudioTrackNo, 2);
    UpdateCbAudioTrackNo(c, true, FileInfo({{"aac", 64}}));
    // A single stream has no track 2, so the choice goes back to 0, the auto item.
    EXPECT_EQ(c.Encoder.AudioTrackNo, 0); // the remembered item is gone
}
