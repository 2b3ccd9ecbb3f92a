/*
 * Carries out the file list's adding actions for chosen files, list files, folders and dropped
 * items. Each public action first clears the list's AbortAdding flag. Scans and loops then check
 * the flag, so an abort raised while hooks.ProcessMessages lets window events run stops the work.
 * The optional hooks move the dialogs' initial folder and suspend repainting during folder scans.
 * Actions that go on to add recompute the list's footer at the end.
 */
#include "core/FolderAdd.h"

#include "core/FileList.h"
#include "core/FolderScan.h"
#include "core/LstFile.h"

#include <QFileInfo>
#include <algorithm>

namespace {

QStringList AcceptedFilesOfFolder(TFileList &list, const QString &folder, const TAddHooks &hooks)
{
    // The scan counter polls the list's abort flag and runs pending window events while the folder
    // is walked.
    TScanProgressCounter counter([&list] { return list.AbortAdding(); }, hooks.ProcessMessages);
    QStringList files;
    FindFilesRecursive(QStringLiteral("*.*"), folder, files, counter.Callback(), DefaultScanDepth,
                       true, true);
    // The list is walked backwards so that removeAt shifts only entries already checked. An abort
    // leaves the rest unfiltered, but AddScannedFolder then adds nothing.
    for (qsizetype i = files.size() - 1; i >= 0; --i) {
        if (list.AbortAdding())
            break;
        if (!list.IsAcceptedFile(files[i]))
            files.removeAt(i);
    }
    return files;
}

int AddScannedFolder(TFileList &list, const QString &folder, const TAddHooks &hooks)
{
    // Repainting stays suspended through the scan and the adding, and is switched back on even
    // after an abort.
    if (hooks.SetRepaintSuspended)
        hooks.SetRepaintSuspended(true);
    const QStringList files = AcceptedFilesOfFolder(list, folder, hooks);
    // An abort during the scan or the filtering adds nothing and returns 0.
    const int added = list.AbortAdding() ? 0 : list.AddFilesToList(files, true, hooks);
    if (hooks.SetRepaintSuspended)
        hooks.SetRepaintSuspended(false);
    list.CalcFooter();
    return added;
}

bool IsListFile(const QString &path)
{
    // The extension check ignores case, so ".lst" also counts as a list file.
    return path.endsWith(QLatin1String(".LST"), Qt::CaseInsensitive);
}

} // namespace

int AddChosenFiles(TFileList &list, const QStringList &files, const TAddHooks &hooks)
{
    list.SetAbortAdding(false);
    if (files.isEmpty())
        return 0;
    if (hooks.SetDialogsInitialDir)
        hooks.SetDialogsInitialDir(QFileInfo(files.first()).absolutePath());
    const int added = list.AddFilesToList(files, true, hooks);
    list.CalcFooter();
    return added;
}

bool LoadFileListAction(TFileList &list, const QString &listFile, const TAddHooks &hooks)
{
    list.SetAbortAdding(false);
    if (hooks.SetDialogsInitialDir)
        hooks.SetDialogsInitialDir(QFileInfo(listFile).absolutePath());
    const bool ok = LoadFileList(list, listFile, hooks);
    list.CalcFooter();
    Q_EMIT list.ListChanged();
    return ok;
}

int AddFolderToList(TFileList &list, const QString &folder, const TAddHooks &hooks)
{
    list.SetAbortAdding(false);
    if (folder.isEmpty())
        return 0;
    if (hooks.SetDialogsInitialDir)
        hooks.SetDialogsInitialDir(folder);
    return AddScannedFolder(list, folder, hooks);
}

void AddDroppedItems(TFileList &list, const QStringList &paths, bool acceptDirectories,
                     const TAddHooks &hooks)
{
    list.SetAbortAdding(false);
    QStringList items;
    for (const QString &path : paths) {
        if (!path.isEmpty())
            items.append(path);
    }
    // The stable sort ignores case, so names that differ only in case keep their dropped order.
    std::stable_sort(items.begin(), items.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });

    // Consecutive plain files go to the list as one batch, so that their analyses can overlap.
    QStringList pendingFiles;
    const auto flushFiles = [&] {
        if (!pendingFiles.isEmpty())
            list.AddFilesToList(pendingFiles, true, hooks);
        pendingFiles.clear();
    };
    for (const QString &path : std::as_const(items)) {
        if (list.AbortAdding())
            break;
        const QFileInfo info(path);
        // Pending files are flushed before a list file or a folder, so rows keep the sorted order
        // of the items.
        if (IsListFile(path)) {
            flushFiles();
            LoadFileList(list, path, hooks);
        } else if (acceptDirectories && info.isDir()) {
            flushFiles();
            if (hooks.SetDialogsInitialDir)
                hooks.SetDialogsInitialDir(path);
            AddScannedFolder(list, path, hooks);
        } else {
            pendingFiles.append(path);
            if (hooks.SetDialogsInitialDir)
                hooks.SetDialogsInitialDir(info.absolutePath());
        }
    }
    // After an abort, files still pending are not added.
    if (!list.AbortAdding())
        flushFiles();
    // Rows are renumbered once at the end, after batches from files, list files and folders have
    // been mixed.
    list.RenumNg();
    list.CalcFooter();
    Q_EMIT list.ListChanged();
}
