/*
 * Checks TVideoFileInfo and its helpers. ClearVideoFileInfo must reset every entry, including the
 * last slot of each fixed-size array. The capacities of those arrays are fixed. TimeStrToSec must
 * read "h:m:s" texts, tolerating commas, spaces and unreadable fields. SplitToList must trim its
 * pieces and drop an empty last piece.
 */
#include "media/VideoFileInfo.h"

#include <gtest/gtest.h>

TEST(VideoFileInfo, ClearPutsEveryEntryIntoTheEmptyState)
{
    // Each array is written at its last index (255, 9, 97, 255, matching the capacities below), so
    // that a clear that stops early would fail.
    TVideoFileInfo info;
    info.FileName = QStringLiteral("/x.flv");
    info.FileSize = 5;
    info.Seconds = 3;
    info.DurationStr = QStringLiteral("00:00:03.00");
    info.StreamsStr[255] = {true, QStringLiteral("Stream #0:0")};
    info.VideoStreams[9].Width = 640;
    info.AudioStreams[97].Codec = QStringLiteral("mp3");
    // A chapter that exists, with a title, a start of 0, an end of 10, and a duration of 10.
    info.Chapters[255] = {QStringLiteral("t"), QStringLiteral("1"), {}, {}, 0, 10, 10, true};
    info.NumberOfAudioStreams = 2;
    info.NumberOfDataStreams = 3;
    info.MenuExists = true;
    info.ChapterCount = 4;
    info.MediaInfoFull = QStringLiteral("report");
    info.ContainerTags.Title = QStringLiteral("Song");
    info.ContainerTags.TrackCount = QStringLiteral("12");

    ClearVideoFileInfo(info);

    EXPECT_TRUE(info.FileName.isEmpty());
    EXPECT_EQ(info.FileSize, 0);
    EXPECT_EQ(info.Seconds, 0u);
    EXPECT_TRUE(info.DurationStr.isEmpty());
    EXPECT_EQ(info.NumberOfAudioStreams, 0);
    EXPECT_EQ(info.NumberOfDataStreams, 0);
    EXPECT_FALSE(info.MenuExists);
    EXPECT_EQ(info.ChapterCount, 0);
    EXPECT_TRUE(info.MediaInfoFull.isEmpty());
    EXPECT_EQ(info.ContainerTags, TContainerTags());
    for (const auto &line : info.StreamsStr)
        EXPECT_FALSE(line.StreamExists);
    EXPECT_TRUE(info.StreamsStr[255].Str1.isEmpty());
    EXPECT_EQ(info.VideoStreams[9].Width, 0);
    EXPECT_TRUE(info.AudioStreams[97].Codec.isEmpty());
    // Cleared chapter times are -1, not 0, so 0 remains a valid start time.
    for (const auto &chapter : info.Chapters) {
        EXPECT_FALSE(chapter.Exists);
        EXPECT_EQ(chapter.StartTimeMs, -1);
        EXPECT_EQ(chapter.EndTimeMs, -1);
        EXPECT_EQ(chapter.DurationMs, -1);
        EXPECT_TRUE(chapter.Title.isEmpty());
    }
}

TEST(VideoFileInfo, CapacitiesAreFixed)
{
    const TVideoFileInfo info;
    EXPECT_EQ(info.StreamsStr.size(), 256u);
    EXPECT_EQ(info.VideoStreams.size(), 10u);
    EXPECT_EQ(info.AudioStreams.size(), 98u);
    EXPECT_EQ(info.Chapters.size(), 256u);
}

// A field that cannot be read counts as 0, as "x:2:3" giving 123 shows. Spaces around fields are
// ignored, a decimal comma is accepted, the hour field may exceed 99, and "N/A" and empty texts
// give 0.
TEST(VideoFileInfo, TimeStrToSec)
{
    const struct
    {
        const char *text;
        double seconds;
    } cases[] = {
        {"01:02:03.5", 3723.5},
        {"1:30", 3600},
        {"N/A", 0},
        {"00:00:05,25", 5.25},
        {"00:03:25.47", 205.47},
        {" 00 : 01 : 02 ", 62},
        {"", 0},
        {"x:2:3", 123},
        {"1:y:3", 3603},
        {"1:2:z", 3720},
        {"100:00:00.00", 360000},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(TimeStrToSec(QString::fromUtf8(c.text)), c.seconds) << c.text;
}

// Pieces are trimmed. Empty pieces inside or at the start are kept, but an empty last piece is
// dropped. A blank text gives an empty list, and the separator may be longer than one character.
TEST(VideoFileInfo, SplitToList)
{
    const struct
    {
        const char *text;
        QStringList pieces;
    } cases[] = {
        {"a, b ,c", {"a", "b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {"a, b, ", {"a", "b"}},
        {",a", {"", "a"}},
        {"", {}},
        {"  ", {}},
        {"one", {"one"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitToList(QString::fromUtf8(c.text), QStringLiteral(",")), c.pieces) << c.text;
    EXPECT_EQ(SplitToList(QStringLiteral("a::b::"), QStringLiteral("::")), QStringList({"a", "b"}));
}
