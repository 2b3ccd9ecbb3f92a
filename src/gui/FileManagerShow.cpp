#include "gui/FileManagerShow.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QUrl>

bool ShowInFileManager(const QString &file)
{
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    const QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface *daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon)
        return false;
    if (!daemon->isServiceRegistered(service)) {
        // A file manager may be started by the first call.
        const QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
        if (!activatable.isValid() || !activatable.value().contains(service))
            return false;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                       service, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)} << QString();
    // Not awaited: a slow file manager never holds up the window.
    return bus.send(call);
}
