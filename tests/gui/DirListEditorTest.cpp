#include "GuiTestUtil.h"

#include "gui/FormListFileEdit.h"
#include "gui/SettingsPanels.h"
#include "settings/AppParams.h"
#include "settings/EncoderControls.h"
#include "settings/ListFiles.h"

#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

using namespace GuiTest;

namespace {

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A started window whose panel dialogs answer at once: folders and files to open from
// FolderToChoose and FileToOpen, the save dialog with FileToSave.
struct TEditorWindow
{
    TWindowEnv &Env;
    TRunningWindow W;
    QString FolderToChoose;
    QString FileToOpen;
    QString FileToSave;

    explicit TEditorWindow(TWindowEnv &env, QLocale::Language language = QLocale::English)
        : Env(env), W(env, {}, language)
    {
        TPanelDialogs dialogs;
        dialogs.OpenFile = [this](QWidget *, const QString &, const QString &, const QString &,
                                  TPanelDialogs::TDone done) {
            if (!FileToOpen.isEmpty())
                done(FileToOpen);
        };
        dialogs.SaveFile = [this](QWidget *, const QString &, const QString &, const QString &,
                                  const QString &, TPanelDialogs::TDone done) {
            if (!FileToSave.isEmpty())
                done(FileToSave);
        };
        dialogs.ChooseFolder = [this](QWidget *, const QString &, const QString &,
                                      TPanelDialogs::TDone done) {
            if (!FolderToChoose.isEmpty())
                done(FolderToChoose);
        };
        W.Window->Panels()->SetDialogs(dialogs);
    }

    QComboBox *OutDir() const
    {
        return W.Window->findChild<QComboBox *>(QStringLiteral("cbOutDir"));
    }
    // As a user gives a folder of their own: the custom mode, then the folder typed in the box
    // (in the other modes the box shows the mode's folder).
    void TypeFolder(const QString &folder) const
    {
        W.Window->findChild<QComboBox *>(QStringLiteral("cbOutDirMode"))
            ->setCurrentIndex(odmCustom);
        OutDir()->setEditText(folder);
    }
    QStringList OutDirItems() const
    {
        QStringList items;
        for (int i = 0; i < OutDir()->count(); ++i)
            items << OutDir()->itemText(i);
        return items;
    }
    // The list button beside the folder box.
    TFormListFileEdit *Open()
    {
        auto *button = W.Window->findChild<QToolButton *>(QStringLiteral("btnEditOutputDirList"));
        EXPECT_TRUE(button->isEnabled());
        button->click();
        TFormListFileEdit *editor = W.Window->Panels()->DirListEditor();
        EXPECT_TRUE(editor && editor->isVisible());
        return editor;
    }
    QString ListFile() const { return W.Session.Params().ListFile_Directories; }
};

QPushButton *Button(TFormListFileEdit *editor, const char *name)
{
    return editor->findChild<QPushButton *>(QLatin1String(name));
}

QStringList Folders(const TListFileRecs &items)
{
    QStringList folders;
    for (const TListFileRec &item : items)
        folders << QString::number(item.Active) + QLatin1Char(' ') + item.ItemValue;
    return folders;
}

} // namespace

// Opening the editor offers the folder the window shows; OK keeps it in the list file and in the
// folder box's drop-down.
TEST(DirListEditor, OkAddsTheCurrentFolderAndRefillsTheBox)
{
    TWindowEnv env;
    QTemporaryDir music;
    TEditorWindow e(env);
    // The list button works in every output-folder mode, the action only in "Custom".
    EXPECT_FALSE(e.W.Window->Panels()->Action(QStringLiteral("actEditOutputDirList"))->isEnabled());
    e.TypeFolder(music.path());
    TFormListFileEdit *editor = e.Open();
    ASSERT_EQ(editor->RowCount(), 1);
    EXPECT_EQ(editor->RowFolder(0), music.path() + QLatin1Char('/'));
    EXPECT_TRUE(editor->RowActive(0));
    EXPECT_EQ(editor->windowModality(), Qt::WindowModal);

    Button(editor, "btnOk")->click();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(e.OutDirItems(), QStringList{music.path()});
    EXPECT_EQ(e.OutDir()->currentText(), music.path());
    TListFileRecs stored;
    LoadListFile(e.ListFile(), stored, true);
    EXPECT_EQ(Folders(stored), QStringList{QStringLiteral("1 ") + music.path()});

    // Opened again with the same folder: no second row.
    editor = e.Open();
    EXPECT_EQ(editor->RowCount(), 1);
    Button(editor, "btnCancel")->click();
}

// Cancel throws every edit away: the list file keeps its bytes, the box its items.
TEST(DirListEditor, CancelChangesNothing)
{
    TWindowEnv env;
    QTemporaryDir a, b, c;
    TListFileRecs start = {{true, a.path()}, {false, b.path()}};
    ASSERT_TRUE(SaveListFile(env.Settings.path() + QStringLiteral("/directories.ini"), start, true,
                             true, QStringLiteral("List of directories")));
    TEditorWindow e(env);
    const QByteArray before = ReadBytes(e.ListFile());
    ASSERT_FALSE(before.isEmpty());
    const QStringList items = e.OutDirItems();
    EXPECT_EQ(items, QStringList{a.path()}); // only active entries are offered

    e.TypeFolder(a.path());
    TFormListFileEdit *editor = e.Open();
    ASSERT_EQ(editor->RowCount(), 2); // the folder shown is listed already
    e.FolderToChoose = c.path();
    editor->Action(QStringLiteral("actAddNewFolder"))->trigger();
    EXPECT_EQ(editor->RowCount(), 3);
    editor->List()->topLevelItem(0)->setSelected(true);
    editor->Action(QStringLiteral("actRemoveSelected"))->trigger();
    EXPECT_EQ(editor->RowCount(), 2);
    Button(editor, "btnCancel")->click();

    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(ReadBytes(e.ListFile()), before);
    EXPECT_EQ(e.OutDirItems(), items);
    EXPECT_EQ(Folders(e.W.Session.Params().ArrListOutputDirectories), Folders(start));
}

// The rows as edited: folders from the dialog and from a drop go in once, whatever their trailing
// "/" or "/."; rows left empty are dropped on OK; the enabling rules follow the selection.
TEST(DirListEditor, RowsAddedRemovedAndSelected)
{
    TWindowEnv env;
    QTemporaryDir a, b;
    QFile file(b.path() + QStringLiteral("/not a folder.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TEditorWindow e(env);
    e.TypeFolder(QString());
    TFormListFileEdit *editor = e.Open();
    ASSERT_EQ(editor->RowCount(), 0);
    QAction *remove = editor->Action(QStringLiteral("actRemoveSelected"));
    QAction *selectAll = editor->Action(QStringLiteral("actSelectAll"));
    QAction *unselectAll = editor->Action(QStringLiteral("actUnselectAll"));
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(selectAll->isEnabled());
    EXPECT_FALSE(unselectAll->isEnabled());

    EXPECT_TRUE(editor->AddDirectoryToList(a.path() + QLatin1Char('/')));
    EXPECT_EQ(editor->RowFolder(0), a.path());
    EXPECT_FALSE(editor->AddDirectoryToList(a.path()));
    EXPECT_FALSE(editor->AddDirectoryToList(a.path() + QStringLiteral("/.")));
    // Drops: folders only.
    EXPECT_FALSE(editor->DropUrls({QUrl::fromLocalFile(file.fileName())}));
    EXPECT_TRUE(editor->DropUrls({QUrl::fromLocalFile(b.path()), QUrl::fromLocalFile(a.path())}));
    ASSERT_EQ(editor->RowCount(), 2);
    EXPECT_EQ(editor->RowFolder(1), b.path());
    EXPECT_TRUE(selectAll->isEnabled());
    EXPECT_FALSE(remove->isEnabled());

    // A new row opens its folder cell; left empty it does not reach the list.
    editor->Action(QStringLiteral("actAddNewRow"))->trigger();
    ASSERT_EQ(editor->RowCount(), 3);
    EXPECT_EQ(editor->List()->topLevelItem(2)->text(0), QStringLiteral("3"));
    EXPECT_EQ(editor->List()->currentItem(), editor->List()->topLevelItem(2));
    // The second row switched off.
    editor->List()->topLevelItem(1)->setCheckState(1, Qt::Unchecked);

    selectAll->trigger();
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_FALSE(selectAll->isEnabled());
    EXPECT_TRUE(unselectAll->isEnabled());
    unselectAll->trigger();
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(unselectAll->isEnabled());

    Button(editor, "btnOk")->click();
    EXPECT_EQ(Folders(e.W.Session.Params().ArrListOutputDirectories),
              (QStringList{QStringLiteral("1 ") + a.path(), QStringLiteral("0 ") + b.path()}));
    EXPECT_EQ(e.OutDirItems(), QStringList{a.path()});
}

// A list saved as .dirlist and loaded again comes back row for row, check states included.
TEST(DirListEditor, DirlistFilesRoundTrip)
{
    TWindowEnv env;
    QTemporaryDir a, b, c, files;
    TEditorWindow e(env);
    e.TypeFolder(QString());
    TFormListFileEdit *editor = e.Open();
    for (const QTemporaryDir *dir : {&a, &b, &c})
        editor->AddDirectoryToList(dir->path());
    editor->List()->topLevelItem(1)->setCheckState(1, Qt::Unchecked);
    const TListFileRecs saved = editor->SaveGridData();

    e.FileToSave = files.path() + QStringLiteral("/my folders.dirlist");
    editor->Action(QStringLiteral("actSaveList"))->trigger();
    ASSERT_TRUE(QFileInfo(e.FileToSave).isFile());
    EXPECT_TRUE(ReadBytes(e.FileToSave).startsWith("\xEF\xBB\xBF;Encoding: UTF-8\r\n"));

    editor->Action(QStringLiteral("actSelectAll"))->trigger();
    editor->Action(QStringLiteral("actRemoveSelected"))->trigger();
    ASSERT_EQ(editor->RowCount(), 0);
    e.FileToOpen = e.FileToSave;
    editor->Action(QStringLiteral("actLoadList"))->trigger();
    EXPECT_EQ(Folders(editor->SaveGridData()), Folders(saved));
    EXPECT_EQ(Folders(saved),
              (QStringList{QStringLiteral("1 ") + a.path(), QStringLiteral("0 ") + b.path(),
                           QStringLiteral("1 ") + c.path()}));
    // A file that cannot be written is told, and nothing else changes.
    e.FileToSave = files.path() + QStringLiteral("/missing/folder/x.dirlist");
    editor->Action(QStringLiteral("actSaveList"))->trigger();
    ASSERT_EQ(e.Env.Warnings.size(), 1);
    EXPECT_TRUE(e.Env.Warnings.constFirst().contains(e.FileToSave));
    Button(editor, "btnCancel")->click();
}

TEST(DirListEditor, Screenshots)
{
    for (const QLocale::Language language : {QLocale::English, QLocale::German}) {
        TWindowEnv env;
        TEditorWindow e(env, language);
        e.TypeFolder(QStringLiteral("/home/user/Music/Converted"));
        TFormListFileEdit *editor = e.Open();
        editor->AddDirectoryToList(QStringLiteral("/home/user/Podcasts"));
        editor->AddDirectoryToList(QStringLiteral("/media/archive/Talks 2026"));
        editor->List()->topLevelItem(1)->setCheckState(1, Qt::Unchecked);
        editor->List()->topLevelItem(2)->setSelected(true);
        QTest::qWait(50);
        const QString suffix =
            language == QLocale::German ? QStringLiteral("_de") : QStringLiteral("_en");
        ASSERT_TRUE(editor->grab().toImage().save(ScreenshotDir() + QStringLiteral("/dirlist") +
                                                  suffix + QStringLiteral(".png")));
        EXPECT_EQ(editor->windowTitle(), e.W.Session.Strings().DirectoryList.Caption);
        Button(editor, "btnCancel")->click();
    }
}
