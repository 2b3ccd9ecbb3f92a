/*
 * Checks the static column table against the grid: each column's name, cell type, visibility,
 * width, tag, lookup by name and header caption. It also checks that captions built from the
 * string table match the built-in English ones, and that translated captions reach the header and
 * its hint roles. A last test covers reading and writing a column's saved state as the text
 * "position,width,visible".
 */
#include "settings/FileListColumns.h"
#include "filelist/FileList.h"
#include "filelist/FileListTexts.h"
#include "settings/AppStrings.h"

#include <gtest/gtest.h>

namespace {

TEST(FileListColumns, LayoutOfTheGrid)
{
    struct Case
    {
        TNgColumn column;
        const char *name;
        const char *caption;
        TCellType type;
        bool visible;
        int width;
        int tag;
    };
    // A sample of the columns. Those without a width of their own use NgDefaultColumnWidth. Only
    // the internal columns colStatusInt and colFileType carry tag 100.
    const Case cases[] = {
        {colNo, "colNo", "No", TCellType::Integer, true, 40, 0},
        {colActive, "colActive", "", TCellType::Boolean, true, 34, 0},
        {colIcon, "colIcon", "", TCellType::Integer, true, 24, 0},
        {colFullFileName, "colFullFileName", "Full file name", TCellType::Text, false, 280, 0},
        {colFileName, "colFileName", "File", TCellType::Text, true, 220, 0},
        {colSize, "colSize", "Size", TCellType::Number, true, 70, 0},
        {colDuration, "colDuration", "Duration", TCellType::Number, true, 70, 0},
        {colChapterCount, "colChapterCount", "Chapters", TCellType::Integer, false,
         NgDefaultColumnWidth, 0},
        {colTagTrackNo, "colTagTrackNo", "Track No", TCellType::Text, false, 60, 0},
        {colAudioCodec, "colAudioCodec", "Audio codec", TCellType::Text, true, NgDefaultColumnWidth,
         0},
        {colAudioBitrate, "colAudioBitrate", "Audio bitrate [kbit/s]", TCellType::Integer, true,
         NgDefaultColumnWidth, 0},
        {colAudioSampling, "colAudioSampling", "Sampling [Hz]", TCellType::Integer, false,
         NgDefaultColumnWidth, 0},
        {colStatus, "colStatus", "Status", TCellType::Text, true, 90, 0},
        {colStatusInt, "colStatusInt", "", TCellType::Integer, false, NgDefaultColumnWidth, 100},
        {colFileType, "colFileType", "", TCellType::Integer, false, NgDefaultColumnWidth, 100},
        {colLoudness, "colLoudness", "Loudness", TCellType::Number, false, NgDefaultColumnWidth, 0},
    };
    TFileList list;
    // The grid has 33 columns; the cases above check only some of them.
    EXPECT_EQ(list.columnCount(), 33);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TNgColumnDef &def = NgColumnDef(c.column);
        EXPECT_STREQ(def.Name, c.name);
        EXPECT_EQ(def.CellType, c.type);
        EXPECT_EQ(def.Visible, c.visible);
        EXPECT_EQ(def.Width, c.width);
        EXPECT_EQ(def.Tag, c.tag);
        // Lookup by name ignores case: the upper-cased name still finds the column.
        EXPECT_EQ(NgColumnByName(QString::fromLatin1(c.name).toUpper()), c.column);
        // Columns shown as a check mark or an icon have an empty caption.
        EXPECT_EQ(list.headerData(c.column, Qt::Horizontal).toString(),
                  QString::fromUtf8(c.caption));
    }
    // An unknown name gives -1 rather than a column.
    EXPECT_EQ(NgColumnByName(QStringLiteral("colNothing")), -1);
}

// The headers built from the English string table are exactly the built-in English captions, so
// a language change goes through the same texts.
TEST(FileListColumns, CaptionsFromTheStringTable)
{
    const TAppStrings strings;
    const TFileListTexts fromStrings = FileListTextsFromAppStrings(strings);
    const TFileListTexts builtIn;
    // Compared column by column over all NgColumnCount columns, not just the sampled ones.
    for (int col = 0; col < NgColumnCount; ++col)
        EXPECT_EQ(fromStrings.Captions[col], builtIn.Captions[col]) << NgColumnDef(col).Name;
    EXPECT_EQ(fromStrings.Ready, QStringLiteral("Ready"));
    EXPECT_EQ(fromStrings.Yes, QStringLiteral("Yes"));
    EXPECT_EQ(fromStrings.AverageShort, QStringLiteral("AVG"));
    EXPECT_EQ(fromStrings.Channels, QStringLiteral("Channels:"));

    // A copy of the English table with two captions replaced stands in for a translation.
    TAppStrings german = strings;
    german.Main.colSize = QStringLiteral("Größe");
    german.Main.colAudioBitrate = QStringLiteral("Bitrate");
    TFileList list;
    list.SetTexts(FileListTextsFromAppStrings(german));
    EXPECT_EQ(list.headerData(colSize, Qt::Horizontal).toString(), QStringLiteral("Größe"));
    // The unit " [kbit/s]" is appended to the translated bitrate caption rather than taken from
    // the string table.
    EXPECT_EQ(list.headerData(colAudioBitrate, Qt::Horizontal).toString(),
              QStringLiteral("Bitrate [kbit/s]"));
    // A clipped label can still be read whole in its hint, in the session's language.
    EXPECT_EQ(list.headerData(colAudioBitrate, Qt::Horizontal, Qt::ToolTipRole).toString(),
              QStringLiteral("Bitrate [kbit/s]"));
    // Even a column with an empty caption answers the same text for its tooltip and its accessible
    // text.
    EXPECT_EQ(list.headerData(colActive, Qt::Horizontal, Qt::ToolTipRole).toString(),
              list.headerData(colActive, Qt::Horizontal, Qt::AccessibleTextRole).toString());
}

TEST(FileListColumns, ColumnStateText)
{
    struct Case
    {
        const char *text;
        bool ok;
        int position;
        int width;
        bool visible;
    };
    // Exactly three comma-separated integers are accepted, and blanks around them are allowed. Any
    // non-zero third field means visible ("7" gives true), and a negative position is accepted.
    // Too few or too many fields, an empty field, a word or a decimal all fail.
    const Case cases[] = {
        {"6,70,1", true, 6, 70, true},    {" 3 , 120 , 0 ", true, 3, 120, false},
        {"3,120,7", true, 3, 120, true},  {"-1,0,0", true, -1, 0, false},
        {"6,70", false, 0, 0, false},     {"6,70,1,1", false, 0, 0, false},
        {"6,wide,1", false, 0, 0, false}, {"6,70,", false, 0, 0, false},
        {"", false, 0, 0, false},         {"6.5,70,1", false, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TColumnInfo info;
        // These values are set to 99 so a failed parse can be seen to leave the target unchanged.
        info.Position = 99;
        info.Width = 99;
        info.Visible = true;
        EXPECT_EQ(ngTryIniStrToColumnInfo(QString::fromLatin1(c.text), info), c.ok);
        EXPECT_EQ(info.Position, c.ok ? c.position : 99);
        EXPECT_EQ(info.Width, c.ok ? c.width : 99);
        EXPECT_EQ(info.Visible, c.ok ? c.visible : true);
    }

    TColumnInfo info;
    info.Position = 6;
    info.Width = 70;
    info.Visible = true;
    EXPECT_EQ(ColumnInfoToIniStr(info), QStringLiteral("6,70,1"));
    info.Visible = false;
    TColumnInfo back;
    // A hidden column is written with 0 and reads back as hidden.
    ASSERT_TRUE(ngTryIniStrToColumnInfo(ColumnInfoToIniStr(info), back));
    EXPECT_EQ(back.Position, 6);
    EXPECT_EQ(back.Width, 70);
    EXPECT_FALSE(back.Visible);
}

} // namespace
