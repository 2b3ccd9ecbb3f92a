#pragma once

#include "convert/Driver.h"
#include "gui/FormProgress.h"

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class TSession;
class TFormMain;

// The error window as the main window connects it. The run only ever sets its caption and shows
// it; an empty member does nothing.
struct TErrorWindowHooks
{
    std::function<void(const QString &caption)> SetCaption;
    // Shows the error window with the log. modal: the program is about to end (an unattended run
    // that closes by itself), so the window stays over the main window and `closed` must be
    // called once the user has closed it; the program ends only then. Without this member
    // `closed` runs at once.
    std::function<void(const QString &caption, bool modal, std::function<void()> closed)> Show;
};

// What a run asks of the desktop; tests replace the members.
struct TRunUiHooks
{
    // A message box that does not wait for the user (the run goes on meanwhile).
    std::function<void(const QString &text)> Warning;
    // Switches the computer off; only the after-conversion choice calls it.
    std::function<void()> PowerOff;
    // Stops a running playback before a run.
    std::function<void()> ClosePreview;
};

// The run's window side: the main window's lock, the progress window, the statuses as the rows
// end, warnings, the error window, and what happens after the run (closing, power off). Every
// call arrives on the main thread from the driver's slots; nothing here waits for the user or
// runs an event loop of its own, so a modal error window before the automatic close holds the
// close back until it is closed instead of blocking.
class TWindowConversionUi : public QObject, public TConversionUi
{
    Q_OBJECT
public:
    TWindowConversionUi(TSession &session, TFormMain &main, TFormProgress &progress,
                        TRunUiHooks hooks, QObject *parent = nullptr);

    void SetErrorWindowHooks(TErrorWindowHooks hooks) { m_errorWindow = std::move(hooks); }
    TRunUiHooks &Hooks() { return m_hooks; }

    // The lengths the file list knows for the checked rows, as a run takes them.
    std::vector<TWindowBatchProgress::TRowLength> CheckedRowLengths() const;

    void DisableAll() override;
    void EnableAll() override;
    void ClosePreview() override;
    void ShowProgressWindow() override;
    void ProgressChanged(const TProgressDisplay &display) override;
    void ProgressInputFile(const QString &path) override;
    void ProgressOutputFile(const QString &path) override;
    void ProgressStatus(const QString &text, TStatusKind kind) override;
    void SetAbortCaption(const QString &caption) override;
    void RunFinished(const QString &appTitle, const QString &progressCaption) override;
    void RowChanged(const TRowOutcome &row) override;
    void ShowWarning(const QString &text) override;
    void SetErrorWindowCaption(const QString &caption) override;
    void ShowErrorWindow(const QString &caption, bool modal) override;
    void HideMainAndProgress() override;
    void CloseMainWindow() override;
    void PowerOff() override;

private:
    // Runs now, or once a modal error window has been closed.
    void AfterErrorWindow(std::function<void()> step);
    void ErrorWindowClosed();

    TSession &m_session;
    TFormMain &m_main;
    TFormProgress &m_progress;
    TRunUiHooks m_hooks;
    TErrorWindowHooks m_errorWindow;
    bool m_waitingForErrorWindow = false;
    std::vector<std::function<void()>> m_afterErrorWindow;
};
