#include "settings/VisualStyles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// These are the roles a @palette block may set; a role may also carry a Disabled. or Inactive.
// prefix.
const QStringList &PaletteRoles()
{
    static const QStringList roles = {
        QStringLiteral("Window"),      QStringLiteral("WindowText"),
        QStringLiteral("Base"),        QStringLiteral("AlternateBase"),
        QStringLiteral("ToolTipBase"), QStringLiteral("ToolTipText"),
        QStringLiteral("Text"),        QStringLiteral("PlaceholderText"),
        QStringLiteral("Button"),      QStringLiteral("ButtonText"),
        QStringLiteral("BrightText"),  QStringLiteral("Light"),
        QStringLiteral("Midlight"),    QStringLiteral("Mid"),
        QStringLiteral("Dark"),        QStringLiteral("Shadow"),
        QStringLiteral("Highlight"),   QStringLiteral("HighlightedText"),
        QStringLiteral("Link"),        QStringLiteral("LinkVisited")};
    return roles;
}

// A leading Disabled. or Inactive. group is removed before the lookup, so "Disabled.Text" is
// accepted and "Text.Disabled" is not.
bool IsRoleName(const QString &name)
{
    QString role = name;
    for (const QLatin1String group : {QLatin1String("Disabled."), QLatin1String("Inactive.")}) {
        if (role.startsWith(group))
            role = role.mid(group.size());
    }
    return PaletteRoles().contains(role);
}

// Two lower-case hex digits per channel: red 255, green 8, blue 0 gives #ff0800.
QString ColorText(TColor c)
{
    return QStringLiteral("#%1%2%3")
        .arg(ColorRed(c), 2, 16, QLatin1Char('0'))
        .arg(ColorGreen(c), 2, 16, QLatin1Char('0'))
        .arg(ColorBlue(c), 2, 16, QLatin1Char('0'));
}

QString WithoutComments(QString text)
{
    static const QRegularExpression comment(QStringLiteral("/\\*.*?\\*/"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return text.remove(comment);
}

// Replaces every ${Name}, ${Name+N} and ${Name-N}; false with the error for an unknown name.
bool FillColors(QString &text, const TStyleColors &colors,
                const std::vector<std::pair<QString, TColor>> &palette, QString &error)
{
    // A name starts with a letter and may hold letters, digits and dots (Disabled.Text). The
    // optional offset is + or - with one to three digits, and blanks are allowed around each part,
    // so ${ CellText - 20 } matches.
    static const QRegularExpression placeholder(
        QStringLiteral("\\$\\{\\s*([A-Za-z][A-Za-z0-9.]*)\\s*(?:([+-])\\s*(\\d{1,3}))?\\s*\\}"));
    // The result is built from the text between matches plus each replacement, so a substituted
    // colour is never scanned again.
    QString out;
    qsizetype last = 0;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1);
        TColor color = 0;
        const int field = TStyleColors::FieldOfName(name);
        // In a @palette block this only sees roles read before the current entry.
        const auto role = std::find_if(palette.begin(), palette.end(),
                                       [&name](const auto &entry) { return entry.first == name; });
        // A scheme field wins over a palette role of the same name. The tint field is a
        // percentage, so ${PanelHotTint} falls through to the palette and otherwise fails.
        if (field >= 0 && field != TStyleColors::TintField)
            color = colors.Color(field);
        else if (role != palette.end())
            color = role->second;
        else {
            error = QStringLiteral("unknown colour name \"%1\"").arg(name);
            return false;
        }
        // Group 2 is empty when there is no offset. Otherwise N from group 3 (0..999) and the
        // sign's direction go to LightenColor.
        if (m.capturedLength(2) > 0)
            color = LightenColor(color, m.captured(3).toInt(), m.captured(2) == QLatin1String("+"));
        out += QStringView(text).mid(last, m.capturedStart(0) - last);
        out += ColorText(color);
        last = m.capturedEnd(0);
    }
    out += QStringView(text).mid(last);
    text = out;
    // A leftover ${ opened a placeholder the pattern could not match, such as a missing brace or
    // ${CellText+1000}.
    if (text.contains(QLatin1String("${"))) {
        error = QStringLiteral("a colour name that is not closed");
        return false;
    }
    return true;
}

// Each entry's value may use placeholders and must end up as a #-colour that ColorFromText
// accepts. Entries are appended in order, so a later entry can name an earlier role.
bool ParsePalette(const QString &block, const TStyleColors &colors, TStyleSheet &sheet)
{
    const QStringList entries = block.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        if (entry.trimmed().isEmpty())
            continue;
        // With no colon, colon is -1: left(-1) gives the whole entry as the role and the value
        // stays empty.
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        const QString role = entry.left(colon).trimmed();
        QString value = colon < 0 ? QString() : entry.mid(colon + 1).trimmed();
        if (!IsRoleName(role)) {
            sheet.Error = QStringLiteral("unknown palette role \"%1\"").arg(role);
            return false;
        }
        if (!FillColors(value, colors, sheet.Palette, sheet.Error))
            return false;
        TColor color = 0;
        if (!value.startsWith(QLatin1Char('#')) || !ColorFromText(value, color)) {
            sheet.Error =
                QStringLiteral("palette role \"%1\": \"%2\" is no colour").arg(role, value);
            return false;
        }
        // A role set twice is stored twice; every lookup takes the first one.
        sheet.Palette.emplace_back(role, color);
    }
    return true;
}

} // namespace

// The first entry with the role wins; fallback is returned for a role the palette never set.
TColor TStyleSheet::PaletteColor(const QString &role, TColor fallback) const
{
    for (const auto &[name, color] : Palette) {
        if (name == role)
            return color;
    }
    return fallback;
}

TStyleSheet MakeStyleSheet(const QString &text, const TStyleColors &colors)
{
    TStyleSheet sheet;
    // Comments may name colours (${Name}) as examples: they go before anything is read.
    QString body = WithoutComments(text);
    // Only the first @palette block is read; any other @ is rejected below.
    static const QRegularExpression paletteStart(QStringLiteral("@palette\\s*\\{"));
    const QRegularExpressionMatch m = paletteStart.match(body);
    if (m.hasMatch()) {
        // The block ends at the brace that closes it; ${...} inside hold braces of their own.
        qsizetype end = m.capturedEnd(0);
        // For "@palette { Text: ${CellText}; }", the placeholder's braces raise the depth to 2 and
        // back to 1. The loop then stops one past the closing brace, with depth 0.
        int depth = 1;
        for (; end < body.size() && depth > 0; ++end) {
            if (body[end] == QLatin1Char('{'))
                ++depth;
            else if (body[end] == QLatin1Char('}'))
                --depth;
        }
        if (depth > 0) {
            sheet.Error = QStringLiteral("the palette is not closed");
            return sheet;
        }
        // end is one past the closing brace, so end - 1 leaves that brace out of the block.
        const QString block = body.mid(m.capturedEnd(0), end - 1 - m.capturedEnd(0));
        if (!ParsePalette(block, colors, sheet))
            return sheet;
        // The whole block is cut out so that its @ is not taken for an unknown rule.
        body.remove(m.capturedStart(0), end - m.capturedStart(0));
    }
    if (body.contains(QLatin1Char('@'))) {
        sheet.Error = QStringLiteral("an unknown @ rule");
        return sheet;
    }
    // The palette is read first, so the body may name its roles as well as scheme fields.
    if (!FillColors(body, colors, sheet.Palette, sheet.Error))
        return sheet;
    sheet.Sheet = body;
    return sheet;
}

// A file that cannot be opened gives a sheet holding the file's error text. Otherwise the bytes
// are read as UTF-8.
TStyleSheet LoadStyleSheet(const QString &fileName, const TStyleColors &colors)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        TStyleSheet sheet;
        sheet.Error = file.errorString();
        return sheet;
    }
    return MakeStyleSheet(QString::fromUtf8(file.readAll()), colors);
}

// Only pairs whose two roles the palette both sets are listed, so an empty palette gives none.
std::vector<TStyleTextPair> SheetTextPairs(const TStyleSheet &sheet)
{
    std::vector<TStyleTextPair> pairs;
    const auto add = [&](const char *text, const char *back, double needed = 4.5) {
        const QString t = QLatin1String(text);
        const QString b = QLatin1String(back);
        const auto has = [&sheet](const QString &role) {
            return std::any_of(sheet.Palette.begin(), sheet.Palette.end(),
                               [&role](const auto &entry) { return entry.first == role; });
        };
        if (has(t) && has(b))
            pairs.push_back({t + QStringLiteral(" on ") + b, sheet.PaletteColor(t),
                             sheet.PaletteColor(b), needed});
    };
    add("WindowText", "Window");
    add("ButtonText", "Button");
    add("Text", "Base");
    add("Text", "AlternateBase");
    add("HighlightedText", "Highlight");
    add("ToolTipText", "ToolTipBase");
    add("Link", "Window");
    add("LinkVisited", "Window");
    add("Link", "Base");
    add("PlaceholderText", "Base", 3.0);
    add("Disabled.WindowText", "Window", 3.0);
    add("Disabled.Text", "Base", 3.0);
    add("Disabled.ButtonText", "Button", 3.0);
    return pairs;
}

// ---------------------------------------------------------------------------------------------

TVisualStyles::TVisualStyles(const QString &directory) : m_directory(directory)
{
    GetStyles();
}

// The native style is always first and has no file. Its number is 0, since each entry's number is
// its position in the list.
void TVisualStyles::ClearAll()
{
    m_list.clear();
    m_list.push_back({QLatin1String(NativeStyleName), {}, 0});
    m_active = m_list.front();
}

// The active name is saved before ClearAll resets it. A rescan then falls back to the native style
// when no listed style has that name.
void TVisualStyles::GetStyles()
{
    const QString active = m_active.Name;
    ClearAll();
    if (!m_directory.isEmpty()) {
        QFileInfoList files =
            QDir(m_directory)
                .entryInfoList({QStringLiteral("*.qss")}, QDir::Files | QDir::Readable);
        // Sorting by base name, ignoring case, keeps the order independent of the directory's.
        std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
            return QString::compare(a.completeBaseName(), b.completeBaseName(),
                                    Qt::CaseInsensitive) < 0;
        });
        for (const QFileInfo &file : std::as_const(files)) {
            const QString name = file.completeBaseName();
            // A file whose name is the native look is skipped. So is a later file whose name
            // differs only in case, because Find ignores case.
            if (IsWindowsStyle(name) || Find(name))
                continue;
            // Each sheet is built here only as a check: a failing one is left out, and its text is
            // not kept.
            if (!LoadStyleSheet(file.filePath(), GetStyleColors(name)).IsValid())
                continue;
            m_list.push_back({name, file.filePath(), int(m_list.size())});
        }
    }
    if (const TVisualStyle *style = Find(active))
        m_active = *style;
}

QStringList TVisualStyles::Names() const
{
    QStringList names;
    for (const TVisualStyle &style : m_list)
        names << style.Name;
    return names;
}

// Case and surrounding blanks are ignored. The pointer points into m_list, which the next ClearAll
// empties.
const TVisualStyle *TVisualStyles::Find(const QString &name) const
{
    const QString wanted = name.trimmed();
    for (const TVisualStyle &style : m_list) {
        if (style.Name.compare(wanted, Qt::CaseInsensitive) == 0)
            return &style;
    }
    return nullptr;
}

// An unknown name leaves the active style unchanged.
bool TVisualStyles::SetStyle(const QString &name)
{
    const TVisualStyle *style = Find(name);
    if (!style)
        return false;
    m_active = *style;
    return true;
}
