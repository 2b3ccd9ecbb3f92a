#pragma once

#include "base/Utils.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <vector>

// The colours of the program's own drawn controls (the file grids, the collapsible and header
// panels, the splitter, the volume bar, the progress bar, the link labels) in one visual style.
// 62 consecutive values, each a colour (red in the low byte, then green, then blue), except
// PanelHotTint, a signed percentage. The numbers in the comments are the fields' positions.
struct TStyleColors
{
    qint32 GridBackground;         // 0
    qint32 HeaderBackground;       // 1, also the top-left corner box
    qint32 HeaderLines;            // 2, also the corner box's top border
    qint32 HeaderText;             // 3
    qint32 CellBackground;         // 4
    qint32 GridLines;              // 5
    qint32 CellText;               // 6
    qint32 HighlightedText;        // 7
    qint32 Selection;              // 8
    qint32 SelectionInactive;      // 9, while the grid has no focus
    qint32 Unused10;               // 10
    qint32 Unused11;               // 11
    qint32 UncheckedRow;           // 12, background of unchecked rows of the file list
    qint32 FooterBackground;       // 13
    qint32 FooterLine;             // 14, between footer and rows
    qint32 FooterNumeric;          // 15, footers of the numeric columns
    qint32 FooterBorder;           // 16, also the corner box's bottom border
    qint32 IndicatorBackground;    // 17, row-indicator column
    qint32 IndicatorLines;         // 18
    qint32 IndicatorLinesSelected; // 19
    qint32 IndicatorHotBackground; // 20, under the mouse
    qint32 IndicatorHotTriangle;   // 21
    qint32 SortedColumn;           // 22
    qint32 PanelBody;              // 23, collapsible panel
    qint32 PanelHeaderStart;       // 24, header gradient
    qint32 PanelHeaderEnd;         // 25
    qint32 PanelBorder;            // 26, framed look only
    qint32 PanelHotBorder;         // 27, framed look only
    qint32 PanelHotTint;           // 28, percent: mouse-over gradient end tinted from field 30
    qint32 PanelHeaderText;        // 29
    qint32 PanelHeaderHot;         // 30, header under the mouse
    qint32 Triangle;               // 31
    qint32 TriangleHot;            // 32
    qint32 HeaderPanelBody;        // 33
    qint32 HeaderPanelHeader;      // 34
    qint32 HeaderPanelBorder;      // 35
    qint32 Splitter;               // 36, also the "Data streams:" label background
    qint32 SplitterHot;            // 37
    qint32 SplitterGrip;           // 38
    qint32 Link;                   // 39
    qint32 LinkHot;                // 40
    qint32 LinkDisabled;           // 41
    qint32 LinkVisited;            // 42
    qint32 LinkVisitedHot;         // 43
    qint32 ProgressBackground;     // 44
    qint32 ProgressBorder;         // 45
    qint32 ProgressText;           // 46
    qint32 Progress1Start;         // 47, first level gradient
    qint32 Progress1End;           // 48
    qint32 Progress2Start;         // 49, second level
    qint32 Progress2End;           // 50
    qint32 Progress3Start;         // 51, third level
    qint32 Progress3End;           // 52
    qint32 TrackFilled;            // 53, volume bar
    qint32 Track;                  // 54
    qint32 TrackBorder;            // 55
    qint32 Thumb;                  // 56
    qint32 ThumbBorder;            // 57
    qint32 ThumbHot;               // 58
    qint32 ThumbHotBorder;         // 59
    qint32 TrackTicks;             // 60
    qint32 TrackText;              // 61

    static constexpr int FieldCount = 62;
    static constexpr int TintField = 28;

    // Field no (0..61) as a colour; the tint percentage for TintField.
    TColor Color(int no) const;
    qint32 Field(int no) const;
    void SetField(int no, qint32 value);
    // The field's name as the style sheets write it (${CellBackground}); empty outside 0..61.
    static QString FieldName(int no);
    static int FieldOfName(const QString &name); // -1 when no field has that name

    bool operator==(const TStyleColors &other) const = default;
};
static_assert(sizeof(TStyleColors) == TStyleColors::FieldCount * sizeof(qint32));

// The ten schemes of the colour table, in its order.
enum TStyleScheme {
    ssAuric,
    ssCarbon,
    ssCharcoal,
    ssIceberg,
    ssLuna,
    ssSilver,
    ssSlate,
    ssTabletDark,
    ssWindows,
    ssCobalt,
    StyleSchemeCount
};

// The colours of the native look ("Windows"), taken from the platform's palette: the WINDOWS
// scheme is made from them.
struct TNativeColors
{
    TColor Window = 0xF0F0F0;
    TColor WindowText = 0;
    TColor Base = 0xFFFFFF;
    TColor Text = 0;
    TColor Button = 0xF0F0F0;
    TColor ButtonText = 0;
    TColor Mid = GreyColor(160);
    TColor Highlight = RgbToColor(48, 140, 198);
    TColor HighlightedText = 0xFFFFFF;
    TColor Link = RgbToColor(0, 0, 255);
    TColor LinkVisited = RgbToColor(255, 0, 255);
};

// The style name's key: upper case, trimmed, cut before its first blank, comma, period or colon
// ("Charcoal Dark Slate" -> "CHARCOAL", "Tablet Dark" -> "TABLET").
QString StyleKey(const QString &styleName);
// The native look: the key is empty or "WINDOWS".
bool IsWindowsStyle(const QString &styleName);
// The styles whose controls are light on dark.
bool IsDarkStyle(const QString &styleName);

// Which scheme of the table a style name uses (by its key; any key not in the table: WINDOWS).
TStyleScheme StyleSchemeOf(const QString &styleName);
QString StyleSchemeName(TStyleScheme scheme); // "AURIC", "CARBON", ...

// The colour table. The WINDOWS scheme starts from the default native colours; the main window
// fills it from the platform's palette once (SetWindowsStyleColors) before a window applies it.
const std::array<TStyleColors, StyleSchemeCount> &StyleColorTable();
void SetWindowsStyleColors(const TNativeColors &native);
TStyleColors WindowsStyleColors(const TNativeColors &native);

// A copy of the scheme the style name uses.
TStyleColors GetStyleColors(const QString &styleName);

// The tool-bar and menu skin by the style's whole name: "Carbon", "Auric", "Charcoal", "Cobalt",
// "Iceberg", "Luna", "Silver", "Slate", "TabletDark", "main" for the native look; currentSkin for
// a name no rule knows.
QString SkinForStyle(const QString &styleName, const QString &currentSkin);

// A selected cell's background when the grid draws it (not the grid's own single selection):
// the focused selection of several rows or the unfocused one, darkened by 26 % in a dark style
// and by 10 % in the others.
TColor SelectedRowBackground(const TStyleColors &colors, bool dark, bool focusedMultiple);
// The text on a selection: the highlighted text, or the cell text where that reads better (a dark
// style's unfocused selection is dark).
TColor SelectedRowText(const TStyleColors &colors, TColor background);
// The text of unchecked rows: grey 130 in a dark style; nativeInactiveText otherwise.
TColor UncheckedRowText(bool dark, TColor nativeInactiveText);
// The panel header's mouse-over gradient end: field 30 tinted by field 28 percent.
TColor PanelHotEnd(const TStyleColors &colors);

// WCAG 2 contrast ratio of two colours (1 to 21).
double ContrastRatio(TColor a, TColor b);

// One text drawn on one background in a style, with the contrast it needs (4.5 for text, 3 for
// disabled or greyed text).
struct TStyleTextPair
{
    QString What;
    TColor Text = 0;
    TColor Background = 0;
    double Needed = 4.5;
};
// Every text/background pair the program draws from a scheme.
std::vector<TStyleTextPair> StyleTextPairs(const TStyleColors &colors, bool dark,
                                           TColor nativeInactiveText);
