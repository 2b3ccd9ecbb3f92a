/*
 * A dialog for editing a list of folders, one row each, with a fixed row number, an "active" check
 * box and a folder path that can be edited in place. Rows come in through LoadGridData, which also
 * appends the current folder when it is not already listed, and go out through SaveGridData, which
 * drops blank rows. Folders can also come from a folder chooser, from a .dirlist file, or by
 * dropping local folders on the window; AddDirectoryToList turns away paths already present. The
 * toolbar, the list's context menu and the shortcuts share one set of actions, which UpdateActions
 * enables from the selection and the row count. Any in-place edit is committed through FinishEdit
 * before rows are read, cleared or removed.
 */
#include "gui/FormListFileEdit.h"

#include "base/Utils.h"
#include "gui/SettingsPanels.h"
#include "settings/AppParams.h"
#include "settings/AppStrings.h"
#include "settings/ListFiles.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Column indices; their order must match the three header labels set in SetLang.
enum TDirColumn { colNo, colActive, colDirectory };

// Only the folder column is edited in place.
class TNoEditor : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // With no editor, the number and active columns cannot be typed into; the active check box
    // still toggles, because that goes through the delegate's editorEvent, not through an editor.
    QWidget *createEditor(QWidget *, const QStyleOptionViewItem &,
                          const QModelIndex &) const override
    {
        return nullptr;
    }
};

// Strips every trailing dot, so "Save list..." becomes "Save list"; used for tool tips, status
// tips and dialog titles.
QString WithoutDots(QString caption)
{
    while (caption.endsWith(QLatin1Char('.')))
        caption.chop(1);
    return caption;
}

// Lets LoadGridData treat "/data/a" and "/data/a/" as the same folder; an empty string becomes
// "/".
QString WithTrailingSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Keeps, in order, only URLs that are local paths naming an existing directory; remote URLs and
// plain files are dropped.
QStringList LocalFolders(const QList<QUrl> &urls)
{
    QStringList folders;
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir())
            folders << url.toLocalFile();
    }
    return folders;
}

} // namespace

// The list: rows move by dragging; an edit under way can be finished from outside.
class TDirListTree : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;
    // Commits the text of each open line editor into its item, then closes it, so a pending edit
    // is not lost when rows are read, cleared or deleted.
    void FinishEdit()
    {
        for (QLineEdit *editor : viewport()->findChildren<QLineEdit *>()) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
};

TFormListFileEdit::TFormListFileEdit(const TAppStrings &strings, const TAppParams &params,
                                     const TPanelDialogs &dialogs, QWidget *parent)
    : QDialog(parent), m_strings(strings), m_params(params), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("FormListFileEdit"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    resize(554, 310);
    setMinimumSize(420, 220);
    setAcceptDrops(true);

    // The handlers and icons tables are parallel: entry i of one belongs to entry i of the other,
    // and a "-" row with no handler is a separator. A new action needs a row at the same index in
    // both, and an entry in SetLang's texts.
    const std::pair<const char *, void (TFormListFileEdit::*)()> handlers[] = {
        {"actAddNewRow", &TFormListFileEdit::AddNewRow},
        {"actAddNewFolder", &TFormListFileEdit::AddNewFolder},
        {"actRemoveSelected", &TFormListFileEdit::RemoveSelected},
        {"-", nullptr},
        {"actLoadList", &TFormListFileEdit::LoadList},
        {"actSaveList", &TFormListFileEdit::SaveList},
        {"-", nullptr},
        {"actSelectAll", &TFormListFileEdit::SelectAll},
        {"actUnselectAll", &TFormListFileEdit::UnselectAll}};
    // Theme icons where the desktop has them, else the style's own.
    const std::pair<const char *, QStyle::StandardPixmap> icons[] = {
        {"list-add", QStyle::SP_FileIcon},
        {"folder-new", QStyle::SP_FileDialogNewFolder},
        {"list-remove", QStyle::SP_TrashIcon},
        {nullptr, QStyle::SP_CustomBase},
        {"document-open", QStyle::SP_DialogOpenButton},
        {"document-save", QStyle::SP_DialogSaveButton},
        {nullptr, QStyle::SP_CustomBase},
        {"edit-select-all", QStyle::SP_DialogApplyButton},
        {"edit-clear", QStyle::SP_DialogResetButton}};

    m_list = new TDirListTree(this);
    m_list->setObjectName(QStringLiteral("ngDirectories"));
    m_list->setColumnCount(3);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows reorder by dragging inside the list; their numbers in the first column move with them
    // and are not rewritten.
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    // Editing starts by clicking an already selected row or pressing the platform's edit key;
    // double-click does not edit.
    m_list->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    m_list->setItemDelegateForColumn(colNo, new TNoEditor(m_list));
    m_list->setItemDelegateForColumn(colActive, new TNoEditor(m_list));
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    QHeaderView *header = m_list->header();
    header->setSectionsMovable(false);
    header->setStretchLastSection(true);
    header->setSectionResizeMode(colNo, QHeaderView::Fixed);
    header->resizeSection(colNo, 34);
    header->resizeSection(colActive, 56);
    header->resizeSection(colDirectory, 440);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("tbDirList"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // A separator is added twice: once to the toolbar and once as a separator action, so the
    // list's context menu, built from its actions, shows it too.
    for (size_t i = 0; i < std::size(handlers); ++i) {
        const auto &[name, handler] = handlers[i];
        if (!handler) {
            m_toolBar->addSeparator();
            auto *separator = new QAction(this);
            separator->setSeparator(true);
            m_list->addAction(separator);
            continue;
        }
        QAction *action = NewAction(name, icons[i].first, icons[i].second);
        // The member pointer is captured by value, because the table is local to the constructor.
        connect(action, &QAction::triggered, this, [this, h = handler] { (this->*h)(); });
        m_toolBar->addAction(action);
        m_list->addAction(action);
    }
    Action(QStringLiteral("actAddNewRow"))->setShortcut(QKeySequence(Qt::Key_Insert));
    Action(QStringLiteral("actAddNewFolder"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    Action(QStringLiteral("actRemoveSelected"))->setShortcut(QKeySequence::Delete);
    Action(QStringLiteral("actLoadList"))->setShortcut(QKeySequence::Open);
    Action(QStringLiteral("actSaveList"))->setShortcut(QKeySequence::Save);
    Action(QStringLiteral("actSelectAll"))->setShortcut(QKeySequence::SelectAll);
    Action(QStringLiteral("actUnselectAll"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    // Shortcuts such as Delete or Select All then fire only while focus is inside this dialog, not
    // in other windows of the application.
    for (QAction *action : std::as_const(m_actionOrder))
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    m_lblDragInfo = new QLabel(this);
    m_lblDragInfo->setObjectName(QStringLiteral("lblDragInfo"));
    m_btnOk = new QPushButton(this);
    m_btnOk->setObjectName(QStringLiteral("btnOk"));
    m_btnOk->setDefault(true);
    m_btnCancel = new QPushButton(this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_btnOk, &QPushButton::clicked, this, &TFormListFileEdit::Accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *strip = new QHBoxLayout;
    strip->addWidget(m_lblDragInfo, 1);
    strip->addWidget(m_btnOk);
    strip->addWidget(m_btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 6, 6);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_list, 1);
    layout->addLayout(strip);
    setTabOrder(m_list, m_btnOk);
    setTabOrder(m_btnOk, m_btnCancel);

    // UpdateActions is also called directly by the handlers; these connections cover changes made
    // by the user in the list itself.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFormListFileEdit::UpdateActions);
    connect(m_list->model(), &QAbstractItemModel::rowsInserted, this,
            &TFormListFileEdit::UpdateActions);
    connect(m_list->model(), &QAbstractItemModel::rowsRemoved, this,
            &TFormListFileEdit::UpdateActions);
    SetLang();
    UpdateActions();
}

TFormListFileEdit::~TFormListFileEdit() = default;

// Registers the action three ways: on the dialog so its shortcut works, in the name map used by
// Action(), and in the ordered list. The theme icon is used if the desktop has one, else the
// style's fallback.
QAction *TFormListFileEdit::NewAction(const char *name, const char *icon,
                                      QStyle::StandardPixmap fallback)
{
    auto *action = new QAction(this);
    action->setObjectName(QLatin1String(name));
    action->setIcon(
        QIcon::fromTheme(QLatin1String(icon), QApplication::style()->standardIcon(fallback)));
    addAction(action);
    m_actions.insert(QLatin1String(name), action);
    m_actionOrder << action;
    return action;
}

void TFormListFileEdit::SetLang()
{
    const TDirectoryListModuleStrings &d = m_strings.DirectoryList;
    setWindowTitle(d.Caption);
    const std::pair<const char *, const QString *> texts[] = {
        {"actAddNewRow", &d.actAddNewRow},
        {"actAddNewFolder", &d.actAddNewFolder},
        {"actRemoveSelected", &d.actRemoveSelected},
        {"actLoadList", &d.actLoadList},
        {"actSaveList", &d.actSaveList},
        {"actSelectAll", &d.actSelectAll},
        {"actUnselectAll", &d.actUnselectAll}};
    for (const auto &[name, text] : texts) {
        QAction *action = Action(QLatin1String(name));
        action->setText(*text);
        action->setToolTip(WithoutDots(*text));
        action->setStatusTip(WithoutDots(*text));
    }
    m_list->setHeaderLabels({d.colNo, d.colActive, d.colDirectory});
    m_list->setAccessibleName(d.Caption);
    m_toolBar->setWindowTitle(d.Caption);
    m_lblDragInfo->setText(d.lblDragInfo);
    m_btnOk->setText(d.actOk);
    m_btnCancel->setText(d.actCancel);
}

// For example, with three rows, removing the second and then adding one gives the new row the
// number 3, the same as the former third row.
QTreeWidgetItem *TFormListFileEdit::AppendRow(bool active, const QString &folder)
{
    auto *item = new QTreeWidgetItem;
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled |
                   Qt::ItemIsUserCheckable | Qt::ItemIsEditable | Qt::ItemNeverHasChildren);
    m_list->addTopLevelItem(item);
    // The number a row gets is the row count when it was added; rows are not renumbered later.
    item->setText(colNo, QString::number(m_list->topLevelItemCount()));
    item->setTextAlignment(colNo, Qt::AlignRight | Qt::AlignVCenter);
    item->setCheckState(colActive, active ? Qt::Checked : Qt::Unchecked);
    item->setText(colDirectory, folder);
    return item;
}

// The edit is finished before clear() so an open editor is not left on a deleted item; updates are
// off while rows are added one by one.
void TFormListFileEdit::LoadGridData(const TListFileRecs &items, const QString &currentFolder)
{
    m_list->FinishEdit();
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    for (const TListFileRec &item : items)
        AppendRow(item.Active, item.ItemValue);
    // Example: current folder "/data/a" matches a listed "/data/a/" and adds nothing; if only
    // "/data/b" is listed, an active row "/data/a/" is appended. The comparison is exact text,
    // case included.
    m_currentFolder = currentFolder.trimmed();
    if (!m_currentFolder.isEmpty()) {
        const QString current = WithTrailingSlash(m_currentFolder);
        bool listed = false;
        for (int row = 0; row < RowCount() && !listed; ++row)
            listed = WithTrailingSlash(RowFolder(row)) == current;
        if (!listed)
            AppendRow(true, current);
    }
    m_list->setUpdatesEnabled(true);
    UpdateActions();
}

// Rows whose folder is empty or only spaces are left out; kept folders are saved untrimmed, in the
// order shown, including rows moved by dragging.
TListFileRecs TFormListFileEdit::SaveGridData() const
{
    TListFileRecs items;
    for (int row = 0; row < RowCount(); ++row) {
        const QString folder = RowFolder(row);
        if (!folder.trimmed().isEmpty())
            items.push_back(TListFileRec{RowActive(row), folder});
    }
    return items;
}

// Both sides go through TidyPath before comparing, and the tidied form is what is stored. Returns
// false for a blank path or one already listed, true when a row was added.
bool TFormListFileEdit::AddDirectoryToList(const QString &folder)
{
    const QString tidy = TidyPath(folder);
    if (tidy.trimmed().isEmpty())
        return false;
    for (int row = 0; row < RowCount(); ++row) {
        if (TidyPath(RowFolder(row)) == tidy)
            return false;
    }
    AppendRow(true, tidy);
    UpdateActions();
    return true;
}

QTreeWidget *TFormListFileEdit::List() const
{
    return m_list;
}

int TFormListFileEdit::RowCount() const
{
    return m_list->topLevelItemCount();
}

// An index out of range gives an empty string here and false in RowActive.
QString TFormListFileEdit::RowFolder(int row) const
{
    const QTreeWidgetItem *item = m_list->topLevelItem(row);
    return item ? item->text(colDirectory) : QString();
}

bool TFormListFileEdit::RowActive(int row) const
{
    const QTreeWidgetItem *item = m_list->topLevelItem(row);
    return item && item->checkState(colActive) == Qt::Checked;
}

// The new row is active, becomes the only current row and opens its folder editor at once; if left
// blank, SaveGridData later drops it.
void TFormListFileEdit::AddNewRow()
{
    m_list->FinishEdit();
    QTreeWidgetItem *item = AppendRow(true, QString());
    m_list->clearSelection();
    m_list->setCurrentItem(item, colDirectory);
    m_list->scrollToItem(item);
    m_list->editItem(item, colDirectory);
    UpdateActions();
}

void TFormListFileEdit::AddNewFolder()
{
    // Starts in the current folder if it exists as a directory, otherwise in LastDir; a chosen
    // duplicate is ignored without a message.
    const QString start = QFileInfo(m_currentFolder).isDir() ? m_currentFolder : m_params.LastDir;
    m_dialogs.ChooseFolder(this, WithoutDots(m_strings.DirectoryList.actAddNewFolder), start,
                           [this](const QString &folder) { AddDirectoryToList(folder); });
}

void TFormListFileEdit::RemoveSelected()
{
    m_list->FinishEdit();
    // Runs from the bottom up so that taking a row out does not shift the rows still to be
    // checked.
    for (int row = RowCount() - 1; row >= 0; --row) {
        if (m_list->topLevelItem(row)->isSelected())
            delete m_list->takeTopLevelItem(row);
    }
    UpdateActions();
}

void TFormListFileEdit::SelectAll()
{
    m_list->selectAll();
    UpdateActions();
}

void TFormListFileEdit::UnselectAll()
{
    m_list->clearSelection();
    UpdateActions();
}

QString TFormListFileEdit::Filter() const
{
    // Both lower and upper case patterns are listed so the dialog matches either spelling on
    // case-sensitive file systems.
    return m_strings.DirectoryList.DirListFilter + QStringLiteral(" (*.dirlist *.DIRLIST)");
}

void TFormListFileEdit::LoadList()
{
    // Whatever LoadListFile leaves in items replaces every row; the empty current folder means
    // nothing is appended.
    m_dialogs.OpenFile(this, WithoutDots(m_strings.DirectoryList.actLoadList), m_params.DataDir,
                       Filter(), [this](const QString &file) {
                           TListFileRecs items;
                           LoadListFile(file, items, true);
                           LoadGridData(items, {});
                       });
}

void TFormListFileEdit::SaveList()
{
    // The edit is finished first so text still being typed is saved; a failed save emits Warning
    // with the file name in the message.
    m_list->FinishEdit();
    m_dialogs.SaveFile(this, WithoutDots(m_strings.DirectoryList.actSaveList), m_params.DataDir,
                       Filter(), QStringLiteral("dirlist"), [this](const QString &file) {
                           if (!SaveListFile(file, SaveGridData(), true, true, {}))
                               Q_EMIT Warning(
                                   FormatMsg(m_strings.DirectoryList.CantSaveList, file));
                       });
}

// Returns true when at least one local folder was dropped, even if every one of them was already
// listed.
bool TFormListFileEdit::DropUrls(const QList<QUrl> &urls)
{
    const QStringList folders = LocalFolders(urls);
    for (const QString &folder : folders)
        AddDirectoryToList(folder);
    return !folders.isEmpty();
}

// Example: three rows with all three selected enables Remove and Unselect but disables Select All;
// with no rows, Select All stays off because 0 < 0 is false.
void TFormListFileEdit::UpdateActions()
{
    const int selected = int(m_list->selectedItems().size());
    const int rows = RowCount();
    Action(QStringLiteral("actRemoveSelected"))->setEnabled(selected > 0);
    Action(QStringLiteral("actSelectAll"))->setEnabled(selected < rows);
    Action(QStringLiteral("actUnselectAll"))->setEnabled(selected > 0 && rows > 0);
}

// Committing first lets a caller reading SaveGridData after the dialog closes see the text that
// was still being edited.
void TFormListFileEdit::Accept()
{
    m_list->FinishEdit();
    accept();
}

void TFormListFileEdit::dragEnterEvent(QDragEnterEvent *event)
{
    // Entry is refused unless the drag carries at least one local folder, so dragging plain files
    // shows a no-drop cursor.
    if (event->mimeData()->hasUrls() && !LocalFolders(event->mimeData()->urls()).isEmpty())
        event->acceptProposedAction();
}

void TFormListFileEdit::dragMoveEvent(QDragMoveEvent *event)
{
    // Moves are accepted for any URLs; dropEvent then decides whether anything was actually added.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TFormListFileEdit::dropEvent(QDropEvent *event)
{
    if (DropUrls(event->mimeData()->urls()))
        event->acceptProposedAction();
}
