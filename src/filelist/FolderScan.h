#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Called between the entries found while folders are listed, with a running count; false stops
// the listing of the current folder.
using TScanProgress = std::function<bool(int count)>;

inline constexpr int DefaultScanDepth = 20;

// Collects the files below root whose names match mask ("*.*" and "*" match every name), as full
// paths. Folders are found breadth first, at most maxDepth levels below root, then visited in
// natural order (SortNatural: clip2 before clip10), and the files of each folder come in that
// order too, whatever order the file system lists them in. Hidden entries are listed when
// includeHidden is set; linked folders are followed when followLinks is set, each real folder at
// most once (so a link loop ends). Unreadable folders and entries that vanish meanwhile are
// skipped. Appends to result.
void FindFilesRecursive(const QString &mask, const QString &root, QStringList &result,
                        const TScanProgress &progress = {}, int maxDepth = DefaultScanDepth,
                        bool includeHidden = true, bool followLinks = true);
