#include "GuiTestUtil.h"

#include "base/AppInfo.h"
#include "gui/FormCheckUpdate.h"
#include "settings/AppParams.h"
#include "settings/AppStrings.h"

#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>

using namespace GuiTest;
using namespace std::chrono_literals;

namespace {

// A web server on 127.0.0.1 for one test: it records the requests and answers each as told.
class TTestHttpServer
{
public:
    // Answer sends a complete reply and closes the connection. Silent records the request and
    // never replies, so the client must give up or abort. Huge announces and writes ten megabytes
    // without closing, so only the client can end the connection.
    enum class TMode { Answer, Silent, Huge };

    explicit TTestHttpServer(TMode mode, QByteArray body = {})
        : m_mode(mode), m_body(std::move(body))
    {
        // Port 0 lets the system pick a free port, and Url() reads it back, so each test gets its
        // own server.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        // One newConnection signal may stand for several waiting connections, so the loop drains
        // them all.
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++Connections;
                // The socket is the context object, so both handlers are dropped when the socket
                // is deleted.
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { Read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    ++Disconnections;
                    // deleteLater is used because this runs inside the socket's own signal.
                    // Disconnections lets tests see that the window closed the connection.
                    socket->deleteLater();
                });
            }
        });
    }

    QString Url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/version.ini").arg(m_server.serverPort());
    }

    int Connections = 0;
    int Disconnections = 0;
    QList<QByteArray> Requests;

private:
    // Bytes are collected per socket until the blank line that ends the headers, so a request that
    // arrives in several pieces is recorded once and whole. A GET carries no body, so nothing
    // after the blank line is awaited.
    void Read(QTcpSocket *socket)
    {
        QByteArray &request = m_pending[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        Requests << request;
        // The buffer is cleared so that a later request on the same socket starts fresh.
        request.clear();
        if (m_mode == TMode::Silent)
            return;
        if (m_mode == TMode::Huge) {
            // Ten megabytes of comment lines after a version the client can read at once.
            const qint64 size = 10 * 1024 * 1024;
            // There is no Connection: close header and no disconnect, so the client has to stop
            // reading and close by itself.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                          QByteArray::number(size) + "\r\n\r\n");
            QByteArray body = m_body;
            // The body is padded with ';' to exactly 10,485,760 bytes. With VersionInfo("2.0"),
            // which is 56 bytes, that adds 10,485,704 semicolons.
            body += QByteArray(size - body.size(), ';');
            socket->write(body);
            return;
        }
        // Content-Length matches the body, and disconnectFromHost writes out what is pending
        // before closing.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                      QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    TMode m_mode;
    QByteArray m_body;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

QByteArray VersionInfo(const char *version)
{
    // The answer is an ini section with CRLF line ends. The update text expected in the first test
    // repeats its LastVersion and ReleaseDate values.
    return QByteArray("[VersionInfo]\r\nLastVersion=") + version + "\r\nReleaseDate=2027.03.04\r\n";
}

// The window on its own, asking the given address.
struct TCheckWindow
{
    // Strings and Params are declared before Window, so they are destroyed after the window that
    // holds references to them.
    TAppStrings Strings;
    TAppParams Params;
    // The window's open-URL callback appends here, so nothing reaches the desktop.
    QList<QUrl> Opened;
    std::unique_ptr<TFormCheckUpdate> Window;

    explicit TCheckWindow(const QString &url)
    {
        Params.UpdateCheckURL = url;
        Window = std::make_unique<TFormCheckUpdate>(Strings, Params,
                                                    [this](const QUrl &u) { Opened << u; });
        Window->show();
    }
    // The button is looked up by object name.
    QPushButton *Button(const char *name) const
    {
        return Window->findChild<QPushButton *>(QLatin1String(name));
    }
    // qWaitFor processes events while it waits, which lets the server and the window's network
    // traffic run in this one thread. It returns false after 30 seconds, which callers turn into
    // an ASSERT.
    bool CheckAndWait()
    {
        Window->CheckNow();
        return QTest::qWaitFor([this] { return !Window->IsChecking(); }, 30000);
    }
    QString Text(const QString &translated) const
    {
        // Translated strings hold the two characters backslash and n; they become a real line
        // break, so "A\\nB" turns into "A\nB".
        return QString(translated).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    }
};

} // namespace

// What the server names decides the outcome; versions are compared as numbers, so 1.10 is newer.
TEST(UpdateCheckWindow, VersionFromTheServerDecides)
{
    struct Case
    {
        const char *version;
        TUpdateStatus status;
    };
    // The User-Agent checked below names 1.3, so "1.3" is the same version and "1.2.9" is older.
    // "1.10" is newer because 10 > 3 when compared as a number.
    const Case cases[] = {{"2.0", TUpdateStatus::UpdateAvailable},
                          {"1.10", TUpdateStatus::UpdateAvailable},
                          {"1.3", TUpdateStatus::NoUpdates},
                          {"1.2.9", TUpdateStatus::NoUpdates}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        // A fresh server per case means Requests holds only this case's request.
        TTestHttpServer server(TTestHttpServer::TMode::Answer, VersionInfo(c.version));
        TCheckWindow w(server.Url());
        ASSERT_TRUE(w.CheckAndWait());
        EXPECT_EQ(w.Window->Status(), c.status);
        EXPECT_EQ(w.Window->LatestVersionText(), QLatin1String(c.version));
        const bool update = c.status == TUpdateStatus::UpdateAvailable;
        // The download button is shown only when an update is found.
        EXPECT_EQ(w.Button("btnDownload")->isVisible(), update);
        EXPECT_TRUE(w.Button("btnCheckNow")->isEnabled());
        if (update)
            EXPECT_EQ(w.Window->StatusText(), w.Text(w.Strings.CheckUpdate.UpdatesAvailable) +
                                                  QStringLiteral("\n\nLatestVersion=") +
                                                  QLatin1String(c.version) +
                                                  QStringLiteral("\nReleaseDate=2027.03.04"));
        else
            EXPECT_EQ(w.Window->StatusText(), w.Text(w.Strings.CheckUpdate.NoUpdates));
        // One plain GET, as this program, never from a cache.
        ASSERT_EQ(server.Requests.size(), 1);
        const QByteArray request = server.Requests.constFirst();
        EXPECT_TRUE(request.startsWith("GET /version.ini HTTP/1.1\r\n"));
        EXPECT_TRUE(request.contains("\r\nUser-Agent: Quelvo/1.3 (Linux)\r\n")) << request.data();
        EXPECT_TRUE(request.contains("\r\nCache-Control: no-cache\r\n")) << request.data();
    }
}

// The two failure texts: no connection (a closed port, a server that never answers) and an
// answer that names no version.
TEST(UpdateCheckWindow, FailuresShowTheirTexts)
{
    // A probe server takes a free port and then closes it at the end of the block, leaving a port
    // that nothing listens on.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    {
        SCOPED_TRACE("closed port");
        TCheckWindow w(QStringLiteral("http://127.0.0.1:%1/version.ini").arg(closedPort));
        ASSERT_TRUE(w.CheckAndWait());
        EXPECT_EQ(w.Window->Status(), TUpdateStatus::ConnectionFailed);
        EXPECT_EQ(w.Window->StatusText(), w.Text(w.Strings.CheckUpdate.ConnectionFailed));
        EXPECT_FALSE(w.Button("btnDownload")->isVisible());
    }
    {
        SCOPED_TRACE("no answer");
        TTestHttpServer server(TTestHttpServer::TMode::Silent);
        TCheckWindow w(server.Url());
        // The short timeout makes the silent server fail the check quickly.
        w.Window->SetTimeout(300ms);
        w.Window->CheckNow();
        // "Check now" waits for the running check.
        EXPECT_TRUE(w.Window->IsChecking());
        EXPECT_FALSE(w.Button("btnCheckNow")->isEnabled());
        EXPECT_EQ(w.Window->StatusText(), w.Text(w.Strings.CheckUpdate.CheckingUpdates));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Window->IsChecking(); }, 30000));
        EXPECT_EQ(w.Window->Status(), TUpdateStatus::ConnectionFailed);
        EXPECT_EQ(w.Window->StatusText(), w.Text(w.Strings.CheckUpdate.ConnectionFailed));
        EXPECT_TRUE(w.Button("btnCheckNow")->isEnabled());
        // One disconnect shows that the window abandoned the request and closed its connection.
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.Disconnections == 1; }, 10000));
    }
    // The bodies are a wrong section name, HTML and a version that is not a number. Each must give
    // CannotCheck and an empty latest version.
    for (const QByteArray &body :
         {QByteArray("[Version]\r\nLastVersion=2.0\r\n"), QByteArray("<html>Moved</html>"),
          QByteArray("[VersionInfo]\r\nLastVersion=next\r\n")}) {
        SCOPED_TRACE(body.toStdString());
        TTestHttpServer server(TTestHttpServer::TMode::Answer, body);
        TCheckWindow w(server.Url());
        ASSERT_TRUE(w.CheckAndWait());
        EXPECT_EQ(w.Window->Status(), TUpdateStatus::CannotCheck);
        EXPECT_EQ(w.Window->StatusText(), w.Text(w.Strings.CheckUpdate.CannotCheck));
        EXPECT_TRUE(w.Window->LatestVersionText().isEmpty());
        EXPECT_FALSE(w.Button("btnDownload")->isVisible());
    }
    {
        SCOPED_TRACE("not a web address");
        // A file address is treated as a failed connection, not read.
        TCheckWindow w(QStringLiteral("file:///etc/hostname"));
        ASSERT_TRUE(w.CheckAndWait());
        EXPECT_EQ(w.Window->Status(), TUpdateStatus::ConnectionFailed);
    }
}

// A ten-megabyte answer is read no further than its first 1,024 bytes.
TEST(UpdateCheckWindow, LongAnswerIsCut)
{
    TTestHttpServer server(TTestHttpServer::TMode::Huge, VersionInfo("2.0"));
    TCheckWindow w(server.Url());
    ASSERT_TRUE(w.CheckAndWait());
    EXPECT_EQ(w.Window->Status(), TUpdateStatus::UpdateAvailable);
    // LastAnswer holds only the bytes that were read. The 56 version bytes come first and the rest
    // are semicolons, and those first bytes are enough for UpdateAvailable.
    const QByteArray read = w.Window->LastAnswer().toUtf8();
    EXPECT_EQ(read.size(), UpdateAnswerLimit);
    EXPECT_TRUE(read.startsWith(VersionInfo("2.0")));
    // The request ended there: the connection is closed by the window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.Disconnections == 1; }, 10000));
}

// Closing the window cancels the check: no request stays open.
TEST(UpdateCheckWindow, ClosingCancelsTheCheck)
{
    TTestHttpServer server(TTestHttpServer::TMode::Silent);
    TCheckWindow w(server.Url());
    w.Window->CheckNow();
    // Waiting for the request makes sure the connection exists before the window closes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Requests.size() == 1; }, 10000));
    w.Window->close();
    EXPECT_FALSE(w.Window->IsChecking());
    EXPECT_TRUE(w.Button("btnCheckNow")->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.Disconnections == 1; }, 10000));
    // A cancelled check leaves no result: the status is None, not ConnectionFailed.
    EXPECT_EQ(w.Window->Status(), TUpdateStatus::None);
}

// "Download..." hands the download page to the desktop and nothing else.
TEST(UpdateCheckWindow, DownloadOpensTheDownloadPage)
{
    // An empty check address shows that Download does not depend on it.
    TCheckWindow w{QString()};
    w.Window->Download();
    ASSERT_EQ(w.Opened.size(), 1);
    EXPECT_EQ(w.Opened.constFirst(), QUrl(AppInfo::DownloadPage()));
    EXPECT_EQ(w.Opened.constFirst().scheme(), QStringLiteral("https"));
}

// From the main window: the action opens the window, which asks the address of [MAIN]
// UpdateCheckURL a moment later; the texts follow the language.
TEST(UpdateCheckWindow, MainWindowActionChecksTheConfiguredAddress)
{
    for (const QLocale::Language language : {QLocale::English, QLocale::German}) {
        TTestHttpServer server(TTestHttpServer::TMode::Answer, VersionInfo("1.10"));
        TWindowEnv env;
        {
            // The block closes the file before the running window reads its settings.
            QFile ini(env.IniPath());
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write("[MAIN]\r\nUpdateCheckURL=" + server.Url().toUtf8() + "\r\n");
        }
        TRunningWindow w(env, {}, language);
        QAction *action = w.Action("actCheckUpdate");
        ASSERT_TRUE(action->isEnabled());
        EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U));
        action->trigger();
        // This is the window that the action opened.
        TFormCheckUpdate *window = w.Window->CheckUpdateWindow();
        ASSERT_TRUE(window->isVisible());
        // The check starts a moment after the window opens, so the wait is for the status rather
        // than for IsChecking, which could still be false before it begins.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window->Status() == TUpdateStatus::UpdateAvailable; }, 30000));
        // Opening the window starts exactly one check.
        EXPECT_EQ(server.Requests.size(), 1);
        EXPECT_EQ(window->windowTitle(), w.Session.Strings().CheckUpdate.Caption);
        if (language == QLocale::German) {
            EXPECT_EQ(window->windowTitle(), QStringLiteral("Nach Updates suchen"));
        }

        // The picture of the window with an update found, and with a failure.
        QTest::qWait(50);
        const QString suffix =
            language == QLocale::German ? QStringLiteral("_de") : QStringLiteral("_en");
        ASSERT_TRUE(window->grab().toImage().save(
            ScreenshotDir() + QStringLiteral("/check_update") + suffix + QStringLiteral(".png")));
        // Through the main window, the download page goes to env.OpenedUrls.
        window->findChild<QPushButton *>(QStringLiteral("btnDownload"))->click();
        ASSERT_EQ(env.OpenedUrls.size(), 1);
        EXPECT_EQ(env.OpenedUrls.constFirst(), QUrl(AppInfo::DownloadPage()));
        window->close();
    }
}
