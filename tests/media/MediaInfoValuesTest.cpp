/*
 * Checks how ApplyMediaInfoValues fills a TVideoFileInfo from MediaInfo's answers, and how
 * ApplyStreamSizeText rewrites a size text. FakeValues keeps the answers in a hash and hands out a
 * getter that looks them up. OneAudio builds a report with one general stream and one audio
 * stream. Apply runs ApplyMediaInfoValues on a copy of a starting info, passing the text "report",
 * and returns the copy. The starting infos stand for what ffmpeg has already filled in, so the
 * tests check both which fields are replaced and which are kept.
 */
#include "media/MediaInfoAnalysis.h"

#include <QHash>
#include <gtest/gtest.h>
#include <vector>

namespace {

// MediaInfo's answers by "kind/stream/parameter"; an unknown parameter gives an empty text.
class FakeValues
{
public:
    // Returns *this so that calls can be chained. Setting the same kind, stream and parameter
    // twice keeps the later value, because QHash::insert replaces an existing key.
    FakeValues &set(TMediaInfoStreamKind kind, int stream, const char *parameter, const char *value)
    {
        m_values.insert(key(kind, stream, QString::fromUtf8(parameter)), QString::fromUtf8(value));
        return *this;
    }
    // The lambda captures this, so the FakeValues must outlive every call of the getter. Apply
    // satisfies this by holding the FakeValues for the whole ApplyMediaInfoValues call.
    TMediaInfoGetter getter() const
    {
        return [this](TMediaInfoStreamKind kind, int stream, const QString &parameter) {
            // For a missing key, QHash::value returns a default-constructed QString, which gives
            // the empty text an unknown parameter must produce.
            return m_values.value(key(kind, stream, parameter));
        };
    }

private:
    static QString key(TMediaInfoStreamKind kind, int stream, const QString &parameter)
    {
        // The kind is used as its integer, so each kind, stream and parameter maps to its own key.
        // For example, audio stream 0's "BitRate" becomes "<kind number>/0/BitRate".
        return QStringLiteral("%1/%2/%3").arg(int(kind)).arg(stream).arg(parameter);
    }
    QHash<QString, QString> m_values;
};

using K = TMediaInfoStreamKind;

// One general stream and one audio stream with the given audio values.
FakeValues OneAudio(std::initializer_list<std::pair<const char *, const char *>> audio)
{
    FakeValues v;
    // The general stream's StreamCount must be set, or nothing is read at all (see the last check
    // of ContainerTags).
    v.set(K::General, 0, "StreamCount", "1").set(K::Audio, 0, "StreamCount", "1");
    // The pairs are set in order, so a name listed twice keeps its last value.
    for (const auto &[name, value] : audio)
        v.set(K::Audio, 0, name, value);
    return v;
}

// The info is taken by value, so the caller's starting info stays unchanged.
TVideoFileInfo Apply(const FakeValues &values, TVideoFileInfo info = {})
{
    ApplyMediaInfoValues(values.getter(), QStringLiteral("report"), info);
    return info;
}

} // namespace

// The rates are in bit/s and expected in kbit/s. With CBR, 127000 is rounded to 128, also for the
// lower-case "cbr", while VBR keeps 127. "96000 / 128000" gives their mean, 112. A second value
// that cannot be read, an empty text, a negative rate, and 999 all give 0.
TEST(MediaInfoValues, AudioBitRates)
{
    const struct
    {
        const char *bitRate;
        const char *mode;
        qint32 expected;
    } cases[] = {
        {"128000", "CBR", 128},
        {"127000", "CBR", 128},
        {"127000", "cbr", 128},
        {"127000", "VBR", 127},
        {"96000 / 128000", "VBR", 112},
        {"96000/abc", "VBR", 0},
        {"", "CBR", 0},
        {"-5000", "", 0},
        {"999", "VBR", 0},
    };
    for (const auto &c : cases) {
        // Labels each failure with the case's rate and mode, since the loop runs every case inside
        // one test.
        SCOPED_TRACE(std::string(c.bitRate) + " " + c.mode);
        // A video stream keeps the single-stream rule out of this test.
        FakeValues values = OneAudio({{"BitRate", c.bitRate}, {"BitRate_Mode", c.mode}});
        // Without the video stream, the single audio stream would take the overall rate, as the
        // next test shows.
        values.set(K::Video, 0, "StreamCount", "1");
        const TVideoFileInfo info = Apply(values);
        EXPECT_EQ(info.AudioStreams[0].Bitrate, c.expected);
        // The mode text is kept as MediaInfo gave it, with its case unchanged.
        EXPECT_EQ(info.AudioStreams[0].BitrateMode, QString::fromUtf8(c.mode));
    }
}

// With one audio stream and no video, the expected rate is the larger of the overall rate and the
// stream's rate. For example, 129000 against 128000 gives 129, and 100000 against 128000 gives
// 128.
TEST(MediaInfoValues, SingleStreamTakesTheOverallRate)
{
    const struct
    {
        const char *overall;
        const char *stream;
        qint32 expected;
    } cases[] = {{"129000", "128000", 129}, {"128000", "120000", 128}, {"100000", "128000", 128}};
    for (const auto &c : cases) {
        FakeValues values = OneAudio({{"BitRate", c.stream}});
        values.set(K::General, 0, "OverallBitRate", c.overall);
        const TVideoFileInfo info = Apply(values);
        // Only the audio stream counts as a data stream, not the general stream.
        EXPECT_EQ(info.NumberOfDataStreams, 1);
        // Integer division by 1000 truncates, so 129000 gives 129.
        EXPECT_EQ(info.OverallBitrate, QString::fromUtf8(c.overall).toInt() / 1000);
        EXPECT_EQ(info.AudioStreams[0].Bitrate, c.expected) << c.overall << " " << c.stream;
    }
}

// "MiB", "KiB" and "GiB" become "MB", "KB" and "GB", in any case, and the number inside the
// parentheses becomes the percent. A text without parentheses, or with a percent that cannot be
// read, leaves the percent at its old value of 7. An empty text still replaces "old".
TEST(MediaInfoValues, StreamSizeTexts)
{
    const struct
    {
        const char *text;
        const char *sizeStr;
        quint8 percent;
    } cases[] = {
        {"3.52 MiB (87%)", "3.52 MB", 87},   {"78.8 KiB (35%)", "78.8 KB", 35},
        {"1.20 GiB (100%)", "1.20 GB", 100}, {"512 Bytes", "512 Bytes", 7},
        {"5 mib (x%)", "5 MB", 7},           {"", "", 7},
    };
    for (const auto &c : cases) {
        // The marker values "old" and 7 show which outputs each case overwrites and which it
        // leaves alone.
        QString sizeStr = QStringLiteral("old");
        quint8 percent = 7;
        ApplyStreamSizeText(QString::fromUtf8(c.text), sizeStr, percent);
        EXPECT_EQ(sizeStr, QString::fromUtf8(c.sizeStr)) << c.text;
        EXPECT_EQ(percent, c.percent) << c.text;
    }
}

// The codec text is the format, then " - " and the version when there is one, then a note in
// parentheses. In the cases, the hint "MP3" becomes the note, while the bare number "85" gives way
// to the info text. A hint equal to the format adds nothing, and with neither hint nor info, the
// format stands alone.
TEST(MediaInfoValues, AudioCodecHints)
{
    const struct
    {
        const char *format, *version, *hint, *info;
        const char *codec;
    } cases[] = {
        {"MPEG Audio", "Version 1", "MP3", "", "MPEG Audio - Version 1 (MP3)"},
        {"MPEG Audio", "Version 1", "85", "MPEG-1 Layer 3",
         "MPEG Audio - Version 1 (MPEG-1 Layer 3)"},
        {"AAC", "", "AAC", "", "AAC"},
        {"AAC", "", "", "Advanced Audio Coding", "AAC (Advanced Audio Coding)"},
        {"PCM", "", "", "", "PCM"},
    };
    for (const auto &c : cases) {
        const TVideoFileInfo info = Apply(OneAudio({{"Format", c.format},
                                                    {"Format_Version", c.version},
                                                    {"CodecID/Hint", c.hint},
                                                    {"CodecID/Info", c.info},
                                                    {"CodecID", "55"}}));
        EXPECT_EQ(info.AudioStreams[0].Codec, QString::fromUtf8(c.codec));
        // The CodecID is copied unchanged, whatever the codec text becomes.
        EXPECT_EQ(info.AudioStreams[0].CodecID, QStringLiteral("55"));
    }
}

TEST(MediaInfoValues, AudioFields)
{
    // The starting info holds values that only ffmpeg supplies. The checks at the end show that
    // they survive.
    TVideoFileInfo start;
    start.AudioStreams[0].CodecFF = QStringLiteral("mp3");
    start.AudioStreams[0].StreamIndex = 3;
    start.AudioStreams[0].Exists = true;
    // "Channel(s)_Original" is empty, so the expected count of 2 comes from "Channel(s)".
    start.AudioStreams[0].Channels = 0;
    const TVideoFileInfo info = Apply(OneAudio({{"Duration", "5041"},
                                                {"Format_Profile", "Layer 3"},
                                                {"Channel(s)_Original", ""},
                                                {"Channel(s)", "2"},
                                                {"Channel(s)/String", "2 channels"},
                                                {"SamplingRate", "44100"},
                                                {"BitDepth", "16"},
                                                {"SamplingCount", "222308"},
                                                {"Video_Delay", "-23"},
                                                {"Language/String", "English"},
                                                {"StreamSize", "80700"},
                                                {"StreamSize/String", "78.8 KiB (35%)"},
                                                {"Encoded_Library", "\xC5\x9ELAME3.100\xC5\x9E"}}),
                                      start);
    const TAudioStreamInfo &a = info.AudioStreams[0];
    // The starting Duration is 0, so the file takes the audio stream's duration. DurationStr
    // formats it as hours, minutes, seconds and three digits of milliseconds.
    EXPECT_EQ(info.Duration, 5041);
    EXPECT_EQ(info.DurationStr, QStringLiteral("00:00:05.041"));
    EXPECT_EQ(a.DurationMs, 5041);
    EXPECT_EQ(a.Profile, QStringLiteral("Layer 3"));
    EXPECT_EQ(a.Channels, 2);
    EXPECT_EQ(a.ChannelsStr, QStringLiteral("2 channels"));
    EXPECT_EQ(a.SamplingRate, 44100);
    EXPECT_EQ(a.BitsPerSample, 16);
    // The u suffix matches the unsigned type of Frames.
    EXPECT_EQ(a.Frames, 222308u);
    EXPECT_EQ(a.VideoDelay, -23);
    EXPECT_EQ(a.Language, QStringLiteral("English"));
    EXPECT_EQ(a.StreamSize, 80700);
    // The size text is passed through the same rewrite that StreamSizeTexts checks: "KiB" becomes
    // "KB", and 35 becomes the percent.
    EXPECT_EQ(a.StreamSizeStr, QStringLiteral("78.8 KB"));
    EXPECT_EQ(a.StreamSizeInPercent, 35);
    EXPECT_EQ(a.EncodedLibrary, QStringLiteral("LAME3.100"));
    // What ffmpeg alone knows stays.
    EXPECT_TRUE(a.Exists);
    EXPECT_EQ(a.CodecFF, QStringLiteral("mp3"));
    EXPECT_EQ(a.StreamIndex, 3);
    // The text given to ApplyMediaInfoValues is stored unchanged as the full report.
    EXPECT_EQ(info.MediaInfoFull, QStringLiteral("report"));
}

// A nonzero Duration from ffmpeg, with its text of two fraction digits, is not replaced. The audio
// stream still gets MediaInfo's 5041 ms.
TEST(MediaInfoValues, DurationFromFFmpegIsKept)
{
    TVideoFileInfo start;
    start.Duration = 5030;
    start.DurationStr = QStringLiteral("00:00:05.03");
    const TVideoFileInfo info = Apply(OneAudio({{"Duration", "5041"}}), start);
    EXPECT_EQ(info.Duration, 5030);
    EXPECT_EQ(info.DurationStr, QStringLiteral("00:00:05.03"));
    EXPECT_EQ(info.AudioStreams[0].DurationMs, 5041);
}

// Texts that cannot be read ("n/a", "fast") leave the earlier numbers 22050 and 64 in place. A
// parameter that is missing altogether still clears its field: Codec becomes empty and DurationMs
// becomes 0.
TEST(MediaInfoValues, UnreadableValuesKeepNumbersAndEmptyTexts)
{
    TVideoFileInfo start;
    start.AudioStreams[0].SamplingRate = 22050;
    start.AudioStreams[0].Bitrate = 64;
    start.AudioStreams[0].Codec = QStringLiteral("mp3");
    start.AudioStreams[0].DurationMs = 99;
    const TVideoFileInfo info =
        Apply(OneAudio({{"SamplingRate", "n/a"}, {"BitRate", "fast"}}), start);
    EXPECT_EQ(info.AudioStreams[0].SamplingRate, 22050);
    EXPECT_EQ(info.AudioStreams[0].Bitrate, 64);
    EXPECT_TRUE(info.AudioStreams[0].Codec.isEmpty());
    EXPECT_EQ(info.AudioStreams[0].DurationMs, 0);
}

// Shows every general and video field that is read, together with a menu stream.
TEST(MediaInfoValues, GeneralVideoAndMenu)
{
    FakeValues values;
    values.set(K::General, 0, "StreamCount", "1")
        .set(K::General, 0, "Format", "MPEG-4")
        .set(K::General, 0, "Format/Info", "")
        .set(K::General, 0, "OverallBitRate", "365999")
        .set(K::General, 0, "Encoded_Library", "Lavf59")
        .set(K::Video, 0, "StreamCount", "1")
        .set(K::Audio, 0, "StreamCount", "1")
        .set(K::Menu, 0, "StreamCount", "1")
        .set(K::Video, 0, "Format", "AVC")
        .set(K::Video, 0, "Format_Version", "")
        .set(K::Video, 0, "CodecID", "avc1")
        .set(K::Video, 0, "Format_Profile", "High@L1.2")
        .set(K::Video, 0, "BitRate", "200000")
        .set(K::Video, 0, "Width", "160")
        .set(K::Video, 0, "Height", "120")
        .set(K::Video, 0, "DisplayAspectRatio", "1,333")
        .set(K::Video, 0, "DisplayAspectRatio/String", "4:3")
        .set(K::Video, 0, "FrameRate", "25.000")
        .set(K::Video, 0, "FrameCount", "126")
        .set(K::Video, 0, "ScanType/String", "Progressive")
        .set(K::Video, 0, "StreamSize", "3000000000")
        .set(K::Video, 0, "StreamSize/String", "2.79 GiB (90%)")
        .set(K::Video, 0, "Encoded_Library/String", "x264");
    TVideoFileInfo start;
    start.VideoStreams[0].PixelFormat = QStringLiteral("yuv420p");
    const TVideoFileInfo info = Apply(values, start);

    EXPECT_EQ(info.Format, QStringLiteral("MPEG-4"));
    // 365999 bit/s is truncated to 365, not rounded to 366.
    EXPECT_EQ(info.OverallBitrate, 365);
    EXPECT_EQ(info.EncodedApplication, QStringLiteral("Lavf59"));
    EXPECT_EQ(info.NumberOfDataStreams, 3); // video, audio, menu
    EXPECT_EQ(info.NumberOfVideoStreams, 1);
    EXPECT_TRUE(info.MenuExists);
    const TVideoStreamInfo &v = info.VideoStreams[0];
    EXPECT_EQ(v.Codec, QStringLiteral("AVC"));
    EXPECT_EQ(v.CodecID, QStringLiteral("avc1"));
    EXPECT_EQ(v.Profile, QStringLiteral("High@L1.2"));
    EXPECT_EQ(v.Bitrate, 200);
    EXPECT_EQ(v.Width, 160);
    EXPECT_EQ(v.Height, 120);
    // The decimal comma in "1,333" is read as a decimal point.
    EXPECT_DOUBLE_EQ(v.DAR, 1.333);
    EXPECT_EQ(v.DARStr, QStringLiteral("4:3"));
    EXPECT_DOUBLE_EQ(v.FPS, 25);
    EXPECT_EQ(v.Frames, 126u);
    // Bits per pixel is the video rate in bit/s divided by width × height × fps: 200000 / (160 ×
    // 120 × 25) = 200000 / 480000, about 0.417.
    EXPECT_DOUBLE_EQ(v.BitsPerPixel, 200000.0 / (160 * 120 * 25));
    EXPECT_EQ(v.ScanType, QStringLiteral("Progressive"));
    EXPECT_EQ(v.StreamSize, 3000000000LL); // sizes above 2 GiB are kept
    EXPECT_EQ(v.StreamSizeStr, QStringLiteral("2.79 GB"));
    EXPECT_EQ(v.StreamSizeInPercent, 90);
    EXPECT_EQ(v.EncodedLibrary, QStringLiteral("x264"));
    // The pixel format comes only from the starting info, because MediaInfo gives no value for it
    // here.
    EXPECT_EQ(v.PixelFormat, QStringLiteral("yuv420p"));
}

// More streams are reported than the arrays hold (12 against the 10 video slots checked in
// VideoFileInfoTest). The counts still keep the reported numbers, while the fields are filled only
// up to the last slot.
TEST(MediaInfoValues, StreamCapacitiesAndNegativeFrameCount)
{
    FakeValues values;
    values.set(K::General, 0, "StreamCount", "1")
        .set(K::Video, 0, "StreamCount", "12")
        .set(K::Audio, 0, "StreamCount", "120");
    for (int s = 0; s < 12; ++s)
        values.set(K::Video, s, "Width", "64")
            .set(K::Video, s, "FrameRate", "10")
            .set(K::Video, s, "FrameCount", "-1");
    TVideoFileInfo start;
    start.Duration = 2500;
    const TVideoFileInfo info = Apply(values, start);
    EXPECT_EQ(info.NumberOfVideoStreams, 12);
    EXPECT_EQ(info.NumberOfAudioStreams, 120);
    // 12 video streams plus 120 audio streams give 132 data streams.
    EXPECT_EQ(info.NumberOfDataStreams, 132);
    EXPECT_EQ(info.VideoStreams[9].Width, 64);
    // A FrameCount of -1 is replaced by duration × frame rate: 2500 ms × 10 fps = 25 frames.
    EXPECT_EQ(info.VideoStreams[9].Frames, 25u); // from duration and frame rate
}

// Each case supplies general-stream parameters under the names the different containers leave
// behind, and expects the same tags.
TEST(MediaInfoValues, ContainerTags)
{
    using P = std::pair<const char *, const char *>;
    const struct
    {
        const char *what;
        std::vector<P> general;
        // The expected tags are listed in the order the checks below read them: title, artist,
        // album, year, genre, comment, track number, track count.
        TContainerTags expected;
    } cases[] = {
        {"names MediaInfo knows (MP4)",
         {{"Title", "Song"},
          {"Performer", "Band"},
          {"Album", "Record"},
          {"Recorded_Date", "2001"},
          {"Genre", "Jazz"},
          {"Comment", "Live"},
          {"Track/Position", "3"},
          {"Track/Position_Total", "12"}},
         {"Song", "Band", "Record", "2001", "Jazz", "Live", "3", "12"}},
        {"lower-case names as kept from an FLV",
         {{"Title", "Song"},
          {"artist", "Band"},
          {"album", "Record"},
          {"date", "2001"},
          {"genre", "Jazz"},
          {"comment", "Live"},
          {"track", "3/12"}},
         {"Song", "Band", "Record", "2001", "Jazz", "Live", "3", "12"}},
        {"upper-case names as kept from Matroska",
         {{"TITLE", "Song"},
          {"ARTIST", "Band"},
          {"ALBUM", "Record"},
          {"DATE", "2001"},
          {"GENRE", "Jazz"},
          {"COMMENT", "Live"},
          {"Track/Position", " 3 / 12 "}},
         {"Song", "Band", "Record", "2001", "Jazz", "Live", "3", "12"}},
        {"the known name wins; blanks only count as empty",
         {{"Performer", "Band"}, {"artist", "Other"}, {"Album", "  "}, {"album", "Record"}},
         {"", "Band", "Record", "", "", "", "", ""}},
        {"a separate total wins over the one after the slash",
         {{"Track/Position", "3/10"}, {"Track/Position_Total", "12"}, {"year", "1999"}},
         {"", "", "", "1999", "", "", "3", "12"}},
        {"a track without number", {{"track", "/12"}}, {"", "", "", "", "", "", "", "12"}},
        {"no tags", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeValues values;
        values.set(K::General, 0, "StreamCount", "1");
        for (const auto &[name, value] : c.general)
            values.set(K::General, 0, name, value);
        TVideoFileInfo start;
        start.ContainerTags.Title = QStringLiteral("old"); // replaced: the tags are texts
        const TVideoFileInfo info = Apply(values, start);
        const TContainerTags &t = info.ContainerTags;
        EXPECT_EQ(t.Title, c.expected.Title);
        EXPECT_EQ(t.Artist, c.expected.Artist);
        EXPECT_EQ(t.Album, c.expected.Album);
        EXPECT_EQ(t.Year, c.expected.Year);
        EXPECT_EQ(t.Genre, c.expected.Genre);
        EXPECT_EQ(t.Comment, c.expected.Comment);
        EXPECT_EQ(t.TrackNo, c.expected.TrackNo);
        EXPECT_EQ(t.TrackCount, c.expected.TrackCount);
    }

    // Without a general stream nothing of it is read.
    TVideoFileInfo start;
    start.ContainerTags.Title = QStringLiteral("kept");
    FakeValues values;
    // Only the tag is set: the general stream's StreamCount is left out.
    values.set(K::General, 0, "Title", "Song");
    EXPECT_EQ(Apply(values, start).ContainerTags.Title, QStringLiteral("kept"));
}
