/*
 * Reads and writes INI list files of active/value entries, such as the output-folder list.
 * LoadListFile turns every section into a TListFileRec: it strips the value's brackets, optionally
 * normalizes folders and makes relative values absolute. ListFileText builds the whole file text,
 * and SaveListFile hands that text to TIniFile for writing. RemoveDuplicateItems keeps the last of
 * equal entries. LoadListFiles and SaveListFiles apply all this to the output-folder list in
 * TAppParams, and LoadComboList turns a list into combo-box content.
 */
#include "settings/ListFiles.h"

#include "base/IniFile.h"
#include "settings/AppParams.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

// Example: "C:/Music/." becomes "C:/Music" and "/music//" becomes "/music". Only "/" is treated as
// a separator, and "/" alone becomes empty, which the loader then skips.
QString NormalizeFolder(QString value)
{
    if (value.endsWith(QLatin1Char('.')))
        value.chop(1);
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

// Removes at most one bracket from each end, each end on its own: "[ x ]" becomes " x " and "[x"
// becomes "x".
QString UnbracketValue(QString value)
{
    if (value.startsWith(QLatin1Char('[')))
        value.remove(0, 1);
    if (value.endsWith(QLatin1Char(']')))
        value.chop(1);
    return value;
}

// Example: " c:/a " becomes "C:/A/" with ignoreCase, the same key as "C:/a/", so the two count as
// duplicates.
QString DuplicateKey(const QString &value, bool ignoreCase)
{
    QString key = value.trimmed();
    if (!key.endsWith(QLatin1Char('/')))
        key += QLatin1Char('/');
    return ignoreCase ? key.toUpper() : key;
}

const QString ListSectionPrefix = QStringLiteral("Item_");

} // namespace

void LoadListFile(const QString &fileName, TListFileRecs &items, bool normalizeFolders)
{
    if (!QFileInfo(fileName).isFile())
        return;
    TIniFile ini;
    if (!ini.load(fileName))
        return;
    const QStringList sections = ini.sections();
    for (const QString &section : sections) {
        // Sections with blank names are skipped; any other section name counts as an entry.
        if (section.trimmed().isEmpty())
            continue;
        QString value = UnbracketValue(ini.readString(section, QStringLiteral("Value")));
        if (normalizeFolders)
            value = NormalizeFolder(value);
        if (value.isEmpty())
            continue;
        // A relative entry means the current folder, as a relative name given to the adding does.
        // Blanks around an absolute path are part of the value and leave it as it is.
        if (QDir::isRelativePath(value.trimmed()))
            value = QDir::current().absoluteFilePath(value);
        TListFileRec rec;
        // An entry without an Active key counts as active.
        rec.Active = ini.readBool(section, QStringLiteral("Active"), true);
        rec.ItemValue = value;
        items.push_back(rec);
    }
}

QString ListFileText(const TListFileRecs &items, bool encodingComment, bool normalizeFolders,
                     const QString &comment)
{
    const QString eol = QStringLiteral("\r\n");
    QString text;
    if (encodingComment)
        text += QStringLiteral(";Encoding: UTF-8") + eol;
    if (!comment.isEmpty())
        text += QLatin1Char(';') + comment + eol;
    int number = 0;
    for (const TListFileRec &item : items) {
        ++number;
        const QString value = normalizeFolders ? NormalizeFolder(item.ItemValue) : item.ItemValue;
        // Entries are numbered from 1 with at least two digits: the 7th is "[Item_07]" and the
        // 100th is "[Item_100]".
        text += QLatin1Char('[') + ListSectionPrefix +
                QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')) + QLatin1Char(']') + eol;
        text +=
            QStringLiteral("Active=") + (item.Active ? QLatin1Char('1') : QLatin1Char('0')) + eol;
        // The brackets keep leading and trailing blanks of the value; the loader removes them
        // again.
        text += QStringLiteral("Value=[") + value + QLatin1Char(']') + eol;
        // A blank line follows each entry.
        text += eol;
    }
    return text;
}

bool SaveListFile(const QString &fileName, const TListFileRecs &items, bool encodingComment,
                  bool normalizeFolders, const QString &comment)
{
    // The text is laid out here (comments, blank lines between entries); TIniFile keeps such
    // lines as they are and does the atomic write.
    TIniFile ini;
    ini.loadFromText(ListFileText(items, encodingComment, normalizeFolders, comment));
    // TIniFile writes the text as UTF-8 with a byte-order mark.
    return ini.save(fileName, TIniFile::Encoding::Utf8Bom);
}

void RemoveDuplicateItems(TListFileRecs &items, bool ignoreCase)
{
    // Empty lists and lists of more than 1000 entries are returned unchanged.
    if (items.empty() || items.size() > 1000)
        return;
    QHash<QString, size_t> lastIndex;
    for (size_t i = 0; i < items.size(); ++i)
        lastIndex.insert(DuplicateKey(items[i].ItemValue, ignoreCase), i);
    TListFileRecs survivors;
    survivors.reserve(lastIndex.size());
    for (size_t i = 0; i < items.size(); ++i) {
        // Example with ignoreCase: [A, B, a] gives the keys A/, B/, A/ and the last indexes A/→2
        // and B/→1, so the result is [B, a].
        if (lastIndex.value(DuplicateKey(items[i].ItemValue, ignoreCase)) == i)
            survivors.push_back(items[i]);
    }
    items = std::move(survivors);
}

int AddListFileItem(TListFileRecs &items, bool active, const QString &value)
{
    items.push_back(TListFileRec{active, value});
    return int(items.size()) - 1;
}

void ClearListFileItems(TListFileRecs &items)
{
    items.clear();
}

void LoadListFiles(TAppParams &params)
{
    LoadListFile(params.ListFile_Directories, params.ArrListOutputDirectories, true);
    // Duplicates are compared ignoring case, and folders are normalized on load.
    RemoveDuplicateItems(params.ArrListOutputDirectories, true);
}

bool SaveListFiles(TAppParams &params)
{
    // The list may live apart from the shipped data (an installed program).
    if (!QDir().mkpath(QFileInfo(params.ListFile_Directories).absolutePath()))
        return false;
    // Deduplicates the list in params itself, not only the saved copy.
    RemoveDuplicateItems(params.ArrListOutputDirectories, true);
    // Framed by the leading ";" and the trailing CR LF, this writes three comment lines: ";",
    // ";List of directories" and ";".
    const QString comment = QStringLiteral("\r\n;List of directories\r\n;");
    return SaveListFile(params.ListFile_Directories, params.ArrListOutputDirectories, true, true,
                        comment);
}

TComboListContent LoadComboList(const QString &currentText, const TListFileRecs &items)
{
    TComboListContent content;
    for (const TListFileRec &item : items) {
        // Inactive entries stay in the list but are not offered.
        if (item.Active)
            content.Items.append(item.ItemValue);
    }
    content.Text = currentText;
    return content;
}
