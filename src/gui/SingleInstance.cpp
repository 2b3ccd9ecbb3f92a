#include "gui/SingleInstance.h"

#include "base/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray Greeting = QByteArrayLiteral("QUELVO-OPEN 1");
const QByteArray Answer = QByteArrayLiteral("OK\n");
constexpr qint64 MaxMessage = 4 * 1024 * 1024; // a few thousand file names

// Reads a message as far as it has arrived: false when it is not one of ours; complete once its
// closing empty line is in, with the absolute paths it names in files.
bool ParseMessage(const QByteArray &data, QStringList &files, bool &complete)
{
    complete = false;
    const QList<QByteArray> lines = data.split('\n');
    if (lines.size() < 2)
        return data.size() <= Greeting.size() + 1;
    if (lines.constFirst() != Greeting)
        return false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines.at(i).isEmpty()) {
            complete = i + 1 < lines.size(); // the empty line has its own line end
            return true;
        }
        if (i + 1 == lines.size())
            return true; // a line still arriving
        const QString path = QString::fromUtf8(QByteArray::fromBase64(lines.at(i)));
        if (QDir::isAbsolutePath(path))
            files << path;
    }
    return true;
}

} // namespace

TSingleInstance::TSingleInstance(QObject *parent) : QObject(parent) {}

TSingleInstance::~TSingleInstance()
{
    if (m_server)
        m_server->close();
}

// The user's runtime folder; without one (a bare session), a folder of the user's own under the
// temporary folder, made only they can enter. Empty when neither can be had safely.
static QString PrivateRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    const QString folder =
        QDir::tempPath() + QStringLiteral("/quelvo-") + QString::number(getuid());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    struct stat st = {};
    // Not a link, ours, and closed to everybody else: else another user could listen there.
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != getuid() || (st.st_mode & 077) != 0)
        return {};
    return folder;
}

QString TSingleInstance::SocketPath(const QString &settingsFile)
{
    const QString folder = PrivateRuntimeFolder();
    if (folder.isEmpty())
        return {};
    const QByteArray key =
        QCryptographicHash::hash(QFileInfo(settingsFile).absoluteFilePath().toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return folder + QStringLiteral("/quelvo-") + QString::fromLatin1(key) +
           QStringLiteral(".socket");
}

bool TSingleInstance::HandOver(const QString &socketPath, const QStringList &files, int timeoutMs)
{
    if (socketPath.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message = Greeting + '\n';
    for (const QString &file : files)
        message += QFileInfo(file).absoluteFilePath().toUtf8().toBase64() + '\n';
    message += '\n';
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray reply;
    while (!reply.contains('\n') && socket.waitForReadyRead(timeoutMs))
        reply += socket.readAll();
    return reply.startsWith(Answer);
}

bool TSingleInstance::Listen(const QString &socketPath)
{
    if (socketPath.isEmpty())
        return false;
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
    }
    if (m_server->listen(socketPath))
        return true;
    // A socket file left by a program that ended without closing it: no one answers there.
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    if (probe.waitForConnected(1000))
        return false; // a window is there after all
    QLocalServer::removeServer(socketPath);
    if (m_server->listen(socketPath))
        return true;
    qCWarning(lcGui) << "cannot listen for other starts:" << m_server->errorString();
    return false;
}

void TSingleInstance::Accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray data = socket->peek(MaxMessage + 1);
            QStringList files;
            bool complete = false;
            if (data.size() > MaxMessage || !ParseMessage(data, files, complete)) {
                socket->abort();
                return;
            }
            if (!complete)
                return;
            socket->readAll();
            socket->write(Answer);
            socket->flush();
            socket->disconnectFromServer();
            Q_EMIT OpenRequested(files);
        });
    }
}
