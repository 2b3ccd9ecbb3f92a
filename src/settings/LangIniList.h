#pragma once

#include <QLocale>
#include <QString>
#include <vector>

class TAppStrings;

// One language file offered in the options window.
struct TLangIniListItem
{
    QString FileName; // full path
    QString LangName_InEnglish;
    QString LangName_Native;
    QString DisplayName; // the value of the list's DisplayNameID
};

// The language files found in the language folder. Built once at start.
class TLangIniList
{
public:
    QString SectionWithDisplayName = QStringLiteral("INFO");
    QString DisplayNameID = QStringLiteral("LangName_InEnglish");

    // Adds every "*.<ext>" file directly in the folder (sorted by name) that names its language.
    void AddIniFilesFromDir(const QString &dir, const QString &ext);

    TLangIniListItem &Add();
    const TLangIniListItem &GetItem(int index) const { return m_items.at(index); }
    int Count() const { return int(m_items.size()); }

    // Matching ignores letter case and surrounding blanks; nullptr when nothing matches.
    const TLangIniListItem *GetItemByNativeName(const QString &name) const;
    const TLangIniListItem *GetItemByShortFileName(const QString &name) const;

private:
    std::vector<TLangIniListItem> m_items;
};

// The list of the language folder, as built at start.
TLangIniList PrepareLangIniList(const QString &langDir);

// Language file for the primary language of a locale, by the language's numeric id (the low
// 10 bits of a locale identifier, e.g. 0x07 for German): "German.ini"; "English.ini" for ids
// without a translation.
QString LangFileNameForLanguageId(int primaryLanguageId);

// The numeric primary-language id of a Qt language (0x09 English, 0x07 German, ...); 0 when the
// language has none in the table of language files.
int PrimaryLanguageId(QLocale::Language language);

// Chooses and loads the start language. On a first run the language follows the locale;
// otherwise the settings file's "LanguageIni" names it. Returns the new LanguageIni (the
// current one when a first run finds no file for the locale).
QString InitLang(TAppStrings &strings, const QString &langDir, bool firstRun,
                 const QString &settingsFile, const QLocale &locale,
                 const QString &currentLanguageIni);

// Switches the texts to the language with the given native name (options window). Returns false,
// and changes nothing, when no list item has that name; otherwise languageIni becomes the file's
// name and the texts are English overlaid with that file.
bool ChangeLanguage(TAppStrings &strings, const TLangIniList &list, const QString &nativeName,
                    QString &languageIni);
