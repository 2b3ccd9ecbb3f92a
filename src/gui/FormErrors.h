#pragma once

#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QStringList>
#include <functional>

class TErrorLog;
class TAppStrings;
struct TAppParams;
class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// What the errors window asks of the desktop; tests replace the members. An empty member falls
// back to the desktop's own.
struct TFormErrorsHooks
{
    // A save dialog that does not block: `done` is called with the chosen file once the user
    // confirms (never when cancelled). The dialog asks before overwriting.
    using TSaveDone = std::function<void(const QString &fileName)>;
    std::function<void(QWidget *parent, const QString &caption, const QString &file,
                       const QString &filter, const QString &defaultSuffix, TSaveDone done)>
        SaveFile;
    std::function<void(QWidget *parent, const QString &caption, const QString &text)> Warning;
};

// The hooks with each empty member set to the desktop's own: a save dialog and a warning box,
// neither of which blocks (no exec(): the run's signals may reach their callers).
TFormErrorsHooks WithDesktopDefaults(TFormErrorsHooks hooks);

// The error log of the last run: numbered, dated entries in an editable text box, saved as UTF-8
// text, cleared on request; "Copy command" puts a failed file's ffmpeg command on the clipboard
// in a form a POSIX shell runs unchanged. Created once by the main window, shown or hidden.
class TFormErrors : public QDialog
{
    Q_OBJECT
public:
    TFormErrors(TErrorLog &log, const TAppStrings &strings, const TAppParams &params,
                TFormErrorsHooks hooks = {}, QWidget *parent = nullptr);
    ~TFormErrors() override;

    // Texts from the string table (again after a change of language).
    void SetLang();
    // Shows the window; a modal one blocks the other windows of the program until it is closed.
    void ShowWindow(bool modal);
    // The box shows the log's lines again (the log calls it after every change). While the log is
    // empty it shows the errors of the last run that had any, under a line that says so; with
    // none it says that the last run had no errors.
    void Refresh();
    // A run that started at startedAt has ended: its errors (if any) stay on show after later
    // runs without errors.
    void RunFinished(const QDateTime &startedAt);
    QLabel *RunLabel() const { return m_runLabel; }

    QPlainTextEdit *Memo() const { return m_memo; }
    QAction *Action(const QString &name) const { return m_actions.value(name); }

    // The command "Copy command" takes: the failed entry at the cursor, else the last failed one
    // that has a command; empty when there is none.
    QString SelectedCommand() const;

    void SaveLog();
    void ClearLog();
    void CopyCommand();

private:
    QAction *NewAction(const char *name, const QKeySequence &keys = {});
    void UpdateActions();
    void WriteLog(const QString &fileName);
    QString DefaultFolder() const;

    TErrorLog &m_log;
    const TAppStrings &m_strings;
    const TAppParams &m_params;
    TFormErrorsHooks m_hooks;
    QPlainTextEdit *m_memo = nullptr;
    QLabel *m_runLabel = nullptr;
    QStringList m_lastErrors; // of the last run that had errors
    QDateTime m_lastErrorsStart;
    QHash<QString, QAction *> m_actions;
    QString m_saveFolder; // where the last save went; the program folder at first
    bool m_refreshing = false;
};
