#pragma once

#include <QObject>
#include <QPointer>
#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

// While it lives, SIGTERM, SIGINT and SIGHUP end the window's session as users expect of a
// termination signal: a running conversion is aborted (as its Abort button does), then the
// window's own close sequence runs (adding stopped, settings, list files and last-session profile
// written) and the program ends normally. The handler only writes a byte into a self-pipe; the
// close callback runs on the event loop. A signal that arrives before the event loop runs is kept
// and acted on once it does. The first signal hands the three signals back to their default
// action, so that a second one ends the program at once, whatever the first is still waiting for.
class TCloseOnSignal : public QObject
{
public:
    // close runs on the first signal, unless context has gone by then.
    TCloseOnSignal(QObject *context, std::function<void()> close);
    ~TCloseOnSignal() override;
    TCloseOnSignal(const TCloseOnSignal &) = delete;
    TCloseOnSignal &operator=(const TCloseOnSignal &) = delete;

private:
    void OnSignalPipe();

    QPointer<QObject> m_context;
    std::function<void()> m_close;
    bool m_installed = false;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_old[3]{};
};
