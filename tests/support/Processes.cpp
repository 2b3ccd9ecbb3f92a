/*
 * Inspects processes through Linux's /proc. ReadStat parses one stat line. LiveChildren scans
 * every numeric /proc entry for a parent's non-zombie children, and Alive checks one pid.
 * Arguments reads the command line, and WaitFor polls a condition every 20 ms until it holds or
 * the timeout passes.
 */
#include "support/Processes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <functional>

namespace {

struct TStat
{
    bool Ok = false;
    QString Comm;
    char State = '?';
    qint64 Parent = 0;
};

// /proc/<pid>/stat: "pid (comm) state ppid ..."; the name may hold blanks and brackets.
TStat ReadStat(qint64 pid)
{
    TStat s;
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return s;
    const QByteArray text = f.readAll();
    // The name is bracketed and may itself hold ')' or blanks, so the last ')' ends it.
    const qsizetype open = text.indexOf('(');
    const qsizetype close = text.lastIndexOf(')');
    if (open < 0 || close < open)
        return s;
    s.Comm = QString::fromUtf8(text.mid(open + 1, close - open - 1));
    // close + 2 skips ") "; rest[0] must be the state letter and rest[1] the parent pid, so fewer
    // than two fields leaves Ok false.
    const QList<QByteArray> rest = text.mid(close + 2).split(' ');
    if (rest.size() < 2)
        return s;
    s.State = rest[0].isEmpty() ? '?' : rest[0][0];
    s.Parent = rest[1].toLongLong();
    s.Ok = true;
    return s;
}

} // namespace

namespace Processes {

std::vector<qint64> LiveChildren(qint64 parent, const QString &comm)
{
    std::vector<qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const TStat s = ReadStat(pid);
        if (!s.Ok || s.Parent != parent || s.State == 'Z')
            continue;
        if (!comm.isEmpty() && s.Comm != comm)
            continue;
        children.push_back(pid);
    }
    return children;
}

QStringList Arguments(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList args;
    // cmdline ends each argument with a NUL, so "a\0b\0" splits into a, b and an empty last entry,
    // which is dropped below.
    for (const QByteArray &arg : f.readAll().split('\0'))
        args << QString::fromLocal8Bit(arg);
    if (!args.isEmpty() && args.last().isEmpty())
        args.removeLast();
    return args;
}

bool Alive(qint64 pid)
{
    const TStat s = ReadStat(pid);
    return s.Ok && s.State != 'Z';
}

bool WaitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (condition())
            return true;
        // The condition is tested before the deadline, so a timeout of 0 still checks it once.
        if (t.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(20);
    }
}

} // namespace Processes
