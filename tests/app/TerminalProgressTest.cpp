// The progress line of a terminal run as a pure function: running rows, the batch and a width in,
// the line out.
#include "app/TerminalProgress.h"

#include <gtest/gtest.h>

namespace {

TTerminalRow Row(const char *name, int fileNo, int fileCount, std::optional<int> percent,
                 double done = 0)
{
    return TTerminalRow{QString::fromUtf8(name), fileNo, fileCount, percent, done};
}

TEST(TerminalProgress, LinesAtEveryWidth)
{
    // 38 % of the batch done with 134.4 s left, which prints as "2:14 left" since 134 s is 2 min
    // 14 s.
    const TTerminalBatch batch{38, 134.4};
    const std::vector<TTerminalRow> two = {Row("first video.flv", 2, 6, 42),
                                           Row("a rather long second video name.flv", 3, 6, 17)};
    struct TCase
    {
        const char *Name;
        std::vector<TTerminalRow> Rows;
        TTerminalBatch Batch;
        int Width;
        const char *Expected;
    };
    // Width 0 means no limit. The narrowing widths show the order of giving way: the long name is
    // shortened in the middle, then both names, then the second row becomes "+1", then the first
    // name goes, and at 20 columns the name is dropped and the line cut to exactly 20 columns. In
    // the last case each control character in the name becomes "?".
    const TCase cases[] = {
        {"one row, room enough",
         {Row("first video.flv", 2, 6, 42)},
         batch,
         0,
         "[2/6] first video.flv 42 %  |  All: 38 %, 2:14 left"},
        {"two rows, no limit", two, batch, 0,
         "[2/6] first video.flv 42 %  [3/6] a rather long second video name.flv 17 %  |  All: "
         "38 %, 2:14 left"},
        // The long name gives way first; the short one keeps all of it.
        {"two rows, 80 columns", two, batch, 80,
         "[2/6] first video.flv 42 %  [3/6] a rather\u2026ame.flv 17 %  |  All: 38 %, 2:14 left"},
        {"two rows share what is left", two, batch, 70,
         "[2/6] first\u2026o.flv 42 %  [3/6] a rat\u2026.flv 17 %  |  All: 38 %, 2:14 left"},
        // Too narrow for two useful names: the second row becomes a count.
        {"second row as a count", two, batch, 60,
         "[2/6] first video.flv 42 %  +1  |  All: 38 %, 2:14 left"},
        {"the first name shortened too", two, batch, 50,
         "[2/6] first\u2026.flv 42 %  +1  |  All: 38 %, 2:14 left"},
        {"cut as the last resort", two, batch, 20, "[2/6] 42 %  +1  |  A"},
        {"length unknown: the position",
         {Row("live.flv", 1, 3, std::nullopt, 42.4)},
         batch,
         0,
         "[1/3] live.flv 0:42  |  All: 38 %, 2:14 left"},
        {"no estimate yet",
         {Row("a.flv", 1, 3, 0)},
         {5, std::nullopt},
         0,
         "[1/3] a.flv 0 %  |  All: 5 %"},
        {"batch length unknown", {Row("a.flv", 1, 3, std::nullopt, 3)}, {}, 0, "[1/3] a.flv 0:03"},
        {"between rows", {}, {50, 3725}, 0, "All: 50 %, 1:02:05 left"},
        {"a hostile name cannot steer the terminal",
         {Row("evil\n\x1b[2Jname\r.flv", 1, 1, 5)},
         {},
         0,
         "[1/1] evil??[2Jname?.flv 5 %"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString line = FormatTerminalProgress(c.Rows, c.Batch, c.Width);
        EXPECT_EQ(line.toStdString(), std::string(c.Expected));
        // A width of 0 sets no bound, so only positive widths are checked against the measured
        // line.
        if (c.Width > 0) {
            EXPECT_LE(TerminalWidth(line), c.Width);
        }
    }
}

TEST(TerminalProgress, NoLineIsWiderThanTheTerminal)
{
    // Wide characters take two columns, combining marks none; every width from 1 to 120 must
    // hold, with one, two and three rows.
    const std::vector<TTerminalRow> rows = {
        Row("\u6771\u4EAC\u306E\u591C\u306E\u97F3\u697D\u30E9\u30A4\u30D6.flv", 1, 12, 99),
        Row("Cafe\u0301 concert recorded on a rainy evening.f4v", 2, 12, 3),
        Row("x.flv", 12, 12, std::nullopt, 3599)};
    // Takes the first one, two and three rows in turn, so each row count meets every width.
    for (size_t count = 1; count <= rows.size(); ++count) {
        const std::vector<TTerminalRow> shown(rows.begin(), rows.begin() + qsizetype(count));
        for (int width = 1; width <= 120; ++width) {
            const QString line = FormatTerminalProgress(shown, {100, 0}, width);
            EXPECT_LE(TerminalWidth(line), width) << count << " rows at " << width;
            EXPECT_FALSE(line.isEmpty());
        }
    }
    // Two wide characters measure 2 + 2 = 4 columns; "Cafe" with its combining accent measures 4,
    // the same as without it.
    EXPECT_EQ(TerminalWidth(QString::fromUtf8("\u6771\u4EAC")), 4);
    EXPECT_EQ(TerminalWidth(QString::fromUtf8("Cafe\u0301")), 4);
    // A wide character that does not fit whole is left out rather than split.
    EXPECT_EQ(ShortenMiddle(QString::fromUtf8("\u6771\u4EAC\u306E\u591C"), 4),
              QString::fromUtf8("\u6771\u2026"));
    // In ShortenMiddle above, the head takes 2 columns and the ellipsis 1, leaving 1, too few for
    // a wide tail character. Here CutToWidth at 2 keeps "a" and drops the wide character, which
    // would need columns 2 and 3, and the "b" after it.
    EXPECT_EQ(CutToWidth(QString::fromUtf8("a\u6771b"), 2), QStringLiteral("a"));
}

TEST(TerminalProgress, TextsComeFromTheLanguage)
{
    // The label replaces "All:" and %s in the second text takes the time left, so 60 s gives "noch
    // 1:00".
    const TTerminalTexts german{QStringLiteral("Gesamt:"), QStringLiteral("noch %s")};
    EXPECT_EQ(FormatTerminalProgress({Row("a.flv", 1, 2, 10)}, {38, 60}, 0, german),
              QStringLiteral("[1/2] a.flv 10 %  |  Gesamt: 38 %, noch 1:00"));
}

TEST(TerminalProgress, DurationTexts)
{
    // Seconds round to the nearest whole second (0.4 gives 0:00, 59.6 gives 1:00). Hours appear
    // only from 3600 on and are not limited to two digits. Negative or NaN input gives 0:00.
    const std::pair<double, const char *> cases[] = {
        {0, "0:00"},           {0.4, "0:00"},          {59.6, "1:00"},    {134, "2:14"},
        {3599, "59:59"},       {3600, "1:00:00"},      {3723, "1:02:03"}, {-5, "0:00"},
        {360000, "100:00:00"}, {std::nan(""), "0:00"},
    };
    // The streamed seconds name the failing input, as the pairs carry no names.
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(TerminalDurationText(seconds), QString::fromUtf8(text)) << seconds;
}

} // namespace
