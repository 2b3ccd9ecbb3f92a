// The options window: opening and closing it, each control taking effect at once, switching the
// language of every open window while the program runs, the desktop shortcut, and the names a
// screen reader reads in the main, options and progress windows.
#include "GuiTestUtil.h"

#include "core/DesktopShortcut.h"
#include "filelist/FileList.h"
#include "filelist/FileListAdd.h"
#include "filelist/FileListTexts.h"
#include "gui/FormOptions.h"
#include "gui/FormProgress.h"
#include "gui/MetadataPanel.h"
#include "gui/SettingsPanels.h"
#include "settings/EncoderControls.h"
#include "support/TextFiles.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolBar>

#include <sys/stat.h>

using namespace GuiTest;
using TestFiles::ReadText;

namespace {

// Triggers the same action as F12 and the toolbar button, then takes the window that the main
// window holds and waits until it is exposed. The wait is an EXPECT, so a window that never
// appears is recorded as a failure, and the pointer is still returned to the caller.
TFormOptions *OpenOptions(TRunningWindow &w)
{
    w.Action("actShowOptions")->trigger();
    TFormOptions *options = w.Window->OptionsWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(options));
    return options;
}

// Looks a child up by object name and type anywhere below window. A missing child is reported with
// its name as a non-fatal failure and null is returned, so the calling test goes on.
template <typename T> T *Child(QWidget *window, const char *name)
{
    T *child = window->findChild<T *>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Names a node for a failure message. Walking up from the node's object, the first object with an
// object name wins. Until one is found, the class name of each unnamed object visited replaces the
// last, so with no named ancestor the class of the topmost object is used. The role is appended as
// its integer value, giving a name followed by " (role N)".
QString Describe(QAccessibleInterface *iface)
{
    QString path;
    for (QObject *o = iface->object(); o; o = o->parent()) {
        if (!o->objectName().isEmpty()) {
            path = o->objectName();
            break;
        }
        if (o->metaObject())
            path = QLatin1String(o->metaObject()->className());
    }
    return path + QStringLiteral(" (role ") + QString::number(int(iface->role())) +
           QLatin1Char(')');
}

// What a user reaches and a screen reader must name. Table cells may be empty (an empty tag);
// the table test checks them separately.
bool IsControl(QAccessible::Role role)
{
    // Labels, static text, groupings and table cells are not listed, so they fall to the default
    // and are never required to have a name.
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::ColumnHeader:
        return true;
    default:
        return false;
    }
}

// The enabled, visible controls below iface that have no accessible name.
void CollectUnnamed(QAccessibleInterface *iface, QStringList &unnamed, int depth = 0)
{
    // A null child is skipped, and the depth cap stops the recursion after 61 levels.
    if (!iface || depth > 60)
        return;
    const QAccessible::State state = iface->state();
    // An invisible node is dropped together with everything below it, so controls on hidden pages
    // or in a window that is not shown are never reported.
    if (state.invisible)
        return;
    // A disabled control is not reported, but its children are still visited. The name is trimmed,
    // so a name made only of spaces counts as missing.
    if (IsControl(iface->role()) && !state.disabled &&
        iface->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << Describe(iface);
    // The rows of a table are its cells; they are checked by the table test.
    if (iface->role() == QAccessible::Table)
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        CollectUnnamed(iface->child(i), unnamed, depth + 1);
}

// An empty result means that no enabled, visible control in the window lacks a name. The tests
// compare it with an empty list, so the nodes that fail appear in the failure output.
QStringList UnnamedControls(QWidget *window)
{
    QStringList unnamed;
    CollectUnnamed(QAccessible::queryAccessibleInterface(window), unnamed);
    return unnamed;
}

// Three rows, the second unchecked.
QStringList ThreeFiles(const QString &folder)
{
    // The third path is a copy of the MP3 fixture placed in folder under its own name, which gives
    // three separate files from two fixtures.
    return {Fixtures::FlvMp3(), Fixtures::FlvAac(),
            Fixtures::CopyTo(Fixtures::FlvMp3(), folder, QStringLiteral("third file.flv"))};
}

} // namespace

TEST(OptionsWindow, F12OpensItF12AndEscCloseItAndTheMainWindowStaysUsable)
{
    TWindowEnv env;
    TRunningWindow w(env, {});
    QAction *show = w.Action("actShowOptions");
    // Before the window is opened, both the action and its toolbar button must be usable.
    ASSERT_TRUE(show->isEnabled());
    const QWidget *button =
        w.Window->findChild<QToolBar *>()->widgetForAction(w.Action("actShowOptions"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());

    // The key press reaches the main window's shortcut only when that window is active, so
    // activation is awaited first.
    w.Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.Window.get()));
    QTest::keyClick(w.Window.get(), Qt::Key_F12);
    TFormOptions *options = w.Window->OptionsWindow();
    // The window is polled for up to five seconds instead of being checked at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return options->isVisible(); }, 5000));
    // Not modal: while the options are shown, the main window and its Add files action stay
    // enabled.
    EXPECT_FALSE(options->isModal());
    EXPECT_EQ(options->windowTitle(), QStringLiteral("Options"));
    EXPECT_TRUE(w.Window->isEnabled());
    EXPECT_TRUE(w.Action("actAddFiles")->isEnabled());
    // A fixed size: the layout decides it.
    EXPECT_EQ(options->minimumSize(), options->maximumSize());

    // F12 pressed inside the options window closes it again, so the key toggles the window from
    // either side. The options window has to be active to receive it.
    options->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(options));
    QTest::keyClick(options, Qt::Key_F12);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !options->isVisible(); }, 5000));

    OpenOptions(w);
    options->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(options));
    QTest::keyClick(options, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !options->isVisible(); }, 5000));
    // Esc in the options window is its own: the main window stays.
    EXPECT_TRUE(w.Window->isVisible());

    OpenOptions(w);
    // Unlike the key presses, the button hides the window at once, so no wait is needed.
    QTest::mouseClick(Child<QPushButton>(options, "btnOK"), Qt::LeftButton);
    EXPECT_FALSE(options->isVisible());
}

TEST(OptionsWindow, GridLookChangesAtOnceAndIsKeptInTheSettings)
{
    // The inner block ends the first window's life, so its settings are in the ini file before the
    // file is read below.
    TWindowEnv env;
    {
        TRunningWindow w(env, ThreeFiles(env.Settings.path()));
        ASSERT_EQ(w.List().rowCount(), 3);
        TFormOptions *options = OpenOptions(w);
        QTableView *view = w.View();
        // Row height at the default font, the baseline for the growth checks.
        const int rowBefore = view->rowHeight(0);
        auto *fontSize = Child<QSpinBox>(options, "udFileListFontSize");
        EXPECT_EQ(fontSize->minimum(), 6);
        EXPECT_EQ(fontSize->maximum(), 20);
        // Setting the spin box is enough: the view's font changes without any button being
        // pressed. Rows 0 and 2 are both checked, so every row is measured again, not only the
        // first.
        fontSize->setValue(14);
        EXPECT_EQ(view->font().pointSize(), 14);
        EXPECT_GT(view->rowHeight(0), rowBefore);
        EXPECT_GT(view->rowHeight(2), rowBefore);
        // The header's minimum height follows the font size too: 34 at 14 points and 22 at 9
        // points. The size is left at 9, which is the value the ini file must hold later.
        EXPECT_EQ(w.Window->Grid()->Header()->minimumHeight(), 34);
        fontSize->setValue(9);
        EXPECT_EQ(w.Window->Grid()->Header()->minimumHeight(), 22);

        auto *rowHeight = Child<QSpinBox>(options, "udFileListRowHeight");
        EXPECT_EQ(rowHeight->minimum(), 12);
        EXPECT_EQ(rowHeight->maximum(), 50);
        // 50 is the top of the range, and every row then takes exactly that height.
        rowHeight->setValue(50);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(view->rowHeight(row), 50) << row;

        Child<QCheckBox>(options, "chFileListGridLines")->setChecked(false);
        EXPECT_FALSE(view->showGrid());
        Child<QCheckBox>(options, "chFileListFooter")->setChecked(false);
        EXPECT_FALSE(w.Window->Grid()->Footer()->isVisible());
        Child<QCheckBox>(options, "chFileListAllowColumnMoving")->setChecked(false);
        EXPECT_FALSE(w.Window->Grid()->Header()->sectionsMovable());
        // Turning off the indicator alone keeps the row handle. Only turning off row moving hides
        // it.
        Child<QCheckBox>(options, "chFileListRowIndicator")->setChecked(false);
        EXPECT_FALSE(w.Window->Grid()->RowHandle()->Indicator());
        // Rows can still be moved by their handle.
        EXPECT_TRUE(w.Window->Grid()->RowHandle()->isVisible());
        Child<QCheckBox>(options, "chFileListAllowRowMoving")->setChecked(false);
        EXPECT_FALSE(w.Window->Grid()->RowHandle()->isVisible());
        Child<QCheckBox>(options, "chFileListIconClickOpen")->setChecked(true);
        EXPECT_TRUE(w.Session.Params().OpenFileAfterIconClick);
        // Choosing "None" updates both the session parameters and the settings the file list uses
        // when it adds files, so later adds use the new analysis mode.
        auto *analysis = Child<QComboBox>(options, "cbFileListFileAnalysis");
        ASSERT_EQ(analysis->count(), 3);
        EXPECT_EQ(analysis->itemText(2), QStringLiteral("None"));
        analysis->setCurrentIndex(2);
        EXPECT_EQ(w.Session.Params().FileAnalysis, faNone);
        EXPECT_EQ(w.List().AddSettings().FileAnalysis, faNone);
        auto *jobs = Child<QComboBox>(options, "cbSimultaneousConversions");
        EXPECT_EQ(jobs->itemText(0), QStringLiteral("Auto"));
        // The item is chosen by its data, 2, rather than by its position, because item 0 is
        // "Auto".
        jobs->setCurrentIndex(jobs->findData(2));
        Child<QCheckBox>(options, "chAcceptAllMediaFiles")->setChecked(true);
        EXPECT_TRUE(w.List().AddSettings().AcceptAllMediaFiles);
        // The pointers taken before closing are used again after reopening, so the test relies on
        // closing hiding the options window rather than deleting it.
        options->close();
        // Reopened, it shows what is in force.
        OpenOptions(w);
        EXPECT_EQ(analysis->currentIndex(), 2);
        EXPECT_EQ(rowHeight->value(), 50);
        w.Window->close();
    }
    // Entries are looked for as substrings, so their section and their order in the file do not
    // matter.
    const QString ini = ReadText(env.IniPath());
    for (const char *line :
         {"ListFontSize=9", "RowHeight=50", "GridLines=0", "GridFooter=0", "RowIndicator=0",
          "AllowRowMoving=0", "AllowColumnMoving=0", "OpenFileAfterIconClick=1",
          "FileAnalysis=None", "SimultaneousConversions=2", "AcceptAllMediaFiles=1"})
        EXPECT_TRUE(ini.contains(QLatin1String(line))) << line;
    // The next start applies them before the window is shown.
    TRunningWindow again(env, {});
    // A second window on the same environment reads the ini file written above.
    EXPECT_FALSE(again.View()->showGrid());
    EXPECT_EQ(again.View()->font().pointSize(), 9);
    EXPECT_EQ(again.Session.Params().SimultaneousConversions, 2);
    EXPECT_TRUE(again.Session.Params().AcceptAllMediaFiles);
}

TEST(OptionsWindow, RowMovingDragsARowByItsHandle)
{
    TWindowEnv env;
    TRunningWindow w(env, ThreeFiles(env.Settings.path()));
    ASSERT_EQ(w.List().rowCount(), 3);
    // File names in list order before the move.
    const QStringList before = ColumnTexts(w.List(), colFileName);
    TFileGridRowHandle *handle = w.Window->Grid()->RowHandle();
    ASSERT_TRUE(handle->sectionsMovable());
    // What a drag of the first row's handle below the third row does.
    handle->moveSection(0, 2);
    // The list model itself is reordered: the first file ends up last and the others move up.
    EXPECT_EQ(ColumnTexts(w.List(), colFileName), QStringList({before[1], before[2], before[0]}));
    EXPECT_EQ(handle->visualIndex(0), 0); // the handle keeps its own order
    // Focus follows the moved row to its new position.
    EXPECT_EQ(w.Window->Grid()->FocusedRow(), 2);

    TFormOptions *options = OpenOptions(w);
    Child<QCheckBox>(options, "chFileListAllowRowMoving")->setChecked(false);
    // Turning row moving off in the options takes effect on the handle at once.
    EXPECT_FALSE(handle->sectionsMovable());
}

TEST(OptionsWindow, SplitChaptersOffListsAChapteredFileAsOneRow)
{
    TWindowEnv env;
    TRunningWindow w(env, {});
    TFormOptions *options = OpenOptions(w);
    auto *split = Child<QCheckBox>(options, "chSplitChapters");
    // Splitting is on by default.
    ASSERT_TRUE(split->isChecked());
    split->setChecked(false);
    EXPECT_FALSE(w.Session.Params().SplitChapters);
    // In this environment the Add files action takes its files from env.FilesToOpen.
    env.FilesToOpen = {Fixtures::F4vChapters()};
    w.Action("actAddFiles")->trigger();
    // With splitting off, the chaptered file gives a single row.
    ASSERT_TRUE(WaitForRows(w, 1));

    split->setChecked(true);
    // The second add uses a copy at another path in the settings folder.
    env.FilesToOpen = {Fixtures::CopyTo(Fixtures::F4vChapters(), env.Settings.path(),
                                        QStringLiteral("chapters again.f4v"))};
    w.Action("actAddFiles")->trigger();
    // Adding runs while the event loop turns, so the test waits up to 60 seconds for it to finish
    // with more than two rows.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !w.Window->IsAdding() && w.List().rowCount() > 2; }, 60000));
    EXPECT_EQ(w.List().rowCount(), 1 + 1 + 3); // the file's own row and one per chapter
}

TEST(OptionsWindow, SimultaneousConversionsOneConvertsOneRowAtATime)
{
    TWindowEnv env;
    // An ffmpeg that notes how many conversions run while it starts.
    const QString marks = env.Settings.path() + QStringLiteral("/marks");
    QDir().mkpath(marks);
    const QString wrapper = env.Settings.path() + QStringLiteral("/counting-ffmpeg");
    QFile script(wrapper);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Calls whose arguments do not mention "Converted", the output folder set below, go straight
    // to ffmpeg. A conversion first creates a marker named after its process id and appends the
    // number of markers present to counts. It then runs ffmpeg with -re, so that it takes real
    // time and runs would overlap, removes its marker and passes on ffmpeg's exit code. Two
    // conversions running at once would write 2.
    script.write("#!/bin/sh\n"
                 "case \"$*\" in *Converted*) ;; *) exec '" +
                 Fixtures::FfmpegPath().toUtf8() +
                 "' \"$@\";; esac\n"
                 "d='" +
                 marks.toUtf8() +
                 "'\n"
                 "touch \"$d/run.$$\"\n"
                 "ls \"$d\" | grep -c '^run\\.' >> \"$d/counts\"\n"
                 "'" +
                 Fixtures::FfmpegPath().toUtf8() +
                 "' -re \"$@\"\n"
                 "rc=$?\n"
                 "rm -f \"$d/run.$$\"\n"
                 "exit $rc\n");
    script.close();
    // The script must be executable by its owner to be started in place of ffmpeg.
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    // The -FFMPEG= argument makes the program use the wrapper, and the three files follow it.
    QStringList arguments = {QStringLiteral("-FFMPEG=") + wrapper};
    arguments << ThreeFiles(env.Settings.path());
    TRunningWindow w(env, arguments);
    ASSERT_EQ(w.List().rowCount(), 3);
    TMainControls &c = w.Session.Controls();
    c.Output.OutDirMode = odmCustom;
    // The folder name "Converted" is what the wrapper's case pattern matches, so only conversions
    // are counted.
    c.Output.OutDir = env.Settings.path() + QStringLiteral("/Converted");

    TFormOptions *options = OpenOptions(w);
    auto *jobs = Child<QComboBox>(options, "cbSimultaneousConversions");
    // Item data 1 means one conversion at a time.
    jobs->setCurrentIndex(jobs->findData(1));
    EXPECT_EQ(w.Session.Params().SimultaneousConversions, 1);
    options->close();

    // Convert must report that the run started. The test then waits up to two minutes for the run
    // to end.
    ASSERT_TRUE(w.Window->Convert());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Window->ConversionRunning(); }, 120000));
    const QStringList counts =
        ReadText(marks + QStringLiteral("/counts")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // There is one line per conversion, so three lines. Each line reading 1 shows that no
    // conversion ever started while another was running.
    EXPECT_EQ(counts.size(), 3);
    for (const QString &count : counts)
        EXPECT_EQ(count.trimmed(), QStringLiteral("1"));
    // All three rows were converted into the custom folder.
    EXPECT_EQ(QDir(c.Output.OutDir).entryList(QDir::Files).size(), 3);
}

TEST(OptionsWindow, LanguageSwitchesEveryOpenWindowAndKeepsTheValues)
{
    TWindowEnv env;
    TRunningWindow w(env, ThreeFiles(env.Settings.path()));
    ASSERT_EQ(w.List().rowCount(), 3);
    // Row 1 is unchecked so that a check state is among the values that must survive the switch.
    w.List().setData(w.List().index(1, colActive), Qt::Unchecked, Qt::CheckStateRole);
    auto *format = Child<QComboBox>(w.Window.get(), "cbOutputFormat");
    format->setCurrentIndex(1);
    auto *artist = Child<QLineEdit>(w.Window.get(), "edTagArtist");
    artist->setText(QStringLiteral("Kept Artist"));
    // The progress window is shown so that its title must switch as well.
    w.Window->ProgressWindow()->show();
    TFormOptions *options = OpenOptions(w);
    auto *languages = Child<QComboBox>(options, "cbLanguage");
    ASSERT_GE(languages->count(), 2);
    EXPECT_EQ(languages->currentText(), QStringLiteral("English"));

    // German strings read from the source tree's language file serve as the expected texts.
    TAppStrings german;
    german.LoadFromFile(QStringLiteral(QUELVO_TEST_SOURCE_DIR) +
                        QStringLiteral("/lang/German.ini"));
    // A default-constructed TAppStrings holds the English texts that the switch back must restore.
    const TAppStrings english;
    // Compares the menu bar, two actions, three column headers, the options window, the progress
    // title and one main-window tooltip with s, then checks the values set before the switch.
    const auto expectLanguage = [&](const TAppStrings &s) {
        const QList<QAction *> menus = w.Window->menuBar()->actions();
        EXPECT_EQ(menus[0]->text(), s.Main.mnuFile);
        EXPECT_EQ(menus[1]->text(), s.Main.mnuFileList);
        EXPECT_EQ(w.Action("actCheckAll")->text(), s.Main.actCheckAll);
        EXPECT_EQ(w.Action("actColDurationVisible")->text(), s.Main.colDuration);
        const TFileListTexts texts = FileListTextsFromAppStrings(s);
        for (const int column : {int(colFileName), int(colDuration), int(colAudioBitrate)})
            EXPECT_EQ(w.List().headerData(column, Qt::Horizontal).toString(),
                      texts.Captions[column]);
        EXPECT_EQ(options->windowTitle(), s.Options.Caption);
        EXPECT_EQ(Child<QCheckBox>(options, "chSplitChapters")->text(), s.Options.chSplitChapters);
        EXPECT_EQ(Child<QComboBox>(options, "cbFileListFileAnalysis")->itemText(0),
                  s.Options.FileAnalysis_Full);
        // The options window's OK button carries the main window's Close text.
        EXPECT_EQ(Child<QPushButton>(options, "btnOK")->text(), s.Main.Close);
        EXPECT_EQ(w.Window->ProgressWindow()->windowTitle(), s.Progress.Caption);
        EXPECT_EQ(Child<QCheckBox>(w.Window.get(), "chKeepDates")->toolTip(), s.Main.KeepDates);
        // The values stay.
        EXPECT_EQ(w.List().CellBool(0, colActive), true);
        EXPECT_EQ(w.List().CellBool(1, colActive), false);
        EXPECT_EQ(format->currentIndex(), 1);
        EXPECT_EQ(artist->text(), QStringLiteral("Kept Artist"));
        EXPECT_TRUE(options->isVisible());
    };
    // The main window emits LanguageChanged once per switch.
    QSignalSpy changed(w.Window.get(), &TFormMain::LanguageChanged);
    // The language is chosen by its shown name, so the test does not depend on the order of the
    // list.
    languages->setCurrentIndex(languages->findText(QStringLiteral("Deutsch")));
    EXPECT_EQ(changed.count(), 1);
    // The chosen language is stored as the name of its ini file.
    EXPECT_EQ(w.Session.Params().LanguageIni, QStringLiteral("German.ini"));
    expectLanguage(german);
    languages->setCurrentIndex(languages->findText(QStringLiteral("English")));
    EXPECT_EQ(changed.count(), 2);
    expectLanguage(english);
}

TEST(OptionsWindow, KeepDatesHintNamesOnlyTheTimesLinuxKeeps)
{
    const TAppStrings english;
    // Neither the English nor the German hint for keeping dates may mention a creation time.
    EXPECT_FALSE(english.Main.KeepDates.contains(QStringLiteral("creation")));
    TAppStrings german;
    german.LoadFromFile(QStringLiteral(QUELVO_TEST_SOURCE_DIR) +
                        QStringLiteral("/lang/German.ini"));
    EXPECT_FALSE(german.Main.KeepDates.contains(QStringLiteral("Erstellung")));
}

TEST(OptionsWindow, DesktopShortcutIsAnExecutableLauncherOfTheProgram)
{
    QTemporaryDir desktop;
    ASSERT_TRUE(desktop.isValid());
    // The folder lies under a fresh temporary directory and does not exist yet, so the click below
    // has to create it.
    const QString folder = desktop.path() + QStringLiteral("/Schreibtisch");
    // The variable is saved so that it can be put back afterwards, or removed if it was unset.
    const QByteArray saved = qgetenv("XDG_DESKTOP_DIR");
    qputenv("XDG_DESKTOP_DIR", folder.toLocal8Bit());
    // DesktopFolder follows XDG_DESKTOP_DIR.
    EXPECT_EQ(DesktopFolder(), folder);
    TWindowEnv env;
    TRunningWindow w(env, {});
    TFormOptions *options = OpenOptions(w);
    auto *button = Child<QPushButton>(options, "btnCreateShortcutOnDesktop");
    EXPECT_EQ(button->text(), QStringLiteral("Create shortcut on the Desktop"));
    QTest::mouseClick(button, Qt::LeftButton);
    const QString file = folder + QStringLiteral("/Quelvo.desktop");
    ASSERT_TRUE(QFileInfo(file).isFile());
    struct stat info
    {};
    ASSERT_EQ(stat(QFile::encodeName(file).constData(), &info), 0);
    // All permission bits, including the set-id and sticky bits, are kept by the mask, so the mode
    // must be exactly rwxr-xr-x.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    const QString text = ReadText(file);
    // The Exec line holds the running program's path in double quotes, followed by %F so that the
    // launcher passes files to it.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"") +
                              QCoreApplication::applicationFilePath() + QStringLiteral("\" %F\n")))
        << text.toStdString();
    // The button tells that it exists now.
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Shortcut on the Desktop exists"));
    if (saved.isNull())
        qunsetenv("XDG_DESKTOP_DIR");
    else
        qputenv("XDG_DESKTOP_DIR", saved);

    // A program path with the characters a launcher reserves stays one quoted argument.
    const QString odd = desktop.path() + QStringLiteral("/odd $dir \"q\" `b` \\ 100%/quelvo");
    // Inside the quotes each reserved character gets escaped: $ becomes \$, " becomes \" and `
    // becomes \`. A backslash becomes four backslashes and % becomes %%. For example, "odd $dir"
    // turns into "odd \$dir" and "100%" into "100%%".
    EXPECT_EQ(DesktopExecValue(odd),
              QLatin1Char('"') + desktop.path() +
                  QStringLiteral("/odd \\$dir \\\"q\\\" \\`b\\` \\\\\\\\ 100%%/quelvo\" %F"));
    // A path with a line break cannot be written on the one Exec line, so no value is produced.
    EXPECT_TRUE(DesktopExecValue(QStringLiteral("/a\nb/quelvo")).isEmpty());
    const QString other = desktop.path() + QStringLiteral("/other");
    // A shortcut can also be written to a folder that does not exist yet, here for the path with
    // the reserved characters.
    ASSERT_TRUE(CreateDesktopShortcut(other, odd));
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // Without the validator, the rest of the test is skipped. The checks above have already run.
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    for (const QString &launcher : {file, other + QStringLiteral("/Quelvo.desktop")}) {
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {launcher});
        ASSERT_TRUE(validate.waitForFinished(30000));
        // The exit code must be 0 and the merged output must be empty, so warnings fail the test
        // as well as errors.
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
        EXPECT_TRUE(validate.readAll().trimmed().isEmpty());
    }
}

TEST(OptionsWindow, StayOnTopKeepsTheSecondaryWindowsAboveAndHidingTakesThemAlong)
{
    TWindowEnv env;
    TRunningWindow w(env, {});
    TFormOptions *options = OpenOptions(w);
    // Staying on top applies to all three windows, even the hidden progress window.
    w.Action("actStayOnTop")->trigger();
    EXPECT_TRUE(w.Window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(options->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Changing window flags hides a Qt widget, so the options window must be shown again after
    // each change. The progress window, hidden before, stays hidden.
    EXPECT_TRUE(options->isVisible());
    EXPECT_TRUE(w.Window->ProgressWindow()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(w.Window->ProgressWindow()->isVisible());
    w.Action("actStayOnTop")->trigger();
    EXPECT_FALSE(options->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(options->isVisible());

    // Hiding the main window (as the tray's "Show/hide main window" does) takes the options
    // window along; showing it again leaves the options closed.
    w.Action("actShowHideMainWindow")->trigger();
    EXPECT_FALSE(w.Window->isVisible());
    EXPECT_FALSE(options->isVisible());
    w.Action("actShowHideMainWindow")->trigger();
    EXPECT_TRUE(w.Window->isVisible());
    EXPECT_FALSE(options->isVisible());
}

TEST(Accessibility, EveryEnabledControlHasANameAndTheListIsATable)
{
    TWindowEnv env;
    TRunningWindow w(env, ThreeFiles(env.Settings.path()));
    ASSERT_EQ(w.List().rowCount(), 3);
    // Row 1 is unchecked so that both check states can be read below.
    w.List().setData(w.List().index(1, colActive), Qt::Unchecked, Qt::CheckStateRole);
    // The metadata panel open with its fields enabled, the additional settings shown.
    w.Window->Panels()->MetadataPanel()->SetExpanded(true);
    Child<QComboBox>(w.Window.get(), "cbTagSettings")->setCurrentIndex(1);
    w.Window->Panels()->ShowPanel(3);
    w.View()->selectRow(0);
    // With these panels open and a row selected, the main window has no enabled visible control
    // without a name.
    EXPECT_EQ(UnnamedControls(w.Window.get()), QStringList());

    // The file list: a table whose headers and cells are read, the check state with them.
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(w.View());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    QAccessibleTableInterface *cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->rowCount(), 3);
    // The default texts include the name given to the check column's header.
    const TFileListTexts texts;
    const QAccessibleInterface *checkedHeader = nullptr;
    // The check column is found among the table's children by the name of its header.
    for (int i = 0; i < table->childCount(); ++i) {
        QAccessibleInterface *child = table->child(i);
        if (child && child->role() == QAccessible::ColumnHeader &&
            child->text(QAccessible::Name) == texts.CheckedName)
            checkedHeader = child;
    }
    EXPECT_NE(checkedHeader, nullptr);
    QAccessibleInterface *fileCell = cells->cellAt(2, colFileName);
    ASSERT_NE(fileCell, nullptr);
    // A cell's accessible name is the cell text that the list holds.
    EXPECT_EQ(fileCell->text(QAccessible::Name), w.List().CellText(2, colFileName));
    QAccessibleInterface *checked = cells->cellAt(0, colActive);
    QAccessibleInterface *unchecked = cells->cellAt(1, colActive);
    ASSERT_NE(checked, nullptr);
    ASSERT_NE(unchecked, nullptr);
    // The check column's cells carry their state as checkable and checked, not as text.
    EXPECT_TRUE(checked->state().checkable);
    EXPECT_TRUE(checked->state().checked);
    EXPECT_FALSE(unchecked->state().checked);

    // The options and progress windows are checked too. The progress window is shown and exposed
    // first, because CollectUnnamed skips invisible nodes and a hidden window would pass with
    // nothing checked.
    TFormOptions *options = OpenOptions(w);
    EXPECT_EQ(UnnamedControls(options), QStringList());
    TFormProgress *progress = w.Window->ProgressWindow();
    progress->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(progress));
    EXPECT_EQ(UnnamedControls(progress), QStringList());
}

TEST(Screenshots, OptionsWindowInEnglishAndGerman)
{
    // Pictures go to a screenshots folder beside the file named by QUELVO_TEST_BINARY.
    const QString dir = QFileInfo(QStringLiteral(QUELVO_TEST_BINARY)).absolutePath() +
                        QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    // Each language gets its own environment and a window created in that locale.
    for (const auto &[language, name] : {std::pair{QLocale::English, "options-window.png"},
                                         std::pair{QLocale::German, "options-window-de.png"}}) {
        TWindowEnv env;
        TRunningWindow w(env, {}, language);
        TFormOptions *options = OpenOptions(w);
        // A short wait lets pending events run before the grab.
        QTest::qWait(50);
        const QImage image = options->grab().toImage();
        EXPECT_TRUE(image.save(dir + QLatin1Char('/') + QLatin1String(name))) << name;
    }
}
