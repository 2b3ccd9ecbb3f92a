#include "convert/OutputCommit.h"

#include "base/ConRun.h"
#include "convert/OutputName.h"
#include "convert/Progress.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

bool Contains(const QString &line, const char *text)
{
    return line.contains(QLatin1String(text), Qt::CaseInsensitive);
}

bool ContainsAny(const QString &line, std::initializer_list<const char *> texts)
{
    for (const char *text : texts)
        if (Contains(line, text))
            return true;
    return false;
}

// Every line is looked at, and a banner can hold a hundred thousand: each line is lowered once and
// searched case-sensitively, far cheaper than a search that ignores case for every text.
bool AnyLine(const QStringList &lines, std::initializer_list<const char *> texts)
{
    std::vector<QString> needles;
    for (const char *text : texts)
        needles.push_back(QString::fromLatin1(text).toLower());
    for (const QString &line : lines) {
        const QString lower = line.toLower();
        for (const QString &needle : needles)
            if (lower.contains(needle))
                return true;
    }
    return false;
}

// ffmpeg's words for an output it could not write.
constexpr std::initializer_list<const char *> WriteErrorTexts = {
    "Error writing trailer",
    "No space left on device",
    "Disk quota exceeded",
    "Error muxing",
    "Error submitting a packet to the muxer",
    "av_interleaved_write_frame()",
    "Error closing file",
    "Input/output error",
    "I/O error",
    "File too large",
};
constexpr std::initializer_list<const char *> NoSpaceTexts = {"No space left on device",
                                                              "Disk quota exceeded"};
constexpr std::initializer_list<const char *> PermissionTexts = {
    "Permission denied", "Operation not permitted", "Read-only file system"};
// ffmpeg's words for an input it cannot read as media.
constexpr std::initializer_list<const char *> InputInvalidTexts = {
    "Invalid data found when processing input",
    "could not find codec parameters",
    "moov atom not found",
    "does not contain any stream",
    "matches no streams",
    "End of file",
};
// Words that make a line one that names a failure.
constexpr std::initializer_list<const char *> FailureTexts = {
    "error",     "invalid",       "failed",   "could not", "cannot",    "unable",
    "denied",    "not permitted", "no space", "read-only", "no such",   "does not contain",
    "no stream", "matches no",    "killed",   "abort",     "not found", "quota exceeded",
};

bool IsProgressLine(const QString &line)
{
    return line.contains(QLatin1String("time=")) && line.contains(QLatin1String("size="));
}

bool NamesFailure(const QString &line)
{
    return !line.trimmed().isEmpty() && !IsProgressLine(line) && ContainsAny(line, FailureTexts);
}

bool IsNoiseLine(const QString &line)
{
    return IsOutputNoiseLine(line);
}

// "%s" replaced in turn by each argument; a "%s" inside an argument is never taken for the next.
QString FormatArgs(QString text, const QStringList &args)
{
    const QString placeholder = QStringLiteral("%s");
    qsizetype from = 0;
    for (const QString &arg : args) {
        const qsizetype at = text.indexOf(placeholder, from);
        if (at < 0)
            break;
        text.replace(at, placeholder.size(), arg);
        from = at + arg.size();
    }
    return text;
}

// The permissions a file created the ordinary way would get (0666 less the umask). The umask is
// read from /proc, because reading it with umask() sets it for a moment for every thread.
mode_t NewFileMode()
{
    static const mode_t mode = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (!line.startsWith("Umask:"))
                    continue;
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(0666 & ~mask);
            }
        }
        const mode_t mask = ::umask(022);
        ::umask(mask);
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

qsizetype ExtDotOfName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? dot : -1;
}

// Renames without replacing an existing target; 0 or the errno. Where the file system lacks the
// no-replace rename, a hard link (which never replaces) does the same; where it also lacks hard
// links, a look before the plain rename is the best there is.
int RenameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    int err = errno;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP)
        return err;
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    err = errno;
    if (err != EPERM && err != ENOTSUP && err != ENOSYS)
        return err;
    struct stat st
    {};
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

} // namespace

// ---------------------------------------------------------------------------------------------

void TInputSet::Add(const QString &path)
{
    struct stat st
    {};
    if (::stat(Native(path).constData(), &st) == 0)
        m_ids.insert({quint64(st.st_dev), quint64(st.st_ino)});
}

bool TInputSet::Contains(const QString &path) const
{
    struct stat st
    {};
    if (m_ids.empty() || ::stat(Native(path).constData(), &st) != 0)
        return false;
    return m_ids.count({quint64(st.st_dev), quint64(st.st_ino)}) > 0;
}

bool WritesDirectly(const QString &finalPath)
{
    struct stat st
    {};
    if (::stat(Native(finalPath).constData(), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode);
}

TTempOutput CreateTemporaryOutput(const QString &finalPath)
{
    TTempOutput result;
    const QFileInfo info(finalPath);
    const QString folder = info.absolutePath();
    const QString name = info.fileName();
    const qsizetype dot = ExtDotOfName(name);
    QString base = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    // The pid tells a later run whether the file's run is still going (LeftoverOutputs.h).
    const QString marker =
        QStringLiteral(".quelvo-%1-XXXXXX").arg(QCoreApplication::applicationPid());
    // A long final name must not make the temporary name too long for the file system.
    while (!base.isEmpty() && Native(QLatin1Char('.') + base + marker + ext).size() > NAME_MAX)
        base.chop(1);
    QByteArray templ = Native(folder + QStringLiteral("/.") + base + marker + ext);
    const int fd = ::mkostemps(templ.data(), int(Native(ext).size()), O_CLOEXEC);
    if (fd < 0) {
        result.Errno = errno;
        return result;
    }
    ::fchmod(fd, NewFileMode());
    ::close(fd);
    result.Path = QFile::decodeName(templ);
    return result;
}

bool HasWriteError(const QStringList &lines)
{
    return AnyLine(lines, WriteErrorTexts);
}

TOutputFault FaultOfErrno(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
        return TOutputFault::NoSpace;
    case EACCES:
    case EPERM:
    case EROFS:
        return TOutputFault::PermissionDenied;
    default:
        return TOutputFault::WriteError;
    }
}

bool IsClearlyShorter(qint64 actualMs, qint64 expectedMs)
{
    if (actualMs < 0 || expectedMs <= 0)
        return false;
    // Encoder padding and rounding are milliseconds; a container that claims a little more than
    // its audio track holds is a few percent. A truncated file misses far more.
    const qint64 tolerance = qMax<qint64>(2000, expectedMs / 10);
    return actualMs + tolerance < expectedMs;
}

TOutputVerdict JudgeOutput(const TOutputCheck &check)
{
    TOutputVerdict v;
    const auto fault = [&v](TOutputFault f) {
        v.Fault = f;
        return v;
    };
    const int code = check.ExitCode;
    if (code != 0 && check.StopRequested)
        return fault(TOutputFault::Aborted);
    if (code > 128 && code <= 128 + 64) {
        v.Signal = code - 128;
        return fault(TOutputFault::Killed);
    }
    if (AnyLine(check.Lines, NoSpaceTexts))
        return fault(TOutputFault::NoSpace);
    const bool writeError = HasWriteError(check.Lines);
    if ((code != 0 || writeError) && AnyLine(check.Lines, PermissionTexts))
        return fault(TOutputFault::PermissionDenied);
    if (writeError)
        return fault(TOutputFault::WriteError);
    if (code != 0)
        return fault(AnyLine(check.Lines, InputInvalidTexts) ? TOutputFault::InputInvalid
                                                             : TOutputFault::Failed);
    if (check.StopRequested) {
        // Stopped before ffmpeg reported any converted time: the file holds a header and tags but
        // no audio, and a player cannot read it. Not a failure: the user asked for the stop.
        if (check.Size == 0 || (check.Size > 0 && check.ExpectedMs <= 0))
            return fault(TOutputFault::Empty);
        return v;
    }
    // A file of tags alone is no conversion, however well ffmpeg ended.
    if (check.Size == 0 || ReportsNothingEncoded(check.Lines) ||
        (check.Size > 0 && check.ActualMs == 0))
        return fault(TOutputFault::NothingEncoded);
    if (IsClearlyShorter(check.ActualMs, check.ExpectedMs) ||
        IsClearlyShorter(check.ActualMs, check.AskedMs))
        return fault(TOutputFault::Incomplete);
    return v;
}

bool ReportsNothingEncoded(const QStringList &lines)
{
    static const QRegularExpression noAudio(QStringLiteral("(^|\\s)audio:\\s*0\\s*(kB|KiB)\\b"));
    for (const QString &line : lines) {
        if (line.contains(QLatin1String("Output file is empty, nothing was encoded")))
            return true;
        if (line.contains(QLatin1String("muxing overhead")) && noAudio.match(line).hasMatch())
            return true;
    }
    return false;
}

TOutputVerdict JudgeFinishedRun(int exitCode, const QStringList &lines, bool stopRequested,
                                const QString &target, bool direct, const QString &ffmpegPath,
                                qint64 askedMs)
{
    TOutputCheck check;
    check.ExitCode = exitCode;
    check.Lines = lines;
    check.StopRequested = stopRequested;
    check.ExpectedMs = ReportedTimeMs(lines);
    check.AskedMs = askedMs;
    if (!direct) {
        const QFileInfo written(target);
        check.Size = written.isFile() ? written.size() : 0;
        // ffmpeg's report stands for the file when the file holds what it reports; otherwise the
        // file is read back.
        if (exitCode == 0 && !stopRequested && check.Size > 0 &&
            (check.ExpectedMs > 0 || askedMs > 0))
            check.ActualMs = check.ExpectedMs >= 0 && OutputMatchesReport(lines, check.Size)
                                 ? check.ExpectedMs
                                 : ProbeDurationMs(ffmpegPath, target);
    }
    return JudgeOutput(check);
}

qint64 ProbeDurationMs(const QString &ffmpegPath, const QString &file)
{
    if (ffmpegPath.isEmpty() || !QFileInfo(ffmpegPath).isExecutable() || !QFileInfo(file).isFile())
        return -1;
    // The packets are read to the end of the file (copied to nowhere, not decoded): a header that
    // states the full length (an MP3's Xing frame, a WAV's data size) does not hide a cut end.
    QStringList lines;
    const TConsoleRun run = RunConsoleResult(
        {ffmpegPath,
         {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
          QStringLiteral("-nostats"), QStringLiteral("-progress"), QStringLiteral("pipe:1"),
          QStringLiteral("-i"), QStringLiteral("file:") + QFileInfo(file).absoluteFilePath(),
          QStringLiteral("-vn"), QStringLiteral("-sn"), QStringLiteral("-dn"), QStringLiteral("-c"),
          QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("null"),
          QStringLiteral("-")}},
        lines);
    if (!run.Started())
        return -1;
    // ffmpeg cannot read the file it made: no packet comes back.
    if (run.ExitCode != 0)
        return 0;
    // "out_time_us" (older versions: "out_time_ms", also in microseconds) of the last report.
    qint64 us = -1;
    for (const QString &line : lines) {
        const QString t = line.trimmed();
        if (!t.startsWith(QLatin1String("out_time_us=")) &&
            !t.startsWith(QLatin1String("out_time_ms=")))
            continue;
        bool ok = false;
        const qint64 value = t.mid(t.indexOf(u'=') + 1).toLongLong(&ok);
        if (ok && value >= 0)
            us = value;
    }
    return us < 0 ? 0 : us / 1000;
}

qint64 ReportedTimeMs(const QStringList &lines)
{
    static const QRegularExpression time(
        QStringLiteral("time=\\s*(\\d+):(\\d{1,2}):(\\d{1,2}(?:\\.\\d+)?)"));
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (!IsProgressLine(lines.at(i)))
            continue;
        const QRegularExpressionMatch m = time.match(lines.at(i));
        if (!m.hasMatch())
            return -1; // "time=N/A"
        const double seconds = m.captured(1).toLongLong() * 3600.0 + m.captured(2).toInt() * 60.0 +
                               m.captured(3).toDouble();
        return qint64(seconds * 1000.0 + 0.5);
    }
    return -1;
}

qint64 ReportedSizeBytes(const QStringList &lines)
{
    static const QRegularExpression size(
        QStringLiteral("size=\\s*(\\d+(?:\\.\\d+)?)\\s*(kB|KiB|MB|MiB|B)\\b"));
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (!IsProgressLine(lines.at(i)))
            continue;
        const QRegularExpressionMatch m = size.match(lines.at(i));
        if (!m.hasMatch())
            return -1; // "size=N/A"
        const QString unit = m.captured(2);
        double bytes = m.captured(1).toDouble();
        if (unit == QLatin1String("kB") || unit == QLatin1String("KiB"))
            bytes *= 1024.0;
        else if (unit == QLatin1String("MB") || unit == QLatin1String("MiB"))
            bytes *= 1024.0 * 1024.0;
        return qint64(bytes + 0.5);
    }
    return -1;
}

bool HasMuxerSummary(const QStringList &lines)
{
    // Older versions print it after the last progress line, newer ones just before it.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString &line = lines.at(i);
        if (line.contains(QLatin1String("muxing overhead")) &&
            line.contains(QLatin1String("audio:")))
            return true;
    }
    return false;
}

bool OutputMatchesReport(const QStringList &lines, qint64 size)
{
    const qint64 reported = ReportedSizeBytes(lines);
    if (reported < 0 || size < 0 || !HasMuxerSummary(lines))
        return false;
    // ffmpeg rounds to whole kilobytes; nothing writes to the file after its last report.
    constexpr qint64 Rounding = 1024;
    return qAbs(size - reported) <= Rounding;
}

QStringList FailureLines(const QStringList &lines, int max)
{
    QStringList found;
    for (qsizetype i = lines.size() - 1; i >= 0 && found.size() < max; --i)
        if (NamesFailure(lines.at(i)))
            found.prepend(lines.at(i));
    return found;
}

QStringList LogOutputLines(const QStringList &lines)
{
    // The indexes of the last few lines that name the failure stay whatever the filter says.
    constexpr int MaxReasons = 5;
    std::set<qsizetype> reasons;
    for (qsizetype i = lines.size() - 1; i >= 0 && int(reasons.size()) < MaxReasons; --i)
        if (NamesFailure(lines.at(i)))
            reasons.insert(i);
    QStringList kept;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (reasons.count(i) > 0 || !IsNoiseLine(lines.at(i)))
            kept.append(lines.at(i));
    return kept;
}

TCommitResult CommitOutput(const QString &temp, const QString &finalPath, TCommitPolicy policy,
                           const TInputSet &inputs)
{
    TCommitResult r;
    const QByteArray from = Native(temp);
    if (policy == TCommitPolicy::Overwrite && !inputs.Contains(finalPath)) {
        if (::rename(from.constData(), Native(finalPath).constData()) != 0) {
            r.Errno = errno;
            return r;
        }
        r.Ok = true;
        r.Final = finalPath;
        return r;
    }
    QString target = finalPath;
    // Each clash means another file took the name meanwhile; the count only bounds the loop.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int err = RenameNoReplace(from, Native(target));
        if (err == 0) {
            r.Ok = true;
            r.Final = target;
            r.Renamed = target != finalPath;
            return r;
        }
        if (err != EEXIST) {
            r.Errno = err;
            return r;
        }
        if (policy == TCommitPolicy::Skip) {
            ::unlink(from.constData());
            r.Ok = true;
            r.Skipped = true;
            r.Final = finalPath;
            return r;
        }
        target = UniqueName(finalPath, QStringLiteral("_"), 3);
        if (target.isEmpty())
            break;
    }
    r.Errno = EEXIST;
    return r;
}

QString PartialOutputName(const QString &finalPath)
{
    const QFileInfo info(finalPath);
    const QString name = info.fileName();
    const qsizetype dot = ExtDotOfName(name);
    const QString base = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    const QString folder = finalPath.left(finalPath.size() - name.size());
    return folder + base + QStringLiteral(".partial") + ext;
}

QString FormatPlaceholders(const QString &format, const QStringList &args)
{
    return FormatArgs(format, args);
}

QString FailureHeadline(const TCommitTexts &texts, const TOutputVerdict &verdict, int rowNumber,
                        const QString &input)
{
    const QString *text = &texts.Failed;
    switch (verdict.Fault) {
    case TOutputFault::InputInvalid:
        text = &texts.InputDamaged;
        break;
    case TOutputFault::NoSpace:
        text = &texts.NoSpace;
        break;
    case TOutputFault::PermissionDenied:
        text = &texts.PermissionDenied;
        break;
    case TOutputFault::WriteError:
        text = &texts.WriteError;
        break;
    case TOutputFault::Killed:
        text = &texts.Killed;
        break;
    case TOutputFault::Aborted:
        text = &texts.Aborted;
        break;
    case TOutputFault::Incomplete:
        text = &texts.Incomplete;
        break;
    case TOutputFault::NothingEncoded:
        text = &texts.NothingEncoded;
        break;
    default:
        break;
    }
    return FormatArgs(*text, {QString::number(rowNumber), input, QString::number(verdict.Signal)});
}

QString OutputFailureText(const QString &headline, int exitCode, const QStringList &lines)
{
    QStringList all{headline, QStringLiteral("ExitCode: ") + QString::number(exitCode)};
    all.append(lines);
    return all.join(u'\n');
}

QString SystemErrorLine(const QString &format, const QString &path, int err)
{
    return FormatArgs(format, {path, QString::fromLocal8Bit(std::strerror(err))});
}
