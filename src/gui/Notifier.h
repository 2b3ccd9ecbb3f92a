#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class TAppStrings;
class QSystemTrayIcon;
struct TConversionResult;

// The counts a finished run is told by: "n converted, m failed".
struct TRunCounts
{
    int Converted = 0; // outputs made (not skipped, not failed, not aborted)
    int Failed = 0;
};
TRunCounts RunCountsOf(const TConversionResult &result);

// Tells the user that a run has ended while they work elsewhere: a desktop notification through
// the freedesktop notification service on the session bus when the desktop has one, else the tray
// icon's message.
class TNotifier : public QObject
{
    Q_OBJECT
public:
    enum class TChannel { DBus, Tray };

    // The tray icon may be null. The notification service is looked for on the session bus,
    // which is first opened when a notification is sent.
    TNotifier(const TAppStrings &strings, QSystemTrayIcon *tray, QObject *parent = nullptr);

    // Another bus than the session bus.
    void SetBus(const QDBusConnection &bus) { m_bus = bus; }

    // Whether the user is looking at the program; nobody is notified then. By default: the
    // application is the active one.
    void SetUserIsLooking(std::function<bool()> looking) { m_userIsLooking = std::move(looking); }
    // Shows the message where no notification service answers; false when it cannot. By
    // default: the tray icon's message, where the desktop has a tray.
    using TTrayMessage = std::function<bool(const QString &summary, const QString &body)>;
    void SetTrayMessage(TTrayMessage show) { m_trayMessage = std::move(show); }

    // A run has ended (TConversionDriver::Finished). Runs that converted nothing because they
    // could not start, and batch exports, are not told.
    void RunFinished(const TConversionResult &result);
    // Sends one notification.
    void Notify(const QString &summary, const QString &body);

    static QString ServiceName() { return QStringLiteral("org.freedesktop.Notifications"); }
    static QString ObjectPath() { return QStringLiteral("/org/freedesktop/Notifications"); }

Q_SIGNALS:
    // A notification went out: over D-Bus (the service answered) or as the tray icon's message.
    void Sent(TNotifier::TChannel channel);

private:
    QDBusConnection Bus() const;
    bool ServicePresent(const QDBusConnection &bus) const;
    void ShowTrayMessage(const QString &summary, const QString &body);

    const TAppStrings &m_strings;
    QPointer<QSystemTrayIcon> m_tray;
    std::optional<QDBusConnection> m_bus;
    std::function<bool()> m_userIsLooking;
    TTrayMessage m_trayMessage;
};
