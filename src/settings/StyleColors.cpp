/*
 * Builds and hands out the colour schemes of the visual styles. Each named scheme fills a seed of
 * base colours. Build derives every field from that seed, then moves the links and the hot panel
 * header until they reach a contrast ratio. The Windows scheme is derived the same way from the
 * desktop palette and then adjusted. All schemes live in one table built on first use, where
 * SetWindowsStyleColors replaces only the Windows entry. Style names are cut down to a key that
 * selects the scheme, and the contrast helpers also list the text/background pairs with the ratio
 * each should reach.
 */
#include "settings/StyleColors.h"

#include <algorithm>
#include <cmath>

namespace {

// Names by field index, 0 to 61. FieldName and FieldOfName translate through this array, so its
// order must match the field order of TStyleColors that FieldsOf relies on.
const char *const FieldNames[TStyleColors::FieldCount] = {
    "GridBackground",
    "HeaderBackground",
    "HeaderLines",
    "HeaderText",
    "CellBackground",
    "GridLines",
    "CellText",
    "HighlightedText",
    "Selection",
    "SelectionInactive",
    "Unused10",
    "Unused11",
    "UncheckedRow",
    "FooterBackground",
    "FooterLine",
    "FooterNumeric",
    "FooterBorder",
    "IndicatorBackground",
    "IndicatorLines",
    "IndicatorLinesSelected",
    "IndicatorHotBackground",
    "IndicatorHotTriangle",
    "SortedColumn",
    "PanelBody",
    "PanelHeaderStart",
    "PanelHeaderEnd",
    "PanelBorder",
    "PanelHotBorder",
    "PanelHotTint",
    "PanelHeaderText",
    "PanelHeaderHot",
    "Triangle",
    "TriangleHot",
    "HeaderPanelBody",
    "HeaderPanelHeader",
    "HeaderPanelBorder",
    "Splitter",
    "SplitterHot",
    "SplitterGrip",
    "Link",
    "LinkHot",
    "LinkDisabled",
    "LinkVisited",
    "LinkVisitedHot",
    "ProgressBackground",
    "ProgressBorder",
    "ProgressText",
    "Progress1Start",
    "Progress1End",
    "Progress2Start",
    "Progress2End",
    "Progress3Start",
    "Progress3End",
    "TrackFilled",
    "Track",
    "TrackBorder",
    "Thumb",
    "ThumbBorder",
    "ThumbHot",
    "ThumbHotBorder",
    "TrackTicks",
    "TrackText",
};

// Views the colour record as an array of qint32 indexed by field number. This holds only while
// TStyleColors consists of consecutive qint32 fields in FieldNames order.
qint32 *FieldsOf(TStyleColors &c)
{
    return reinterpret_cast<qint32 *>(&c);
}

const qint32 *FieldsOf(const TStyleColors &c)
{
    return reinterpret_cast<const qint32 *>(&c);
}

TColor Grey(int level)
{
    return GreyColor(level);
}

TColor Rgb(int r, int g, int b)
{
    return RgbToColor(r, g, b);
}

// share 0: a, share 1: b.
TColor Mix(TColor a, TColor b, double share)
{
    // Each channel moves the given share of the way from a to b and is rounded. Mix(Grey(0),
    // Grey(255), 0.1) gives 25.5 per channel, rounded to 26.
    const auto mix = [share](int x, int y) { return int(std::lround(x + (y - x) * share)); };
    return RgbToColor(mix(ColorRed(a), ColorRed(b)), mix(ColorGreen(a), ColorGreen(b)),
                      mix(ColorBlue(a), ColorBlue(b)));
}

double Luminance(TColor c)
{
    // Each sRGB channel is linearised, then weighted 0.2126, 0.7152 and 0.0722, so black gives 0
    // and white gives 1.
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(ColorRed(c)) + 0.7152 * channel(ColorGreen(c)) +
           0.0722 * channel(ColorBlue(c));
}

// The colour moved towards black or white (whichever is further) until it reads on background.
TColor Readable(TColor color, TColor background, double needed)
{
    // 0.18 is about where black and white contrast equally with the background: solving
    // (L+0.05)/0.05 = 1.05/(L+0.05) gives L ≈ 0.179. Each step moves 10% of the remaining way, for
    // at most 21 steps, and the loop stops as soon as the ratio is reached. The result can still
    // fall short.
    const TColor target = Luminance(background) > 0.18 ? Grey(0) : Grey(255);
    for (int step = 0; step <= 20 && ContrastRatio(color, background) < needed; ++step)
        color = Mix(color, target, 0.1);
    return color;
}

// A background moved away from its text's lightness until the text reads on it.
TColor ReadableBackground(TColor background, TColor text, double needed)
{
    // Same stepping as Readable, but the background moves and the text's luminance picks the
    // target: light text drives the background towards black.
    const TColor target = Luminance(text) > 0.18 ? Grey(0) : Grey(255);
    for (int step = 0; step <= 20 && ContrastRatio(text, background) < needed; ++step)
        background = Mix(background, target, 0.1);
    return background;
}

// What a scheme is made of: the grid's own colours, the panels' and an accent; the other fields
// follow from them.
struct TSchemeSeed
{
    bool Dark = false;
    TColor GridBackground, HeaderBackground, HeaderLines, HeaderText, CellBackground, GridLines,
        CellText, HighlightedText, Selection, SelectionInactive, UncheckedRow, FooterBackground,
        FooterNumeric, IndicatorHot, PanelBody, PanelHeaderStart, PanelHeaderEnd, PanelHeaderText;
    // Build copies Tint into PanelHotTint, the amount PanelHotEnd tints the hot header colour by.
    // The dark schemes use -20, the light named ones 30, and the Windows scheme 20.
    int Tint = -20;
    TColor Accent, Link, LinkVisited;
};

// A progress level's fill: light text (dark styles) needs a deep fill, dark text a pale one.
TColor ProgressFill(TColor hue, bool dark)
{
    // LightenColor and TintColor both receive 55. Build lightens the start by a further 12 to get
    // the end colour.
    return dark ? LightenColor(hue, 55, false) : TintColor(hue, 55);
}

// Fields are set by index. Fields 10 and 11 stay zero, and field 28 holds the tint amount rather
// than a colour. HeaderLines is reused for the footer line, footer border, indicator lines, panel
// border, header panel border, progress border, track border and thumb border.
TStyleColors Build(const TSchemeSeed &s)
{
    // Value-initialisation zeroes every field, so indexes that are never set read as 0.
    TStyleColors c{};
    const auto set = [&c](int no, TColor value) { c.SetField(no, qint32(value)); };
    set(0, s.GridBackground);
    set(1, s.HeaderBackground);
    set(2, s.HeaderLines);
    set(3, s.HeaderText);
    set(4, s.CellBackground);
    set(5, s.GridLines);
    set(6, s.CellText);
    set(7, s.HighlightedText);
    set(8, s.Selection);
    set(9, s.SelectionInactive);
    set(12, s.UncheckedRow);
    set(13, s.FooterBackground);
    set(14, s.HeaderLines);
    set(15, s.FooterNumeric);
    set(16, s.HeaderLines);
    set(17, s.HeaderBackground);
    set(18, s.HeaderLines);
    set(19, s.Accent);
    set(20, s.IndicatorHot);
    set(21, s.Dark ? Grey(20) : Grey(255));
    set(22, OffsetColorAll(s.CellBackground, s.Dark ? 6 : -8));
    set(23, s.PanelBody);
    set(24, s.PanelHeaderStart);
    set(25, s.PanelHeaderEnd);
    set(26, s.HeaderLines);
    set(27, s.Accent);
    // The tint is written directly, not through set, because it is an amount and not a TColor.
    c.PanelHotTint = s.Tint;
    set(29, s.PanelHeaderText);
    set(30, Mix(s.PanelHeaderStart, s.Accent, s.Dark ? 0.22 : 0.3));
    set(31, s.PanelHeaderText);
    set(32, s.Dark ? TintColor(s.Accent, 30) : LightenColor(s.Accent, 25, false));
    set(33, s.PanelBody);
    set(34, s.PanelHeaderStart);
    set(35, s.HeaderLines);
    // The splitter is the panel body offset by -14 in dark schemes and -22 in light ones. Its hot
    // colour lies 55% of the way to the accent, and its grip halfway to the header text.
    const TColor splitter = OffsetColorAll(s.PanelBody, s.Dark ? -14 : -22);
    set(36, splitter);
    set(37, Mix(splitter, s.Accent, 0.55));
    set(38, Mix(splitter, s.PanelHeaderText, 0.5));
    set(39, s.Link);
    set(40, s.Dark ? TintColor(s.Link, 35) : LightenColor(s.Link, 30, false));
    set(41, Mix(s.Link, s.PanelBody, 0.45));
    set(42, s.LinkVisited);
    set(43, s.Dark ? TintColor(s.LinkVisited, 35) : LightenColor(s.LinkVisited, 30, false));
    set(44, s.CellBackground);
    set(45, s.HeaderLines);
    set(46, s.CellText);
    // Levels one to three fill fields 47/48, 49/50 and 51/52. The first level's hue is the accent
    // and the other two are fixed; each end colour is its start lightened by 12.
    const TColor levels[3] = {s.Accent, Rgb(226, 132, 38), Rgb(64, 168, 84)};
    for (int level = 0; level < 3; ++level) {
        const TColor start = ProgressFill(levels[level], s.Dark);
        set(47 + 2 * level, start);
        set(48 + 2 * level, LightenColor(start, 12, false));
    }
    set(53, s.Accent);
    set(54, OffsetColorAll(s.PanelBody, s.Dark ? -22 : -30));
    set(55, s.HeaderLines);
    set(56, s.Dark ? TintColor(s.PanelHeaderStart, 25) : Grey(252));
    set(57, s.HeaderLines);
    set(58, s.Accent);
    set(59, LightenColor(s.Accent, 30, false));
    set(60, Mix(s.PanelBody, s.PanelHeaderText, 0.5));
    set(61, s.CellText);
    // What the seeds leave unreadable is moved until it reads: the links on the panels, the
    // header under the mouse.
    for (const int field : {39, 40, 42, 43})
        set(field, Readable(c.Color(field), s.PanelBody, 4.5));
    set(41, Readable(c.Color(41), s.PanelBody, 3.0));
    set(30, ReadableBackground(c.Color(30), s.PanelHeaderText, 4.5));
    return c;
}

// A dark scheme: with Dark set, Build takes its dark offsets and TintColor branches.
TStyleColors Auric()
{
    TSchemeSeed s;
    s.Dark = true;
    s.GridBackground = Grey(72);
    s.HeaderBackground = Grey(94);
    s.HeaderLines = Grey(50);
    // Grey 200 on grey 94 reads at 3.9:1 only; 220 reaches 4.6:1.
    s.HeaderText = Grey(220);
    s.CellBackground = Grey(66);
    s.GridLines = Grey(50);
    s.CellText = Grey(230);
    s.HighlightedText = Grey(20);
    s.Selection = Rgb(245, 216, 137);
    s.SelectionInactive = Grey(40);
    s.UncheckedRow = Grey(47);
    s.FooterBackground = Grey(94);
    s.FooterNumeric = Grey(60);
    s.IndicatorHot = Rgb(235, 180, 35);
    s.PanelBody = Grey(88);
    s.PanelHeaderStart = Grey(75);
    s.PanelHeaderEnd = Grey(65);
    s.PanelHeaderText = Grey(200);
    s.Tint = -20;
    s.Accent = Rgb(235, 180, 35);
    s.Link = Rgb(245, 204, 110);
    s.LinkVisited = Rgb(222, 170, 232);
    return Build(s);
}

TStyleColors Carbon()
{
    TSchemeSeed s;
    s.Dark = true;
    s.GridBackground = Grey(30);
    s.HeaderBackground = Grey(45);
    s.HeaderLines = Grey(20);
    s.HeaderText = Grey(215);
    s.CellBackground = Grey(35);
    s.GridLines = Grey(24);
    s.CellText = Grey(225);
    s.HighlightedText = Grey(15);
    s.Selection = Rgb(118, 176, 232);
    s.SelectionInactive = Grey(52);
    s.UncheckedRow = Grey(26);
    s.FooterBackground = Grey(45);
    s.FooterNumeric = Grey(38);
    s.IndicatorHot = Rgb(70, 140, 210);
    s.PanelBody = Grey(40);
    s.PanelHeaderStart = Grey(56);
    s.PanelHeaderEnd = Grey(44);
    s.PanelHeaderText = Grey(220);
    s.Tint = -20;
    s.Accent = Rgb(70, 140, 210);
    s.Link = Rgb(120, 180, 255);
    s.LinkVisited = Rgb(196, 152, 255);
    return Build(s);
}

TStyleColors Charcoal()
{
    TSchemeSeed s;
    s.Dark = true;
    s.GridBackground = Rgb(50, 54, 60);
    s.HeaderBackground = Rgb(62, 68, 76);
    s.HeaderLines = Rgb(36, 40, 46);
    s.HeaderText = Grey(222);
    s.CellBackground = Rgb(44, 48, 54);
    s.GridLines = Rgb(36, 40, 46);
    s.CellText = Grey(226);
    s.HighlightedText = Grey(15);
    s.Selection = Rgb(128, 186, 206);
    s.SelectionInactive = Rgb(62, 68, 76);
    s.UncheckedRow = Rgb(36, 39, 44);
    s.FooterBackground = Rgb(62, 68, 76);
    s.FooterNumeric = Rgb(52, 57, 64);
    s.IndicatorHot = Rgb(90, 160, 190);
    s.PanelBody = Rgb(55, 60, 67);
    s.PanelHeaderStart = Rgb(72, 78, 87);
    s.PanelHeaderEnd = Rgb(58, 63, 71);
    s.PanelHeaderText = Grey(222);
    s.Tint = -20;
    s.Accent = Rgb(90, 160, 190);
    s.Link = Rgb(130, 196, 230);
    s.LinkVisited = Rgb(200, 160, 230);
    return Build(s);
}

TStyleColors TabletDark()
{
    TSchemeSeed s;
    s.Dark = true;
    s.GridBackground = Rgb(40, 45, 70);
    s.HeaderBackground = Rgb(55, 62, 96);
    s.HeaderLines = Rgb(30, 34, 54);
    s.HeaderText = Grey(225);
    s.CellBackground = Rgb(44, 50, 78);
    s.GridLines = Rgb(34, 38, 60);
    s.CellText = Grey(230);
    s.HighlightedText = Grey(15);
    s.Selection = Rgb(140, 176, 240);
    s.SelectionInactive = Rgb(62, 70, 106);
    s.UncheckedRow = Rgb(36, 41, 64);
    s.FooterBackground = Rgb(55, 62, 96);
    s.FooterNumeric = Rgb(48, 54, 84);
    s.IndicatorHot = Rgb(100, 140, 230);
    s.PanelBody = Rgb(50, 57, 88);
    s.PanelHeaderStart = Rgb(66, 74, 112);
    s.PanelHeaderEnd = Rgb(54, 61, 94);
    s.PanelHeaderText = Grey(225);
    s.Tint = -20;
    s.Accent = Rgb(100, 140, 230);
    s.Link = Rgb(140, 190, 255);
    s.LinkVisited = Rgb(206, 166, 255);
    return Build(s);
}

TStyleColors Cobalt()
{
    TSchemeSeed s;
    s.Dark = true;
    s.GridBackground = Rgb(12, 18, 32);
    s.HeaderBackground = Rgb(24, 36, 62);
    s.HeaderLines = Rgb(8, 12, 22);
    s.HeaderText = Grey(225);
    s.CellBackground = Rgb(16, 24, 42);
    s.GridLines = Rgb(10, 15, 27);
    s.CellText = Grey(230);
    s.HighlightedText = Grey(10);
    s.Selection = Rgb(120, 178, 255);
    s.SelectionInactive = Rgb(32, 46, 76);
    s.UncheckedRow = Rgb(10, 15, 27);
    s.FooterBackground = Rgb(24, 36, 62);
    s.FooterNumeric = Rgb(18, 28, 48);
    s.IndicatorHot = Rgb(40, 110, 220);
    s.PanelBody = Rgb(20, 30, 52);
    s.PanelHeaderStart = Rgb(32, 50, 84);
    s.PanelHeaderEnd = Rgb(22, 34, 58);
    s.PanelHeaderText = Grey(225);
    s.Tint = -20;
    s.Accent = Rgb(60, 130, 240);
    s.Link = Rgb(110, 176, 255);
    s.LinkVisited = Rgb(190, 150, 255);
    return Build(s);
}

// Light schemes leave Dark at false, so Build takes the light offsets and LightenColor branches,
// and their Tint has the opposite sign to the dark schemes'.
TStyleColors Iceberg()
{
    TSchemeSeed s;
    s.GridBackground = Rgb(244, 248, 252);
    s.HeaderBackground = Rgb(220, 232, 244);
    s.HeaderLines = Rgb(180, 198, 218);
    s.HeaderText = Rgb(30, 40, 55);
    s.CellBackground = Grey(255);
    s.GridLines = Rgb(222, 230, 240);
    s.CellText = Rgb(20, 24, 30);
    s.HighlightedText = Rgb(10, 20, 35);
    s.Selection = Rgb(176, 210, 242);
    s.SelectionInactive = Rgb(215, 225, 236);
    s.UncheckedRow = Rgb(232, 238, 245);
    s.FooterBackground = Rgb(220, 232, 244);
    s.FooterNumeric = Rgb(208, 222, 238);
    s.IndicatorHot = Rgb(120, 170, 225);
    s.PanelBody = Rgb(240, 245, 250);
    s.PanelHeaderStart = Rgb(218, 231, 245);
    s.PanelHeaderEnd = Rgb(194, 213, 236);
    s.PanelHeaderText = Rgb(25, 40, 60);
    s.Tint = 30;
    s.Accent = Rgb(50, 110, 180);
    s.Link = Rgb(0, 84, 170);
    s.LinkVisited = Rgb(104, 44, 150);
    return Build(s);
}

TStyleColors Luna()
{
    TSchemeSeed s;
    s.GridBackground = Grey(255);
    s.HeaderBackground = Rgb(236, 233, 216);
    s.HeaderLines = Rgb(199, 197, 178);
    s.HeaderText = Grey(0);
    s.CellBackground = Grey(255);
    s.GridLines = Grey(235);
    s.CellText = Grey(0);
    s.HighlightedText = Grey(0);
    s.Selection = Rgb(193, 210, 238);
    s.SelectionInactive = Grey(225);
    s.UncheckedRow = Grey(240);
    s.FooterBackground = Rgb(236, 233, 216);
    s.FooterNumeric = Rgb(226, 223, 204);
    s.IndicatorHot = Rgb(49, 106, 197);
    s.PanelBody = Rgb(214, 223, 247);
    s.PanelHeaderStart = Grey(255);
    s.PanelHeaderEnd = Rgb(198, 211, 247);
    s.PanelHeaderText = Rgb(20, 60, 150);
    s.Tint = 30;
    s.Accent = Rgb(49, 106, 197);
    s.Link = Rgb(0, 60, 170);
    s.LinkVisited = Rgb(110, 30, 140);
    return Build(s);
}

TStyleColors Silver()
{
    TSchemeSeed s;
    s.GridBackground = Grey(255);
    s.HeaderBackground = Rgb(232, 232, 236);
    s.HeaderLines = Rgb(190, 190, 196);
    s.HeaderText = Grey(30);
    s.CellBackground = Grey(255);
    s.GridLines = Grey(230);
    s.CellText = Grey(15);
    s.HighlightedText = Grey(0);
    s.Selection = Rgb(200, 208, 222);
    s.SelectionInactive = Rgb(228, 228, 230);
    s.UncheckedRow = Rgb(241, 241, 243);
    s.FooterBackground = Rgb(232, 232, 236);
    s.FooterNumeric = Rgb(222, 222, 228);
    s.IndicatorHot = Rgb(120, 130, 150);
    s.PanelBody = Rgb(244, 244, 246);
    s.PanelHeaderStart = Rgb(236, 236, 240);
    s.PanelHeaderEnd = Rgb(212, 212, 220);
    s.PanelHeaderText = Grey(40);
    s.Tint = 30;
    s.Accent = Rgb(90, 100, 125);
    s.Link = Rgb(20, 80, 160);
    s.LinkVisited = Rgb(100, 50, 140);
    return Build(s);
}

TStyleColors Slate()
{
    TSchemeSeed s;
    s.GridBackground = Rgb(248, 249, 251);
    s.HeaderBackground = Rgb(216, 222, 230);
    s.HeaderLines = Rgb(170, 180, 195);
    s.HeaderText = Rgb(30, 35, 45);
    s.CellBackground = Grey(255);
    s.GridLines = Rgb(225, 229, 235);
    s.CellText = Rgb(20, 20, 25);
    s.HighlightedText = Grey(0);
    s.Selection = Rgb(184, 200, 222);
    s.SelectionInactive = Rgb(222, 226, 232);
    s.UncheckedRow = Rgb(236, 239, 243);
    s.FooterBackground = Rgb(216, 222, 230);
    s.FooterNumeric = Rgb(204, 212, 222);
    s.IndicatorHot = Rgb(90, 110, 140);
    s.PanelBody = Rgb(236, 240, 245);
    s.PanelHeaderStart = Rgb(210, 218, 228);
    s.PanelHeaderEnd = Rgb(186, 198, 214);
    s.PanelHeaderText = Rgb(30, 38, 50);
    s.Tint = 30;
    s.Accent = Rgb(70, 90, 120);
    s.Link = Rgb(20, 70, 150);
    s.LinkVisited = Rgb(100, 50, 130);
    return Build(s);
}

std::array<TStyleColors, StyleSchemeCount> &Table()
{
    // Built once, on the first call. The Windows entry starts from a default-constructed
    // TNativeColors until SetWindowsStyleColors replaces it.
    static std::array<TStyleColors, StyleSchemeCount> table = [] {
        std::array<TStyleColors, StyleSchemeCount> t{};
        t[ssAuric] = Auric();
        t[ssCarbon] = Carbon();
        t[ssCharcoal] = Charcoal();
        t[ssIceberg] = Iceberg();
        t[ssLuna] = Luna();
        t[ssSilver] = Silver();
        t[ssSlate] = Slate();
        t[ssTabletDark] = TabletDark();
        t[ssWindows] = WindowsStyleColors(TNativeColors());
        t[ssCobalt] = Cobalt();
        return t;
    }();
    return table;
}

bool IsKeyIn(const QString &key, std::initializer_list<const char *> keys)
{
    // An exact, case-sensitive comparison; the callers pass keys already upper-cased by StyleKey.
    return std::any_of(keys.begin(), keys.end(),
                       [&key](const char *k) { return key == QLatin1String(k); });
}

} // namespace

// ---------------------------------------------------------------------------------------------

qint32 TStyleColors::Field(int no) const
{
    // Out-of-range numbers read as 0, and SetField drops writes to them, so neither reaches past
    // the record.
    return no >= 0 && no < FieldCount ? FieldsOf(*this)[no] : 0;
}

TColor TStyleColors::Color(int no) const
{
    // Only the low 24 bits are kept. PanelHotEnd therefore reads the tint through the PanelHotTint
    // member, not through Color.
    return TColor(Field(no)) & 0xFFFFFF;
}

void TStyleColors::SetField(int no, qint32 value)
{
    if (no >= 0 && no < FieldCount)
        FieldsOf(*this)[no] = value;
}

QString TStyleColors::FieldName(int no)
{
    return no >= 0 && no < FieldCount ? QLatin1String(FieldNames[no]) : QString();
}

// A linear, case-sensitive search that returns -1 when no name matches.
int TStyleColors::FieldOfName(const QString &name)
{
    for (int no = 0; no < FieldCount; ++no) {
        if (name == QLatin1String(FieldNames[no]))
            return no;
    }
    return -1;
}

QString StyleKey(const QString &styleName)
{
    // The key is the trimmed, upper-cased name cut at the first space, comma, period or colon.
    // Example: "  Charcoal Dark Slate" gives "CHARCOAL", and "Luna.mod" gives "LUNA".
    const QString name = styleName.trimmed().toUpper();
    qsizetype end = name.size();
    for (const QChar stop : {u' ', u',', u'.', u':'}) {
        const qsizetype pos = name.indexOf(stop);
        if (pos >= 0)
            end = std::min(end, pos);
    }
    return name.left(end);
}

bool IsWindowsStyle(const QString &styleName)
{
    const QString key = StyleKey(styleName);
    // An empty or blank name counts as the Windows style.
    return key.isEmpty() || key == QLatin1String("WINDOWS");
}

bool IsDarkStyle(const QString &styleName)
{
    // Decided by key alone. GLOW and ONYX count as dark here, while StyleSchemeOf maps them to
    // ssWindows like any key it does not list.
    return IsKeyIn(StyleKey(styleName), {"AURIC", "CARBON", "CHARCOAL", "TABLETDARK", "COBALT",
                                         "GLOSSY", "GLOW", "ONYX", "JET"});
}

TStyleScheme StyleSchemeOf(const QString &styleName)
{
    const QString key = StyleKey(styleName);
    // GLOSSY and JET share the Charcoal colours. Any other key, including the empty one, selects
    // ssWindows.
    static const std::pair<const char *, TStyleScheme> keys[] = {
        {"AURIC", ssAuric},       {"CARBON", ssCarbon},
        {"CHARCOAL", ssCharcoal}, {"ICEBERG", ssIceberg},
        {"LUNA", ssLuna},         {"SILVER", ssSilver},
        {"SLATE", ssSlate},       {"TABLETDARK", ssTabletDark},
        {"COBALT", ssCobalt},     {"GLOSSY", ssCharcoal},
        {"JET", ssCharcoal}};
    for (const auto &[name, scheme] : keys) {
        if (key == QLatin1String(name))
            return scheme;
    }
    return ssWindows;
}

QString StyleSchemeName(TStyleScheme scheme)
{
    // Names are returned by scheme value, so this order follows the numbering of TStyleScheme; an
    // out-of-range value gives an empty string.
    static const char *const names[StyleSchemeCount] = {
        "AURIC",  "CARBON", "CHARCOAL",   "ICEBERG", "LUNA",
        "SILVER", "SLATE",  "TABLETDARK", "WINDOWS", "COBALT"};
    return scheme >= 0 && scheme < StyleSchemeCount ? QLatin1String(names[scheme]) : QString();
}

const std::array<TStyleColors, StyleSchemeCount> &StyleColorTable()
{
    return Table();
}

TStyleColors WindowsStyleColors(const TNativeColors &n)
{
    TStyleColors c = Build(TSchemeSeed{
        .Dark = false,
        .GridBackground = n.Base,
        .HeaderBackground = n.Button,
        .HeaderLines = Mix(n.Base, n.Text, 0.18),
        .HeaderText = n.ButtonText,
        .CellBackground = n.Base,
        .GridLines = Mix(n.Base, n.Text, 0.06),
        .CellText = n.Text,
        .HighlightedText = n.Text,
        .Selection = Mix(n.Base, n.Highlight, 0.3),
        .SelectionInactive = Mix(n.Base, n.Text, 0.1),
        .UncheckedRow = Mix(n.Base, n.Text, 0.06),
        .FooterBackground = n.Button,
        .FooterNumeric = n.Base,
        .IndicatorHot = Rgb(125, 51, 111),
        .PanelBody = n.Window,
        .PanelHeaderStart = Mix(n.Button, n.Base, 0.5),
        .PanelHeaderEnd = n.Button,
        .PanelHeaderText = n.ButtonText,
        .Tint = 20,
        .Accent = n.Highlight,
        .Link = n.Link,
        .LinkVisited = n.LinkVisited,
    });
    // The purple accent of the row indicator.
    const TColor accent = Rgb(125, 51, 111);
    // After Build, the indicator lines, the indicator's hot background and triangle, the footer
    // line, the sorted column, the splitter and the track text are overridden with that accent and
    // plain palette colours.
    c.SetField(19, qint32(LightenColor(accent, 40)));
    c.SetField(20, qint32(accent));
    c.SetField(21, qint32(Grey(255)));
    c.SetField(14, qint32(Mix(n.Base, n.Text, 0.1)));
    c.SetField(22, qint32(n.Button));
    c.SetField(36, qint32(n.Window));
    c.SetField(61, qint32(n.WindowText));
    // The desktop's link colours may be meant for another background than the panels'.
    const TColor panel = c.Color(33);
    for (const int field : {39, 40, 42, 43})
        c.SetField(field, qint32(Readable(c.Color(field), panel, 4.5)));
    c.SetField(41, qint32(Readable(c.Color(41), panel, 3.0)));
    return c;
}

void SetWindowsStyleColors(const TNativeColors &native)
{
    // Only the Windows entry changes, so references obtained from StyleColorTable see the new
    // colours. Colours copied earlier by GetStyleColors keep the old ones.
    Table()[ssWindows] = WindowsStyleColors(native);
}

TStyleColors GetStyleColors(const QString &styleName)
{
    // Returns a copy of the table entry, so later changes to the table do not reach the caller.
    return Table()[StyleSchemeOf(styleName)];
}

QString SkinForStyle(const QString &styleName, const QString &currentSkin)
{
    // Windows styles always get the skin "main". Other names must match a listed name in full, not
    // just by key: "Auric Mod" gives "Auric", while "Auric Special" matches nothing and returns
    // currentSkin unchanged.
    if (IsWindowsStyle(styleName))
        return QStringLiteral("main");
    const QString name = styleName.trimmed().toUpper();
    struct TSkinNames
    {
        const char *Names[2];
        const char *Skin;
    };
    static const TSkinNames skins[] = {
        {{"CARBON", nullptr}, "Carbon"},
        {{"AURIC", "AURIC MOD"}, "Auric"},
        {{"CHARCOAL DARK SLATE", "CHARCOAL DARK SLATE MOD"}, "Charcoal"},
        {{"COBALT XEMEDIA", nullptr}, "Cobalt"},
        {{"ICEBERG CLASSICO", nullptr}, "Iceberg"},
        {{"LUNA", "LUNA MOD"}, "Luna"},
        {{"SILVER", nullptr}, "Silver"},
        {{"SLATE CLASSICO", "SLATE CLASSICO MOD"}, "Slate"},
        {{"TABLETDARK", "TABLET DARK"}, "TabletDark"}};
    for (const TSkinNames &skin : skins) {
        for (const char *known : skin.Names) {
            // nullptr marks a missing second name and is skipped.
            if (known && name == QLatin1String(known))
                return QLatin1String(skin.Skin);
        }
    }
    if (IsKeyIn(StyleKey(styleName), {"GLOSSY", "JET"}))
        return QStringLiteral("Charcoal");
    return currentSkin;
}

TColor SelectedRowBackground(const TStyleColors &colors, bool dark, bool focusedMultiple)
{
    // A focused selection of several rows starts from Selection (8), any other selection from
    // SelectionInactive (9). The result is lightened by 26 in dark styles and 10 in light ones.
    const TColor base = focusedMultiple ? colors.Color(8) : colors.Color(9);
    return LightenColor(base, dark ? 26 : 10, false);
}

TColor SelectedRowText(const TStyleColors &colors, TColor background)
{
    const TColor highlighted = colors.Color(7);
    const TColor cell = colors.Color(6);
    // Takes whichever of HighlightedText and CellText contrasts more with the background; on a tie
    // the highlighted colour wins.
    return ContrastRatio(highlighted, background) >= ContrastRatio(cell, background) ? highlighted
                                                                                     : cell;
}

TColor UncheckedRowText(bool dark, TColor nativeInactiveText)
{
    // Dark styles use a fixed grey of 130; light ones take the given inactive text colour.
    return dark ? Grey(130) : nativeInactiveText;
}

TColor PanelHotEnd(const TStyleColors &colors)
{
    // The end of the hot header gradient: field 30 tinted by PanelHotTint.
    return TintColor(colors.Color(30), colors.PanelHotTint);
}

double ContrastRatio(TColor a, TColor b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // The lighter luminance plus 0.05 over the darker plus 0.05, so the order of a and b does not
    // matter. Black on white gives 1.05/0.05 = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<TStyleTextPair> StyleTextPairs(const TStyleColors &c, bool dark,
                                           TColor nativeInactiveText)
{
    // Each pair holds a label, a text colour, its background and the ratio it should reach, 4.5
    // unless given. The list is only assembled here; no ratio is compared.
    std::vector<TStyleTextPair> pairs;
    const auto add = [&pairs](const char *what, TColor text, TColor back, double needed = 4.5) {
        pairs.push_back({QLatin1String(what), text, back, needed});
    };
    add("grid header", c.Color(3), c.Color(1));
    add("grid cells", c.Color(6), c.Color(4));
    add("sorted column", c.Color(6), c.Color(22));
    add("single selection", SelectedRowText(c, c.Color(8)), c.Color(8));
    // Both selection backgrounds are computed as they are drawn, with the text colour
    // SelectedRowText picks for each: first a focused selection of several rows, then an unfocused
    // one.
    for (const bool multiple : {true, false}) {
        const TColor back = SelectedRowBackground(c, dark, multiple);
        add(multiple ? "selection of rows" : "unfocused selection", SelectedRowText(c, back), back);
    }
    // Unchecked rows and the disabled link are the only pairs asked for 3:1 instead of 4.5:1.
    add("unchecked rows", UncheckedRowText(dark, nativeInactiveText), c.Color(12), 3.0);
    add("footer", c.Color(3), c.Color(13));
    add("footer, numeric columns", c.Color(3), c.Color(15));
    add("panel header, start", c.Color(29), c.Color(24));
    add("panel header, end", c.Color(29), c.Color(25));
    add("panel header under the mouse", c.Color(29), c.Color(30));
    add("panel header under the mouse, end", c.Color(29), PanelHotEnd(c));
    add("header panel", c.Color(29), c.Color(34));
    add("link", c.Color(39), c.Color(33));
    add("link under the mouse", c.Color(40), c.Color(33));
    add("visited link", c.Color(42), c.Color(33));
    add("visited link under the mouse", c.Color(43), c.Color(33));
    add("disabled link", c.Color(41), c.Color(33), 3.0);
    add("progress bar", c.Color(46), c.Color(44));
    // All six progress fill fields, the start and end of each level, are paired with the progress
    // text.
    for (int field = 47; field <= 52; ++field)
        add("progress bar fill", c.Color(46), c.Color(field));
    add("volume value", c.Color(61), c.Color(23));
    // The labels on the panels take the cell text colour.
    add("panel labels", c.Color(6), c.Color(23));
    add("header panel labels", c.Color(6), c.Color(33));
    add("label on the splitter colour", c.Color(6), c.Color(36));
    return pairs;
}
