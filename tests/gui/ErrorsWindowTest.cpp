// The errors window over the session's log (entries, caption, Copy command, Clear, the save that
// does not block), the window's hooks that the driver calls at the end of a failed run, and the
// "Save batch script..." / "Save job list..." actions of the main window.
#include "GuiTestUtil.h"

#include "convert/Driver.h"
#include "convert/ErrorLog.h"
#include "gui/FormErrors.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBlock>

#include <utility>

using namespace GuiTest;

namespace {

const QString Command1 = QStringLiteral("/usr/bin/ffmpeg -y -i '/media/talk one.flv' -vn -sn "
                                        "-c:a libmp3lame -b:a 128k '/music/talk one.mp3'");
const QString Command2 = QStringLiteral("/usr/bin/ffmpeg -y -i /media/Grüße.flv -vn -sn -c:a "
                                        "libmp3lame -b:a 128k /music/Grüße.mp3");

// Two failed files and, between them, an entry without a number (tags not written).
void FillLog(TErrorLog &log)
{
    log.ClearErrorLog();
    log.AddErrorLogEntry(
        ConversionErrorText(1, QStringLiteral("/media/talk one.flv"), 1,
                            {QStringLiteral("[flv @ 0x55d0c1a2b3c0] Format flv detected only "
                                            "with low score of 1, misdetection possible!"),
                             QStringLiteral("/media/talk one.flv: Invalid data found when "
                                            "processing input")}),
        1);
    log.SetErrorCount(1);
    log.SetEntryCommand(1, Command1);
    log.AddErrorLogEntry(QStringLiteral("Tags were not written into \"/music/a.mp3\""), 0);
    log.AddErrorLogEntry(ConversionErrorText(3, QStringLiteral("/media/Grüße.flv"), 234,
                                             {QStringLiteral("Error while decoding stream #0:1: "
                                                             "Invalid data found when processing "
                                                             "input")}),
                         2);
    log.SetErrorCount(2);
    log.SetEntryCommand(2, Command2);
}

// Puts the text cursor on the first line of the box that starts with `start`.
void PutCursorOn(QPlainTextEdit *memo, const QString &start)
{
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().startsWith(start)) {
            QTextCursor cursor(block);
            memo->setTextCursor(cursor);
            return;
        }
    }
    ADD_FAILURE() << "no line starts with " << start.toStdString();
}

QString ReadText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(ErrorsWindow, ShowsTheLogAndCopiesTheCommandAtTheCursor)
{
    TWindowEnv env;
    TRunningWindow w(env, {});
    TFormErrors *form = w.Window->FormErrors();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Errors"));

    FillLog(w.Session.ErrorLog());
    w.Window->ShowErrorWindow(QStringLiteral("Errors (2)"), false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Errors (2)"));
    EXPECT_FALSE(form->isModal());
    const QStringList shown = form->Memo()->toPlainText().split(u'\n');
    EXPECT_EQ(shown, w.Session.ErrorLog().Lines());
    ASSERT_GE(shown.size(), 4);
    EXPECT_EQ(shown[0], QStringLiteral("Error # 1"));
    EXPECT_EQ(shown[1], QString(10, u'-'));
    EXPECT_TRUE(shown[2].startsWith(QStringLiteral("Date & Time: ")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Error # 2")));
    EXPECT_EQ(shown.count(QString(69, u'-')), 3);

    // The command of the entry at the cursor; outside every failed entry, the last one's.
    QAction *copy = form->Action(QStringLiteral("actCopyCommand"));
    ASSERT_TRUE(copy->isEnabled());
    const struct
    {
        const char *line;
        QString command;
    } cases[] = {{"File no 1 ", Command1}, {"/media/talk one.flv: Invalid", Command1},
                 {"Error # 1", Command1},  {"Tags were not written", Command2},
                 {"File no 3 ", Command2}, {"Error while decoding", Command2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        QGuiApplication::clipboard()->clear();
        PutCursorOn(form->Memo(), QString::fromUtf8(c.line));
        copy->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.command);
    }

    // The menu action hides and shows the window again; Esc closes it.
    w.Action("actShowHideFormErrors")->trigger();
    EXPECT_FALSE(form->isVisible());
    w.Action("actShowHideFormErrors")->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Errors (2)"));
    QTest::keyClick(form->Memo(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());

    // "Clear log" empties the box; the count stays, and no command is left to copy.
    form->Action(QStringLiteral("actClearLog"))->trigger();
    EXPECT_TRUE(form->Memo()->toPlainText().isEmpty());
    EXPECT_TRUE(w.Session.ErrorLog().Lines().isEmpty());
    EXPECT_EQ(w.Session.ErrorLog().ErrorCount(), 2);
    EXPECT_FALSE(copy->isEnabled());
    auto *copyButton = form->findChild<QPushButton *>(QStringLiteral("btnCopyCommand"));
    ASSERT_NE(copyButton, nullptr);
    EXPECT_FALSE(copyButton->isEnabled());
}

// At the automatic close of an unattended run the window is modal: the program ends only once
// the user has closed it.
TEST(ErrorsWindow, AModalWindowHoldsTheCloseUntilItIsClosed)
{
    TWindowEnv env;
    TRunningWindow w(env, {});
    FillLog(w.Session.ErrorLog());
    TFormErrors *form = w.Window->FormErrors();
    w.Window->ShowErrorWindow(QStringLiteral("Errors (2)"), true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_TRUE(form->isModal());

    w.Window->close();
    EXPECT_TRUE(w.Window->isVisible());
    EXPECT_FALSE(QFileInfo::exists(env.IniPath()));
    form->Action(QStringLiteral("actClose"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Window->isVisible(); }, 10000));
    EXPECT_TRUE(QFileInfo::exists(env.IniPath()));

    // Shown again from the menu it is an ordinary window.
    w.Window->ShowErrorWindow(QStringLiteral("Errors"), false);
    EXPECT_FALSE(form->isModal());
}

// The save dialog returns at once; the log is written when the user confirms. What is written is
// what the box shows, the user's edits included, as UTF-8.
TEST(ErrorsWindow, SavesWhatTheBoxShowsWithoutBlocking)
{
    TWindowEnv env;
    TRunningWindow w(env, {});
    TFormErrors *form = w.Window->FormErrors();
    FillLog(w.Session.ErrorLog());
    w.Window->ShowErrorWindow(QStringLiteral("Errors (2)"), false);
    form->Memo()->appendPlainText(QStringLiteral("Note: the second file came from the old disk."));

    form->Action(QStringLiteral("actSaveLog"))->trigger();
    ASSERT_TRUE(env.PendingLogSave);
    EXPECT_EQ(QFileInfo(env.LogSaveProposal).fileName(), QStringLiteral("Quelvo_Errors.log"));
    EXPECT_TRUE(env.SaveFilter.startsWith(QStringLiteral("Log file (*.log")))
        << env.SaveFilter.toStdString();
    EXPECT_TRUE(form->isVisible());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("errors of today.log"));
    EXPECT_FALSE(QFileInfo::exists(path));
    std::exchange(env.PendingLogSave, {})(path);
    const QString saved = ReadText(path);
    EXPECT_EQ(saved, form->Memo()->toPlainText() + u'\n');
    EXPECT_TRUE(saved.contains(QStringLiteral("Grüße")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Note: the second file came from the old disk.")));
    EXPECT_TRUE(env.Warnings.isEmpty());

    // The next save starts where the last one went; a failed one says why and keeps the log.
    form->Action(QStringLiteral("actSaveLog"))->trigger();
    ASSERT_TRUE(env.PendingLogSave);
    EXPECT_EQ(QFileInfo(env.LogSaveProposal).absolutePath(), QFileInfo(path).absolutePath());
    const QString unwritable = dir.filePath(QStringLiteral("missing folder/errors.log"));
    std::exchange(env.PendingLogSave, {})(unwritable);
    ASSERT_EQ(env.Warnings.size(), 1);
    EXPECT_TRUE(env.Warnings[0].startsWith(QStringLiteral("Cannot save the log \"") + unwritable))
        << env.Warnings[0].toStdString();
    EXPECT_FALSE(form->Memo()->toPlainText().isEmpty());
}

// A run with a damaged file: the driver's hooks open the window with the count in its caption, and
// the copied command, pasted into a shell, fails on that file the same way.
TEST(ErrorsWindow, AFailedRunOpensItWithACommandTheShellRuns)
{
    TWindowEnv env;
    QTemporaryDir media;
    ASSERT_TRUE(media.isValid());
    env.FilesToOpen << Fixtures::CopyTo(Fixtures::FlvMp3(), media.path(),
                                        QStringLiteral("good.flv"))
                    << Fixtures::CopyTo(Fixtures::Corrupt(), media.path(),
                                        QStringLiteral("it's broken.flv"));
    TRunningWindow w(env, {});
    w.Action("actAddFiles")->trigger();
    ASSERT_TRUE(WaitForRows(w, 2));
    w.Session.Controls().Output.OutDirMode = odmCustom;
    w.Session.Controls().Output.OutDir = media.filePath(QStringLiteral("out"));

    TConversionDriver &driver = w.Window->Driver();
    bool finished = false;
    QObject::connect(&driver, &TConversionDriver::Finished, w.Window.get(),
                     [&finished] { finished = true; });
    ASSERT_TRUE(driver.actConvertExecute());
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 120000));
    EXPECT_EQ(driver.LastResult().ErrorCount, 1);

    TFormErrors *form = w.Window->FormErrors();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Errors (1)"));
    EXPECT_TRUE(form->Memo()->toPlainText().startsWith(QStringLiteral("Error # 1\n")));
    EXPECT_TRUE(form->Memo()->toPlainText().contains(QStringLiteral("it's broken.flv")));

    QGuiApplication::clipboard()->clear();
    form->Action(QStringLiteral("actCopyCommand"))->trigger();
    const QString command = QGuiApplication::clipboard()->text();
    ASSERT_TRUE(command.contains(QStringLiteral("it'\\''s broken.flv"))) << command.toStdString();
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"), command + QStringLiteral(" </dev/null")});
    ASSERT_TRUE(sh.waitForFinished(60000));
    EXPECT_EQ(sh.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sh.exitCode(), driver.LastResult().Rows.at(1).ExitCode);
    EXPECT_NE(sh.exitCode(), 0);
}

// "Save batch script..." writes an executable POSIX script through the batch pass; "Save job
// list..." the same commands one per line. Neither converts anything; a cancelled dialog does
// nothing.
TEST(MainWindowBatch, SavesAScriptAndAJobListWithoutConverting)
{
    TWindowEnv env;
    QTemporaryDir media;
    ASSERT_TRUE(media.isValid());
    env.FilesToOpen << Fixtures::CopyTo(Fixtures::FlvMp3(), media.path(), QStringLiteral("a.flv"))
                    << Fixtures::CopyTo(Fixtures::FlvAac(), media.path(),
                                        QStringLiteral("b $x.flv"));
    TRunningWindow w(env, {});
    EXPECT_FALSE(w.Action("actSaveBAT")->isEnabled()); // nothing to write yet
    w.Action("actAddFiles")->trigger();
    ASSERT_TRUE(WaitForRows(w, 2));
    ASSERT_TRUE(w.Action("actSaveBAT")->isEnabled());
    ASSERT_TRUE(w.Action("actSaveJobList")->isEnabled());
    EXPECT_EQ(w.Action("actSaveBAT")->text(), QStringLiteral("Save batch script..."));
    TConversionDriver &driver = w.Window->Driver();

    const auto save = [&](const char *action, const QString &file) {
        env.FileToSave = file;
        bool finished = false;
        const QMetaObject::Connection c =
            QObject::connect(&driver, &TConversionDriver::Finished, w.Window.get(),
                             [&finished] { finished = true; });
        w.Action(action)->trigger();
        const bool ended = QTest::qWaitFor([&] { return finished; }, 60000);
        QObject::disconnect(c);
        return ended;
    };

    QTemporaryDir target;
    ASSERT_TRUE(target.isValid());
    const QString script = target.filePath(QStringLiteral("convert both.sh"));
    ASSERT_TRUE(save("actSaveBAT", script));
    EXPECT_TRUE(env.SaveFilter.startsWith(QStringLiteral("Shell scripts (*.sh")))
        << env.SaveFilter.toStdString();
    EXPECT_TRUE(QFileInfo(script).isExecutable());
    const QString text = ReadText(script);
    EXPECT_TRUE(text.startsWith(QStringLiteral("#!/bin/sh\n")));
    EXPECT_EQ(text.count(QStringLiteral("\n# //////// file ")), 2);
    EXPECT_TRUE(w.Window->statusBar()->currentMessage().contains(script));
    EXPECT_TRUE(w.Action("actSaveBAT")->isEnabled()); // unlocked again

    const QString jobs = target.filePath(QStringLiteral("jobs.txt"));
    ASSERT_TRUE(save("actSaveJobList", jobs));
    EXPECT_TRUE(env.SaveFilter.contains(QStringLiteral("(*.txt"))) << env.SaveFilter.toStdString();
    const QStringList lines = ReadText(jobs).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].contains(QStringLiteral("'") + media.filePath(QStringLiteral("b $x.flv")) +
                                  QStringLiteral("'")))
        << lines[2].toStdString();
    EXPECT_FALSE(QFileInfo(jobs).isExecutable());

    // Cancelled: no pass runs.
    env.FileToSave.clear();
    w.Action("actSaveBAT")->trigger();
    EXPECT_FALSE(driver.Running());
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files).size(), 2);
    // Nothing was converted.
    EXPECT_EQ(QDir(media.path()).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(env.Warnings.isEmpty()) << env.Warnings.join(u'\n').toStdString();
}

// A picture for people to look at: the window with two failed files.
TEST(Screenshots, ErrorsWindowWithTwoEntries)
{
    TWindowEnv env;
    TRunningWindow w(env, {});
    FillLog(w.Session.ErrorLog());
    w.Window->ShowErrorWindow(QStringLiteral("Errors (2)"), false);
    TFormErrors *form = w.Window->FormErrors();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    PutCursorOn(form->Memo(), QStringLiteral("File no 3 "));
    QTest::qWait(50);
    const QImage image = form->grab().toImage();
    const QString path = ScreenshotDir() + QStringLiteral("/errors-window.png");
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    EXPECT_EQ(image.size(), form->size());
}
