/*
 * Works out where a row's converted output is written and what happens when that name is already
 * taken. GetOutputFileName picks a folder from the command-line switches or from the window's
 * output settings, swaps the extension, adds the chapter suffix for chapter rows, then applies the
 * exists policy, with UniqueName finding a free numbered variant. A name counts as taken when a
 * file has it or when the optional TNameTaken callback claims it, so rows of one run that are
 * still converting do not collide. CreateFolderPath and CantCreateFolderText serve the -OUTDIR=
 * branch, which stops the run when that folder cannot be made.
 */
#include "convert/OutputName.h"

#include "base/Utils.h"
#include "convert/OutputCommit.h"
#include "settings/AppStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

static QString FileNamePart(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

static QString FolderPart(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // The folder keeps its trailing slash, e.g. "/music/a.flac" gives "/music/"; a bare name gives
    // an empty folder.
    return slash < 0 ? QString() : path.left(slash + 1);
}

// Position of the extension's dot in the file-name part, or -1 when there is none.
static qsizetype ExtDot(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A dot before the last slash belongs to a folder: "/a.d/file" has no extension and gives -1.
    return dot > slash ? dot : -1;
}

static QString RemoveExt(const QString &path)
{
    const qsizetype dot = ExtDot(path);
    return dot < 0 ? path : path.left(dot);
}

static QString ChangeExt(const QString &path, const QString &ext)
{
    return RemoveExt(path) + ext;
}

static QString JoinPath(const QString &folder, const QString &name)
{
    // A folder that already ends in a slash, as FolderPart returns it, yields a doubled slash
    // here, which is why the caller passes its paths through CollapseSlashes.
    return folder + QLatin1Char('/') + name;
}

QString SafeFileName(const QString &text, const QString &replacement)
{
    QString result;
    // Example with replacement "_": AC/DC: "Live"? becomes AC_DC_ 'Live'_.
    for (const QChar ch : text) {
        if (ch == u'"')
            result += QLatin1Char('\'');
        else if (QStringLiteral("?*:/\\<>|").contains(ch))
            result += replacement;
        else
            result += ch;
    }
    return result;
}

static bool Exists(const QString &path, const TNameTaken &taken)
{
    // The callback is asked only when it is set and no file exists at path.
    return QFileInfo::exists(path) || (taken && taken(path));
}

QString UniqueName(const QString &path, const QString &sep, int digits, const TNameTaken &taken)
{
    if (!Exists(path, taken))
        return path;
    const qsizetype dot = ExtDot(path);
    const QString base = dot < 0 ? path : path.left(dot);
    const QString ext = dot < 0 ? QString() : path.mid(dot);
    // Example with sep "_" and digits 3: a taken "/x/a.mp3" tries "/x/a_001.mp3", then
    // "/x/a_002.mp3" and so on, the number going before the extension; numbers above 999 simply
    // get wider.
    for (int i = 1; i <= 100000; ++i) {
        const QString candidate =
            base + sep + QStringLiteral("%1").arg(i, digits, 10, QLatin1Char('0')) + ext;
        if (!Exists(candidate, taken))
            return candidate;
    }
    // Empty means every candidate was taken.
    return {};
}

// The chapter number cell with at least two digits.
static QString TwoDigits(const QString &cell)
{
    bool ok = false;
    const int n = cell.trimmed().toInt(&ok);
    // E.g. "7" gives "07" and " 12 " gives "12"; negative or non-numeric cells fall through and
    // are only left-padded with zeros, so "x" becomes "0x".
    if (ok && n >= 0)
        return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    return cell.trimmed().rightJustified(2, QLatin1Char('0'));
}

static QString ChapterOutputName(const QString &f, const TOutputRow &row, const QString &ext)
{
    const QString number = TwoDigits(row.ChapterNo);
    QString title = row.ChapterTitle.trimmed();
    if (title.isEmpty())
        title = QStringLiteral("Chapter ") + number;
    title = SafeFileName(title, QStringLiteral("_"));
    // The number is prefixed unless the title already starts with a digit. Example: f
    // "/music/a.mp3", number cell "3", title "Intro" gives "/music/a - 03 - Intro.mp3"; an empty
    // title gives "/music/a - 03 - Chapter 03.mp3".
    if (title.isEmpty() || title.front() < u'0' || title.front() > u'9')
        title = number + QStringLiteral(" - ") + title;
    return RemoveExt(f) + QStringLiteral(" - ") + title + ext;
}

// True when both paths name the same file (also through a link or "." and ".." parts).
static bool SameFile(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    // canonicalFilePath is empty for a path that does not exist, so two missing files match only
    // when their texts are equal.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

int CreateFolderPath(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return 0;
    // The parent of the cleaned absolute path; for the root it equals the path itself, which ends
    // the recursion.
    const QString parent = QFileInfo(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())).path();
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (parent != absolute && !QFileInfo(parent).isDir()) {
        // Missing ancestors are made first, top down, and their error is returned unchanged.
        if (const int err = CreateFolderPath(parent); err != 0)
            return err;
    }
    // EEXIST also covers a folder made meanwhile by another process; a file already at that name
    // is reported as ENOTDIR.
    if (::mkdir(QFile::encodeName(absolute).constData(), 0777) == 0 || errno == EEXIST)
        return QFileInfo(absolute).isDir() ? 0 : ENOTDIR;
    return errno;
}

QString CantCreateFolderText(const QString &format, const QString &folder, int err)
{
    return FormatMsg(format, folder, QString::fromLocal8Bit(std::strerror(err)));
}

TOutputRunParams OutputRunParamsOf(const TRunParams &run)
{
    TOutputRunParams o;
    o.bAutoConvert = run.bAutoConvert;
    o.OutFile = run.OutFile;
    o.OutDir = run.OutDir;
    o.Silent = run.Silent;
    o.bOverwriteParams = run.bOverwriteParams;
    o.Overwrite = run.Overwrite;
    return o;
}

TOutputName GetOutputFileName(const TOutputRow &row, const QString &Ext, const TOutputControls &out,
                              const TOutputRunParams &run, const TOutputNameTexts &texts,
                              const TInputSet *runInputs, const TNameTaken &taken)
{
    TOutputName result;
    const QString in = CollapseSlashes(row.FullFileName);
    const QString inName = FileNamePart(in);
    QString f;

    // Precedence: an -OUTFILE= name, then an -OUTDIR= folder, then the window's folder mode. An
    // OUTFILE without a slash goes into OUTDIR, or into the input's folder when no OUTDIR is set,
    // and keeps the extension it was given.
    if (run.bAutoConvert && !run.OutFile.isEmpty()) {
        f = run.OutFile;
        if (!f.contains(QLatin1Char('/'))) {
            const QString folder = run.OutDir.isEmpty() ? TidyPath(FolderPart(in)) : run.OutDir;
            f = JoinPath(folder, f);
        }
    } else if (run.bAutoConvert && !run.OutDir.isEmpty()) {
        const int err = CreateFolderPath(run.OutDir);
        // At Silent 2 a failed folder creation is not reported, and the path is still built inside
        // OutDir.
        if (err != 0 && run.Silent < 2) {
            result.Action = TOutputNameAction::Stop;
            result.Message = CantCreateFolderText(texts.CantCreateDirectory, run.OutDir, err);
            result.RequestClose = true;
            return result;
        }
        f = ChangeExt(JoinPath(TidyPath(run.OutDir), inName), Ext);
    } else {
        // In this and the -OUTDIR= branch the input name keeps its stem and gets Ext, e.g.
        // "a.flac" with ".mp3" becomes "a.mp3".
        f = out.OutDirMode == odmSameAsInput ? in : JoinPath(ModeOutputFolder(out, {}), inName);
        f = ChangeExt(f, Ext);
    }
    f = CollapseSlashes(f);

    if (row.bChapter)
        f = ChapterOutputName(f, row, Ext);

    // An existing output, or the input itself (it exists whatever the file system says about
    // letter case or links): never write over the input.
    const bool isInput = SameFile(f, in);
    // The run's other inputs are looked up only when the name is not the row's own input.
    const bool isRunInput = !isInput && runInputs && runInputs->Contains(f);
    if (Exists(f, taken) || isInput) {
        // run.Overwrite applies only when bOverwriteParams is set; otherwise the window's
        // OutputExists decides.
        const int policy = run.bOverwriteParams ? int(run.Overwrite) : out.OutputExists;
        if (policy == opSkip) {
            result.Status = texts.Skipped;
            result.Note = TOutputNote::Skipped;
            result.Action = TOutputNameAction::Skip;
        } else if (policy == opOverwrite) {
            result.Status = texts.OK_Overwritten;
            result.Note = TOutputNote::Overwritten;
            // Under the overwrite policy the row's own input and other run inputs get a numbered
            // name instead; any other existing output keeps its name and is replaced.
            if (isInput) {
                f = UniqueName(f, QStringLiteral("_"), 3, taken);
            } else if (isRunInput) {
                f = UniqueName(f, QStringLiteral("_"), 3, taken);
                result.Status = texts.OK_Renamed;
                result.Note = TOutputNote::Renamed;
            }
        } else {
            // Every other policy value renames.
            f = UniqueName(f, QStringLiteral("_"), 3, taken);
            result.Status = texts.OK_Renamed;
            result.Note = TOutputNote::Renamed;
        }
    }
    result.Path = CollapseSlashes(f);
    return result;
}
