/*
 * Checks the main window's own behaviour: filling the list from the command line, drops and
 * dialogs, the footer totals, checking and removing rows, stopping an adding by Esc or by closing,
 * the keys written on close and read on the next start, shortcuts and menus, and a German session.
 * Most tests start a TRunningWindow. Those that must look at the window before it shows build a
 * TSession and a TFormMain directly and call Start themselves. A restart is shown by a second
 * window on the same TWindowEnv, whose settings folder carries the ini file from the first window
 * to the second.
 */
#include "GuiTestUtil.h"

#include "base/IniFile.h"
#include "base/Utils.h"
#include "filelist/FileList.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QSystemTrayIcon>
#include <QToolBar>

using namespace GuiTest;

namespace {

// Three accepted files of known length: two fixtures and a copy of one under another name.
QStringList ThreeFiles(const QString &folder)
{
    // The third file is a copy under another name, so it is a distinct path with the same content
    // and length as the first.
    return {Fixtures::FlvMp3(), Fixtures::FlvAac(),
            Fixtures::CopyTo(Fixtures::FlvMp3(), folder, QStringLiteral("copy of mp3.flv"))};
}

qint64 TotalSize(const QStringList &files)
{
    // Sum of the file sizes in bytes, turned into the footer's text through SizeToText by the
    // callers.
    qint64 total = 0;
    for (const QString &file : files)
        total += QFileInfo(file).size();
    return total;
}

void ClickCheckBox(QTableView *view, int row)
{
    // The check box rectangle is taken from the view's style for the colActive cell, so the click
    // lands on the box where that style draws it. The click goes to the viewport, at the box's
    // centre.
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualRect(view->model()->index(row, colActive));
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect box =
        view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
}

QColor PixelAt(QTableView *view, int row, int column)
{
    const QRect cell = view->visualRect(view->model()->index(row, column));
    // Colour of the viewport 3 pixels inside the cell's left edge, at its vertical centre: a cell
    // starting at x 120 is sampled at x 123.
    return view->viewport()->grab().toImage().pixelColor(cell.left() + 3, cell.center().y());
}

void Drop(QWidget *target, const QList<QUrl> &urls)
{
    // As a drag from the desktop arrives: entering sets the drop target, then the drop.
    QMimeData data;
    data.setUrls(urls);
    const QPoint centre(target->width() / 2, target->height() / 2);
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A failed ASSERT here ends only this helper. The calling test goes on, with the failure
    // recorded.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    ASSERT_TRUE(drop.isAccepted());
}

} // namespace

TEST(MainWindow, CommandLineFilesFillTheListAndTheFooterCountsTheCheckedOnes)
{
    TWindowEnv env;
    const QStringList files = ThreeFiles(env.Settings.path());
    TRunningWindow w(env, files);
    TFileList &list = w.List();
    // TRunningWindow has already waited for the adding to end, so the rows are present.
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.FooterText(colNo), QStringLiteral("3"));
    EXPECT_EQ(list.FooterText(colActive), QStringLiteral("3"));
    EXPECT_EQ(list.FooterText(colSize), SizeToText(TotalSize(files), QStringLiteral(" bytes")));
    // The three files add up to 15 seconds.
    EXPECT_EQ(list.FooterText(colDuration), QStringLiteral("00:00:15"));
    EXPECT_TRUE(w.Window->Grid()->Footer()->isVisible());
    EXPECT_TRUE(
        w.Window->Grid()->Footer()->accessibleDescription().contains(QStringLiteral("00:00:15")));

    // Unchecking the first row by its check box: it turns grey and leaves the totals.
    w.View()->clearSelection();
    // Neither the selection nor a current row may be highlighted, because the pixel check expects
    // the checked row to show the plain base colour.
    w.View()->setCurrentIndex({});
    ClickCheckBox(w.View(), 0);
    // An unchecked row leaves the totals: the count drops to 2, and with the first MP3 file out,
    // the other two add up to 10 seconds and their own size.
    ASSERT_FALSE(list.CellBool(0, colActive));
    EXPECT_EQ(list.FooterText(colActive), QStringLiteral("2"));
    EXPECT_EQ(list.FooterText(colDuration), QStringLiteral("00:00:10"));
    EXPECT_EQ(list.FooterText(colSize),
              SizeToText(TotalSize(files.mid(1)), QStringLiteral(" bytes")));
    // Both pixels come from the size column. The checked row shows the palette's base colour, and
    // the unchecked row shows a darker one.
    const QColor unchecked = PixelAt(w.View(), 0, colSize);
    const QColor checked = PixelAt(w.View(), 1, colSize);
    EXPECT_NE(unchecked, checked);
    EXPECT_EQ(checked, w.View()->palette().color(QPalette::Base));
    EXPECT_LT(unchecked.lightness(), checked.lightness());
    // With one row still unchecked, checking all stays possible, and so does removing the checked
    // rows.
    EXPECT_TRUE(w.Action("actCheckAll")->isEnabled());
    EXPECT_TRUE(w.Action("actRemoveChecked")->isEnabled());
    EXPECT_TRUE(env.Warnings.isEmpty());
}

// The window is up and takes input before the files of the command line are analysed: they
// arrive as a drop's do (the adding state, the footer following), files and list files in the
// order of the command line; -AUTOCONVERT converts them once every one is listed.
TEST(MainWindow, CommandLineFilesArriveAfterTheWindowIsUpAndAutoConvertWaitsForAll)
{
    TWindowEnv env;
    QTemporaryDir dir;
    constexpr int fileCount = 30;
    QStringList files;
    for (int i = 0; i < fileCount; ++i)
        files << Fixtures::CopyTo(Fixtures::FlvMp3(), dir.path(), QStringLiteral("f%1.flv").arg(i));
    // list.lst names one file, so the expected order shows that a list file's entries take the
    // list's place on the command line.
    const QString listed =
        Fixtures::CopyTo(Fixtures::FlvAac(), dir.path(), QStringLiteral("listed.flv"));
    const QString lst = dir.path() + QStringLiteral("/list.lst");
    {
        QFile file(lst);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(listed.toUtf8() + "\n");
    }
    const QString last =
        Fixtures::CopyTo(Fixtures::FlvMp3(), dir.path(), QStringLiteral("last.flv"));
    // The expected rows are the 30 copies, the list's file, then last.flv: 32 rows in all.
    const QStringList expected = QStringList(files) << listed << last;

    // The same files run twice, without and with -AUTOCONVERT. Each pass writes into its own
    // output folder, so one pass's file count does not include the other's.
    for (const bool autoConvert : {false, true}) {
        SCOPED_TRACE(autoConvert ? "-AUTOCONVERT" : "files only");
        const QString out =
            dir.path() + (autoConvert ? QStringLiteral("/out-auto") : QStringLiteral("/out"));
        QStringList arguments = {QStringLiteral("-OUTDIR=") + out};
        if (autoConvert)
            arguments << QStringLiteral("-AUTOCONVERT");
        arguments << files << lst << last;
        // Built directly instead of through TRunningWindow, so the state between Start and show
        // can be checked.
        TSession session;
        TFormMain window(session, env.Hooks());
        QSignalSpy finished(&window, &TFormMain::ConversionFinished);
        // Start returns before any file is analysed. The checks below rely on that, which is why
        // the window is shown only afterwards.
        window.Start(arguments, env.Options());
        // Nothing is analysed yet: the rows come through the event loop, after the window shows.
        EXPECT_TRUE(window.IsAdding());
        EXPECT_EQ(session.FileList().rowCount(), 0);
        EXPECT_TRUE(window.Action(QStringLiteral("actEsc"))->isEnabled());
        EXPECT_FALSE(window.Action(QStringLiteral("actAddFiles"))->isEnabled());
        EXPECT_FALSE(window.statusBar()->currentMessage().isEmpty());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.IsAdding(); }, 60000));
        ASSERT_EQ(session.FileList().rowCount(), expected.size());
        for (int row = 0; row < expected.size(); ++row)
            EXPECT_EQ(session.FileList().GetNgFullFileName(row), expected[row]) << row;
        EXPECT_EQ(session.FileList().FooterText(colNo), QString::number(expected.size()));
        EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
        EXPECT_TRUE(window.Action(QStringLiteral("actAddFiles"))->isEnabled());

        if (autoConvert) {
            // The conversion gets up to 180 s. The signal's first argument carries the
            // TConversionResult: 32 files, no errors and 32 files in the output folder.
            ASSERT_TRUE(finished.wait(180000));
            const auto result = finished.constFirst().constFirst().value<TConversionResult>();
            EXPECT_EQ(result.FileCount, expected.size());
            EXPECT_EQ(result.ErrorCount, 0);
            EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), expected.size());
        } else {
            // One pass of the event loop gives a conversion that would start late a chance to
            // start. None may.
            QCoreApplication::processEvents();
            EXPECT_FALSE(window.ConversionRunning());
            EXPECT_TRUE(finished.isEmpty());
        }
        EXPECT_TRUE(env.Warnings.isEmpty()) << env.Warnings.join(u'\n').toStdString();
        window.close();
    }
}

// Esc stops the adding of the command line's files as it stops a drop; the automatic conversion
// that was waiting for them does not start, and the window stays.
TEST(MainWindow, EscStopsTheCommandLinesAddingAndItsAutoConvert)
{
    TWindowEnv env;
    QTemporaryDir dir;
    // Many files, so the adding is still running when the first rows arrive.
    constexpr int fileCount = 300;
    QStringList arguments = {QStringLiteral("-AUTOCONVERT"),
                             QStringLiteral("-OUTDIR=") + dir.path() + QStringLiteral("/out")};
    for (int i = 0; i < fileCount; ++i)
        arguments << Fixtures::CopyTo(Fixtures::FlvMp3(), dir.path(),
                                      QStringLiteral("f%1.flv").arg(i));
    TSession session;
    TFormMain window(session, env.Hooks());
    QSignalSpy finished(&window, &TFormMain::ConversionFinished);
    bool stopped = false;
    // On the first rowsInserted the handler presses Esc. The flag keeps later batches from
    // triggering it again.
    QObject::connect(&session.FileList(), &QAbstractItemModel::rowsInserted, &window, [&] {
        if (stopped)
            return;
        stopped = true;
        window.Action(QStringLiteral("actEsc"))->trigger();
    });
    window.Start(arguments, env.Options());
    window.show();
    // Both the stop and the end of the adding are waited for. The adding flag alone could drop
    // before the first rows came in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped && !window.IsAdding(); }, 60000));
    EXPECT_GT(session.FileList().rowCount(), 0);
    // Some rows got in, but not all 300, so the adding was cut short.
    EXPECT_LT(session.FileList().rowCount(), fileCount);
    // After one pass of the event loop, no conversion may be running or finished. The window stays
    // up, with Convert enabled for the rows that did arrive.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.ConversionRunning());
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.Action(QStringLiteral("actConvert"))->isEnabled());
    window.close();
}

TEST(MainWindow, ArgumentsWithoutEffectAreToldInOneWarning)
{
    TWindowEnv env;
    // An unknown switch and a missing file, next to one valid file.
    TRunningWindow w(env, {QStringLiteral("-NOSUCHSWITCH"), QStringLiteral("/no/such/file.flv"),
                           Fixtures::FlvMp3()});
    EXPECT_EQ(w.List().rowCount(), 1);
    // The warning may come after the window is up, so it is waited for up to 5 s. Exactly one
    // warning must name both arguments.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !env.Warnings.isEmpty(); }, 5000));
    ASSERT_EQ(env.Warnings.size(), 1);
    EXPECT_TRUE(env.Warnings[0].contains(QStringLiteral("-NOSUCHSWITCH")));
    EXPECT_TRUE(env.Warnings[0].contains(QStringLiteral("/no/such/file.flv")));
}

TEST(MainWindow, RemoveCheckedKeepsTheUncheckedRowsNumberedFromOne)
{
    TWindowEnv env;
    QStringList files = ThreeFiles(env.Settings.path());
    files << Fixtures::CopyTo(Fixtures::FlvAac(), env.Settings.path(), QStringLiteral("d.flv"));
    TRunningWindow w(env, files);
    TFileList &list = w.List();
    ASSERT_EQ(list.rowCount(), 4);
    // Rows 1 and 3 are unchecked through the model's CheckStateRole. Removing the checked rows
    // then drops rows 0 and 2.
    list.setData(list.index(1, colActive), Qt::Unchecked, Qt::CheckStateRole);
    list.setData(list.index(3, colActive), Qt::Unchecked, Qt::CheckStateRole);
    w.Action("actRemoveChecked")->trigger();
    ASSERT_EQ(list.rowCount(), 2);
    // The two remaining rows are numbered again from 1.
    EXPECT_EQ(ColumnTexts(list, colNo), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    // The list holds absolute paths, so the expected names are made absolute as well.
    EXPECT_EQ(list.GetNgFullFileName(0), QFileInfo(files[1]).absoluteFilePath());
    EXPECT_EQ(list.GetNgFullFileName(1), QFileInfo(files[3]).absoluteFilePath());
    // Nothing checked is left: removing and converting are off until a row is checked again.
    EXPECT_FALSE(w.Action("actRemoveChecked")->isEnabled());
    EXPECT_EQ(list.FooterText(colActive), QStringLiteral("0"));
}

TEST(MainWindow, CtrlAChecksEveryRow)
{
    TWindowEnv env;
    TRunningWindow w(env, ThreeFiles(env.Settings.path()));
    // Starts from no checked row, so Ctrl+A has something to change.
    w.Action("actUncheckAll")->trigger();
    ASSERT_EQ(w.List().GetNgCheckedCount(), 0);
    // The key reaches the shortcut only in the active window with the view focused, so the test
    // waits for activation before pressing it.
    w.Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.Window.get()));
    w.View()->setFocus();
    QTest::keyClick(w.View(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w.List().GetNgCheckedCount(), 3);
    EXPECT_FALSE(w.Action("actCheckAll")->isEnabled());
    EXPECT_TRUE(w.Action("actUncheckAll")->isEnabled());
}

TEST(MainWindow, DroppedFolderAndListFileAddTheirFilesOnce)
{
    TWindowEnv env;
    QTemporaryDir dropDir;
    // The dropped folder holds a.flv and, one level deeper, b.FLV with an upper-case extension,
    // plus a .wav file that is not accepted. c.flv lies in a separate folder.
    const QString folder = dropDir.path() + QStringLiteral("/videos");
    const QString other = dropDir.path() + QStringLiteral("/other");
    QDir().mkpath(folder + QStringLiteral("/deeper"));
    QDir().mkpath(other);
    const QString a = Fixtures::CopyTo(Fixtures::FlvMp3(), folder, QStringLiteral("a.flv"));
    const QString b = Fixtures::CopyTo(Fixtures::FlvAac(), folder + QStringLiteral("/deeper"),
                                       QStringLiteral("b.FLV"));
    Fixtures::CopyTo(Fixtures::Wav(), folder, QStringLiteral("not accepted.wav"));
    const QString c = Fixtures::CopyTo(Fixtures::FlvMp3(), other, QStringLiteral("c.flv"));
    // The list names c and, again, a file of the dropped folder.
    const QString lst = dropDir.path() + QStringLiteral("/list.lst");
    {
        QFile file(lst);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // CRLF line ends. The list names c, and a again, which also lies in the dropped folder.
        file.write((c + QStringLiteral("\r\n") + a + QStringLiteral("\r\n")).toUtf8());
    }

    TRunningWindow w(env, {});
    // A second drop while the first is being added is refused.
    int refusedDrops = 0;
    // Each time an adding starts, a second drop of c is tried. DropUrls returns false while the
    // adding runs, and each such refusal is counted. The connection stays for the rest of the
    // test.
    QObject::connect(w.Window.get(), &TFormMain::AddingChanged, [&](bool adding) {
        if (adding && !w.Window->DropUrls({QUrl::fromLocalFile(c)}))
            ++refusedDrops;
    });
    // Only the local files a, b and c become rows: a once although it is named twice, and neither
    // the .wav file nor the https URL.
    Drop(w.Window.get(), {QUrl::fromLocalFile(lst), QUrl::fromLocalFile(folder),
                          QUrl(QStringLiteral("https://example.org/remote.flv"))});
    ASSERT_TRUE(WaitForRows(w, 3)) << w.List().rowCount();
    // Exactly one adding started, so exactly one drop was refused.
    EXPECT_EQ(refusedDrops, 1);
    QStringList names;
    for (int row = 0; row < w.List().rowCount(); ++row)
        names << w.List().GetNgFullFileName(row);
    // Sorted, because the test does not fix the order in which the rows arrive.
    names.sort();
    QStringList expected{a, b, c};
    expected.sort();
    EXPECT_EQ(names, expected);
    EXPECT_EQ(ColumnTexts(w.List(), colNo),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));

    // Dropping both again adds nothing: every file is listed already.
    bool addedAgain = false;
    // The flag records that an adding started. Waiting for it before the end of the adding keeps
    // the check from passing before the second drop was handled at all.
    QObject::connect(w.Window.get(), &TFormMain::AddingChanged,
                     [&](bool adding) { addedAgain = addedAgain || adding; });
    // This time the drop goes to the view's viewport instead of the window.
    Drop(w.View()->viewport(), {QUrl::fromLocalFile(folder), QUrl::fromLocalFile(lst)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return addedAgain && !w.Window->IsAdding(); }, 60000));
    EXPECT_EQ(w.List().rowCount(), 3);
}

TEST(MainWindow, AddFilesFolderAndListFilesThroughTheDialogs)
{
    TWindowEnv env;
    QTemporaryDir dir;
    const QString a = Fixtures::CopyTo(Fixtures::FlvMp3(), dir.path(), QStringLiteral("a.flv"));
    const QString b = Fixtures::CopyTo(Fixtures::FlvAac(), dir.path() + QStringLiteral("/sub"),
                                       QStringLiteral("b.flv"));
    TRunningWindow w(env, {});
    // The dialog hooks answer from the environment's members, which are set before each action.
    env.FilesToOpen = {a};
    w.Action("actAddFiles")->trigger();
    ASSERT_TRUE(WaitForRows(w, 1));
    // After an adding, the dialogs start in the folder of the file that was added.
    EXPECT_EQ(w.Window->InitialFolder(), dir.path());

    env.FolderToChoose = dir.path();
    // Choosing the folder also adds b from its subfolder. a is listed already, so there are 2
    // rows.
    w.Action("actAddFolder")->trigger();
    ASSERT_TRUE(WaitForRows(w, 2));

    // Saving writes the list and clearing empties it. Loading then brings back both rows in their
    // saved order.
    env.FileToSave = dir.path() + QStringLiteral("/saved.lst");
    w.Action("actSaveFileList")->trigger();
    ASSERT_TRUE(QFileInfo::exists(env.FileToSave));
    w.Action("actClearFileList")->trigger();
    ASSERT_EQ(w.List().rowCount(), 0);
    env.FileToOpen = env.FileToSave;
    w.Action("actLoadFileList")->trigger();
    ASSERT_TRUE(WaitForRows(w, 2));
    EXPECT_EQ(w.List().GetNgFullFileName(0), a);
    EXPECT_EQ(w.List().GetNgFullFileName(1), b);

    // A list file that does not exist gives exactly one warning, which names it.
    env.FileToOpen = dir.path() + QStringLiteral("/missing.lst");
    w.Action("actLoadFileList")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Window->IsAdding(); }, 60000));
    EXPECT_EQ(env.Warnings.size(), 1);
    EXPECT_TRUE(env.Warnings.value(0).contains(QStringLiteral("missing.lst")));
}

TEST(MainWindow, HiddenColumnsAndWidthsSurviveARestart)
{
    TWindowEnv env;
    {
        // The first window lives in its own scope, so it is closed and destroyed before the second
        // one starts on the same settings.
        TRunningWindow w(env, {});
        ASSERT_FALSE(w.View()->horizontalHeader()->isSectionHidden(colDirectory));
        w.Action("actColDirectoryVisible")->trigger(); // hides it
        EXPECT_TRUE(w.View()->horizontalHeader()->isSectionHidden(colDirectory));
        w.Action("actColVideoVisible")->trigger(); // shows a column hidden at first
        // As a user sizes a column: with the mouse on the header.
        QHeaderView *header = w.View()->horizontalHeader();
        // The section is resized between a mouse press and a release on the header, as a user's
        // drag would do it.
        QTest::mousePress(header->viewport(), Qt::LeftButton);
        header->resizeSection(colFileName, 333);
        QTest::mouseRelease(header->viewport(), Qt::LeftButton);
        w.Window->close();
    }
    // The second start on the same environment reads what the first window wrote.
    TRunningWindow w(env, {});
    const QHeaderView *header = w.View()->horizontalHeader();
    EXPECT_TRUE(header->isSectionHidden(colDirectory));
    EXPECT_FALSE(header->isSectionHidden(colVideo));
    EXPECT_EQ(header->sectionSize(colFileName), 333);
    EXPECT_FALSE(w.Action("actColDirectoryVisible")->isChecked());
    EXPECT_TRUE(w.Action("actColVideoVisible")->isChecked());
    // The internal columns stay hidden after the restart.
    EXPECT_TRUE(header->isSectionHidden(colStatusInt));
    EXPECT_TRUE(header->isSectionHidden(colFileType));
    // Showing it again brings back the width it had.
    w.Action("actColDirectoryVisible")->trigger();
    // A column shown again gets the default width from NgColumnDef.
    EXPECT_EQ(header->sectionSize(colDirectory), NgColumnDef(colDirectory).Width);
}

TEST(MainWindow, CloseWritesTheWindowKeys)
{
    TWindowEnv env;
    int noWidth = 0;
    {
        TRunningWindow w(env, {});
        // qWait(0) runs the event loop, so the new size and position are in effect before the
        // column width is read.
        w.Window->resize(900, 600);
        w.Window->move(50, 60);
        QTest::qWait(0);
        // The first column's width is read before closing. The saved value carries it between "0,"
        // and ",1", so a width of 40 is saved as "0,40,1".
        noWidth = w.View()->horizontalHeader()->sectionSize(colNo);
        w.Window->close();
        EXPECT_FALSE(w.Window->isVisible());
    }
    // The ini file is read only after the window is destroyed.
    const TIniFile ini(env.IniPath());
    const QString main = QStringLiteral("MAIN");
    EXPECT_EQ(ini.readInteger(main, QStringLiteral("Width"), 0), 900);
    EXPECT_EQ(ini.readInteger(main, QStringLiteral("Height"), 0), 600);
    EXPECT_EQ(ini.readInteger(main, QStringLiteral("Left"), -1), 50);
    EXPECT_EQ(ini.readInteger(main, QStringLiteral("Top"), -1), 60);
    EXPECT_FALSE(ini.readBool(main, QStringLiteral("Maximized"), true));
    EXPECT_EQ(ini.readString(main, QStringLiteral("colNo")), QStringLiteral("0,%1,1").arg(noWidth));
    // Nobody sized a column: the next start fits them to its window again.
    EXPECT_TRUE(ini.readBool(main, QStringLiteral("ColumnsAutoFit"), false));
    // Closing also writes profiles/__Last.ini in the settings folder.
    EXPECT_TRUE(QFileInfo::exists(env.Settings.path() + QStringLiteral("/profiles/__Last.ini")));

    // The next start opens where the last one closed.
    TRunningWindow again(env, {});
    // The second window reads the size and position the first one saved.
    EXPECT_EQ(again.Window->size(), QSize(900, 600));
    EXPECT_EQ(again.Window->pos(), QPoint(50, 60));
}

TEST(MainWindow, EscClosesOnlyWhenTheSettingAllowsIt)
{
    TWindowEnv env;
    TRunningWindow w(env, {});
    QAction *esc = w.Action("actEsc");
    EXPECT_FALSE(esc->isEnabled()); // EscExit is off by default
    // The setting is changed in the session. InitControls reads it again and enables Esc.
    w.Session.WindowState().EscExit = true;
    w.Window->InitControls();
    ASSERT_TRUE(esc->isEnabled());
    esc->trigger();
    // With the setting on, Esc closes the window.
    EXPECT_FALSE(w.Window->isVisible());
}

TEST(MainWindow, EscOrClosingStopsAnAdding)
{
    TWindowEnv env;
    QTemporaryDir dir;
    // Enough files that the rows arrive in several batches.
    constexpr int fileCount = 300;
    // The files reach the window through the OpenFiles hook, and both passes share them.
    for (int i = 0; i < fileCount; ++i)
        env.FilesToOpen << Fixtures::CopyTo(Fixtures::FlvMp3(), dir.path(),
                                            QStringLiteral("f%1.flv").arg(i));
    for (const bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing ? "closing" : "Esc");
        // A new window for each pass, on the same environment.
        TRunningWindow w(env, {});
        // The first rows are in: the user stops the rest.
        bool stopped = false;
        // On the first rowsInserted the handler stops the adding once, by closing or by Esc.
        QObject::connect(&w.List(), &QAbstractItemModel::rowsInserted, w.Window.get(), [&] {
            if (stopped)
                return;
            stopped = true;
            if (byClosing)
                w.Window->close();
            else
                w.Action("actEsc")->trigger();
        });
        w.Action("actAddFiles")->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Window->IsAdding(); }, 60000));
        EXPECT_GT(w.List().rowCount(), 0);
        EXPECT_LT(w.List().rowCount(), fileCount);
        if (byClosing) {
            // Closing during an adding still hides the window, and the ini file exists afterwards.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Window->isVisible(); }, 10000));
            EXPECT_TRUE(QFileInfo::exists(env.IniPath()));
        } else {
            // Esc leaves the window up and enables adding again.
            EXPECT_TRUE(w.Window->isVisible());
            EXPECT_TRUE(w.Action("actAddFiles")->isEnabled());
        }
    }
}

TEST(MainWindow, ActionsShortcutsAndMenus)
{
    TWindowEnv env;
    TRunningWindow w(env, {});
    // The expected key for each action, looked up by object name.
    const std::pair<const char *, QKeySequence> keys[] = {
        {"actConvert", QKeySequence(QStringLiteral("Ctrl+E"))},
        {"actAddFiles", QKeySequence(QStringLiteral("Ctrl+O"))},
        {"actAddFolder", QKeySequence(QStringLiteral("Ctrl+F"))},
        {"actShowOptions", QKeySequence(QStringLiteral("F12"))},
        {"actMinimizeToTray", QKeySequence(QStringLiteral("Ctrl+Shift+M"))},
        {"actCheckAll", QKeySequence(QStringLiteral("Ctrl+A"))},
        {"actInvertSelection", QKeySequence(QStringLiteral("Ctrl+I"))},
        {"actLoadFileList", QKeySequence(QStringLiteral("Ctrl+Shift+O"))},
        {"actSaveFileList", QKeySequence(QStringLiteral("Ctrl+Shift+S"))},
        {"actShowHideFileInfo", QKeySequence(QStringLiteral("F10"))},
        {"actShowProgressWindow", QKeySequence(QStringLiteral("F8"))},
        {"actLoadProfile", QKeySequence(QStringLiteral("Ctrl+P"))},
        {"actSaveProfile", QKeySequence(QStringLiteral("Ctrl+S"))},
        {"actPlay", QKeySequence(QStringLiteral("F5"))},
        {"actShowCmdLine", QKeySequence(QStringLiteral("F2"))},
        {"actShowHideFormErrors", QKeySequence(QStringLiteral("F11"))},
        {"actToolsInfo", QKeySequence(QStringLiteral("Ctrl+Shift+I"))},
        {"actHelp", QKeySequence(QStringLiteral("F1"))},
        {"actCheckUpdate", QKeySequence(QStringLiteral("Ctrl+Shift+U"))},
        {"actAbout", QKeySequence(QStringLiteral("Ctrl+Shift+F1"))},
        {"actEsc", QKeySequence(QStringLiteral("Esc"))}};
    for (const auto &[name, key] : keys) {
        // SCOPED_TRACE puts the action's name in any failure, and the null check comes before the
        // shortcut is read.
        SCOPED_TRACE(name);
        ASSERT_NE(w.Action(name), nullptr);
        EXPECT_EQ(w.Action(name)->shortcut(), key);
    }
    // With an empty list only what needs no rows is enabled.
    for (const char *name :
         {"actSaveFileList", "actClearFileList", "actRemoveChecked", "actCheckAll", "actUncheckAll",
          "actInvertSelection", "actExploreDirectory", "actConvert"})
        EXPECT_FALSE(w.Action(name)->isEnabled()) << name;
    for (const char *name : {"actAddFiles", "actAddFolder", "actLoadFileList", "actExit",
                             "actGoToHomePage", "actHelp"})
        EXPECT_TRUE(w.Action(name)->isEnabled()) << name;
    // "Options..." and its tool-bar button are usable with an empty list.
    EXPECT_TRUE(w.Action("actShowOptions")->isEnabled());
    // The tool bar's widget for Options must exist and be enabled too, not only the action.
    const QWidget *options =
        w.Window->findChild<QToolBar *>()->widgetForAction(w.Action("actShowOptions"));
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->isEnabled());

    const QList<QAction *> menus = w.Window->menuBar()->actions();
    // Four top-level menus, with File first and Help last.
    ASSERT_EQ(menus.size(), 4);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("File"));
    EXPECT_EQ(menus[3]->text(), QStringLiteral("Help"));
    int columnItems = 0;
    for (QAction *action : w.Window->ColumnPopup()->actions())
        columnItems += action->isSeparator() ? 0 : 1;
    EXPECT_EQ(columnItems, 30); // every column but the check box and the two internal ones

    // The home page goes through the OpenUrl hook, and only its scheme is checked.
    w.Action("actGoToHomePage")->trigger();
    ASSERT_EQ(env.OpenedUrls.size(), 1);
    EXPECT_EQ(env.OpenedUrls[0].scheme(), QStringLiteral("https"));
}

TEST(MainWindow, StayOnTopAndMinimizeWithoutATray)
{
    TWindowEnv env;
    TRunningWindow w(env, {});
    QAction *onTop = w.Action("actStayOnTop");
    ASSERT_TRUE(onTop->isVisible()); // offscreen places windows
    // The action toggles: the first trigger sets the stay-on-top flag and the second clears it,
    // while the window stays visible.
    onTop->trigger();
    EXPECT_TRUE(w.Window->StaysOnTop());
    EXPECT_TRUE(onTop->isChecked());
    EXPECT_TRUE(w.Window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w.Window->isVisible());
    onTop->trigger();
    EXPECT_FALSE(onTop->isChecked());
    EXPECT_FALSE(w.Window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // The offscreen desktop has no tray: the window is minimised instead of hidden.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    // With no tray available, the window is minimised and stays visible instead of being hidden.
    w.Action("actMinimizeToTray")->trigger();
    EXPECT_TRUE(w.Window->isMinimized());
    EXPECT_TRUE(w.Window->isVisible());
}

TEST(MainWindow, GermanSessionShowsNoEnglishText)
{
    TWindowEnv env;
    TRunningWindow w(env, {}, QLocale::German);
    ASSERT_EQ(w.Session.Strings().LanguageName, QStringLiteral("German"));
    // english keeps its built-in texts, and german is loaded from the shipped German.ini.
    TAppStrings english;
    TAppStrings german;
    german.LoadFromFile(QStringLiteral(QUELVO_TEST_SOURCE_DIR) +
                        QStringLiteral("/lang/German.ini"));
    QSet<QString> englishOnly;
    const auto englishKeys = english.Keys();
    const auto germanKeys = german.Keys();
    // The two Keys() lists are paired by index, and each English text the German file replaces is
    // kept, with "..." removed. Texts equal in both languages are left out, so a word shared by
    // both languages does not fail the check.
    for (size_t i = 0; i < englishKeys.size(); ++i) {
        if (*englishKeys[i].Value != *germanKeys[i].Value)
            englishOnly.insert(QString(*englishKeys[i].Value).remove(QStringLiteral("...")));
    }
    // InitControls applies the session's texts before they are collected.
    w.Window->InitControls();
    QStringList seen;
    // The collected texts are each action's text, icon text and status tip, the menu titles, every
    // widget's accessible name and the column headers.
    for (const QAction *action : w.Window->findChildren<QAction *>()) {
        for (const QString &text : {action->text(), action->iconText(), action->statusTip()})
            seen << text;
    }
    for (const QAction *menu : w.Window->menuBar()->actions())
        seen << menu->text();
    for (const QWidget *widget : w.Window->findChildren<QWidget *>())
        seen << widget->accessibleName();
    for (int column = 0; column < NgColumnCount; ++column)
        seen << w.List().headerData(column, Qt::Horizontal).toString();
    for (const QString &text : std::as_const(seen)) {
        const QString bare = QString(text).remove(QStringLiteral("..."));
        // A collected text fails only when it is non-empty and one of the English-only texts.
        EXPECT_FALSE(!bare.isEmpty() && englishOnly.contains(bare)) << text.toStdString();
    }
    // One positive check: the Check all item shows the German file's own text.
    EXPECT_EQ(w.Action("actCheckAll")->text(), german.Main.actCheckAll);
}
