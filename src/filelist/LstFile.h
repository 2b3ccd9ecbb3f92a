#pragma once

#include <QString>
#include <QStringList>

class TFileList;

// ".LST" file lists: one full path per line. Written as UTF-8 without byte-order mark with CR LF
// line ends; read with a UTF-8 or UTF-16 byte-order mark honoured (UTF-8 without one) and CR, LF or
// CR LF accepted.

// The text of a list file for the rows of the list, one line per row in row order (a chapter row
// repeats its file's path).
QString FileListToText(const TFileList &list);
// Writes the list file; false when it cannot be written (an existing file is then left as it was).
bool SaveFileList(const TFileList &list, const QString &fileName);

// The paths a list file's text names, in order: each line's folder loses one trailing "." and its
// trailing separators and is joined to the name with one "/". A relative line is taken relative
// to the current folder, as a relative name given to the adding is. Blank lines are left out.
QStringList FileListPathsFromText(const QString &text);

// The paths a list file names (FileListPathsFromText of its decoded text). False when the file
// cannot be read or is no regular file.
bool ReadFileListPaths(const QString &fileName, QStringList &paths);

// Adds the files a list file names, checked, in order (duplicates, missing and unaccepted files are
// skipped by the list), waiting for the analyses as TFileList::AddFilesToList does. False when the
// file cannot be read; nothing is added then.
bool LoadFileList(TFileList &list, const QString &fileName);
