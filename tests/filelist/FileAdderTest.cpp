/*
 * Tests TFileAdder, which adds a request of files, folders and list files to a TFileList in the
 * background and reports AddingStarted, AddingProgress and AddingFinished. Each result is checked
 * against the same request added one name at a time through AddToList, cell by cell and footer by
 * footer. Other tests change the list while rows arrive, reject a second request while one is
 * running, abort from the list's thread and from another thread, and destroy the adder mid-run. A
 * last test counts event-loop turns while a thousand files go in. A QAbstractItemModelTester
 * watches the fixture's list throughout.
 */
#include "FileListTestUtil.h"

#include "filelist/FileAdder.h"
#include "filelist/FolderScan.h"
#include "filelist/LstFile.h"
#include "support/LoopGapMeter.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <memory>
#include <thread>

using namespace FileListTest;

namespace {

// Every cell of every row, one text per row, for comparing two lists.
QStringList AllCells(const TFileList &list)
{
    // One string per row, cells joined by '|', so QStringList equality compares both the contents
    // and the order of rows.
    QStringList rows;
    for (int row = 0; row < list.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < NgColumnCount; ++column)
            cells << list.CellText(row, column);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// What adding the request's items one name at a time through AddToList gives.
void AddSequentially(TFileList &list, const TAddRequest &request)
{
    // Expands each item into names: a folder through FindFilesRecursive with "*.*", a list file
    // through ReadFileListPaths, and any other item as its own path. Each name then goes through
    // AddToList, which decides itself what to skip.
    for (const TAddRequest::TItem &item : request.Items) {
        QStringList names;
        switch (item.Kind) {
        case TAddRequest::TItemKind::Folder:
            FindFilesRecursive(QStringLiteral("*.*"), item.Path, names);
            break;
        case TAddRequest::TItemKind::ListFile:
            ReadFileListPaths(item.Path, names);
            break;
        default:
            names << item.Path;
        }
        for (const QString &name : std::as_const(names))
            list.AddToList(name, request.Checked);
    }
    // The footer is computed once, after all rows are in, so its texts can be compared with those
    // of the adder's list.
    list.CalcFooter();
}

class FileAdder : public ListFixture
{
protected:
    // Names are zero-padded to four digits (i = 7 gives "0007.flv"), so name order matches index
    // order.
    QStringList MakeCopies(int count, const QString &folder = QStringLiteral("copies"))
    {
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths << Fixtures::CopyTo(Fixtures::FlvMp3(), Path(folder),
                                      QStringLiteral("%1.flv").arg(i, 4, 10, QLatin1Char('0')));
        return paths;
    }

    // Fails the test when the model is changed on another thread than its own.
    void WatchThread()
    {
        // DirectConnection runs the check on the thread that inserts the rows; a queued connection
        // would always run it on the list's own thread and hide the fault.
        QObject::connect(
            &list, &QAbstractItemModel::rowsAboutToBeInserted, &list,
            [this] { EXPECT_EQ(QThread::currentThread(), list.thread()); }, Qt::DirectConnection);
    }

    // Fatal mode aborts the test on the first inconsistency the tester finds in the model.
    QAbstractItemModelTester tester{&list, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(FileAdder, RowsEqualTheSequentialAdding)
{
    SetMode(faQuick);
    WatchThread();
    const QString in = Path(QStringLiteral("in"));
    const QString a = Fixtures::CopyTo(Fixtures::FlvMp3(), in, QStringLiteral("a.flv"));
    const QString b = Fixtures::CopyTo(Fixtures::FlvAac(), in, QStringLiteral("b.flv"));
    const QString c = Fixtures::CopyTo(Fixtures::FlvAac(), in, QStringLiteral("c.f4v"));
    const QString pre = Fixtures::CopyTo(Fixtures::FlvMp3(), in, QStringLiteral("pre.flv"));
    const QString chapters =
        Fixtures::CopyTo(Fixtures::F4vChapters(), in, QStringLiteral("chapters.f4v"));
    const QString tree = Path(QStringLiteral("tree"));
    Fixtures::CopyTo(Fixtures::FlvAac(), tree + QStringLiteral("/deep"), QStringLiteral("1.flv"));
    Fixtures::CopyTo(Fixtures::FlvMp3(), tree, QStringLiteral("2.flv"));
    Make(QStringLiteral("tree/skip.mp4"));
    const QString missing = Path(QStringLiteral("in/missing.flv"));
    const QString lst = Make(
        QStringLiteral("saved.lst"),
        QStringList({c, a, chapters, chapters, missing}).join(QStringLiteral("\r\n")).toUtf8());

    // The request mixes a repeated file, a missing file, a folder that also holds a non-matching
    // skip.mp4, a list file that repeats c, a, and chapters and names the missing file, an
    // already-listed pre, and a path through "x/.." that resolves to b. None of these extras may
    // add a row.
    TAddRequest request = TAddRequest::Files({a, missing, a, chapters});
    request.Items.append({TAddRequest::TItemKind::Folder, tree});
    request.Items.append({TAddRequest::TItemKind::ListFile, lst});
    request.Items.append({TAddRequest::TItemKind::File, b});
    request.Items.append({TAddRequest::TItemKind::File, pre});
    request.Items.append({TAddRequest::TItemKind::File, in + QStringLiteral("/x/../b.flv")});

    TFileList sequential;
    sequential.SetAddSettings(list.AddSettings());
    sequential.AddToList(pre, true);
    AddSequentially(sequential, request);
    // pre, a, chapters (+3), tree/2, tree/deep/1, c, b
    ASSERT_EQ(sequential.rowCount(), 10);

    // Both lists start with pre, so that its second mention is skipped in both.
    list.AddToList(pre, true);
    TFileAdder adder(list);
    int started = 0;
    int footerChanges = 0;
    QList<QPair<int, int>> progress;
    QObject::connect(&adder, &TFileAdder::AddingStarted, [&] { ++started; });
    QObject::connect(&adder, &TFileAdder::AddingProgress, [&](int done, int total) {
        progress.append({done, total});
    });
    QObject::connect(&list, &TFileList::FooterChanged, [&] { ++footerChanges; });
    // Six files are added, counted as files and not rows: a, chapters, tree/2, tree/deep/1, c and
    // b. They produce nine new rows, because chapters brings a file row and three chapter rows.
    // Progress runs from (0, 6) to (6, 6).
    EXPECT_EQ(AddAndWait(adder, request), 6);
    EXPECT_EQ(started, 1);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), qMakePair(0, 6));
    EXPECT_EQ(progress.last(), qMakePair(6, 6));
    EXPECT_GT(footerChanges, 0);

    EXPECT_EQ(AllCells(list), AllCells(sequential));
    for (int column = 0; column < NgColumnCount; ++column)
        EXPECT_EQ(list.FooterText(column), sequential.FooterText(column)) << column;
}

TEST_F(FileAdder, RowsMayBeRemovedAndCheckedWhileAdding)
{
    TFileListAddSettings s = ToolSettings(faQuick);
    // One worker gives many small batches, so ListChanged fires between them while IsAdding is
    // still true.
    s.WorkerThreads = 1; // many small batches
    list.SetAddSettings(s);
    const QStringList copies = MakeCopies(60);
    TFileAdder adder(list);
    QStringList removed;
    bool inSlot = false; // InvertSelection itself reports ListChanged
    // While adding runs, takes out the first row and inverts the selection, at most five times.
    // inSlot stops the handler from reacting to its own signals.
    QObject::connect(&list, &TFileList::ListChanged, [&] {
        if (inSlot || !adder.IsAdding() || list.rowCount() < 2 || removed.size() >= 5)
            return;
        inSlot = true;
        removed << list.GetNgFullFileName(0);
        list.removeRows(0, 1);
        list.InvertSelection();
        inSlot = false;
    });
    // All 60 count as added: the removed rows had been appended before they were taken out.
    EXPECT_EQ(AddAndWait(adder, TAddRequest::Files(copies, false)), 60);
    ASSERT_FALSE(removed.isEmpty());
    QStringList expected = copies;
    for (const QString &path : std::as_const(removed))
        expected.removeOne(path);
    EXPECT_EQ(FullNames(list), expected);
    // Removing a row must also drop its file from the lookup that IsFileOnList uses.
    for (const QString &path : std::as_const(removed))
        EXPECT_FALSE(list.IsFileOnList(path));
}

TEST_F(FileAdder, OneRequestAtATime)
{
    SetMode(faQuick);
    const QStringList first = MakeCopies(20, QStringLiteral("first"));
    const QStringList second = MakeCopies(3, QStringLiteral("second"));
    TFileAdder adder(list);
    QList<int> finished;
    QObject::connect(&adder, &TFileAdder::AddingFinished, [&](int added, bool aborted) {
        EXPECT_FALSE(aborted);
        finished << added;
    });
    // Start returns false while a request runs. The second request is dropped, not queued, which
    // is why finished holds only 20 after the wait.
    ASSERT_TRUE(adder.Start(TAddRequest::Files(first)));
    EXPECT_TRUE(adder.IsAdding());
    EXPECT_FALSE(adder.Start(TAddRequest::Files(second)));
    ASSERT_TRUE(WaitUntilAdded(adder));
    EXPECT_TRUE(finished == QList<int>({20}));
    // The first 20 are already listed and skipped, so only 3 go in, and they follow the earlier
    // rows.
    EXPECT_EQ(AddAndWait(adder, TAddRequest::Files(second + first)), 3);
    EXPECT_EQ(FullNames(list), first + second);
    // A request that names nothing still ends through the event loop.
    EXPECT_EQ(AddAndWait(adder, TAddRequest::Files({})), 0);
    EXPECT_TRUE(finished == QList<int>({20, 3, 0}));
}

TEST_F(FileAdder, AbortStopsAppending)
{
    TFileListAddSettings s = ToolSettings(faQuick);
    s.WorkerThreads = 1;
    list.SetAddSettings(s);
    const QStringList copies = MakeCopies(120);
    auto adder = std::make_unique<TFileAdder>(list);
    QList<QPair<int, bool>> ends;
    QObject::connect(adder.get(), &TFileAdder::AddingFinished, [&](int added, bool aborted) {
        ends.append({added, aborted});
    });

    // Esc while the rows come in: the batch that is going in completes, nothing after it.
    int rowsAtAbort = -1;
    // Aborts once 10 rows are in. The finished count must equal the rows present then, so the
    // batch already being appended completes and nothing follows it.
    auto connection = QObject::connect(&list, &TFileList::ListChanged, [&] {
        if (rowsAtAbort < 0 && list.rowCount() >= 10) {
            rowsAtAbort = list.rowCount();
            adder->Abort();
        }
    });
    ASSERT_TRUE(adder->Start(TAddRequest::Files(copies)));
    ASSERT_TRUE(WaitUntilAdded(*adder));
    QObject::disconnect(connection);
    ASSERT_EQ(ends.size(), 1);
    EXPECT_EQ(ends[0], qMakePair(rowsAtAbort, true));
    EXPECT_LT(rowsAtAbort, copies.size());
    EXPECT_EQ(FullNames(list), copies.mid(0, rowsAtAbort));

    // Abort from another thread; the rest of the names once more.
    int rowsAtSecondAbort = -1;
    // The same names again: the first rowsAtAbort are already listed, so the added count is the
    // difference between the two row counts.
    connection = QObject::connect(&list, &TFileList::ListChanged, [&] {
        if (rowsAtSecondAbort < 0 && list.rowCount() > rowsAtAbort) {
            rowsAtSecondAbort = list.rowCount();
            // Abort must work from a thread other than the list's; the thread is joined at once,
            // so the reference capture stays valid.
            std::thread([&] { adder->Abort(); }).join();
        }
    });
    ASSERT_TRUE(adder->Start(TAddRequest::Files(copies)));
    ASSERT_TRUE(WaitUntilAdded(*adder));
    QObject::disconnect(connection);
    ASSERT_EQ(ends.size(), 2);
    EXPECT_EQ(ends[1], qMakePair(rowsAtSecondAbort - rowsAtAbort, true));
    EXPECT_LT(rowsAtSecondAbort, copies.size());

    // Workers still busy with a file finish it, but their rows never arrive.
    adder.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(list.rowCount(), rowsAtSecondAbort);
    EXPECT_EQ(FullNames(list), copies.mid(0, rowsAtSecondAbort));
}

// The point of adding on workers: the list's thread keeps running its event loop. A thousand
// analysed files go in by windows, and an add that blocked the thread would never let the loop turn
// between two of them.
// A list of its own: the fixture's model tester walks every cell after each insertion, and this
// measures the adder, not the tester.
TEST_F(FileAdder, EventLoopStaysFreeWhileAThousandFilesAreAdded)
{
    // A separate list without the tester, so the timing measures adding alone.
    TFileList quiet;
    quiet.SetAddSettings(ToolSettings(faQuick));
    const QString source = Fixtures::CopyTo(Fixtures::FlvMp3(), Path(QStringLiteral("src")),
                                            QStringLiteral("source.flv"));
    QStringList names;
    QDir().mkpath(Path(QStringLiteral("many")));
    for (int i = 0; i < 1000; ++i) {
        const QString name = Path(QStringLiteral("many/%1.flv").arg(i, 4, 10, QLatin1Char('0')));
        // A link is tried first and a copy is the fallback; either way there are 1000 distinct
        // names.
        ASSERT_TRUE(QFile::link(source, name) || QFile::copy(source, name));
        names << name;
    }
    TFileAdder adder(quiet);
    QElapsedTimer timer;
    timer.start();
    // The phase of a turn: rows are in, but not all of them yet.
    const TLoopGapMeter meter([&] {
        const int rows = quiet.rowCount();
        return rows > 0 && rows < 1000 ? 1 : -1;
    });
    EXPECT_EQ(AddAndWait(adder, TAddRequest::Files(names)), 1000);
    const qint64 elapsed = timer.elapsed();
    std::printf("1000 files in %lld ms; the longest gap of the event loop %.1f ms (%d turns)\n",
                elapsed, meter.LongestGapMs(), meter.Turns());
    EXPECT_EQ(quiet.rowCount(), 1000);
    EXPECT_TRUE(meter.TurnedIn(1)) << "the event loop did not turn while the rows went in";
}

} // namespace
