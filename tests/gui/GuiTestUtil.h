#pragma once

#include "core/Session.h"
#include "gui/FileGrid.h"
#include "gui/MainWindow.h"
#include "support/Fixtures.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace GuiTest {

// A program folder of its own (the shipped language files linked in) and a settings folder, both
// temporary; the dialogs answer from the members instead of asking.
struct TWindowEnv
{
    QTemporaryDir Program;
    QTemporaryDir Settings;
    QStringList FilesToOpen;
    QString FolderToChoose;
    QString FileToOpen;
    QString FileToSave;
    QString SaveFilter; // the filter the last save dialog offered
    // The errors window's save dialog answers later, as the real one does: the test calls the
    // stored function with a file name (or never, for a cancel).
    TFormErrorsHooks::TSaveDone PendingLogSave;
    QString LogSaveProposal; // the file the dialog proposed
    QStringList Warnings;
    QList<QUrl> OpenedUrls;
    QStringList ShownItems;         // files the file manager was asked to show
    bool FileManagerPresent = true; // false: the call fails and the folder is opened instead
    int PowerOffs = 0; // the after-conversion power off, counted instead of carried out

    TWindowEnv()
    {
        EXPECT_TRUE(Program.isValid() && Settings.isValid());
        QFile::link(QStringLiteral(QUELVO_TEST_SOURCE_DIR) + QStringLiteral("/lang"),
                    Program.path() + QStringLiteral("/lang"));
    }

    TSessionOptions Options(QLocale::Language language = QLocale::English) const
    {
        TSessionOptions options;
        options.ProgramDir = Program.path();
        options.SettingsDir = Settings.path();
        options.Locale = QLocale(language);
        return options;
    }

    TMainWindowHooks Hooks()
    {
        TMainWindowHooks hooks;
        hooks.OpenFiles = [this](QWidget *, const QString &, const QString &, const QString &) {
            return FilesToOpen;
        };
        hooks.ChooseFolder = [this](QWidget *, const QString &, const QString &) {
            return FolderToChoose;
        };
        hooks.OpenFile = [this](QWidget *, const QString &, const QString &, const QString &) {
            return FileToOpen;
        };
        hooks.SaveFile = [this](QWidget *, const QString &, const QString &, const QString &filter,
                                const QString &) {
            SaveFilter = filter;
            return FileToSave;
        };
        hooks.ErrorsWindow.SaveFile = [this](QWidget *, const QString &, const QString &file,
                                             const QString &filter, const QString &,
                                             TFormErrorsHooks::TSaveDone done) {
            SaveFilter = filter;
            LogSaveProposal = file;
            PendingLogSave = std::move(done);
        };
        hooks.Warning = [this](QWidget *, const QString &, const QString &text) {
            Warnings << text;
        };
        hooks.OpenUrl = [this](const QUrl &url) { OpenedUrls << url; };
        hooks.ShowInFileManager = [this](const QString &file) {
            if (FileManagerPresent)
                ShownItems << file;
            return FileManagerPresent;
        };
        hooks.PowerOff = [this] { ++PowerOffs; };
        return hooks;
    }

    QString IniPath() const { return Settings.path() + QStringLiteral("/Quelvo.ini"); }
};

// A session with its main window, started and shown, with the files of the command line listed
// (the window adds them in the background); the model tester watches the list.
struct TRunningWindow
{
    TSession Session;
    std::unique_ptr<TFormMain> Window;
    std::unique_ptr<QAbstractItemModelTester> Tester;

    TRunningWindow(TWindowEnv &env, const QStringList &arguments,
                   QLocale::Language language = QLocale::English)
    {
        Tester = std::make_unique<QAbstractItemModelTester>(
            &Session.FileList(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        Window = std::make_unique<TFormMain>(Session, env.Hooks());
        Window->Start(arguments, env.Options(language));
        Window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        EXPECT_TRUE(QTest::qWaitFor([this] { return !Window->IsAdding(); }, 60000));
    }
    ~TRunningWindow()
    {
        if (Window && Window->isVisible())
            Window->close();
    }

    TFileList &List() { return Session.FileList(); }
    QAction *Action(const char *name) const { return Window->Action(QLatin1String(name)); }
    QTableView *View() const { return Window->Grid()->View(); }
};

// Waits until the window has finished adding and the list holds rows rows.
inline bool WaitForRows(TRunningWindow &w, int rows, int timeoutMs = 60000)
{
    return QTest::qWaitFor([&] { return !w.Window->IsAdding() && w.List().rowCount() == rows; },
                           timeoutMs);
}

inline QStringList ColumnTexts(const TFileList &list, int column)
{
    QStringList texts;
    for (int row = 0; row < list.rowCount(); ++row)
        texts << list.CellText(row, column);
    return texts;
}

// build/screenshots beside the program.
inline QString ScreenshotDir()
{
    const QString dir = QFileInfo(QStringLiteral(QUELVO_TEST_BINARY)).absolutePath() +
                        QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// The progress window drawn over its owner where the window manager would centre it, with a
// plain frame and title bar (the offscreen platform draws no decorations).
inline QImage WithDialog(QWidget &owner, QWidget &dialog)
{
    QImage image = owner.grab().toImage();
    const QImage inner = dialog.grab().toImage();
    const int titleHeight = 26;
    const QRect frame(QPoint((image.width() - inner.width()) / 2,
                             (image.height() - inner.height() - titleHeight) / 2),
                      QSize(inner.width(), inner.height() + titleHeight));
    QPainter painter(&image);
    painter.fillRect(frame.adjusted(3, 3, 3, 3), QColor(0, 0, 0, 60));
    painter.fillRect(QRect(frame.topLeft(), QSize(frame.width(), titleHeight)), QColor(60, 64, 72));
    painter.setPen(Qt::white);
    painter.drawText(QRect(frame.topLeft() + QPoint(10, 0), QSize(frame.width() - 20, titleHeight)),
                     Qt::AlignVCenter | Qt::AlignLeft, dialog.windowTitle());
    painter.drawImage(frame.topLeft() + QPoint(0, titleHeight), inner);
    painter.setPen(QColor(60, 64, 72));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    return image;
}

} // namespace GuiTest
