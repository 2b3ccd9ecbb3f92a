/*
 * Tests FindFilesRecursive on real folder trees. It checks the order of the results (a folder's
 * files first, then its subfolders, with names compared case-insensitively and numbers naturally),
 * matching of the mask, hiding of dot entries, the depth limit, link loops, broken links and
 * unreadable folders, and the progress callback that can stop the search. The fixture's Scan runs
 * a search over the temporary folder and returns paths relative to it, so expectations stay short.
 */
#include "FileListTestUtil.h"

#include "filelist/FolderScan.h"
#include "support/Unprivileged.h"

#include <QFile>

using namespace FileListTest;

namespace {

class FolderScan : public ::testing::Test
{
protected:
    QString Make(const QString &relative) { return MakeFile(m_dir.filePath(relative)); }
    QString Root() const { return m_dir.path(); }
    QStringList Relative(const QStringList &paths) const
    {
        QStringList out;
        for (const QString &p : paths)
            out << QDir(Root()).relativeFilePath(p);
        return out;
    }
    QStringList Scan(const QString &mask = QStringLiteral("*.*"), int depth = DefaultScanDepth,
                     bool hidden = true, bool links = true)
    {
        QStringList result;
        // The empty callback means no progress reports and no early stop.
        FindFilesRecursive(mask, Root(), result, {}, depth, hidden, links);
        return Relative(result);
    }
    QTemporaryDir m_dir;
};

TEST_F(FolderScan, FoldersInNameOrderFilesOfEachFolderTogether)
{
    Make(QStringLiteral("root.flv"));
    Make(QStringLiteral("Beta/b.flv"));
    Make(QStringLiteral("alpha/a.flv"));
    Make(QStringLiteral("alpha/Zeta/z.flv"));
    Make(QStringLiteral("alpha/zeta2/deeper/d.flv"));
    QDir().mkpath(m_dir.filePath(QStringLiteral("empty")));
    const QStringList found = Scan();
    // A folder's own files come before its subfolders. "alpha" precedes "Beta", so case is
    // ignored. The empty folder adds nothing.
    const QStringList expected{"root.flv", "alpha/a.flv", "alpha/Zeta/z.flv",
                               "alpha/zeta2/deeper/d.flv", "Beta/b.flv"};
    EXPECT_EQ(found, expected);

    // With a trailing separator on the root the same files come back as full paths.
    QStringList withSlash;
    // A separator at the end of the root does not double the separator in the results.
    FindFilesRecursive(QStringLiteral("*.*"), Root() + QStringLiteral("/"), withSlash);
    EXPECT_EQ(withSlash.first(), m_dir.filePath(QStringLiteral("root.flv")));
    EXPECT_EQ(withSlash.size(), 5);
}

TEST_F(FolderScan, FilesAndFoldersInNaturalOrder)
{
    // Made in an order unlike the wanted one, so the file system's own order cannot pass.
    QStringList expected;
    // Natural order puts clip2 before clip10, and part9 before part10.
    for (const int n : {7, 12, 1, 10, 3, 11, 2, 9, 5, 4, 8, 6})
        Make(QStringLiteral("clip%1.flv").arg(n));
    for (const int n : {10, 9, 1})
        Make(QStringLiteral("part%1/x.flv").arg(n));
    for (int n = 1; n <= 12; ++n)
        expected << QStringLiteral("clip%1.flv").arg(n);
    expected << "part1/x.flv"
             << "part9/x.flv"
             << "part10/x.flv";
    EXPECT_EQ(Scan(), expected);
}

TEST_F(FolderScan, MaskHiddenEntriesAndMissingRoot)
{
    Make(QStringLiteral("a.flv"));
    Make(QStringLiteral("noext"));
    Make(QStringLiteral(".hidden.flv"));
    Make(QStringLiteral(".hiddendir/h.flv"));
    Make(QStringLiteral("b.TXT"));
    // Sorted because only the set of results is checked here.
    QStringList all = Scan();
    all.sort();
    // "*.*" also matches "noext", which has no dot.
    EXPECT_EQ(all, QStringList({".hidden.flv", ".hiddendir/h.flv", "a.flv", "b.TXT", "noext"}));
    QStringList flv = Scan(QStringLiteral("*.flv"));
    flv.sort();
    EXPECT_EQ(flv, QStringList({".hidden.flv", ".hiddendir/h.flv", "a.flv"}));
    // The mask ignores case: "*.txt" finds b.TXT.
    EXPECT_EQ(Scan(QStringLiteral("*.txt")), QStringList({"b.TXT"}));
    // With hidden off, both the dot file and everything inside the dot folder are left out.
    QStringList visible = Scan(QStringLiteral("*.*"), DefaultScanDepth, false);
    visible.sort();
    EXPECT_EQ(visible, QStringList({"a.flv", "b.TXT", "noext"}));

    QStringList none;
    // A missing root and a root that is a file both give nothing, and no error is raised.
    FindFilesRecursive(QStringLiteral("*.*"), m_dir.filePath(QStringLiteral("missing")), none);
    FindFilesRecursive(QStringLiteral("*.*"), m_dir.filePath(QStringLiteral("a.flv")), none);
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(FolderScan, DepthLimit)
{
    QString folder;
    // One file per level, at d1/f1.flv, d1/d2/f2.flv, and so on down to level 22.
    for (int level = 1; level <= 22; ++level) {
        folder += QStringLiteral("d%1/").arg(level);
        Make(folder + QStringLiteral("f%1.flv").arg(level));
    }
    const QStringList found = Scan();
    // The default depth reaches d20 but not d21 or d22.
    ASSERT_EQ(found.size(), 20);
    EXPECT_TRUE(found.last().endsWith(QLatin1String("d20/f20.flv")));
    // Depth n yields the files in levels d1 to dn; depth 0 finds nothing, since the root itself
    // holds no file here.
    EXPECT_EQ(Scan(QStringLiteral("*.*"), 2).size(), 2);
    EXPECT_EQ(Scan(QStringLiteral("*.*"), 0).size(), 0);
}

TEST_F(FolderScan, LinkLoopsAndBrokenLinksEnd)
{
    Make(QStringLiteral("a/x.flv"));
    Make(QStringLiteral("b/y.flv"));
    const auto link = [&](const QString &target, const QString &name) {
        ASSERT_TRUE(QFile::link(target, m_dir.filePath(name)));
    };
    // "up" and "self" point back at folders already being searched; "tob" reaches b a second way;
    // "broken" has no target.
    link(Root(), QStringLiteral("a/up"));
    link(m_dir.filePath(QStringLiteral("a")), QStringLiteral("a/self"));
    link(m_dir.filePath(QStringLiteral("b")), QStringLiteral("a/tob"));
    link(m_dir.filePath(QStringLiteral("gone")), QStringLiteral("a/broken"));
    const QStringList found = Scan();
    // Each real folder is listed once; the broken link is reported like a file (and later
    // refused as missing).
    EXPECT_EQ(found.count(QStringLiteral("a/x.flv")), 1);
    // The three results are x.flv, y.flv (found once, though two ways lead there) and the broken
    // link.
    EXPECT_EQ(found.size(), 3) << found.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("a/broken")));

    // Without following links only the real folders are searched.
    const QStringList plain = Scan(QStringLiteral("*.flv"), DefaultScanDepth, true, false);
    EXPECT_EQ(plain, QStringList({"a/x.flv", "b/y.flv"}));
}

TEST_F(FolderScan, UnreadableFolderIsSkipped)
{
    // Root reads any folder: the check runs as an ordinary user.
    const TNobodyRun nobody = RerunAsNobodyIfRoot();
    if (!nobody.SkipReason.isEmpty())
        GTEST_SKIP() << nobody.SkipReason.toStdString();
    if (nobody.Done)
        return;
    Make(QStringLiteral("open/o.flv"));
    Make(QStringLiteral("shut/s.flv"));
    const QString shut = m_dir.filePath(QStringLiteral("shut"));
    // All permissions are removed, so the folder cannot be listed.
    QFile::setPermissions(shut, QFileDevice::Permissions());
    const QStringList found = Scan();
    // The owner's permissions are restored so the temporary folder can be deleted afterwards.
    QFile::setPermissions(shut,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(found.contains(QStringLiteral("open/o.flv")));
    EXPECT_FALSE(found.contains(QStringLiteral("shut/s.flv")));
}

TEST_F(FolderScan, ProgressCallbackCountsAndStops)
{
    for (int i = 0; i < 5; ++i)
        Make(QStringLiteral("s%1/f.flv").arg(i));
    QList<int> counts;
    QStringList result;
    // The callback is told the running count of entries, which rises by one each time: 1, 2, 3, …
    FindFilesRecursive(QStringLiteral("*.*"), Root(), result, [&](int count) {
        counts << count;
        return true;
    });
    EXPECT_EQ(result.size(), 5);
    ASSERT_FALSE(counts.isEmpty());
    for (int i = 0; i < counts.size(); ++i)
        EXPECT_EQ(counts[i], i + 1);

    // Stopping at the first entry ends the listing of the root: of the five sub-folders only the
    // one already found is searched.
    result.clear();
    // Returning false at the first entry ends the root's listing, so only one file is found.
    FindFilesRecursive(QStringLiteral("*.*"), Root(), result, [](int) { return false; });
    EXPECT_EQ(result.size(), 1);
}

} // namespace
