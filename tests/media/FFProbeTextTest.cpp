/*
 * Checks how ffprobe's INI-style text is read. UnescapeFFprobeText undoes backslash escapes.
 * TFFFormat, TFFStreams and TFFChapters each parse one whole text into ordered key/value lists and
 * print them back with AsText, and ParseChapters fills the chapter table of a TVideoFileInfo.
 * Inputs are lines joined by LF, while the printed text is compared against lines ended by CRLF.
 * Numbered stream and chapter sections are read from 0 upward until the first absent number, so
 * any later section is ignored.
 */
#include "media/FFProbe.h"

#include <gtest/gtest.h>

namespace {

// Joins the UTF-8 lines with a single LF and adds no trailing break, so the last input line has no
// terminator.
QString Lines(std::initializer_list<const char *> lines)
{
    QStringList list;
    for (const char *line : lines)
        list << QString::fromUtf8(line);
    return list.join(QLatin1Char('\n'));
}

// AsText ends every line it writes with CRLF, while a line break decoded inside a value stays a
// single LF.
const QString kCrLf = QStringLiteral("\r\n");

} // namespace

TEST(FFProbeText, Unescape)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        {R"(C\:\\new\\rock\\file.flv)", R"(C:\new\rock\file.flv)"},
        {R"(it\'s \"x\"\?)", R"(it's "x"?)"},
        {R"(a\nb)", "a\nb"},
        {R"(a\rb)", "a\rb"},
        {R"(a\r\nb)", "a\r\nb"},
        {R"(a\=b\#c\;d)", "a=b#c;d"},
        {R"(tab\there)", "tab\there"},
        {R"(\x00 \q end\)", R"(\x00 \q end\)"},
        {R"(\\n)", R"(\n)"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UnescapeFFprobeText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(FFProbeText, FormatSectionsInOrder)
{
    TFFFormat format;
    // This entry is gone after parsing, which shows ParseIniString replaces the lists instead of
    // appending to them.
    format.FFormatInfo.append({QStringLiteral("old"), QStringLiteral("x")});
    // Lines starting with # and blank lines are skipped, and a line with a blank key leaves no
    // entry. Values are unescaped, and [format.tags] goes to FFormatTags, not FFormatInfo.
    format.ParseIniString(Lines({
        "# ffprobe output",
        "",
        "[format]",
        R"(filename=C\:\\new\\a b.flv)",
        "nb_streams=2",
        "format_name=flv",
        " =skipped",
        "duration=5.041000",
        "",
        "[format.tags]",
        R"(title=A\=B\nsecond line)",
        "encoder=Lavf59.27.100",
    }));
    const TFFKeyValueList info = {{"filename", R"(C:\new\a b.flv)"},
                                  {"nb_streams", "2"},
                                  {"format_name", "flv"},
                                  {"duration", "5.041000"}};
    EXPECT_EQ(format.FFormatInfo, info);
    // A line break inside a value stays inside it.
    const TFFKeyValueList tags = {{"title", "A=B\nsecond line"}, {"encoder", "Lavf59.27.100"}};
    EXPECT_EQ(format.FFormatTags, tags);
    // With indent "  ", the header stands at the margin, each sub-heading is indented once and
    // each key=value line twice.
    EXPECT_EQ(format.AsText(QStringLiteral("  ")),
              "FORMAT" + kCrLf + "  FORMAT INFO" + kCrLf + R"(    filename=C:\new\a b.flv)" +
                  kCrLf + "    nb_streams=2" + kCrLf + "    format_name=flv" + kCrLf +
                  "    duration=5.041000" + kCrLf + "  FORMAT TAGS" + kCrLf +
                  "    title=A=B\nsecond line" + kCrLf + "    encoder=Lavf59.27.100" + kCrLf);
}

TEST(FFProbeText, MissingSectionsGiveEmptyLists)
{
    TFFFormat format;
    // Text without any [section] yields empty lists, and AsText then prints only the header.
    format.ParseIniString(QStringLiteral("/x.flv: Invalid data found when processing input"));
    EXPECT_TRUE(format.FFormatInfo.isEmpty());
    EXPECT_TRUE(format.FFormatTags.isEmpty());
    EXPECT_EQ(format.AsText(QStringLiteral("\t")), "FORMAT" + kCrLf);

    TFFStreams streams;
    streams.ParseIniString({});
    EXPECT_TRUE(streams.FItems.empty());
    // An empty input gives a count of 0 in the header, which keeps a space after the closing
    // parenthesis.
    EXPECT_EQ(streams.AsText(QStringLiteral("\t")), "STREAMS (0) " + kCrLf);
}

TEST(FFProbeText, StreamsStopAtTheFirstGap)
{
    TFFStreams streams;
    // Stream 2 is absent, so reading stops there and the well-formed [streams.stream.3] is never
    // stored.
    streams.ParseIniString(Lines({
        "[streams.stream.0]",
        "index=0",
        "codec_name=mp3",
        "[streams.stream.0.disposition]",
        "default=0",
        "[streams.stream.1]",
        "index=1",
        "[streams.stream.1.tags]",
        "language=eng",
        "[streams.stream.3]",
        "index=3",
    }));
    ASSERT_EQ(streams.FItems.size(), 2u);
    EXPECT_EQ(streams.FItems[0].FStreamDisposition, TFFKeyValueList({{"default", "0"}}));
    EXPECT_TRUE(streams.FItems[0].FStreamTags.isEmpty());
    EXPECT_EQ(streams.FItems[1].FStreamTags, TFFKeyValueList({{"language", "eng"}}));
    // Stream 0 prints as STREAM 1. The stream heading takes one indent, its sub-headings two and
    // key lines four; a sub-heading is left out when its list is empty, and an empty line closes
    // each stream.
    EXPECT_EQ(streams.AsText(QStringLiteral("-")),
              "STREAMS (2) " + kCrLf +                                                    //
                  "-STREAM 1" + kCrLf + "--STREAM INFO" + kCrLf + "----index=0" + kCrLf + //
                  "----codec_name=mp3" + kCrLf + "--STREAM DISPOSITION" + kCrLf +         //
                  "----default=0" + kCrLf + kCrLf +                                       //
                  "-STREAM 2" + kCrLf + "--STREAM INFO" + kCrLf + "----index=1" + kCrLf + //
                  "--STREAM TAGS" + kCrLf + "----language=eng" + kCrLf + kCrLf);
}

TEST(FFProbeText, ChaptersText)
{
    TFFChapters chapters;
    chapters.ParseIniString(Lines({"[chapters.chapter.0]", "id=0", "start_time=0.000000",
                                   "[chapters.chapter.0.tags]", "title=Intro"}));
    ASSERT_EQ(chapters.FItems.size(), 1u);
    // Chapters share the stream layout: with indent " ", CHAPTER 1 has one space, CHAPTER INFO
    // two, the keys four.
    EXPECT_EQ(chapters.AsText(QStringLiteral(" ")),
              "CHAPTERS (1) " + kCrLf + " CHAPTER 1" + kCrLf + "  CHAPTER INFO" + kCrLf +
                  "    id=0" + kCrLf + "    start_time=0.000000" + kCrLf + "  CHAPTER TAGS" +
                  kCrLf + "    title=Intro" + kCrLf + kCrLf);
}

TEST(FFProbeText, ReadChaptersFromText)
{
    TVideoFileInfo info;
    // Chapter 3 has end_time N/A, which is no number, so the list ends before it and the valid
    // chapter 4 is not read either; ChapterCount is 3.
    ParseChapters(Lines({
                      "[chapters.chapter.0]",
                      "id=11",
                      "start_time=0.000000",
                      "end_time=12.345678",
                      "[chapters.chapter.0.tags]",
                      R"(title=Part\: one)",
                      "[chapters.chapter.1]",
                      "id=12",
                      "start_time=12.345678",
                      "end_time=20.000000",
                      "[chapters.chapter.1.tags]",
                      "language=eng",
                      "[chapters.chapter.2]",
                      "id=13",
                      "start_time=20.000000",
                      "end_time=25,5",
                      "[chapters.chapter.3]",
                      "start_time=25.5",
                      "end_time=N/A",
                      "[chapters.chapter.4]",
                      "start_time=30",
                      "end_time=40",
                  }),
                  info);
    EXPECT_EQ(info.ChapterCount, 3);
    const TMediaChapter &first = info.Chapters[0];
    EXPECT_TRUE(first.Exists);
    EXPECT_EQ(first.IDStr, QStringLiteral("11"));
    EXPECT_EQ(first.StartTimeMs, 0);
    // 12.345678 s rounds to the nearest millisecond, 12346, and DurationMs is end minus start,
    // 12346 - 0.
    EXPECT_EQ(first.EndTimeMs, 12346);
    EXPECT_EQ(first.DurationMs, 12346);
    EXPECT_EQ(first.EndTimeStr, QStringLiteral("12.345678"));
    EXPECT_TRUE(first.StartTimeStr.isEmpty());
    EXPECT_EQ(first.Title, QStringLiteral("Part: one"));
    // A tags section without a title names the chapter by its running number.
    EXPECT_EQ(info.Chapters[1].Title, QStringLiteral("Chapter 2"));
    EXPECT_EQ(info.Chapters[1].DurationMs, 20000 - 12346);
    // No tags section at all: no title.
    EXPECT_TRUE(info.Chapters[2].Exists);
    EXPECT_TRUE(info.Chapters[2].Title.isEmpty());
    // A comma is accepted as the decimal separator: "25,5" gives 25500 ms.
    EXPECT_EQ(info.Chapters[2].EndTimeMs, 25500);
    // A time that is no number ends the list.
    EXPECT_FALSE(info.Chapters[3].Exists);
    EXPECT_FALSE(info.Chapters[4].Exists);
}

TEST(FFProbeText, MissingThirdChapterEndsTheList)
{
    TVideoFileInfo info;
    // The empty title of chapter 0 counts as no title, and the gap at 2 stops reading, so neither
    // the data nor the tags of chapter 3 are stored.
    ParseChapters(Lines({
                      "[chapters.chapter.0]",
                      "start_time=0",
                      "end_time=1",
                      "[chapters.chapter.0.tags]",
                      "title=",
                      "[chapters.chapter.1]",
                      "start_time=1",
                      "end_time=2",
                      "[chapters.chapter.3]",
                      "start_time=3",
                      "end_time=4",
                      "[chapters.chapter.3.tags]",
                      "title=late",
                  }),
                  info);
    EXPECT_EQ(info.ChapterCount, 2);
    EXPECT_EQ(info.Chapters[0].Title, QStringLiteral("Chapter 1"));
    EXPECT_FALSE(info.Chapters[2].Exists);
    EXPECT_FALSE(info.Chapters[3].Exists);
    EXPECT_TRUE(info.Chapters[3].Title.isEmpty());
}

TEST(FFProbeText, NoChaptersLeavesTheRecordEmpty)
{
    TVideoFileInfo info;
    // Other sections add no chapters, and untouched entries keep their defaults, with StartTimeMs
    // at -1.
    ParseChapters(QStringLiteral("[format]\nduration=1.0"), info);
    EXPECT_EQ(info.ChapterCount, 0);
    EXPECT_FALSE(info.Chapters[0].Exists);
    EXPECT_EQ(info.Chapters[0].StartTimeMs, -1);
}

TEST(FFProbeText, ChapterCapacity)
{
    QStringList lines;
    for (int n = 0; n < 300; ++n)
        lines << QStringLiteral("[chapters.chapter.%1]").arg(n)
              << QStringLiteral("start_time=%1").arg(n) << QStringLiteral("end_time=%1").arg(n + 1);
    TVideoFileInfo info;
    ParseChapters(lines.join(QLatin1Char('\n')), info);
    // Of 300 one-second chapters only the first 256 are stored; the last, number 255, starts at
    // 255 s, that is 255000 ms.
    EXPECT_EQ(info.ChapterCount, 256);
    EXPECT_EQ(info.Chapters[255].StartTimeMs, 255000);
}
