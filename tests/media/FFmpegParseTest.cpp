/*
 * Checks ParseFFmpegOutput, which reads the lines ffmpeg prints about an input into a
 * TVideoFileInfo. The Duration line sets the duration, seconds, start and a video rate estimate.
 * Each "Stream #" line is stored as text, and Video: and Audio: lines are also described field by
 * field. A later stream line replaces the estimate, frame counts come from whole seconds and the
 * frame rate, and fixed table sizes cap how many lines are kept or described. Helpers that fill
 * sizes and rates after parsing, and the argument text for an analysis run, are checked too.
 */
#include "media/FFmpegInfo.h"

#include <gtest/gtest.h>

namespace {

// Each call starts from a fresh TVideoFileInfo, so no case sees fields left by another.
TVideoFileInfo Parse(const QStringList &lines)
{
    TVideoFileInfo info;
    ParseFFmpegOutput(lines, info);
    return info;
}

TVideoFileInfo ParseLine(const char *line)
{
    return Parse({QString::fromUtf8(line)});
}

} // namespace

TEST(FFmpegParse, DurationLines)
{
    // The video estimate is the overall rate up to 100 kb/s and 60 kb/s less above it: 128 gives
    // 68, 101 gives 41, 100 stays 100. Seconds is duration minus start, rounded half to even:
    // 10.50 - 1.50 gives 9 and 2.50 gives 2. A start of 1.5 is stored as 2.
    const struct
    {
        const char *line;
        const char *durationStr;
        double durationMs;
        quint32 seconds;
        quint32 start;
        qint32 videoEstimate;
    } cases[] = {
        {"  Duration: 00:03:25.47, start: 0.000000, bitrate: 128 kb/s", "00:03:25.47", 205470, 205,
         0, 68},
        {"  Duration: 00:00:10.50, start: 1.500000, bitrate: 90 kb/s", "00:00:10.50", 10500, 9, 2,
         90},
        {"  Duration: 00:01:00.00, start: 0.000000, bitrate: 100 kb/s", "00:01:00.00", 60000, 60, 0,
         100},
        {"  Duration: 00:01:00.00, start: 0.000000, bitrate: 101 kb/s", "00:01:00.00", 60000, 60, 0,
         41},
        {"  Duration: N/A, start: 0.000000, bitrate: N/A", "N/A", 0, 0, 0, 0},
        // Start after the end: the playing time does not go below zero.
        {"  Duration: 00:00:01.00, start: 5.000000, bitrate: 64 kb/s", "00:00:01.00", 1000, 0, 5,
         64},
        // A negative start lengthens the playing time; the start itself cannot be negative.
        {"  Duration: 00:00:10.00, start: -2.000000, bitrate: 64 kb/s", "00:00:10.00", 10000, 12, 0,
         64},
        // Without "start:" the rate is looked for after the first comma.
        {"  Duration: 00:00:04.00, bitrate: 200 kb/s", "00:00:04.00", 4000, 4, 0, 140},
        // Without a comma after the start value, Start and Seconds keep what the duration gave.
        {"  Duration: 00:00:04.40, start: 1.0", "00:00:04.40", 4400, 4, 0, 0},
        // Halves round to even.
        {"  Duration: 00:00:02.50, start: 0.000000, bitrate: 8 kb/s", "00:00:02.50", 2500, 2, 0, 8},
    };
    for (const auto &c : cases) {
        const TVideoFileInfo info = ParseLine(c.line);
        SCOPED_TRACE(c.line);
        EXPECT_EQ(info.DurationStr, QString::fromUtf8(c.durationStr));
        // Duration is held in milliseconds as a double: 00:03:25.47 gives 205470.
        EXPECT_NEAR(info.Duration, c.durationMs, 1e-6);
        EXPECT_EQ(info.Seconds, c.seconds);
        EXPECT_EQ(info.Start, c.start);
        EXPECT_EQ(info.VideoStreams[0].Bitrate, c.videoEstimate);
        // A duration line alone sets the estimate but never marks the video stream as present.
        EXPECT_FALSE(info.VideoStreams[0].Exists);
    }
}

TEST(FFmpegParse, DurationWithoutCommaYieldsNothing)
{
    // Without a comma after the value the duration is not taken at all, not even as text.
    const TVideoFileInfo info = ParseLine("  Duration: 00:00:05.00");
    EXPECT_TRUE(info.DurationStr.isEmpty());
    EXPECT_EQ(info.Duration, 0);
}

TEST(FFmpegParse, VideoStreamLines)
{
    // Fields after "Video:" are split at commas into codec, pixel format, WxH size and an optional
    // "kb/s" rate. The frame rate comes from a later field ending in fps or tbr, and field 5 is
    // used only when none was found before it. A tbn field never counts.
    const struct
    {
        const char *line;
        const char *codec;
        const char *pixelFormat;
        quint16 width, height;
        qint32 bitrate;
        double fps;
        quint8 index;
    } cases[] = {
        {"Stream #0:0: Video: h264 (High), yuv420p, 640x360 [SAR 1:1 DAR 16:9], 500 kb/s, 25 fps, "
         "25 tbr, 1k tbn",
         "h264 (High)", "yuv420p", 640, 360, 500, 25, 0},
        // The pixel format's own commas shift the fields: the size is not recognised.
        {"Stream #0:0: Video: h264 (High), yuv420p(tv, bt709), 1280x720, 25 fps", "h264 (High)",
         "yuv420p(tv", 0, 0, 0, 25, 0},
        // The meaningless maximum rate of MPEG-1 video is not taken; the estimate stays.
        {"Stream #0:0: Video: mpeg1video, yuv420p, 352x240, 104857 kb/s, 29.97 fps", "mpeg1video",
         "yuv420p", 352, 240, 0, 29.97, 0},
        {"Stream #0:12: Video: h264", "h264", "", 0, 0, 0, 0, 1},
        {"Stream #0:1[0x1](und): Video: flv1, yuv420p, 160x120, 200 kb/s, 29.97 fps, 30 tbr",
         "flv1", "yuv420p", 160, 120, 200, 29.97, 1},
        // No rate field: the frame rate is in field 3; a later "tbn" field is no frame rate.
        {"Stream #0:2: Video: vp6f, yuv420p, 320x240, 30 tbr, 1k tbn", "vp6f", "yuv420p", 320, 240,
         0, 30, 2},
        // Field 5 only when no frame rate was found before.
        {"Stream #0:3: Video: h264, yuv420p, 320x240, 100 kb/s, 1k tbn, 24 tbr", "h264", "yuv420p",
         320, 240, 100, 24, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const TVideoFileInfo info = ParseLine(c.line);
        const TVideoStreamInfo &v = info.VideoStreams[0];
        EXPECT_EQ(info.NumberOfVideoStreams, 1);
        EXPECT_EQ(info.NumberOfAudioStreams, 0);
        EXPECT_TRUE(v.Exists);
        EXPECT_EQ(v.Codec, QString::fromUtf8(c.codec));
        EXPECT_EQ(v.PixelFormat, QString::fromUtf8(c.pixelFormat));
        EXPECT_EQ(v.Width, c.width);
        EXPECT_EQ(v.Height, c.height);
        EXPECT_EQ(v.Bitrate, c.bitrate);
        EXPECT_DOUBLE_EQ(v.FPS, c.fps);
        EXPECT_EQ(v.StreamIndex, c.index);
    }
}

TEST(FFmpegParse, MpegOneKeepsTheEstimateFromTheDurationLine)
{
    const TVideoFileInfo info =
        Parse({"  Duration: 00:00:10.00, start: 0.000000, bitrate: 1200 kb/s",
               "    Stream #0:0: Video: mpeg1video, yuv420p, 352x240, 104857 kb/s, 29.97 fps"});
    // The duration line gives 1200 - 60 = 1140 kb/s, and the mpeg1video rate does not replace it.
    EXPECT_EQ(info.VideoStreams[0].Bitrate, 1140);
    EXPECT_EQ(info.VideoStreams[0].Frames, 300u); // 10 s at 29.97 fps
    // Bits per pixel divides the rate in bits per second by pixels per second, width times height
    // times frame rate.
    EXPECT_NEAR(info.VideoStreams[0].BitsPerPixel, 1140000.0 / (352 * 240 * 29.97), 1e-9);
}

TEST(FFmpegParse, AudioStreamLines)
{
    // Codec is everything before the first comma, and CodecFF only its first word. "stereo" and
    // "mono" give 2 and 1 channels, but "5.1" gives 0. s16 gives 16 bits and s32 gives 32 even
    // with "(24 bit)", while s16p, fltp and u8 give 0. Text after the number such as "(eng)" or
    // "[0x2](und)" does not disturb the index.
    const struct
    {
        const char *line;
        const char *codec;
        const char *codecFF;
        quint8 channels;
        qint32 bitrate;
        quint8 bits;
        quint8 index;
    } cases[] = {
        {"Stream #0:1(eng): Audio: mp3, 44100 Hz, stereo, s16p, 192 kb/s", "mp3", "mp3", 2, 192, 0,
         1},
        {"Stream #0:1: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 22050 Hz, mono, s16, 352 kb/s",
         "pcm_s16le ([1][0][0][0] / 0x0001)", "pcm_s16le", 1, 352, 16, 1},
        {"Stream #0:12(eng): Audio: aac", "aac", "aac", 0, 0, 0, 12},
        {"Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, 5.1, fltp, 384 "
         "kb/s (default)",
         "aac (LC) (mp4a / 0x6134706D)", "aac", 0, 384, 0, 1},
        {"Stream #0:0: Audio: pcm_s24le, 48000 Hz, stereo, s32 (24 bit), 2304 kb/s", "pcm_s24le",
         "pcm_s24le", 2, 2304, 32, 0},
        {"Stream #0:0: Audio: pcm_u8, 8000 Hz, mono, u8, 64 kb/s", "pcm_u8", "pcm_u8", 1, 64, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const TVideoFileInfo info = ParseLine(c.line);
        const TAudioStreamInfo &a = info.AudioStreams[0];
        EXPECT_EQ(info.NumberOfAudioStreams, 1);
        EXPECT_EQ(info.NumberOfVideoStreams, 0);
        EXPECT_TRUE(a.Exists);
        EXPECT_EQ(a.Codec, QString::fromUtf8(c.codec));
        EXPECT_EQ(a.CodecFF, QString::fromUtf8(c.codecFF));
        EXPECT_EQ(a.Channels, c.channels);
        EXPECT_EQ(a.Bitrate, c.bitrate);
        EXPECT_EQ(a.BitsPerSample, c.bits);
        EXPECT_EQ(a.StreamIndex, c.index);
    }
}

TEST(FFmpegParse, GuessedChannelLayoutIsNoStreamLine)
{
    // The first line holds "Stream #" only inside "Input Stream #0.1" and is not stored; the real
    // stream line is kept with its leading spaces removed.
    const TVideoFileInfo info = Parse({"Guessed Channel Layout for Input Stream #0.1 : mono",
                                       "  Stream #0:0: Audio: mp3, 44100 Hz, mono, fltp, 64 kb/s"});
    EXPECT_TRUE(info.StreamsStr[0].StreamExists);
    EXPECT_EQ(info.StreamsStr[0].Str1,
              QStringLiteral("Stream #0:0: Audio: mp3, 44100 Hz, mono, fltp, 64 kb/s"));
    EXPECT_FALSE(info.StreamsStr[1].StreamExists);
    EXPECT_EQ(info.NumberOfAudioStreams, 1);
}

TEST(FFmpegParse, StreamsInOrderWithVideoAndAudio)
{
    // Lines go to the video or audio table in the order they appear, and the number after the
    // colon becomes StreamIndex, not the table position.
    const TVideoFileInfo info = Parse({
        "Input #0, flv, from '/tmp/a.flv':",
        "  Duration: 00:00:05.03, start: 0.000000, bitrate: 365 kb/s",
        "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s",
        "  Stream #0:1: Video: flv1, yuv420p, 160x120, 200 kb/s, 25 fps, 25 tbr, 1k tbn",
        "  Stream #0:2: Audio: aac (LC), 48000 Hz, mono, fltp, 64 kb/s",
        "At least one output file must be specified",
    });
    EXPECT_EQ(info.Seconds, 5u);
    EXPECT_EQ(info.NumberOfVideoStreams, 1);
    EXPECT_EQ(info.NumberOfAudioStreams, 2);
    EXPECT_EQ(info.VideoStreams[0].StreamIndex, 1);
    EXPECT_EQ(info.VideoStreams[0].Bitrate, 200); // the stream line replaces the estimate
    // Frames use whole seconds: 5.03 s gives 5, and 5 × 25 fps = 125.
    EXPECT_EQ(info.VideoStreams[0].Frames, 125u);
    EXPECT_EQ(info.AudioStreams[0].StreamIndex, 0);
    EXPECT_EQ(info.AudioStreams[1].StreamIndex, 2);
    EXPECT_EQ(info.AudioStreams[1].CodecFF, QStringLiteral("aac"));
    EXPECT_EQ(info.AudioStreams[1].Channels, 1);
}

TEST(FFmpegParse, CountingLimits)
{
    QStringList lines;
    for (int i = 0; i < 11; ++i)
        lines << QStringLiteral("  Stream #0:%1: Video: h264, yuv420p, 320x240 Audio: x").arg(i);
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("  Stream #1:%1: Audio: mp3, 44100 Hz, stereo, fltp, %2 kb/s")
                     .arg(i)
                     .arg(i + 1);
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("  Stream #2:%1: Data: none").arg(i);

    const TVideoFileInfo info = Parse(lines);
    // 311 stream lines: 255 are kept, entry 256 stays empty.
    EXPECT_TRUE(info.StreamsStr[254].StreamExists);
    EXPECT_FALSE(info.StreamsStr[255].StreamExists);
    EXPECT_EQ(info.StreamsStr[254].Str1, QStringLiteral("Stream #2:143: Data: none"));
    // The eleventh video line is counted but neither described nor examined for audio, although
    // it also holds "Audio:"; the first ten are both video and audio lines.
    EXPECT_EQ(info.NumberOfVideoStreams, 11);
    // The video table describes ten streams, the last at position 9.
    EXPECT_EQ(info.VideoStreams[9].Width, 320);
    // 110 audio streams are ten video lines plus a hundred audio lines. Only 98 are described: ten
    // from the video lines and #1:0 to #1:87, whose rate 88 is i + 1.
    EXPECT_EQ(info.NumberOfAudioStreams, 110);
    EXPECT_EQ(info.AudioStreams[9].StreamIndex, 9);
    EXPECT_EQ(info.AudioStreams[10].StreamIndex, 0); // stream #1:0
    EXPECT_EQ(info.AudioStreams[97].Bitrate, 88);    // stream #1:87, the last described
    EXPECT_EQ(info.AudioStreams[97].StreamIndex, 87);
}

TEST(FFmpegParse, UnfamiliarTextLeavesEverythingEmpty)
{
    // Only the two lines with Video: or Audio: count as streams; the bare "Stream #" and
    // "Duration:," lines set nothing. Empty or non-numeric fields leave width, frame rate, index
    // and duration at 0.
    const TVideoFileInfo info =
        Parse({"/tmp/x.flv: Invalid data found when processing input", "", "Stream #", "Duration:,",
               "Stream #0:x: Video: , , axb, kb/s, fps", "Stream #: Audio:"});
    EXPECT_EQ(info.Duration, 0);
    EXPECT_EQ(info.NumberOfVideoStreams, 1);
    EXPECT_EQ(info.VideoStreams[0].Width, 0);
    EXPECT_EQ(info.VideoStreams[0].FPS, 0);
    EXPECT_EQ(info.NumberOfAudioStreams, 1);
    EXPECT_EQ(info.AudioStreams[0].StreamIndex, 0);
}

TEST(FFmpegParse, VideoSizeFromRemainderAndSingleStreamRule)
{
    TVideoFileInfo info;
    info.FileSize = 1000;
    info.NumberOfVideoStreams = 1;
    info.NumberOfAudioStreams = 2;
    info.AudioStreams[0].StreamSize = 300;
    info.AudioStreams[1].StreamSize = 200;
    // The video stream gets what the file size leaves after the audio streams: 1000 - 300 - 200 =
    // 500 bytes, 50 percent of the file.
    ApplyVideoSizeFromRemainder(info);
    EXPECT_EQ(info.VideoStreams[0].StreamSize, 500);
    EXPECT_EQ(info.VideoStreams[0].StreamSizeStr, QStringLiteral("500 bytes"));
    EXPECT_EQ(info.VideoStreams[0].StreamSizeInPercent, 50);

    // A size MediaInfo gave is kept.
    info.VideoStreams[0].StreamSize = 123;
    ApplyVideoSizeFromRemainder(info);
    EXPECT_EQ(info.VideoStreams[0].StreamSize, 123);

    TVideoFileInfo single;
    single.NumberOfAudioStreams = 1;
    single.NumberOfDataStreams = 1;
    single.OverallBitrate = 128;
    single.AudioStreams[0].Bitrate = 120;
    // With one audio stream and NumberOfDataStreams at 1, the audio stream takes OverallBitrate,
    // 128 instead of 120.
    ApplySingleStreamBitrate(single);
    EXPECT_EQ(single.AudioStreams[0].Bitrate, 128);
    single.NumberOfDataStreams = 2; // another stream: the audio keeps its own rate
    single.AudioStreams[0].Bitrate = 120;
    ApplySingleStreamBitrate(single);
    EXPECT_EQ(single.AudioStreams[0].Bitrate, 120);
}

TEST(FFmpegParse, ParamsTextQuotesThePath)
{
    // The path is put in double quotes after -i, and inside them $, ", ` and backslash each get a
    // leading backslash, the characters a POSIX shell still treats as special within double
    // quotes; a space needs no escape.
    EXPECT_EQ(FFmpegAnalysisParamsText(QStringLiteral("/m/a b.flv")),
              QStringLiteral("-i \"/m/a b.flv\""));
    EXPECT_EQ(FFmpegAnalysisParamsText(QStringLiteral("/m/$x\"`\\.flv")),
              QStringLiteral("-i \"/m/\\$x\\\"\\`\\\\.flv\""));
}
