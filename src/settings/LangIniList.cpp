/*
 * Collects the language INI files of a folder and chooses or switches the loaded language texts.
 * AddIniFilesFromDir reads each file's display name from the section and key named in the list's
 * fields, so those fields must be set before it runs; PrepareLangIniList sets them and then scans
 * the folder. For the start language, InitLang either takes the settings file's LanguageIni or
 * maps the locale through PrimaryLanguageId and LangFileNameForLanguageId to a file name.
 * ChangeLanguage finds a list item by its native name. Both functions load the chosen file into
 * the TAppStrings they are given and return or set the short file name to store.
 */
#include "settings/LangIniList.h"

#include "base/IniFile.h"
#include "settings/AppStrings.h"

#include <QDir>
#include <QFileInfo>

#include <map>

namespace {

const QString SectionInfo = QStringLiteral("INFO");
const QString SectionMain = QStringLiteral("MAIN");

// Key for case-insensitive matching: " deutsch " and "Deutsch" both become "DEUTSCH".
QString NormalName(const QString &name)
{
    return name.trimmed().toUpper();
}

} // namespace

void TLangIniList::AddIniFilesFromDir(const QString &dir, const QString &ext)
{
    const QDir folder(dir);
    // An empty or missing folder adds nothing and is not an error.
    if (dir.isEmpty() || !folder.exists())
        return;
    // Both "ini" and ".ini" give the pattern "*.ini".
    QString suffix = ext;
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    // Only readable plain files are taken, sorted by name regardless of case, so the list order
    // and the first match in the lookups follow the file names.
    const QStringList names =
        folder.entryList({QStringLiteral("*.") + suffix}, QDir::Files | QDir::Readable,
                         QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names) {
        const QString path = folder.absoluteFilePath(name);
        const TIniFile ini(path);
        // Reads through the member fields SectionWithDisplayName and DisplayNameID, so changing
        // them changes both which files qualify and what DisplayName holds.
        const QString display = ini.readString(SectionWithDisplayName, DisplayNameID);
        if (display.isEmpty())
            continue; // a file that does not name its language is not offered
        // The item is created only after the display-name check, so a skipped file leaves no empty
        // entry.
        TLangIniListItem &item = Add();
        item.FileName = path;
        item.DisplayName = display;
        // These two names always come from INFO, whatever section the display name is read from.
        item.LangName_InEnglish = ini.readString(SectionInfo, QStringLiteral("LangName_InEnglish"));
        item.LangName_Native = ini.readString(SectionInfo, QStringLiteral("LangName_Native"));
    }
}

// The returned reference points into the vector and is invalidated by a later Add, because
// emplace_back may reallocate.
TLangIniListItem &TLangIniList::Add()
{
    m_items.emplace_back();
    return m_items.back();
}

// Returns the first item in list order whose native name matches, or nullptr; the pointer stays
// valid only while the list is not changed.
const TLangIniListItem *TLangIniList::GetItemByNativeName(const QString &name) const
{
    const QString wanted = NormalName(name);
    for (const auto &item : m_items) {
        if (NormalName(item.LangName_Native) == wanted)
            return &item;
    }
    return nullptr;
}

const TLangIniListItem *TLangIniList::GetItemByShortFileName(const QString &name) const
{
    const QString wanted = NormalName(name);
    for (const auto &item : m_items) {
        // Compares only the file part of the stored full path, so "german.ini" matches
        // ".../German.ini".
        if (NormalName(QFileInfo(item.FileName).fileName()) == wanted)
            return &item;
    }
    return nullptr;
}

TLangIniList PrepareLangIniList(const QString &langDir)
{
    TLangIniList list;
    // Set before the scan, because AddIniFilesFromDir reads these fields for every file.
    list.SectionWithDisplayName = SectionInfo;
    list.DisplayNameID = QStringLiteral("LangName_InEnglish");
    list.AddIniFilesFromDir(langDir, QStringLiteral("ini"));
    return list;
}

QString LangFileNameForLanguageId(int primaryLanguageId)
{
    static const std::map<int, const char *> files = {
        {0x01, "Arabic.ini"},     {0x02, "Bulgarian.ini"},     {0x04, "Chinese.ini"},
        {0x05, "Czech.ini"},      {0x06, "Danish.ini"},        {0x07, "German.ini"},
        {0x08, "Greek.ini"},      {0x0A, "Spanish.ini"},       {0x0B, "Finnish.ini"},
        {0x0C, "French.ini"},     {0x0D, "Hebrew.ini"},        {0x0E, "Hungarian.ini"},
        {0x0F, "Icelandic.ini"},  {0x10, "Italian.ini"},       {0x11, "Japanese.ini"},
        {0x12, "Korean.ini"},     {0x13, "Dutch.ini"},         {0x14, "Norwegian.ini"},
        {0x15, "Polish.ini"},     {0x16, "Portuguese_BR.ini"}, {0x18, "Romanian.ini"},
        {0x19, "Russian.ini"},    {0x1A, "Croatian.ini"},      {0x1B, "Slovak.ini"},
        {0x1C, "Albanian.ini"},   {0x1D, "Swedish.ini"},       {0x1E, "Thai.ini"},
        {0x1F, "Turkish.ini"},    {0x22, "Ukrainian.ini"},     {0x23, "Belarusian.ini"},
        {0x24, "Slovenian.ini"},  {0x25, "Estonian.ini"},      {0x26, "Latvian.ini"},
        {0x27, "Lithuanian.ini"}, {0x2A, "Vietnamese.ini"}};
    // Only the low 10 bits are looked up: 0x0407 & 0x3FF gives 0x07, so the result is
    // "German.ini". An id with no entry, 0 included, falls back to "English.ini".
    const auto it = files.find(primaryLanguageId & 0x3FF);
    return QString::fromLatin1(it == files.end() ? "English.ini" : it->second);
}

int PrimaryLanguageId(QLocale::Language language)
{
    // The primary-language numbers of locale identifiers. Serbian and Bosnian share Croatian's
    // number there, and so they share its language file.
    static const std::map<QLocale::Language, int> ids = {{QLocale::Arabic, 0x01},
                                                         {QLocale::Bulgarian, 0x02},
                                                         {QLocale::Catalan, 0x03},
                                                         {QLocale::Chinese, 0x04},
                                                         {QLocale::Czech, 0x05},
                                                         {QLocale::Danish, 0x06},
                                                         {QLocale::German, 0x07},
                                                         {QLocale::Greek, 0x08},
                                                         {QLocale::English, 0x09},
                                                         {QLocale::Spanish, 0x0A},
                                                         {QLocale::Finnish, 0x0B},
                                                         {QLocale::French, 0x0C},
                                                         {QLocale::Hebrew, 0x0D},
                                                         {QLocale::Hungarian, 0x0E},
                                                         {QLocale::Icelandic, 0x0F},
                                                         {QLocale::Italian, 0x10},
                                                         {QLocale::Japanese, 0x11},
                                                         {QLocale::Korean, 0x12},
                                                         {QLocale::Dutch, 0x13},
                                                         {QLocale::NorwegianBokmal, 0x14},
                                                         {QLocale::NorwegianNynorsk, 0x14},
                                                         {QLocale::Polish, 0x15},
                                                         {QLocale::Portuguese, 0x16},
                                                         {QLocale::Romanian, 0x18},
                                                         {QLocale::Russian, 0x19},
                                                         {QLocale::Croatian, 0x1A},
                                                         {QLocale::Serbian, 0x1A},
                                                         {QLocale::Bosnian, 0x1A},
                                                         {QLocale::Slovak, 0x1B},
                                                         {QLocale::Albanian, 0x1C},
                                                         {QLocale::Swedish, 0x1D},
                                                         {QLocale::Thai, 0x1E},
                                                         {QLocale::Turkish, 0x1F},
                                                         {QLocale::Ukrainian, 0x22},
                                                         {QLocale::Belarusian, 0x23},
                                                         {QLocale::Slovenian, 0x24},
                                                         {QLocale::Estonian, 0x25},
                                                         {QLocale::Latvian, 0x26},
                                                         {QLocale::Lithuanian, 0x27},
                                                         {QLocale::Vietnamese, 0x2A}};
    const auto it = ids.find(language);
    // 0 for languages missing from the table. 0 is not a key of the file table, so such a language
    // ends up with "English.ini". English itself (0x09) and Catalan (0x03) also have no file entry
    // and get "English.ini" too.
    return it == ids.end() ? 0 : it->second;
}

QString InitLang(TAppStrings &strings, const QString &langDir, bool firstRun,
                 const QString &settingsFile, const QLocale &locale,
                 const QString &currentLanguageIni)
{
    // A later run loads the saved LanguageIni, joined to langDir. When the setting is empty,
    // nothing is loaded and the empty name is returned.
    if (!firstRun) {
        const TIniFile settings(settingsFile);
        const QString languageIni = settings.readString(SectionMain, QStringLiteral("LanguageIni"));
        if (!languageIni.isEmpty())
            strings.LoadFromFile(QDir(langDir).filePath(languageIni));
        return languageIni;
    }
    // First run: the locale picks the file. A German locale gives 0x07, then "German.ini", then
    // langDir/German.ini.
    const QString name = LangFileNameForLanguageId(PrimaryLanguageId(locale.language()));
    const QString path = QDir(langDir).filePath(name);
    // When the file is absent, no texts are loaded and the caller's current LanguageIni is kept.
    if (!QFileInfo(path).isFile())
        return currentLanguageIni;
    strings.LoadFromFile(path);
    return name;
}

bool ChangeLanguage(TAppStrings &strings, const TLangIniList &list, const QString &nativeName,
                    QString &languageIni)
{
    const TLangIniListItem *item = list.GetItemByNativeName(nativeName);
    if (!item)
        return false;
    // Only the short file name is stored. InitLang later joins it to the language folder again.
    languageIni = QFileInfo(item->FileName).fileName();
    // Resetting to English first means that keys the file lacks show English text, not text left
    // from the previous language.
    strings.SetEN();
    strings.LoadFromFile(item->FileName);
    return true;
}
