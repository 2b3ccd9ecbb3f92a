#pragma once

#include <QObject>
#include <QPointer>
#include <csignal>
#include <memory>

class QSocketNotifier;
class QWidget;

// While it lives, SIGTERM, SIGINT and SIGHUP close the window as its close button would: the
// window's own close sequence runs (adding stopped, settings, list files and last-session profile
// written) and the program ends normally. The handler only writes a byte into a self-pipe; the
// close happens on the event loop. A signal that arrives before the event loop runs is kept and
// acted on once it does. The first signal hands the three signals back to their default action,
// so that a second one ends a program whose window refused to close (a conversion in progress).
class TCloseOnSignal : public QObject
{
public:
    explicit TCloseOnSignal(QWidget *window);
    ~TCloseOnSignal() override;
    TCloseOnSignal(const TCloseOnSignal &) = delete;
    TCloseOnSignal &operator=(const TCloseOnSignal &) = delete;

private:
    void OnSignalPipe();

    QPointer<QWidget> m_window;
    bool m_installed = false;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_old[3]{};
};
