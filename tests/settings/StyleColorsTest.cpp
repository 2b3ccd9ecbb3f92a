/*
 * Tests the colour schemes behind the visual styles and the style sheets built from them. Style
 * names are reduced to an upper-case key, which picks the scheme, the dark flag and the skin. The
 * scheme table is checked by field index, together with the colours derived from it: selected
 * rows, mouse-over tint and the Windows scheme built from native colours. Sheets fill ${Name}
 * placeholders and an @palette block from a scheme, and TVisualStyles lists the valid .qss files
 * in a folder. The last test prints each shipped style's lowest text contrast.
 */
#include "settings/StyleColors.h"
#include "settings/VisualStyles.h"

#include "support/PrintQString.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <iostream>

namespace {

// Styles folder in the source tree that holds the shipped .qss files.
QString ShippedStyles()
{
    return QStringLiteral(QUELVO_TEST_SOURCE_DIR) + QStringLiteral("/styles");
}

// Returns true only when the file opened and every byte was written.
bool WriteText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

// The key is the name's first word in upper case: surrounding spaces are trimmed, and a dot, comma
// or colon ends the word just as a space does. An empty name counts as Windows. "Tablet Dark"
// gives key TABLET and the plain Windows scheme, while "TABLETDARK" has a dark scheme of its own.
// Keys without a scheme use ssWindows or Charcoal, and GLOW and ONYX are still dark.
TEST(StyleColors, NamesAreClassifiedByTheirKey)
{
    struct Case
    {
        const char *name;
        const char *key;
        bool windows;
        bool dark;
        TStyleScheme scheme;
    };
    const Case cases[] = {
        {"Windows", "WINDOWS", true, false, ssWindows},
        {"", "", true, false, ssWindows},
        {"  windows  ", "WINDOWS", true, false, ssWindows},
        {"Auric", "AURIC", false, true, ssAuric},
        {"auric mod", "AURIC", false, true, ssAuric},
        {"Carbon", "CARBON", false, true, ssCarbon},
        {"Charcoal Dark Slate", "CHARCOAL", false, true, ssCharcoal},
        {"Iceberg Classico", "ICEBERG", false, false, ssIceberg},
        {"Luna", "LUNA", false, false, ssLuna},
        {"Silver", "SILVER", false, false, ssSilver},
        {"Slate Classico", "SLATE", false, false, ssSlate},
        {"Tablet Dark", "TABLET", false, false, ssWindows},
        {"TABLETDARK", "TABLETDARK", false, true, ssTabletDark},
        {"Cobalt XEMedia", "COBALT", false, true, ssCobalt},
        {"Glossy", "GLOSSY", false, true, ssCharcoal},
        {"Jet", "JET", false, true, ssCharcoal},
        {"Glow", "GLOW", false, true, ssWindows},
        {"Onyx Blue", "ONYX", false, true, ssWindows},
        {"Amakrits", "AMAKRITS", false, false, ssWindows},
        {"Luna.Mod", "LUNA", false, false, ssLuna},
        {"Slate,Classico", "SLATE", false, false, ssSlate},
        {"Carbon:2", "CARBON", false, true, ssCarbon},
    };
    for (const Case &c : cases) {
        const QString name = QLatin1String(c.name);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StyleKey(name), QLatin1String(c.key));
        EXPECT_EQ(IsWindowsStyle(name), c.windows);
        EXPECT_EQ(IsDarkStyle(name), c.dark);
        EXPECT_EQ(StyleSchemeOf(name), c.scheme);
        // GetStyleColors must return the table row of the name's scheme.
        EXPECT_EQ(GetStyleColors(name), StyleColorTable()[c.scheme]);
    }
}

// The whole name is matched first, ignoring case, then the key. Windows maps to "main", and a name
// matching neither gives back the second argument. "Charcoal" alone falls through because only the
// whole name "Charcoal Dark Slate" is listed, while "Slate Classico Mod" matches by its key SLATE.
TEST(StyleColors, SkinFollowsTheWholeNameThenTheKey)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Windows", "main"},
        {"Carbon", "Carbon"},
        {"AURIC MOD", "Auric"},
        {"Charcoal Dark Slate", "Charcoal"},
        {"Cobalt XEMedia", "Cobalt"},
        {"Iceberg Classico", "Iceberg"},
        {"luna mod", "Luna"},
        {"Silver", "Silver"},
        {"Slate Classico Mod", "Slate"},
        {"Tablet Dark", "TabletDark"},
        {"tabletdark", "TabletDark"},
        {"Glossy", "Charcoal"},
        {"Jet", "Charcoal"},
        {"Charcoal", "current"}, // neither a whole name nor a key of the list
        {"Amakrits", "current"},
    };
    for (const auto &[name, skin] : cases)
        EXPECT_EQ(SkinForStyle(QLatin1String(name), QStringLiteral("current")), QLatin1String(skin))
            << name;
}

TEST(StyleColors, AuricHasItsTellingValues)
{
    // Field indexes follow the scheme's field order; field 4 is the cell background and field 8
    // the selection colour, as the style-sheet test shows through ${CellBackground} and
    // ${Selection-26}.
    const TStyleColors &c = StyleColorTable()[ssAuric];
    const std::pair<int, TColor> values[] = {{0, GreyColor(72)},
                                             {1, GreyColor(94)},
                                             {2, GreyColor(50)},
                                             {4, GreyColor(66)},
                                             {5, GreyColor(50)},
                                             {6, GreyColor(230)},
                                             {7, GreyColor(20)},
                                             {8, RgbToColor(245, 216, 137)},
                                             {9, GreyColor(40)},
                                             {12, GreyColor(47)},
                                             {13, GreyColor(94)},
                                             {15, GreyColor(60)},
                                             {20, RgbToColor(235, 180, 35)},
                                             {23, GreyColor(88)},
                                             {24, GreyColor(75)},
                                             {25, GreyColor(65)},
                                             {29, GreyColor(200)}};
    for (const auto &[field, color] : values)
        EXPECT_EQ(c.Color(field), color) << TStyleColors::FieldName(field).toStdString();
    EXPECT_EQ(c.PanelHotTint, -20);
    // The header text is lighter than grey 200, which reads at 3.9:1 only on grey 94.
    EXPECT_EQ(c.Color(3), GreyColor(220));
}

TEST(StyleColors, TableHasTenSchemesOfSixtyTwoFieldsWithNamesForEach)
{
    // Ten schemes. Each of the 62 field names is unique and maps back to its own index, an unknown
    // name gives -1, and index 62, one past the end, has no name.
    EXPECT_EQ(StyleColorTable().size(), 10u);
    QStringList names;
    for (int no = 0; no < TStyleColors::FieldCount; ++no) {
        names << TStyleColors::FieldName(no);
        EXPECT_EQ(TStyleColors::FieldOfName(names.back()), no);
    }
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 62);
    EXPECT_EQ(TStyleColors::FieldOfName(QStringLiteral("Nothing")), -1);
    EXPECT_TRUE(TStyleColors::FieldName(62).isEmpty());
    // Dark schemes are dark where the rows are, light ones light.
    for (int scheme = 0; scheme < StyleSchemeCount; ++scheme) {
        const TStyleColors &c = StyleColorTable()[size_t(scheme)];
        const bool dark = IsDarkStyle(StyleSchemeName(TStyleScheme(scheme)));
        // 0 is black; a dark scheme's cell background reaches less than 3:1 against it.
        const double cellOnBlack = ContrastRatio(c.Color(4), 0);
        EXPECT_EQ(dark, cellOnBlack < 3.0) << StyleSchemeName(TStyleScheme(scheme)).toStdString();
    }
}

TEST(StyleColors, WindowsSchemeComesFromTheNativeColours)
{
    // Native colours for a dark desktop; the Windows scheme is derived from them.
    TNativeColors dark;
    dark.Window = GreyColor(40);
    dark.WindowText = GreyColor(230);
    dark.Base = GreyColor(30);
    dark.Text = GreyColor(235);
    dark.Button = GreyColor(50);
    dark.ButtonText = GreyColor(230);
    const TStyleColors c = WindowsStyleColors(dark);
    // Base fills fields 0 and 4, Text fills field 6, and Button fills field 1.
    EXPECT_EQ(c.Color(0), GreyColor(30));
    EXPECT_EQ(c.Color(4), GreyColor(30));
    EXPECT_EQ(c.Color(6), GreyColor(235));
    EXPECT_EQ(c.Color(1), GreyColor(50));
    EXPECT_EQ(c.Color(20), RgbToColor(125, 51, 111));
    // Each channel of 125,51,111 is multiplied by 1.4 and truncated: 125 to 175, 51 to 71.4 and so
    // 71, 111 to 155.4 and so 155.
    EXPECT_EQ(c.Color(19), RgbToColor(175, 71, 155)); // the accent lightened by 40 %
    EXPECT_EQ(c.Color(21), GreyColor(255));
    EXPECT_EQ(c.Color(22), GreyColor(50));

    const TStyleColors before = GetStyleColors(QStringLiteral("Windows"));
    // This replaces the shared Windows scheme, so any name on ssWindows, such as Amakrits, now
    // returns it too.
    SetWindowsStyleColors(dark);
    EXPECT_EQ(GetStyleColors(QStringLiteral("Windows")), c);
    EXPECT_EQ(GetStyleColors(QStringLiteral("Amakrits")), c);
    // Default native colours must bring back the scheme that was there before, so later tests see
    // the table unchanged.
    SetWindowsStyleColors(TNativeColors());
    EXPECT_EQ(GetStyleColors(QStringLiteral("Windows")), before);
}

TEST(StyleColors, SelectedRowsAreDarkenedByTheStylesShare)
{
    const TStyleColors &auric = StyleColorTable()[ssAuric];
    // 245,216,137 less 26 %: c - 26*c/100.
    EXPECT_EQ(SelectedRowBackground(auric, true, true), RgbToColor(182, 160, 102));
    EXPECT_EQ(SelectedRowBackground(auric, true, false), GreyColor(30));
    const TStyleColors &luna = StyleColorTable()[ssLuna];
    EXPECT_EQ(SelectedRowBackground(luna, false, true), RgbToColor(174, 189, 215));
    // Dark text on the gold selection, light text on the dark unfocused one.
    EXPECT_EQ(SelectedRowText(auric, SelectedRowBackground(auric, true, true)), GreyColor(20));
    EXPECT_EQ(SelectedRowText(auric, GreyColor(30)), GreyColor(230));
    // With the first argument true the text is grey 130 whatever colour is passed in; with false
    // the given colour is returned.
    EXPECT_EQ(UncheckedRowText(true, 0x123456), GreyColor(130));
    EXPECT_EQ(UncheckedRowText(false, 0x123456), TColor(0x123456));
    // A negative tint darkens the mouse-over gradient's end, a positive one lightens it.
    EXPECT_LT(ColorGreen(PanelHotEnd(auric)), ColorGreen(auric.Color(30)));
    EXPECT_GT(ColorGreen(PanelHotEnd(luna)), ColorGreen(luna.Color(30)));
}

TEST(StyleColors, ContrastRatioFollowsWcag)
{
    // Black on white gives the maximum 21:1 in either order, so the ratio does not depend on
    // argument order.
    EXPECT_NEAR(ContrastRatio(0, 0xFFFFFF), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(0xFFFFFF, 0), 21.0, 1e-9);
    // Grey 119 on white lands just under the 4.5:1 text threshold.
    EXPECT_NEAR(ContrastRatio(GreyColor(119), GreyColor(255)), 4.48, 0.01);
    // The grey 200 on grey 94 pair noted in AuricHasItsTellingValues.
    EXPECT_NEAR(ContrastRatio(GreyColor(200), GreyColor(94)), 3.88, 0.01);
}

// ---------------------------------------------------------------------------------------------
// Style sheets

TEST(StyleSheets, ColoursComeFromTheSchemeAndThePalette)
{
    const TStyleColors &auric = StyleColorTable()[ssAuric];
    // The placeholder inside the comment is not resolved, or the sheet would be rejected. @palette
    // entries take hex colours, scheme placeholders, or earlier entries with a +n/-n percentage,
    // and the block is removed from the output. Later ${Window} and ${Base} resolve to the palette
    // entries (#102030, grey 66 as #424242). Spaces inside the braces are allowed, and
    // ${Selection-26} gives #b6a066, the same as SelectedRowBackground.
    const TStyleSheet sheet = MakeStyleSheet(
        QStringLiteral("/* ${NotAColour} in a comment */\n"
                       "@palette { Window: #102030; Base: ${CellBackground};\n"
                       "  Disabled.Text: ${Window+10}; }\n"
                       "QMenu { background: ${Window}; color: ${ HeaderText }; }\n"
                       "QToolBar { background: ${Selection-26}; border-color: ${Base}; }"),
        auric);
    ASSERT_TRUE(sheet.IsValid()) << sheet.Error.toStdString();
    EXPECT_EQ(sheet.PaletteColor(QStringLiteral("Window")), RgbToColor(0x10, 0x20, 0x30));
    EXPECT_EQ(sheet.PaletteColor(QStringLiteral("Base")), GreyColor(66));
    EXPECT_EQ(sheet.PaletteColor(QStringLiteral("Disabled.Text")),
              LightenColor(RgbToColor(0x10, 0x20, 0x30), 10));
    EXPECT_EQ(sheet.Sheet.trimmed(),
              QStringLiteral("QMenu { background: #102030; color: #dcdcdc; }\n"
                             "QToolBar { background: #b6a066; border-color: #424242; }"));
}

TEST(StyleSheets, MistakesRejectTheSheet)
{
    const TStyleColors &c = StyleColorTable()[ssLuna];
    // Each text must be rejected: an unknown name, ${Window} with no palette defining it, a
    // misspelt palette role, a named colour instead of hex, an unclosed placeholder, @import, and
    // PanelHotTint, a number rather than a colour.
    for (const char *text : {"QMenu { color: ${Nothing}; }", "QMenu { color: ${Window}; }",
                             "@palette { Windo: #000000; }", "@palette { Window: red; }",
                             "@palette { Window: ${CellText}; } QMenu { color: ${CellText; }",
                             "@import \"x.qss\"; QMenu {}", "QMenu { color: ${PanelHotTint}; }"}) {
        const TStyleSheet sheet = MakeStyleSheet(QLatin1String(text), c);
        EXPECT_FALSE(sheet.IsValid()) << text;
    }
    // A file that cannot be read also gives an invalid sheet.
    EXPECT_FALSE(LoadStyleSheet(QStringLiteral("/nonexistent/x.qss"), c).IsValid());
}

TEST(VisualStyles, ListHasWindowsFirstThenTheValidFilesSorted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An empty folder, or an empty path, still lists the built-in Windows style.
    TVisualStyles empty(dir.path());
    EXPECT_EQ(empty.Names(), QStringList{QStringLiteral("Windows")});
    EXPECT_EQ(TVisualStyles(QString()).Names(), QStringList{QStringLiteral("Windows")});

    // Of these files only Silver and auric are listed. Broken uses an unknown placeholder,
    // Windows.qss does not add a second Windows, and Readme.txt is not a .qss file.
    ASSERT_TRUE(
        WriteText(dir.filePath(QStringLiteral("Silver.qss")), "QMenu { color: ${CellText}; }"));
    ASSERT_TRUE(WriteText(dir.filePath(QStringLiteral("auric.qss")), "QMenu {}"));
    ASSERT_TRUE(WriteText(dir.filePath(QStringLiteral("Broken.qss")), "QMenu { color: ${Nope}; }"));
    ASSERT_TRUE(WriteText(dir.filePath(QStringLiteral("Windows.qss")), "QMenu {}"));
    ASSERT_TRUE(WriteText(dir.filePath(QStringLiteral("Readme.txt")), "not a style"));
    TVisualStyles styles(dir.path());
    // Sorting ignores case, so "auric" comes before "Silver" after the leading Windows.
    EXPECT_EQ(styles.Names(), (QStringList{QStringLiteral("Windows"), QStringLiteral("auric"),
                                           QStringLiteral("Silver")}));
    EXPECT_EQ(styles.GetCount(), 3);
    EXPECT_EQ(styles.ActiveStyle().Name, QStringLiteral("Windows"));
    // Each entry's Index equals its position in the list.
    EXPECT_EQ(styles.List()[2].Index, 2);

    // Another letter case selects the listed name; an unknown name changes nothing.
    EXPECT_TRUE(styles.SetStyle(QStringLiteral("SILVER")));
    EXPECT_EQ(styles.ActiveStyle().Name, QStringLiteral("Silver"));
    EXPECT_EQ(styles.ActiveStyleIndex(), 2);
    EXPECT_FALSE(styles.SetStyle(QStringLiteral("Carbon")));
    EXPECT_EQ(styles.ActiveStyle().Name, QStringLiteral("Silver"));
    // A rebuild keeps the active style where it is still listed.
    styles.GetStyles();
    EXPECT_EQ(styles.ActiveStyle().Name, QStringLiteral("Silver"));
    // Clearing leaves only Windows and resets the active index to 0.
    styles.ClearAll();
    EXPECT_EQ(styles.Names(), QStringList{QStringLiteral("Windows")});
    EXPECT_EQ(styles.ActiveStyleIndex(), 0);
}

// The shipped names must match this sorted list, Windows first, and together they must use every
// scheme. Every file-backed style must load as a valid sheet with no leftover '$' and a palette of
// at least 20 entries.
TEST(VisualStyles, ShippedStylesAreAllValidAndCoverEveryScheme)
{
    const TVisualStyles styles(ShippedStyles());
    const QStringList expected = {QStringLiteral("Windows"),
                                  QStringLiteral("Auric"),
                                  QStringLiteral("Carbon"),
                                  QStringLiteral("Charcoal Dark Slate"),
                                  QStringLiteral("Cobalt XEMedia"),
                                  QStringLiteral("Glossy"),
                                  QStringLiteral("Iceberg Classico"),
                                  QStringLiteral("Jet"),
                                  QStringLiteral("Luna"),
                                  QStringLiteral("Silver"),
                                  QStringLiteral("Slate Classico"),
                                  QStringLiteral("Tablet Dark"),
                                  QStringLiteral("TabletDark")};
    EXPECT_EQ(styles.Names(), expected);
    std::vector<bool> used(StyleSchemeCount, false);
    for (const QString &name : styles.Names())
        used[size_t(StyleSchemeOf(name))] = true;
    EXPECT_EQ(std::count(used.begin(), used.end(), true), StyleSchemeCount);
    for (const TVisualStyle &style : styles.List()) {
        // Windows has no file, so there is no sheet to check.
        if (style.FileName.isEmpty())
            continue;
        const TStyleSheet sheet = LoadStyleSheet(style.FileName, GetStyleColors(style.Name));
        EXPECT_TRUE(sheet.IsValid()) << style.Name.toStdString() << sheet.Error.toStdString();
        EXPECT_FALSE(sheet.Sheet.contains(QLatin1Char('$'))) << style.Name.toStdString();
        // The palette's text colours come with the style.
        EXPECT_GE(sheet.Palette.size(), 20u) << style.Name.toStdString();
    }
}

// The lowest text/background contrast of every style, over the scheme and the sheet's palette:
// at least 4.5:1 for text, 3:1 for disabled and greyed text.
TEST(VisualStyles, EveryStyleReadsWell)
{
    const TVisualStyles styles(ShippedStyles());
    // Fixed inactive text colour passed to StyleTextPairs for the scheme's own pairs.
    const TColor nativeInactive = GreyColor(109);
    std::cout << "style                 lowest ratio  (pair)\n";
    for (const TVisualStyle &style : styles.List()) {
        const TStyleColors colors = GetStyleColors(style.Name);
        // Each pair carries its text, background, a label and the ratio it must reach.
        std::vector<TStyleTextPair> pairs =
            StyleTextPairs(colors, IsDarkStyle(style.Name), nativeInactive);
        if (!style.FileName.isEmpty()) {
            const std::vector<TStyleTextPair> sheetPairs =
                SheetTextPairs(LoadStyleSheet(style.FileName, colors));
            EXPECT_FALSE(sheetPairs.empty());
            pairs.insert(pairs.end(), sheetPairs.begin(), sheetPairs.end());
        }
        // 21 is the highest possible ratio, so any text pair lowers it. Only pairs needing 4.5 or
        // more count toward the printed lowest; disabled and greyed pairs at 3:1 are checked but
        // not reported.
        double lowest = 21;
        QString lowestWhat;
        for (const TStyleTextPair &pair : pairs) {
            const double ratio = ContrastRatio(pair.Text, pair.Background);
            EXPECT_GE(ratio, pair.Needed)
                << style.Name.toStdString() << ": " << pair.What.toStdString();
            if (pair.Needed >= 4.5 && ratio < lowest) {
                lowest = ratio;
                lowestWhat = pair.What;
            }
        }
        // One table row per style: the name padded to 22 characters, then the lowest ratio with
        // two decimals and the pair it came from.
        std::cout << std::left << std::setw(22) << style.Name.toStdString() << std::fixed
                  << std::setprecision(2) << lowest << "          (" << lowestWhat.toStdString()
                  << ")\n";
    }
}
