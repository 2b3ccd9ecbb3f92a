// The notification at the end of a run, sent to a stand-in for the desktop's notification service
// on a private session bus that the test starts.
#include "GuiTestUtil.h"

#include "convert/ConversionJob.h"
#include "gui/Notifier.h"
#include "settings/AppStrings.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariantMap>

#include <optional>

namespace {

// What the desktop's service would receive.
struct TNotifyCall
{
    QString AppName;
    QString Icon;
    QString Summary;
    QString Body;
    QVariantMap Hints;
    int Timeout = 0;
};

class TNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<TNotifyCall> Calls;

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout)
    {
        Q_UNUSED(replacesId);
        Q_UNUSED(actions);
        Calls.append({appName, appIcon, summary, body, hints, expireTimeout});
        return uint(Calls.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

// A dbus-daemon of the test's own, with a configuration that allows everything and activates
// nothing; stopped when the object goes.
class TPrivateBus
{
public:
    // Returns false, so the test fails, when dbus-daemon cannot be found, the temporary directory
    // is invalid, the configuration cannot be written, the daemon does not start within ten
    // seconds, or no address line arrives within ten seconds. The configuration makes the bus
    // listen on a socket inside the temporary directory, so it cannot collide with the user's own
    // session bus.
    bool Start()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty() || !m_dir.isValid())
            return false;
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                       "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                       "busconfig.dtd\">\n<busconfig>\n  <type>session</type>\n"
                       "  <listen>unix:dir=%1</listen>\n  <auth>EXTERNAL</auth>\n"
                       "  <policy context=\"default\">\n    <allow send_destination=\"*\"/>\n"
                       "    <allow own=\"*\"/>\n    <allow receive_sender=\"*\"/>\n  </policy>\n"
                       "</busconfig>\n")
                       .arg(m_dir.path())
                       .toUtf8());
        file.close();
        // --print-address makes the daemon write its bus address as the first line of its standard
        // output. --nofork keeps it as this QProcess's own child, so the destructor's terminate
        // reaches the daemon itself.
        m_daemon.start(daemon, {QStringLiteral("--config-file=") + config,
                                QStringLiteral("--print-address"), QStringLiteral("--nofork")});
        if (!m_daemon.waitForStarted(10000))
            return false;
        // qWaitFor runs the event loop while it polls, which QProcess needs to pull the daemon's
        // output into its buffer.
        if (!QTest::qWaitFor([this] { return m_daemon.canReadLine(); }, 10000))
            return false;
        Address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !Address.isEmpty();
    }
    // Asks the daemon to stop, gives it five seconds, then kills it.
    ~TPrivateBus()
    {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

    QString Address;

private:
    // Declared before m_daemon, so it is destroyed after the daemon has stopped and the socket
    // directory is removed last.
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

// Points DBUS_SESSION_BUS_ADDRESS at the private bus for the length of a test.
class TSessionBusAddress
{
public:
    // Keeps "unset" apart from "set to empty", so the destructor restores exactly the earlier
    // environment.
    explicit TSessionBusAddress(const QString &address)
        : m_old(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")
                    ? std::optional<QByteArray>(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
                    : std::nullopt)
    {
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }
    ~TSessionBusAddress()
    {
        if (m_old)
            qputenv("DBUS_SESSION_BUS_ADDRESS", *m_old);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    std::optional<QByteArray> m_old;
};

// Builds rows in order: converted rows (alternating Done and DoneWithWarnings), then skipped rows,
// then failed rows. For example, RunOf(2, 1, 1) gives rows 0 Done, 1 DoneWithWarnings, 2 Skipped
// and 3 Failed, with FileCount 4 and ErrorCount 1.
TConversionResult RunOf(int converted, int skipped, int failed)
{
    TConversionResult r;
    for (int i = 0; i < converted + skipped + failed; ++i) {
        TRowOutcome row;
        row.Row = i;
        if (i >= converted + skipped)
            row.State = TRowState::Failed;
        else if (i >= converted)
            row.State = TRowState::Skipped;
        else
            row.State = i % 2 == 0 ? TRowState::Done : TRowState::DoneWithWarnings;
        r.Rows.push_back(row);
    }
    r.FileCount = int(r.Rows.size());
    r.ErrorCount = failed;
    return r;
}

} // namespace

TEST(Notifier, TellsTheDesktopServiceOverTheSessionBus)
{
    TPrivateBus bus;
    // The check comes after bus is built but before Start, which would otherwise fail and turn a
    // missing tool into a test failure.
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus-daemon): the "
                        "notification over D-Bus is not tested";
    ASSERT_TRUE(bus.Start());
    // Must happen before the process first opens its session bus, because that connection takes
    // its address from this variable.
    const TSessionBusAddress address(bus.Address);

    // The stand-in for the desktop's service, on a connection of its own.
    const QString serviceConnection = QStringLiteral("quelvo-test-notification-service");
    // A separately named connection owns the service name, so the notifier's session connection
    // has to reach it through the bus, as it would reach a real desktop.
    QDBusConnection desktop = QDBusConnection::connectToBus(bus.Address, serviceConnection);
    ASSERT_TRUE(desktop.isConnected()) << desktop.lastError().message().toStdString();
    TNotificationService service;
    // ExportAllSlots turns Notify and GetCapabilities into D-Bus methods of the interface named in
    // Q_CLASSINFO.
    ASSERT_TRUE(
        desktop.registerObject(TNotifier::ObjectPath(), &service, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(desktop.registerService(TNotifier::ServiceName()));

    // The notifier talks to the session bus, which this process opens only now.
    QDBusConnection session = QDBusConnection::sessionBus();
    // If the session bus was opened earlier, it points at some other bus. Seeing the service
    // connection's unique name from this connection proves both share the private bus.
    if (!session.isConnected() || !session.interface()->isServiceRegistered(desktop.baseService()))
        GTEST_SKIP() << "this process opened its session bus before the test pointed it at the "
                        "private bus; run the test on its own (ctest does)";

    TAppStrings strings;
    TNotifier notifier(strings, nullptr);
    QStringList trayMessages;
    // Records each tray message and reports it as shown, so the test can tell which channel was
    // used.
    notifier.SetTrayMessage([&trayMessages](const QString &summary, const QString &body) {
        trayMessages << summary + QStringLiteral(" / ") + body;
        return true;
    });
    bool looking = false;
    notifier.SetUserIsLooking([&looking] { return looking; });
    QList<TNotifier::TChannel> sent;
    QObject::connect(&notifier, &TNotifier::Sent,
                     [&sent](TNotifier::TChannel channel) { sent << channel; });

    // The run has 2 converted, 1 skipped and 1 failed rows. The expected body leaves the skipped
    // row out.
    notifier.RunFinished(RunOf(2, 1, 1));
    // Waits for the Sent signal rather than checking at once, letting the event loop deliver the
    // call to the service.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sent.isEmpty(); }, 10000));
    EXPECT_EQ(sent, QList<TNotifier::TChannel>{TNotifier::TChannel::DBus});
    ASSERT_EQ(service.Calls.size(), 1);
    const TNotifyCall &call = service.Calls[0];
    EXPECT_EQ(call.AppName, QStringLiteral("Quelvo"));
    EXPECT_EQ(call.Summary, QStringLiteral("Conversion finished"));
    EXPECT_EQ(call.Body, QStringLiteral("2 converted, 1 failed"));
    EXPECT_EQ(call.Hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("quelvo"));
    EXPECT_EQ(call.Timeout, -1);
    EXPECT_TRUE(trayMessages.isEmpty());

    // Not told: the user looks at the program, a batch export, a run that could not start.
    looking = true;
    notifier.RunFinished(RunOf(1, 0, 0));
    looking = false;
    TConversionResult batch = RunOf(2, 0, 0);
    batch.BatchExport = true;
    notifier.RunFinished(batch);
    TConversionResult noFFmpeg;
    noFFmpeg.End = TRunEnd::NoFFmpeg;
    notifier.RunFinished(noFFmpeg);
    // An aborted run, in German.
    strings.LoadFromFile(QStringLiteral(QUELVO_TEST_SOURCE_DIR) +
                         QStringLiteral("/lang/German.ini"));
    TConversionResult aborted = RunOf(1, 0, 0);
    aborted.Aborted = true;
    notifier.RunFinished(aborted);
    // Two signals in all: the first run's and the aborted run's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() == 2; }, 10000));
    ASSERT_EQ(service.Calls.size(), 2);
    EXPECT_EQ(service.Calls[1].Summary, QStringLiteral("Konvertierung abgebrochen"));
    EXPECT_EQ(service.Calls[1].Body, QStringLiteral("1 konvertiert, 0 fehlgeschlagen"));

    // Without the service the tray icon tells it.
    ASSERT_TRUE(desktop.unregisterService(TNotifier::ServiceName()));
    // Waits until the notifier's own connection sees the name gone, so the next run does not still
    // find the service.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !session.interface()->isServiceRegistered(TNotifier::ServiceName()); },
        10000));
    // Switches back to English so the tray text can be compared with the English strings.
    strings.SetEN();
    notifier.RunFinished(RunOf(0, 0, 3));
    // Checked without waiting, so the tray fallback must have happened during RunFinished itself.
    EXPECT_EQ(trayMessages,
              QStringList{QStringLiteral("Conversion finished / 0 converted, 3 failed")});
    EXPECT_EQ(sent.size(), 3);
    EXPECT_EQ(sent.last(), TNotifier::TChannel::Tray);
    // The service count stays at two, showing that nothing reached the service.
    EXPECT_EQ(service.Calls.size(), 2);

    // Undoes the registration before service and the connection go out of scope.
    desktop.unregisterObject(TNotifier::ObjectPath());
    QDBusConnection::disconnectFromBus(serviceConnection);
}

#include "NotifierTest.moc"
