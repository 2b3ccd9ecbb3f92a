#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

// One window per settings file: the first window listens on a local socket in the user's runtime
// folder (only the user may reach it); a later plain start hands its files to that window and
// ends. The socket's name comes from the settings file, so a program with settings of its own
// (QUELVO_SETTINGS_DIR, a portable copy) runs beside the installed one.
//
// The message is a line "QUELVO-OPEN 1", then one line per file (its absolute path, base64 of its
// UTF-8 bytes, so any name survives), then an empty line; the window answers "OK".
class TSingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit TSingleInstance(QObject *parent = nullptr);
    ~TSingleInstance() override;

    static QString SocketPath(const QString &settingsFile);

    // Hands the files to the window listening on socketPath; true once it has taken them. Waits
    // at most timeoutMs for a window that does not answer (it blocks: call it before the event
    // loop runs).
    static bool HandOver(const QString &socketPath, const QStringList &files, int timeoutMs = 5000);

    // Starts listening (a socket left behind by a program that ended is replaced); false when
    // that is not possible, and the window then runs on its own.
    bool Listen(const QString &socketPath);

Q_SIGNALS:
    // Another start asked for this window, with the files it was given (possibly none).
    void OpenRequested(const QStringList &files);

private:
    void Accept();

    QLocalServer *m_server = nullptr;
};
