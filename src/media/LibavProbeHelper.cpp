// The probe helper process: "quelvo --probe-helper". See ProbeClient.h for the protocol.
#include "media/LibavAnalysis.h"
#include "media/ProbeClient.h"
#include "media/ProbeModule.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

bool WriteAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// One request line from standard input; false at its end.
bool ReadLine(QByteArray &buffer, QByteArray &line)
{
    for (;;) {
        const qsizetype end = buffer.indexOf('\n');
        if (end >= 0) {
            line = buffer.left(end);
            buffer.remove(0, end + 1);
            return true;
        }
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buffer.append(chunk, n);
    }
}

// The test-only faults (ProbeTestFaultVariable): "crash:<text>" aborts, "hang:<text>" never
// answers, for a file whose path contains the text.
void ApplyTestFault(const QString &fileName)
{
    const QString fault = qEnvironmentVariable(ProbeTestFaultVariable);
    const qsizetype colon = fault.indexOf(QLatin1Char(':'));
    if (colon <= 0 || colon + 1 >= fault.size() || !fileName.contains(fault.mid(colon + 1)))
        return;
    const QString kind = fault.left(colon);
    if (kind == QLatin1String("crash"))
        std::abort();
    if (kind == QLatin1String("hang")) {
        for (;;)
            ::pause();
    }
}

QByteArray Answer(const QString &fileName)
{
    ApplyTestFault(fileName);
    TProbeRecord record;
    QString error;
    QJsonObject answer;
    if (AnalyseWithLibav(fileName, record, error)) {
        answer.insert(QStringLiteral("ok"), true);
        answer.insert(QStringLiteral("record"), ProbeRecordToJson(record));
    } else {
        answer.insert(QStringLiteral("ok"), false);
        answer.insert(QStringLiteral("error"), error);
    }
    return QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

int RunProbeHelper()
{
    // The answers go to a descriptor of their own; whatever a library prints on standard output
    // or error goes nowhere and cannot break the protocol.
    const int out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (out < 0)
        return 2;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    av_log_set_level(AV_LOG_QUIET);

    const QJsonObject hello{{QStringLiteral("helper"), QLatin1String(ProbeHelperGreeting)},
                            {QStringLiteral("protocol"), ProbeProtocolVersion},
                            {QStringLiteral("libavformat"), LinkedLibavformatVersion()}};
    if (!WriteAll(out, QJsonDocument(hello).toJson(QJsonDocument::Compact) + '\n'))
        return 1;

    QByteArray buffer;
    QByteArray line;
    while (ReadLine(buffer, line)) {
        const QJsonObject request = QJsonDocument::fromJson(line).object();
        const QString fileName = request.value(QLatin1String("file")).toString();
        const QByteArray answer =
            fileName.isEmpty() ? QByteArrayLiteral("{\"ok\":false,\"error\":\"bad request\"}\n")
                               : Answer(fileName);
        if (!WriteAll(out, answer))
            return 1;
    }
    return 0;
}

// The module's entry point, looked up by name when the program starts as the probe helper.
extern "C" Q_DECL_EXPORT int QuelvoProbeHelperMain()
{
    return RunProbeHelper();
}
