#pragma once

#include "settings/ListFileRec.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QStyle>
#include <QUrl>

struct TAppParams;
struct TPanelDialogs;
class TAppStrings;
class TDirListTree;
class QAction;
class QLabel;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

// The editor of the output-folder list: rows of a check box (offered in the output-folder box or
// not) and a folder, added by hand, through a folder dialog or by dropping folders, reordered by
// dragging, loaded from and saved to ".dirlist" files. The caller shows it window-modal and takes
// SaveGridData() when it ends with OK; Cancel leaves everything as it was.
class TFormListFileEdit : public QDialog
{
    Q_OBJECT
public:
    // dialogs: the file and folder dialogs (tests answer them); they must outlive the editor.
    TFormListFileEdit(const TAppStrings &strings, const TAppParams &params,
                      const TPanelDialogs &dialogs, QWidget *parent = nullptr);
    ~TFormListFileEdit() override;

    void SetLang();
    // Shows the list; a current folder not yet in it is appended, checked, with a trailing "/".
    void LoadGridData(const TListFileRecs &items, const QString &currentFolder);
    // One entry per row with a folder, in row order.
    TListFileRecs SaveGridData() const;
    // Appends the folder (tidied) unless a row names it already; true when it was added.
    bool AddDirectoryToList(const QString &folder);

    void AddNewRow();
    void AddNewFolder();
    void RemoveSelected();
    void SelectAll();
    void UnselectAll();
    void LoadList();
    void SaveList();
    // Folders dropped from the file manager; false when none of the urls is a local folder.
    bool DropUrls(const QList<QUrl> &urls);

    QAction *Action(const QString &name) const { return m_actions.value(name); }
    QTreeWidget *List() const;
    int RowCount() const;
    // The row's folder and check state, as shown.
    QString RowFolder(int row) const;
    bool RowActive(int row) const;

Q_SIGNALS:
    void Warning(const QString &text);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QAction *NewAction(const char *name, const char *icon, QStyle::StandardPixmap fallback);
    QTreeWidgetItem *AppendRow(bool active, const QString &folder);
    void UpdateActions();
    void Accept();
    QString Filter() const;

    const TAppStrings &m_strings;
    const TAppParams &m_params;
    const TPanelDialogs &m_dialogs;
    QHash<QString, QAction *> m_actions;
    QList<QAction *> m_actionOrder;
    QToolBar *m_toolBar = nullptr;
    TDirListTree *m_list = nullptr;
    QLabel *m_lblDragInfo = nullptr;
    QPushButton *m_btnOk = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QString m_currentFolder; // the output folder the main window showed when the editor opened
};
