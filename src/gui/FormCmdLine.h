#pragma once

#include "convert/RowCommand.h"

#include <QDialog>
#include <QHash>
#include <QThreadPool>

class TAppStrings;
struct TAppParams;
class QAction;
class QLabel;
class QPlainTextEdit;

// The ffmpeg command of the selected row as a conversion would run it now: the output name it
// would take and every argument quoted for a POSIX shell, ready to copy into a terminal. The row's
// input is analysed on a worker, so composing never holds the main window; a newer request drops
// an older one. Created once by the main window, shown or hidden.
class TFormCmdLine : public QDialog
{
    Q_OBJECT
public:
    TFormCmdLine(const TAppStrings &strings, const TAppParams &params, QWidget *parent = nullptr);
    ~TFormCmdLine() override;

    void SetLang();
    // Composes the command for the request on a worker and shows it when done.
    void ShowCommand(const TRowCommandRequest &request);
    bool IsComposing() const { return m_composing; }
    QString CommandText() const;
    QPlainTextEdit *Memo() const { return m_memo; }
    QAction *Action(const QString &name) const { return m_actions.value(name); }
    void CopyToClipboard();

Q_SIGNALS:
    void CommandShown();

private:
    QAction *NewAction(const char *name, const QKeySequence &keys = {});
    void Shown(const TRowCommand &command);

    const TAppStrings &m_strings;
    QHash<QString, QAction *> m_actions;
    QPlainTextEdit *m_memo = nullptr;
    QLabel *m_lblStatus = nullptr;
    bool m_composing = false;
    bool m_invalid = false;
    int m_request = 0;
    QThreadPool m_pool; // last: its destructor waits for a running composition
};
