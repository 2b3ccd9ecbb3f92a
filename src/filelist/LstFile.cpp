/*
 * Converts between the file list and ".LST" text. Saving joins each row's full path with CR LF and
 * writes the result through QSaveFile, so a failed write leaves the old file in place. Loading
 * accepts only a regular file, decodes its bytes, splits them into lines, and tidies each line's
 * folder. It makes relative lines absolute against the current folder before handing the paths to
 * the list, checked.
 */
#include "filelist/LstFile.h"

#include "base/IniFile.h"
#include "filelist/FileList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

QString FileListToText(const TFileList &list)
{
    QString text;
    for (int row = 0; row < list.rowCount(); ++row) {
        text += list.GetNgFullFileName(row);
        // CR LF follows every row, the last one too, so an empty list gives an empty text.
        text += QStringLiteral("\r\n");
    }
    return text;
}

bool SaveFileList(const TFileList &list, const QString &fileName)
{
    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file, and fileName is replaced only when commit succeeds.
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = FileListToText(list).toUtf8();
    // A short write returns before commit, so the temporary file is discarded and the old file
    // stays untouched.
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

namespace {

QString ListLineToPath(const QString &line)
{
    // "/music/./clip.flv" gives the folder "/music/.". One point and then the slashes are chopped,
    // and the result is "/music/clip.flv".
    const qsizetype slash = line.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return line;
    QString folder = line.left(slash);
    const QString name = line.mid(slash + 1);
    // A "." folder at the end goes; a folder whose name merely ends in a point is a real name here.
    if (folder.endsWith(QLatin1String("/.")))
        folder.chop(1);
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    // "/clip.flv" leaves an empty folder, so the line is returned unchanged and keeps its leading
    // slash.
    if (folder.isEmpty())
        return line;
    return folder + QLatin1Char('/') + name;
}

} // namespace

QStringList FileListPathsFromText(const QString &text)
{
    // Static, so the expression is compiled once. CR LF is tried first so that it splits as one
    // break and not as two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList paths;
    const QStringList lines = text.split(lineBreak);
    const QDir current = QDir::current();
    for (const QString &line : lines) {
        // Only whitespace-only lines are dropped. Other lines are not trimmed, so leading or
        // trailing blanks stay part of the path.
        if (line.trimmed().isEmpty())
            continue;
        const QString path = ListLineToPath(line);
        // cleanPath folds "." and ".." in a relative line: "../a.flv" read in /home/u/x becomes
        // /home/u/a.flv. Absolute lines are left exactly as ListLineToPath returned them.
        paths.append(QDir::isAbsolutePath(path) ? path
                                                : QDir::cleanPath(current.absoluteFilePath(path)));
    }
    return paths;
}

bool ReadFileListPaths(const QString &fileName, QStringList &paths)
{
    // Only regular files: opening a FIFO or a device would wait for a writer forever.
    if (!QFileInfo(fileName).isFile())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // A read error after a successful open also fails. paths is only assigned on success, so the
    // caller's list is left untouched otherwise.
    if (file.error() != QFileDevice::NoError)
        return false;
    paths = FileListPathsFromText(DecodeTextBytes(bytes));
    return true;
}

bool LoadFileList(TFileList &list, const QString &fileName)
{
    QStringList paths;
    if (!ReadFileListPaths(fileName, paths))
        return false;
    // true adds every row checked.
    list.AddFilesToList(paths, true);
    return true;
}
