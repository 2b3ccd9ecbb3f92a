/*
 * Tests for adding many files at once through AddFilesToList: the order of the rows, dropping of
 * duplicates and non-files, chapter rows placed after their file, the hooks called during a batch,
 * stopping on the abort flag, files that vanish mid-add, and an add started inside another. The
 * fixture's MakeCopies writes copies of a media fixture whose written order differs from their
 * sorted order, so a list that sorts its input would fail. Most tests switch the list to faQuick
 * so that real analysis runs on the copies.
 */
#include "FileListTestUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>

using namespace FileListTest;

namespace {

class FileListBulkAdd : public ListFixture
{
protected:
    // Copies of the fixture under names whose order differs from their sorted order.
    QStringList MakeCopies(const QString &fixture, int count)
    {
        // Copy i is named ((i * 7) % count) with three digits. For count 24 that gives 000, 007,
        // 014, 021, 004, … These names are all distinct while count is not a multiple of 7,
        // because 7 and count then share no factor.
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths << Fixtures::CopyTo(
                fixture, Path(QStringLiteral("copies")),
                QStringLiteral("%1.flv").arg((i * 7) % count, 3, 10, QLatin1Char('0')));
        return paths;
    }
};

TEST_F(FileListBulkAdd, RowsKeepTheOrderOfTheNamesAndDuplicatesAreExact)
{
    // Repeated with one and with three worker threads, so the order of the rows must not depend on
    // how the analysis work is spread.
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        list.ClearFileList();
        TFileListAddSettings s = ToolSettings(faQuick);
        s.WorkerThreads = threads;
        list.SetAddSettings(s);
        const QStringList copies = MakeCopies(Fixtures::FlvMp3(), 24);
        // This file becomes row 0 before the batch and is not counted in the batch's return value.
        list.AddToList(copies[5], true); // already listed before the batch
        QStringList names = copies;
        names.insert(3, copies[10]);           // the same path twice
        // The upper-case name does not exist on a case-sensitive file system, so it is dropped as
        // a missing file.
        names.insert(8, copies[11].toUpper()); // other case: missing on Linux
        // The folder x does not exist, so the name only reaches copies[12] if it is cleaned
        // lexically; it then duplicates copies[12].
        names.insert(9, Path(QStringLiteral("copies/x/../")) + QFileInfo(copies[12]).fileName());
        names.insert(0, Path(QStringLiteral("missing.flv")));
        names.append(Path(QStringLiteral("copies/readme.txt")));

        int listChanges = 0;
        const auto connection =
            QObject::connect(&list, &TFileList::ListChanged, [&] { ++listChanges; });
        // The names are 24 copies plus five extra entries. Of these, 23 are added: every copy
        // except copies[5], which was already listed. They are added unchecked, since the second
        // argument is false.
        const int added = list.AddFilesToList(names, false);
        QObject::disconnect(connection);

        EXPECT_EQ(added, 23);
        // First occurrences win; the names that are no files are dropped.
        QStringList expected{copies[5]};
        // Builds the expected order independently of the list: cleaned names that are existing
        // .flv files, first occurrence only, after the pre-listed row.
        for (const QString &name : std::as_const(names)) {
            const QString path = QDir::cleanPath(name);
            if (QFileInfo(path).isFile() && path.endsWith(QLatin1String(".flv")) &&
                !expected.contains(path))
                expected << path;
        }
        ASSERT_EQ(expected.size(), 24);
        EXPECT_EQ(FullNames(list), expected);
        // Starts at row 1 because row 0 is the pre-listed, checked file. The batch rows continue
        // its numbering as 2, 3, …
        for (int row = 1; row < list.rowCount(); ++row) {
            EXPECT_EQ(list.CellInt(row, colNo), row + 1);
            EXPECT_FALSE(list.CellBool(row, colActive));
            EXPECT_NEAR(list.CellFloat(row, colDuration), 5000, 150) << row;
            EXPECT_EQ(list.CellText(row, colAudioCodec), QStringLiteral("MP3")) << row;
        }
        // One ListChanged signal for each added file, not one for the whole batch.
        EXPECT_EQ(listChanges, 23);
        // Every row is checked so the footer averages all 24 rows.
        list.CheckAll();
        // The footer's number follows the default locale; pinned, so that any machine shows "."
        const QLocale before;
        QLocale::setDefault(QLocale::c());
        list.CalcFooter();
        QLocale::setDefault(before);
        EXPECT_EQ(list.FooterText(colAudioBitrate), QStringLiteral("AVG  128.00"));
    }
}

// Chapters of a file are inserted as their own rows directly after it, within a batch.
TEST_F(FileListBulkAdd, ChaptersFollowTheirFileInABatch)
{
    SetMode(faQuick);
    const QStringList flv = MakeCopies(Fixtures::FlvMp3(), 3);
    const QString f4v = Fixtures::F4vChapters();
    // The second f4v is a duplicate and is dropped. The f4v gives its own row (type 0) and three
    // chapter rows (type 1), so 4 files + 3 chapters = 7 rows.
    list.AddFilesToList({flv[0], f4v, flv[1], f4v, flv[2]}, true);
    ASSERT_EQ(list.rowCount(), 7);
    EXPECT_EQ(Column(list, colFileType), QStringList({"0", "0", "1", "1", "1", "0", "0"}));
    // Chapter rows take part in the row numbering.
    EXPECT_EQ(Column(list, colNo), QStringList({"1", "2", "3", "4", "5", "6", "7"}));
    // A chapter row reports the full name of the file it belongs to.
    EXPECT_EQ(list.GetNgFullFileName(4), f4v);
}

// With 25 files, repainting is suspended and resumed and the view scrolled before the files at
// indexes 0, 10 and 20. A final suspend/resume pair follows, with no scroll.
TEST_F(FileListBulkAdd, HooksRunBeforeEveryTenthFile)
{
    SetMode(faQuick);
    const QStringList copies = MakeCopies(Fixtures::FlvMp3(), 25);
    QStringList events;
    TAddHooks hooks;
    // on == true means repainting is suspended, which is recorded as "off".
    hooks.SetRepaintSuspended = [&](bool on) { events << (on ? "off" : "on"); };
    hooks.ScrollToLastRow = [&] { events << QStringLiteral("scroll %1").arg(list.rowCount()); };
    list.AddFilesToList(copies, true, hooks);
    EXPECT_EQ(list.rowCount(), 25);
    const QStringList expected{"off", "on", "scroll 0",  "off", "on", "scroll 10",
                               "off", "on", "scroll 20", "off", "on"};
    EXPECT_EQ(events, expected);
}

TEST_F(FileListBulkAdd, AbortStopsBeforeTheNextFile)
{
    // Checked both without analysis and with quick analysis.
    for (TFileAnalysis mode : {faNone, faQuick}) {
        SCOPED_TRACE(int(mode));
        list.ClearFileList();
        SetMode(mode);
        const QStringList copies = MakeCopies(Fixtures::FlvMp3(), 40);

        // A flag already set before the add stops it before the first file.
        list.SetAbortAdding(true);
        EXPECT_EQ(list.AddFilesToList(copies, true), 0);
        EXPECT_EQ(list.rowCount(), 0);
        // The flag stays set until it is cleared, so it must be reset before the next add.
        list.SetAbortAdding(false);

        // The window closes while the event loop runs during the add.
        TAddHooks hooks;
        // The scroll hook runs before every tenth file. At 10 rows it sets the flag, so the 11th
        // file is never added.
        hooks.ScrollToLastRow = [&] {
            if (list.rowCount() >= 10)
                list.SetAbortAdding(true);
        };
        QElapsedTimer timer;
        timer.start();
        const int added = list.AddFilesToList(copies, true, hooks);
        EXPECT_EQ(added, 10);
        EXPECT_EQ(list.rowCount(), 10);
        EXPECT_EQ(FullNames(list), copies.mid(0, 10));
        // The abort must not wait for the remaining 30 files to be analysed.
        EXPECT_LT(timer.elapsed(), 60000);
        list.SetAbortAdding(false);
    }
}

// Runs in the fixture's faNone mode. The file is removed from disk after it was accepted into the
// batch.
TEST_F(FileListBulkAdd, FilesThatVanishDuringTheAddAreSkipped)
{
    QStringList names;
    for (int i = 0; i < 30; ++i)
        names << Make(QStringLiteral("v/%1.flv").arg(i, 2, 10, QLatin1Char('0')));
    TAddHooks hooks;
    hooks.ProcessMessages = [&] {
        if (list.rowCount() == 10)
            QFile::remove(names[15]);
    };
    // 30 names minus the one removed file gives 29 rows.
    EXPECT_EQ(list.AddFilesToList(names, true, hooks), 29);
    EXPECT_FALSE(list.IsFileOnList(names[15]));
    // The numbering has no gap where the skipped file would have been: the last row is number 29.
    EXPECT_EQ(list.CellInt(28, colNo), 29);
}

// An add started from the event loop while another add waits for its workers gets threads of its
// own and finishes; the outer add then goes on.
TEST_F(FileListBulkAdd, NestedAddFromTheEventLoop)
{
    SetMode(faQuick);
    const QStringList outer = MakeCopies(Fixtures::FlvMp3(), 20);
    QStringList inner;
    for (int i = 0; i < 6; ++i)
        inner << Fixtures::CopyTo(Fixtures::FlvAac(), Path(QStringLiteral("inner")),
                                  QStringLiteral("i%1.flv").arg(i));
    bool nested = false;
    TAddHooks hooks;
    hooks.ProcessMessages = [&] {
        // The flag limits the nesting to one inner add. The inner add starts once the outer one
        // has 10 rows.
        if (!nested && list.rowCount() >= 10) {
            nested = true;
            list.AddFilesToList(inner, true);
        }
    };
    list.AddFilesToList(outer, true, hooks);
    EXPECT_TRUE(nested);
    EXPECT_EQ(list.rowCount(), 26);
    // The inner files land directly after the outer add's first ten rows, at rows 10 to 15, and
    // the outer add continues after them.
    EXPECT_EQ(FullNames(list).mid(10, 6), inner);
}

} // namespace
