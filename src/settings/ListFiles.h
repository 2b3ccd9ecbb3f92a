#pragma once

#include "settings/ListFileRec.h"

#include <QString>
#include <QStringList>

struct TAppParams;

// INI lists of TListFileRec entries (the output-folder list "directories.ini" among them): one
// section per entry, "Item_01", "Item_02", ..., each with "Active" and "Value" (the value in
// square brackets so that leading and trailing blanks survive). UTF-8 with byte-order mark, CR LF.

// Appends the entries of the file to items (which is not emptied first). Every section counts,
// whatever its name; an empty value is skipped. With normalizeFolders a value loses one trailing
// "." and its trailing separators. A relative value is taken relative to the current folder. A
// missing or unreadable file leaves items unchanged.
void LoadListFile(const QString &fileName, TListFileRecs &items, bool normalizeFolders);

// The text SaveListFile writes (without the byte-order mark).
QString ListFileText(const TListFileRecs &items, bool encodingComment, bool normalizeFolders,
                     const QString &comment);
// False when the file cannot be written; an existing file is then left as it was.
bool SaveListFile(const QString &fileName, const TListFileRecs &items, bool encodingComment,
                  bool normalizeFolders, const QString &comment);

// Of entries whose values are equal (trimmed, with a trailing separator, and upper-cased when
// ignoreCase), the last survives; the survivors keep their order. Lists of more than 1000 entries
// are left as they are.
void RemoveDuplicateItems(TListFileRecs &items, bool ignoreCase);
int AddListFileItem(TListFileRecs &items, bool active, const QString &value); // the new index
void ClearListFileItems(TListFileRecs &items);

// The output-folder list at start-up and shutdown.
void LoadListFiles(TAppParams &params);
bool SaveListFiles(TAppParams &params); // false when the folder or the file cannot be written

// What a combo box shows after it is filled from a list: the values of the active entries, and
// the text it showed before (kept even when it is none of the choices).
struct TComboListContent
{
    QStringList Items;
    QString Text;
};
TComboListContent LoadComboList(const QString &currentText, const TListFileRecs &items);
