/*
 * Decides whether a finished run deserves a notification, and sends it over D-Bus to the
 * freedesktop notification service when the bus has it registered or activatable, else as the tray
 * icon's message. The D-Bus call is asynchronous, and an error in its answer also falls back to
 * the tray. Each message that goes out emits Sent with its channel. The user-looking test and the
 * tray message are replaceable functions whose defaults the constructor sets.
 */
#include "gui/Notifier.h"

#include "base/AppInfo.h"
#include "base/Log.h"
#include "convert/ConversionJob.h"
#include "settings/AppStrings.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace {

// The launcher's and the icon's name (desktop/quelvo.desktop).
const QLatin1String DesktopEntry("quelvo");
// How long the tray message stays.
constexpr int TrayMessageMs = 10000;

} // namespace

// Only rows ending Done or DoneWithWarnings count as converted, while the failed count is the
// result's error count, not a count of rows.
TRunCounts RunCountsOf(const TConversionResult &result)
{
    TRunCounts counts;
    for (const TRowOutcome &row : result.Rows) {
        if (row.State == TRowState::Done || row.State == TRowState::DoneWithWarnings)
            ++counts.Converted;
    }
    counts.Failed = result.ErrorCount;
    return counts;
}

TNotifier::TNotifier(const TAppStrings &strings, QSystemTrayIcon *tray, QObject *parent)
    : QObject(parent), m_strings(strings), m_tray(tray),
      m_userIsLooking([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; })
{
    // The default returns false, so that nothing is emitted, when the tray icon is null or already
    // destroyed (the QPointer is null then) or the desktop has no tray.
    m_trayMessage = [this](const QString &summary, const QString &body) {
        if (!m_tray || !QSystemTrayIcon::isSystemTrayAvailable())
            return false;
        m_tray->showMessage(summary, body, QSystemTrayIcon::Information, TrayMessageMs);
        return true;
    };
}

void TNotifier::RunFinished(const TConversionResult &result)
{
    // A run that ended Finished but was aborted is still told, under the aborted heading.
    if (result.BatchExport || result.End != TRunEnd::Finished || result.FileCount == 0)
        return;
    // An empty function lets every run be told.
    if (m_userIsLooking && m_userIsLooking())
        return;
    const TRunCounts counts = RunCountsOf(result);
    const TMainModuleStrings &m = m_strings.Main;
    Notify(result.Aborted ? m.NotifyRunAborted : m.NotifyRunFinished,
           FormatMsg(m.NotifyRunResult, QString::number(counts.Converted),
                     QString::number(counts.Failed)));
}

QDBusConnection TNotifier::Bus() const
{
    // Without SetBus the session bus is taken anew at each call.
    return m_bus ? *m_bus : QDBusConnection::sessionBus();
}

bool TNotifier::ServicePresent(const QDBusConnection &bus) const
{
    QDBusConnectionInterface *daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon)
        return false;
    if (daemon->isServiceRegistered(ServiceName()))
        return true;
    // A desktop may start its notification service on the first call.
    const QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(ServiceName());
}

void TNotifier::Notify(const QString &summary, const QString &body)
{
    const QDBusConnection bus = Bus();
    if (!ServicePresent(bus)) {
        ShowTrayMessage(summary, body);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(ServiceName(), ObjectPath(), ServiceName(),
                                                       QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QString(DesktopEntry)}};
    // The arguments follow the spec's Notify method: application name, replaces-id 0 for a new
    // notification, icon name, summary, body, no actions, the hints, and an expire timeout of -1,
    // which leaves the duration to the server.
    call << AppInfo::Name() << uint(0) << QString(DesktopEntry) << summary << body << QStringList()
         << hints << int(-1);
    // The answer is awaited in the event loop: a slow desktop never holds up the window.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, summary, body] {
        watcher->deleteLater();
        // summary and body were copied into the lambda, so the tray fallback still has them after
        // Notify has returned.
        if (watcher->isError()) {
            qCWarning(lcGui) << "notification service:" << watcher->error().message();
            ShowTrayMessage(summary, body);
            return;
        }
        Q_EMIT Sent(TChannel::DBus);
    });
}

void TNotifier::ShowTrayMessage(const QString &summary, const QString &body)
{
    if (m_trayMessage && m_trayMessage(summary, body))
        Q_EMIT Sent(TChannel::Tray);
}
