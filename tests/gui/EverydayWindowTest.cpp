// The main window as a user meets it on an ordinary day: removing and checking rows from the
// keyboard, folders in the order people read them, files that were left out named with a way to
// take them, every column in sight at the default size, closing during a run, a second start that
// hands its files to the open window, and the error window that never shows an empty page.
#include "GuiTestUtil.h"

#include "convert/ErrorLog.h"
#include "filelist/FileList.h"
#include "gui/FormErrors.h"
#include "gui/FormProgress.h"
#include "gui/SettingsPanels.h"
#include "gui/SingleInstance.h"
#include "settings/AppParams.h"
#include "settings/EncoderControls.h"
#include "support/Processes.h"
#include "support/ProgramRun.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>

#include <unistd.h>

using namespace GuiTest;

namespace {

QStringList Copies(const QString &folder, const QStringList &names)
{
    QStringList files;
    for (const QString &name : names)
        files << Fixtures::CopyTo(Fixtures::FlvMp3(), folder, name);
    return files;
}

// A message box of the window, once it is shown.
QMessageBox *WaitForBox(const TRunningWindow &w, const char *name)
{
    QMessageBox *box = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            box = w.Window->findChild<QMessageBox *>(QLatin1String(name));
            return box && box->isVisible();
        },
        20000);
    return shown ? box : nullptr;
}

QPushButton *Button(QMessageBox *box, const char *name)
{
    return box ? box->findChild<QPushButton *>(QLatin1String(name)) : nullptr;
}

// ffmpeg slowed to real time by -re, so a conversion runs long enough to be interrupted.
QString SlowFFmpeg(const QString &folder)
{
    const QString file = folder + QStringLiteral("/slow-ffmpeg");
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nexec '" + Fixtures::FfmpegPath().toUtf8() + "' -re \"$@\"\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return file;
}

} // namespace

TEST(EverydayWindow, DeleteRemovesTheSelectedRowsAndSpaceTogglesTheirChecks)
{
    TWindowEnv env;
    QTemporaryDir dir;
    TRunningWindow w(env, Copies(dir.path(), {"a.flv", "b.flv", "c.flv", "d.flv"}));
    ASSERT_EQ(w.List().rowCount(), 4);
    QTableView *view = w.View();
    view->setFocus();
    view->selectRow(1);
    view->selectionModel()->select(w.List().index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // Space: the selected rows take the opposite of the focused row's check, and back.
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(ColumnTexts(w.List(), colFileName),
              QStringList({"a.flv", "b.flv", "c.flv", "d.flv"}));
    EXPECT_TRUE(w.List().CellBool(0, colActive));
    EXPECT_FALSE(w.List().CellBool(1, colActive));
    EXPECT_FALSE(w.List().CellBool(2, colActive));
    EXPECT_TRUE(w.List().CellBool(3, colActive));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(w.List().CellBool(1, colActive));
    EXPECT_TRUE(w.List().CellBool(2, colActive));

    ASSERT_TRUE(w.Action("actRemoveSelected")->isEnabled());
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(ColumnTexts(w.List(), colFileName), QStringList({"a.flv", "d.flv"}));
    EXPECT_EQ(ColumnTexts(w.List(), colNo), QStringList({"1", "2"}));

    // Both are in the list's menu with their keys.
    const QList<QAction *> popup = w.Window->ListPopup()->actions();
    EXPECT_TRUE(popup.contains(w.Action("actRemoveSelected")));
    EXPECT_TRUE(popup.contains(w.Action("actToggleCheckSelected")));
    EXPECT_EQ(w.Action("actRemoveSelected")->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(w.Action("actRemoveSelected")->text(),
              QStringLiteral("Remove selected files from list"));
}

TEST(EverydayWindow, FolderFilesArriveInNaturalNameOrder)
{
    TWindowEnv env;
    QTemporaryDir dir;
    QStringList expected;
    for (const int n : {10, 2, 12, 1, 7, 11, 3, 9, 5, 8, 4, 6})
        Copies(dir.path(), {QStringLiteral("clip%1.flv").arg(n)});
    for (int n = 1; n <= 12; ++n)
        expected << QStringLiteral("clip%1.flv").arg(n);
    TRunningWindow w(env, {});
    env.FolderToChoose = dir.path();
    w.Action("actAddFolder")->trigger();
    ASSERT_TRUE(WaitForRows(w, 12));
    EXPECT_EQ(ColumnTexts(w.List(), colFileName), expected);
}

TEST(EverydayWindow, FilesLeftOutAreNamedInOneMessageWhoseButtonAddsThem)
{
    TWindowEnv env;
    QTemporaryDir dir;
    Copies(dir.path(), {"talk.flv", "song.mp3"});
    Copies(dir.path(), {"notes.txt"}); // not a media file: no word about it from a folder
    TRunningWindow w(env, {});
    ASSERT_FALSE(w.Session.Params().AcceptAllMediaFiles);
    env.FolderToChoose = dir.path();
    w.Action("actAddFolder")->trigger();
    ASSERT_TRUE(WaitForRows(w, 1));
    QMessageBox *box = WaitForBox(w, "FilesLeftOutMessage");
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->text().contains(QStringLiteral("song.mp3")));
    EXPECT_TRUE(box->text().contains(QStringLiteral("not accepted")));
    EXPECT_FALSE(box->text().contains(QStringLiteral("notes.txt")));
    EXPECT_EQ(w.Window->findChildren<QMessageBox *>().size(), 1);

    QPushButton *accept = Button(box, "btnAcceptAllAndAdd");
    ASSERT_TRUE(accept);
    accept->click();
    ASSERT_TRUE(WaitForRows(w, 2));
    EXPECT_EQ(ColumnTexts(w.List(), colFileName), QStringList({"talk.flv", "song.mp3"}));
    EXPECT_TRUE(w.Session.Params().AcceptAllMediaFiles);
}

TEST(EverydayWindow, TheDefaultWindowShowsEveryColumnUpToStatus)
{
    TWindowEnv env;
    QTemporaryDir dir;
    TRunningWindow w(env, Copies(dir.path(), {"a rather long name of a talk.flv", "b.flv"}));
    ASSERT_EQ(w.Window->size(), QSize(1024, 722));
    QHeaderView *header = w.Window->Grid()->Header();
    // The fit follows the rows on the next turn of the loop.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return header->sectionViewportPosition(colStatus) + header->sectionSize(colStatus) <=
                   w.View()->viewport()->width();
        },
        5000))
        << [&] {
               std::string widths;
               for (int c = 0; c < header->count(); ++c)
                   if (!header->isSectionHidden(c))
                       widths +=
                           std::to_string(c) + ":" + std::to_string(header->sectionSize(c)) + " ";
               return widths + " viewport " + std::to_string(w.View()->viewport()->width()) +
                      " auto " + std::to_string(w.Window->Grid()->AutoFitColumns());
           }();
    EXPECT_EQ(w.View()->horizontalScrollBar()->maximum(), 0);
    EXPECT_FALSE(header->isSectionHidden(colStatus));
    EXPECT_GE(header->sectionSize(colFileName), 80);
    EXPECT_GE(header->sectionSize(colDirectory), 60);

    // A width set by hand stays.
    QTest::mousePress(header->viewport(), Qt::LeftButton);
    header->resizeSection(colFileName, 300);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton);
    EXPECT_FALSE(w.Window->Grid()->AutoFitColumns());
    w.Window->resize(900, 700);
    QTest::qWait(50);
    EXPECT_EQ(header->sectionSize(colFileName), 300);
}

TEST(EverydayWindow, TheFolderBoxShowsWhereTheNextRunWrites)
{
    TWindowEnv env;
    QTemporaryDir dir;
    TRunningWindow w(env, Copies(dir.path(), {"a.flv"}));
    auto *mode = w.Window->findChild<QComboBox *>(QStringLiteral("cbOutDirMode"));
    auto *folder = w.Window->findChild<QComboBox *>(QStringLiteral("cbOutDir"));
    ASSERT_TRUE(mode && folder);
    const QString custom = w.Session.Controls().Output.OutDir;
    // "The same as the input": the folder of the row in focus.
    mode->setCurrentIndex(odmSameAsInput);
    w.View()->selectRow(0);
    EXPECT_EQ(folder->currentText(), dir.path());
    mode->setCurrentIndex(odmMyMusic);
    EXPECT_EQ(folder->currentText(), MyMusicFolder());
    EXPECT_FALSE(folder->isEnabled());
    mode->setCurrentIndex(odmDesktop);
    EXPECT_EQ(folder->currentText(), DesktopFolder());
    // The user's own folder was kept for the custom mode.
    mode->setCurrentIndex(odmCustom);
    EXPECT_EQ(folder->currentText(), custom);
    EXPECT_EQ(w.Session.Controls().Output.OutDir, custom);
}

// Closing during a run asks; German answers in German. Screenshots of the question go to
// build/screenshots.
TEST(EverydayWindow, ClosingDuringARunAsksAndAbortAndQuitSavesTheSettings)
{
    const QString longClip = Fixtures::FlvMp3Long(20);
    ASSERT_FALSE(longClip.isEmpty());
    for (const QLocale::Language language : {QLocale::English, QLocale::German}) {
        const bool english = language == QLocale::English;
        SCOPED_TRACE(english ? "English" : "German");
        TWindowEnv env;
        const QString in = env.Settings.path() + QStringLiteral("/in");
        QDir().mkpath(in);
        TRunningWindow w(env,
                         {QStringLiteral("-FFMPEG=") + SlowFFmpeg(env.Settings.path()),
                          QStringLiteral("-JOBS=1"),
                          Fixtures::CopyTo(longClip, in, QStringLiteral("first.flv")),
                          Fixtures::CopyTo(longClip, in, QStringLiteral("second.flv"))},
                         language);
        ASSERT_EQ(w.List().rowCount(), 2);
        TMainControls &c = w.Session.Controls();
        c.Output.OutDirMode = odmCustom;
        c.Output.OutDir = env.Settings.path() + QStringLiteral("/out");
        ASSERT_FALSE(QFileInfo::exists(env.IniPath()));
        w.Action("actConvert")->trigger();
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return !Processes::LiveChildren(::getpid(), QStringLiteral("ffmpeg")).empty(); },
            60000));

        w.Window->close();
        QMessageBox *question = WaitForBox(w, "CloseDuringRunQuestion");
        ASSERT_TRUE(question);
        EXPECT_EQ(question->text(),
                  english ? QStringLiteral("A conversion is running. Abort it and quit?")
                          : QStringLiteral("Eine Konvertierung läuft. Abbrechen und beenden?"));
        QTest::qWait(50);
        const QString shot =
            ScreenshotDir() + (english ? QStringLiteral("/close-during-run.png")
                                       : QStringLiteral("/close-during-run-de.png"));
        EXPECT_TRUE(WithDialog(*w.Window, *question).save(shot));
        ASSERT_TRUE(Button(question, "btnKeepConverting"));
        Button(question, "btnKeepConverting")->click();
        QTest::qWait(300);
        EXPECT_TRUE(w.Window->ConversionRunning());
        EXPECT_TRUE(w.Window->isVisible());

        w.Window->close();
        question = WaitForBox(w, "CloseDuringRunQuestion");
        ASSERT_TRUE(Button(question, "btnAbortAndQuit"));
        Button(question, "btnAbortAndQuit")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Window->isVisible(); }, 30000));
        EXPECT_FALSE(w.Window->ConversionRunning());
        // Aborted, or the part converted so far kept under a name of its own.
        const QString status = w.List().CellText(0, colStatus);
        EXPECT_TRUE(status ==
                        (english ? QStringLiteral("Aborted") : QStringLiteral("Abgebrochen")) ||
                    status.contains(QStringLiteral(".partial.mp3")))
            << status.toStdString();
        EXPECT_TRUE(QFileInfo::exists(env.IniPath()));
    }
}

TEST(EverydayWindow, ASecondStartHandsItsFilesToTheOpenWindow)
{
    TWindowEnv env;
    QTemporaryDir dir;
    const QString file = Copies(dir.path(), {"handed over.flv"}).constFirst();
    TRunningWindow w(env, {});
    TSessionOptions options = env.Options();
    TSingleInstance instance;
    ASSERT_TRUE(instance.Listen(TSingleInstance::SocketPath(TSession::SettingsFileOf(options))));
    QObject::connect(&instance, &TSingleInstance::OpenRequested, w.Window.get(),
                     &TFormMain::OpenFromOtherStart);

    // The real program, started plainly with the same settings, in another folder: it finds the
    // window, hands the file over by its full path and ends.
    QProcess second;
    ASSERT_TRUE(StartProgram(
        second, QuelvoProgram(), {QStringLiteral("handed over.flv")},
        QuelvoEnvironment(env.Settings.path(), {QStringLiteral("QT_QPA_PLATFORM=offscreen")}),
        dir.path()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_TRUE(WaitForRows(w, 1));
    EXPECT_EQ(w.List().GetNgFullFileName(0), file);
}

// A working file that a killed run left in the output folder goes with the next window run, which
// says so.
TEST(EverydayWindow, AWindowRunRemovesWorkingFilesAKilledRunLeft)
{
    TWindowEnv env;
    QTemporaryDir in;
    QTemporaryDir out;
    TRunningWindow w(env, Copies(in.path(), {"talk.flv"}));
    TMainControls &c = w.Session.Controls();
    c.Output.OutDirMode = odmCustom;
    c.Output.OutDir = out.path();
    // pid 1 is no Quelvo; an hour old, and nobody holds it.
    const QString leftover = out.path() + QStringLiteral("/.talk.quelvo-1-AbC123.mp3");
    QFile file(leftover);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("partial");
    file.flush(); // else the close would date it anew
    file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                     QFileDevice::FileModificationTime);
    file.close();
    w.Action("actConvert")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Window->ConversionRunning(); }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(leftover); }, 10000));
    EXPECT_TRUE(QFileInfo::exists(out.path() + QStringLiteral("/talk.mp3")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return w.Window->statusBar()->currentMessage().contains(
                QStringLiteral(".talk.quelvo-1"));
        },
        10000));
}

TEST(EverydayWindow, TheErrorWindowNeverShowsAnEmptyPage)
{
    TErrorLog log;
    TAppStrings strings;
    TAppParams params;
    TFormErrors form(log, strings, params);
    EXPECT_EQ(form.RunLabel()->text(), QStringLiteral("No errors in the last run."));
    EXPECT_EQ(form.Memo()->placeholderText(), QStringLiteral("No errors in the last run."));

    log.AddErrorLogEntry(QStringLiteral("File no 1 \"a.flv\" could not be converted!"), 1);
    const QDateTime started(QDate(2026, 12, 13), QTime(14, 5));
    form.RunFinished(started);
    const QString errors = form.Memo()->toPlainText();
    EXPECT_TRUE(errors.contains(QStringLiteral("a.flv")));
    EXPECT_TRUE(
        form.RunLabel()->text().contains(QLocale().toString(started, QLocale::ShortFormat)));

    // A later run without errors: its empty log does not hide the earlier errors.
    log.ClearErrorLog();
    form.RunFinished(started.addSecs(600));
    EXPECT_EQ(form.Memo()->toPlainText(), errors);
    EXPECT_TRUE(form.RunLabel()->text().startsWith(QStringLiteral("No errors in the last run.")));

    form.ClearLog();
    EXPECT_TRUE(form.Memo()->toPlainText().isEmpty());
    EXPECT_EQ(form.RunLabel()->text(), QStringLiteral("No errors in the last run."));
}
