/*
 * Collects the matching files below a folder in two passes. The first pass walks breadth first up
 * to a depth limit and gathers folders. A set of canonical folder paths guards it, so linked loops
 * end. The second pass sorts those folders naturally, lists each one again with the same filters,
 * and appends its matching files, also sorted naturally. The helpers normalise the root, decide
 * whether the mask filters at all, and build the listing filters that both passes share.
 */
#include "filelist/FolderScan.h"

#include "base/Utils.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

bool MatchesEverything(const QString &mask)
{
    // An empty mask counts as match-all too, so no regular expression is ever built for it.
    return mask.isEmpty() || mask == QLatin1String("*") || mask == QLatin1String("*.*");
}

QString ScanRoot(const QString &root)
{
    QString path = QDir::fromNativeSeparators(root);
    // Trailing separators are cut but a lone "/" is kept. "/data/clips//" becomes "/data/clips",
    // while "/" stays "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QFileInfo(path).absoluteFilePath();
}

// The identity of a folder for the loop guard: where its links finally lead.
QString RealFolder(const QString &path)
{
    // canonicalFilePath is empty for a path that no longer exists, so the plain path serves as the
    // identity then.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

QDir::Filters ListFilters(bool includeHidden)
{
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    if (includeHidden)
        filters |= QDir::Hidden;
    return filters;
}

} // namespace

void FindFilesRecursive(const QString &mask, const QString &root, QStringList &result,
                        const TScanProgress &progress, int maxDepth, bool includeHidden,
                        bool followLinks)
{
    const QString rootPath = ScanRoot(root);
    if (!QFileInfo(rootPath).isDir())
        return;
    const QDir::Filters filters = ListFilters(includeHidden);

    QStringList folders{rootPath};
    // seen holds canonical paths. Two links to one folder, or a link pointing back up the tree,
    // therefore add that folder only once.
    QSet<QString> seen{RealFolder(rootPath)};
    QStringList level{rootPath};
    int count = 0;
    // depth counts listing rounds. With maxDepth 1 only root is listed here, so root and its
    // direct subfolders get their files collected. With 0 or less the loop never runs and only
    // root's own files are collected.
    for (int depth = 1; depth <= maxDepth && !level.isEmpty(); ++depth) {
        QStringList next;
        for (const QString &folder : std::as_const(level)) {
            QDirIterator it(folder, filters);
            while (it.hasNext()) {
                it.next();
                const QFileInfo entry = it.fileInfo();
                // Without followLinks a linked folder is neither collected nor descended into.
                // Without that check a link would still count as a folder, because isDir follows
                // links.
                if (entry.isDir() && (followLinks || !entry.isSymLink())) {
                    const QString path = entry.absoluteFilePath();
                    if (!seen.contains(RealFolder(path))) {
                        seen.insert(RealFolder(path));
                        folders.append(path);
                        next.append(path);
                    }
                }
                // count runs on across all folders. A false from progress ends only the listing of
                // the current folder: the other folders of this level and the deeper levels are
                // still walked.
                if (progress && !progress(++count))
                    break;
            }
        }
        level = next;
    }

    // The breadth-first order of the walk is replaced here by natural order of the full paths, and
    // the second pass uses this order.
    SortNatural(folders);

    const bool all = MatchesEverything(mask);
    // The pattern is case-insensitive, so "*.flv" also matches "CLIP.FLV". When the mask matches
    // everything an empty pattern is built and never used.
    const QRegularExpression pattern(all ? QString()
                                         : QRegularExpression::wildcardToRegularExpression(mask),
                                     QRegularExpression::CaseInsensitiveOption);
    for (const QString &folder : std::as_const(folders)) {
        QStringList files;
        // The same filters as in the walk. A folder that has vanished since the walk simply yields
        // no entries.
        QDirIterator it(folder, filters);
        while (it.hasNext()) {
            it.next();
            const QFileInfo entry = it.fileInfo();
            // Folders, and links to folders, are skipped because isDir follows links. Only files
            // are matched against the mask.
            if (entry.isDir())
                continue;
            if (!all && !pattern.match(entry.fileName()).hasMatch())
                continue;
            files.append(entry.absoluteFilePath());
        }
        SortNatural(files);
        result.append(files);
    }
}
