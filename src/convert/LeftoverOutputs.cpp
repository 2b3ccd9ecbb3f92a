/*
 * Finds and deletes working files that an ended run left in the folders a run writes to. A file is
 * removed only when all of these hold: its name matches the working-file pattern, and it is a
 * regular non-link file older than the run start. The pid in its name must not be a running
 * Quelvo, and no visible process may hold the file open. OutputFoldersOfRun chooses the folders to
 * sweep from the same settings the run uses to place its outputs.
 */
#include "convert/LeftoverOutputs.h"

#include "filelist/FileList.h"
#include "settings/FileListColumns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// ".<name>.quelvo-<pid>-XXXXXX<ext>"; files of older versions carry no pid.
const QRegularExpression &WorkingNamePattern()
{
    // Group 1 is the pid, empty for names without one; six letters or digits and an optional
    // dot-free extension end the name.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\..*\.quelvo-(?:(\d+)-)?[A-Za-z0-9]{6}(?:\.[^.]*)?$)"));
    return pattern;
}

// The process is a running Quelvo (its name is the program's). A process whose name cannot be
// read counts as one: its file is kept.
bool IsLivingQuelvo(qint64 pid)
{
    if (pid <= 0)
        return false;
    const QString proc = QStringLiteral("/proc/") + QString::number(pid);
    if (!QFileInfo::exists(proc))
        return false;
    QFile comm(proc + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return true;
    return comm.readAll().trimmed().startsWith("quelvo");
}

// Some process we can see holds the file open (an ffmpeg still writing it).
bool IsOpenByAnyProcess(const QString &path)
{
    struct stat target
    {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return false;
    const QStringList pids =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        if (pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        const QString fdDir = QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
        const QStringList fds =
            QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : fds) {
            struct stat st
            {};
            // stat follows each fd link to its target, so matching device and inode finds the same
            // file under any path; fd folders that cannot be read list nothing and are skipped.
            if (::stat(QFile::encodeName(fdDir + u'/' + fd).constData(), &st) == 0 &&
                st.st_dev == target.st_dev && st.st_ino == target.st_ino)
                return true;
        }
    }
    return false;
}

} // namespace

bool IsWorkingFileName(const QString &fileName)
{
    return WorkingNamePattern().match(fileName).hasMatch();
}

bool IsLeftoverWorkingFile(const QString &path, const QDateTime &runStart)
{
    const QFileInfo info(path);
    const QRegularExpressionMatch match = WorkingNamePattern().match(info.fileName());
    if (!match.hasMatch() || info.isSymLink() || !info.isFile())
        return false;
    // Files changed at or after the run start may belong to this run and are kept.
    if (info.lastModified() >= runStart)
        return false;
    const QString pid = match.captured(1);
    if (!pid.isEmpty() && IsLivingQuelvo(pid.toLongLong()))
        return false;
    // The scan of every process's open files runs last, only after the cheaper checks have passed.
    return !IsOpenByAnyProcess(path);
}

QStringList RemoveLeftoverWorkingFiles(const QString &folder, const QDateTime &runStart)
{
    QStringList removed;
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral(".*.quelvo-*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        if (IsLeftoverWorkingFile(path, runStart) && QFile::remove(path))
            removed << path;
    }
    return removed;
}

QStringList OutputFoldersOfRun(const TFileList &list, const TOutputControls &out,
                               const TRunParams &run)
{
    QStringList folders;
    const auto add = [&folders](const QString &folder) {
        const QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        // The raw folder is tested for emptiness because an empty path would resolve to the
        // current directory.
        if (!folder.isEmpty() && QFileInfo(f).isDir() && !folders.contains(f))
            folders << f;
    };
    const bool outFileFolder = run.bAutoConvert && run.OutFile.contains(u'/');
    const bool outDir = run.bAutoConvert && !run.OutDir.isEmpty();
    if (outFileFolder) {
        add(QFileInfo(run.OutFile).path());
        return folders;
    }
    if (outDir) {
        add(run.OutDir);
        return folders;
    }
    const bool windowFolder = out.OutDirMode != odmSameAsInput;
    // An unattended run with a bare OutFile name (no slash) skips the window folder and falls
    // through to the inputs' folders.
    if (windowFolder && !(run.bAutoConvert && !run.OutFile.isEmpty())) {
        switch (out.OutDirMode) {
        case odmDesktop:
            add(DesktopFolder());
            break;
        case odmMyMusic:
            add(MyMusicFolder());
            break;
        case odmMyDocuments:
            add(MyDocumentsFolder());
            break;
        default:
            add(out.OutDir.trimmed());
        }
        return folders;
    }
    for (int row = 0; row < list.rowCount(); ++row)
        if (list.CellBool(row, colActive))
            add(QFileInfo(list.CellText(row, colFullFileName)).path());
    return folders;
}
