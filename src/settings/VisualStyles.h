#pragma once

#include "settings/StyleColors.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// A style sheet of the styles folder made ready for use: the Qt style sheet text and the palette
// it sets. A style file is a Qt style sheet with two additions:
//   @palette { Window: #404040; Base: ${CellBackground}; Disabled.Text: #808080; }
// sets the application palette (roles by their QPalette names, "Disabled." or "Inactive." in
// front for one colour group), and ${Name} anywhere stands for a colour: a field of the style's
// colour scheme (TStyleColors::FieldName) or a palette role set above; ${Name+20} lightens it by
// 20 %, ${Name-20} darkens it. So the colours of the program's own controls have one source, the
// scheme table.
struct TStyleSheet
{
    QString Sheet;
    std::vector<std::pair<QString, TColor>> Palette; // role ("Window", "Disabled.Text") and colour
    QString Error;                                   // why the file was rejected; empty when fine

    bool IsValid() const { return Error.isEmpty(); }
    // The palette colour of a role (all groups), or fallback when the sheet sets none.
    TColor PaletteColor(const QString &role, TColor fallback = 0) const;
};

// Fills a style file's text with the scheme's colours.
TStyleSheet MakeStyleSheet(const QString &text, const TStyleColors &colors);
// Reads a style file; Error tells why it cannot be used (unreadable, an unknown name, ...).
TStyleSheet LoadStyleSheet(const QString &fileName, const TStyleColors &colors);

// Every text/background pair of the palette a sheet sets (empty for a sheet without palette).
std::vector<TStyleTextPair> SheetTextPairs(const TStyleSheet &sheet);

struct TVisualStyle
{
    QString Name;     // the file's base name; "Windows" for the native look
    QString FileName; // empty for "Windows"
    int Index = 0;    // position in the list
};

// The styles the program offers: "Windows" (the native look, no sheet) first, then every valid
// "*.qss" file of the styles folder, sorted by name. The active style changes only by SetStyle.
class TVisualStyles
{
public:
    explicit TVisualStyles(const QString &directory = {});

    void GetStyles(); // rebuilds the list from the folder
    void ClearAll();  // only "Windows" stays, and it is active
    int GetCount() const { return int(m_list.size()); }
    const std::vector<TVisualStyle> &List() const { return m_list; }
    QStringList Names() const;
    QString Directory() const { return m_directory; }

    // The listed style of that name (in any letter case), or nullptr.
    const TVisualStyle *Find(const QString &name) const;
    // Makes the listed style of that name active; false (nothing changes) when none matches.
    bool SetStyle(const QString &name);
    const TVisualStyle &ActiveStyle() const { return m_active; }
    int ActiveStyleIndex() const { return m_active.Index; }

private:
    QString m_directory;
    std::vector<TVisualStyle> m_list;
    TVisualStyle m_active;
};

inline constexpr const char *NativeStyleName = "Windows";
