#include "filelist/FileAdder.h"

#include "base/HandOver.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "filelist/AddBatch.h"
#include "filelist/AudioProbe.h"
#include "filelist/FileList.h"
#include "filelist/FileListAdd.h"
#include "filelist/FolderScan.h"
#include "filelist/LstFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <algorithm>

namespace {

bool IsListFileName(const QString &path)
{
    return path.endsWith(QLatin1String(".LST"), Qt::CaseInsensitive);
}

// Turns the items of a request into file names; see AddRequestPaths.
class TRequestExpander
{
public:
    TRequestExpander(bool acceptAllMediaFiles, const std::function<bool()> &aborted,
                     const TAudioTest &hasAudio)
        : m_acceptAll(acceptAllMediaFiles), m_aborted(aborted), m_hasAudio(hasAudio)
    {}

    void AddItem(const TAddRequest::TItem &item, bool acceptDirectories)
    {
        switch (item.Kind) {
        case TAddRequest::TItemKind::File:
            AddName(item.Path);
            break;
        case TAddRequest::TItemKind::Folder:
            AddFolder(item.Path);
            break;
        case TAddRequest::TItemKind::ListFile:
            AddListFile(item.Path);
            break;
        case TAddRequest::TItemKind::Dropped:
            if (IsListFileName(item.Path))
                AddListFile(item.Path);
            else if (acceptDirectories && QFileInfo(item.Path).isDir())
                AddFolder(item.Path);
            else
                AddName(item.Path);
            break;
        }
    }

    bool Aborted() const { return m_aborted && m_aborted(); }

    QStringList Paths;
    TAddLeftOut LeftOut;

private:
    // fromFolder: found by a scan, where files of other kinds are expected and not worth a word.
    void AddName(const QString &name, bool fromFolder = false)
    {
        if (name.isEmpty())
            return;
        const QString fullPath = QDir::cleanPath(QFileInfo(name).absoluteFilePath());
        const QFileInfo info(fullPath);
        if (info.isDir())
            return; // a folder where folders are not taken
        const bool accepted =
            m_acceptAll ? TFileList::IsMediaFileExt(name) : TFileList::IsFlashVideoExt(name);
        if (!accepted && fromFolder) {
            if (TFileList::IsMediaFileExt(name))
                LeftOut.NotAccepted.append(fullPath);
            return;
        }
        if (!accepted && !AcceptedByContent(fullPath, info))
            return;
        // Regular files only: a FIFO or device with a media extension would block the analysers.
        if (!info.exists())
            LeftOut.Missing.append(fullPath);
        else if (!info.isFile())
            return;
        else if (!info.isReadable())
            LeftOut.Unreadable.append(fullPath);
        else
            Paths.append(fullPath);
    }

    // A named file the extensions refuse: one of an extension outside the media list is judged by
    // the audio in it. Folder scans keep to the extensions; probing every file of a tree would
    // take long. A file left out is noted in LeftOut.
    bool AcceptedByContent(const QString &fullPath, const QFileInfo &info)
    {
        if (!m_hasAudio || TFileList::IsMediaFileExt(fullPath) || !info.isFile() ||
            !info.isReadable()) {
            LeftOut.NotAccepted.append(fullPath);
            return false;
        }
        const bool audio = m_hasAudio(fullPath);
        if (audio && m_acceptAll)
            return true;
        (audio         ? LeftOut.NeedsAcceptAll
         : m_acceptAll ? LeftOut.NoAudio
                       : LeftOut.NotAccepted)
            .append(fullPath);
        return false;
    }

    void AddFolder(const QString &folder)
    {
        if (folder.isEmpty())
            return;
        QStringList files;
        FindFilesRecursive(
            QStringLiteral("*.*"), folder, files, [this](int) { return !Aborted(); },
            DefaultScanDepth, true, true);
        for (const QString &file : std::as_const(files)) {
            if (Aborted())
                return;
            AddName(file, true);
        }
    }

    void AddListFile(const QString &listFile)
    {
        QStringList names;
        if (!ReadFileListPaths(listFile, names)) {
            LeftOut.UnreadableListFiles.append(listFile);
            return;
        }
        for (const QString &name : std::as_const(names))
            AddName(name);
    }

    const bool m_acceptAll;
    const std::function<bool()> &m_aborted;
    const TAudioTest &m_hasAudio;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Requests

TAddRequest TAddRequest::Files(const QStringList &files, bool checked)
{
    TAddRequest request;
    request.Checked = checked;
    for (const QString &file : files)
        request.Items.append({TItemKind::File, file});
    return request;
}

TAddRequest TAddRequest::Folder(const QString &folder)
{
    TAddRequest request;
    request.Items.append({TItemKind::Folder, folder});
    return request;
}

TAddRequest TAddRequest::ListFile(const QString &listFile)
{
    TAddRequest request;
    request.Items.append({TItemKind::ListFile, listFile});
    return request;
}

TAddRequest TAddRequest::Dropped(const QStringList &paths, bool acceptDirectories)
{
    QStringList sorted;
    for (const QString &path : paths) {
        if (!path.isEmpty())
            sorted.append(path);
    }
    SortNatural(sorted);
    TAddRequest request;
    request.AcceptDirectories = acceptDirectories;
    request.Renumber = true;
    for (const QString &path : std::as_const(sorted))
        request.Items.append({TItemKind::Dropped, path});
    return request;
}

QString DialogsInitialDirOf(const TAddRequest &request)
{
    QString dir;
    for (const TAddRequest::TItem &item : request.Items) {
        if (item.Path.isEmpty())
            continue;
        switch (item.Kind) {
        case TAddRequest::TItemKind::File:
            if (dir.isEmpty())
                dir = QFileInfo(item.Path).absolutePath();
            break;
        case TAddRequest::TItemKind::Folder:
            dir = item.Path;
            break;
        case TAddRequest::TItemKind::ListFile:
            dir = QFileInfo(item.Path).absolutePath();
            break;
        case TAddRequest::TItemKind::Dropped:
            if (IsListFileName(item.Path))
                break;
            if (request.AcceptDirectories && QFileInfo(item.Path).isDir())
                dir = item.Path;
            else
                dir = QFileInfo(item.Path).absolutePath();
            break;
        }
    }
    return dir;
}

QStringList AddRequestPaths(const TAddRequest &request, bool acceptAllMediaFiles,
                            const std::function<bool()> &aborted, TAddLeftOut *leftOut,
                            const TAudioTest &hasAudio)
{
    TRequestExpander expander(acceptAllMediaFiles, aborted, hasAudio);
    for (const TAddRequest::TItem &item : request.Items) {
        if (expander.Aborted())
            break;
        expander.AddItem(item, request.AcceptDirectories);
    }
    if (leftOut)
        *leftOut = expander.LeftOut;
    return expander.Paths;
}

// ---------------------------------------------------------------------------------------------
// The adder

// One running request. Lives on the adder's thread; the workers share only Stop and the batch.
struct TFileAdder::TJob
{
    quint64 Id = 0;
    TAddRequest Request;
    TFileListAddSettings Settings;
    TFileListTexts Texts;
    // Set when the job is over, so that its workers and its scan stop even after a new request
    // has cleared AbortAdding.
    std::shared_ptr<std::atomic<bool>> Stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<TAddBatch> Batch; // once the request is expanded
    int Added = 0;
};

namespace {

std::function<bool()> AbortTest(const TFileList &list, std::shared_ptr<std::atomic<bool>> stop)
{
    return [&list, stop = std::move(stop)] { return list.AbortAdding() || stop->load(); };
}

} // namespace

TFileAdder::TFileAdder(TFileList &list, QObject *parent) : QObject(parent), m_list(list)
{
    Q_ASSERT(list.thread() == thread());
    // The workers of one request plus the scan; workers of an aborted request may still be busy
    // with their last file when the next request starts, and must not hold it up.
    m_pool.setMaxThreadCount(32);
}

TFileAdder::~TFileAdder()
{
    if (m_job) {
        m_job->Stop->store(true);
        if (m_job->Batch)
            m_job->Batch->Stop();
    }
    // The workers call back into this object: none may outlive it.
    m_pool.waitForDone();
    HandOverReceived();
}

bool TFileAdder::Aborted() const
{
    return m_list.AbortAdding() || (m_job && m_job->Stop->load());
}

bool TFileAdder::Start(const TAddRequest &request)
{
    if (m_adding)
        return false;
    m_list.SetAbortAdding(false);
    auto job = std::make_shared<TJob>();
    job->Id = ++m_lastJobId;
    job->Request = request;
    job->Settings = m_list.AddSettings();
    job->Texts = m_list.Texts();
    m_job = job;
    m_adding = true;
    qCDebug(lcFileList) << "adding started:" << request.Items.size() << "items";
    Q_EMIT AddingStarted();

    // Reading list files and scanning folders may take long (network folders): off this thread.
    // Made before the hand-over is marked: the pool only moves it (see base/HandOver.h).
    std::function<void()> expand = [this, id = job->Id, request,
                                    acceptAll = job->Settings.AcceptAllMediaFiles,
                                    settings = job->Settings,
                                    aborted = AbortTest(m_list, job->Stop)] {
        HandOverReceived();
        TAddLeftOut leftOut;
        const TAudioTest hasAudio = [&settings](const QString &path) {
            return HasAudioStream(path, settings);
        };
        const QStringList paths = AddRequestPaths(request, acceptAll, aborted, &leftOut, hasAudio);
        HandOverSent();
        QMetaObject::invokeMethod(
            this, "OnRequestExpanded", Qt::QueuedConnection, Q_ARG(quint64, id),
            Q_ARG(QStringList, paths), Q_ARG(QStringList, leftOut.UnreadableListFiles),
            Q_ARG(QStringList, leftOut.NotAccepted), Q_ARG(QStringList, leftOut.Missing),
            Q_ARG(QStringList, leftOut.Unreadable), Q_ARG(QStringList, leftOut.NeedsAcceptAll),
            Q_ARG(QStringList, leftOut.NoAudio));
        HandOverSent(); // the call read this object; the destructor waits for the pool
    };
    HandOverSent();
    m_pool.start(std::move(expand));
    return true;
}

void TFileAdder::Abort()
{
    m_list.SetAbortAdding(true);
    if (QThread::currentThread() != thread()) {
        HandOverSent();
        QMetaObject::invokeMethod(this, "FinishIfAborted", Qt::QueuedConnection);
        return;
    }
    // From a slot of the list's signals while a batch goes in: the drain ends the add once the
    // batch is complete, so that the count it reports matches the rows.
    if (m_adding && !m_draining)
        Finish(true);
}

void TFileAdder::FinishIfAborted()
{
    HandOverReceived();
    if (m_adding && !m_draining && Aborted())
        Finish(true);
}

void TFileAdder::OnRequestExpanded(quint64 jobId, const QStringList &paths,
                                   const QStringList &unreadableListFiles,
                                   const QStringList &notAccepted, const QStringList &missing,
                                   const QStringList &unreadable, const QStringList &needsAcceptAll,
                                   const QStringList &noAudio)
{
    HandOverReceived();
    if (!m_job || m_job->Id != jobId)
        return; // a request that was aborted meanwhile
    for (const QString &listFile : unreadableListFiles)
        Q_EMIT ListFileUnreadable(listFile);
    TAddLeftOut leftOut;
    leftOut.NotAccepted = notAccepted;
    leftOut.NeedsAcceptAll = needsAcceptAll;
    leftOut.NoAudio = noAudio;
    leftOut.Missing = missing;
    leftOut.Unreadable = unreadable;
    if (!leftOut.IsEmpty())
        Q_EMIT FilesLeftOut(leftOut);
    if (Aborted()) {
        Finish(true);
        return;
    }
    // Files already listed are not analysed again; the test is repeated when the rows arrive.
    QStringList fresh;
    QSet<QString> keys;
    for (const QString &path : paths) {
        const QString key = TFileList::PathKey(path);
        if (m_list.IsFileOnList(path) || keys.contains(key))
            continue;
        keys.insert(key);
        fresh.append(path);
    }
    if (fresh.isEmpty()) {
        Finish(false);
        return;
    }
    auto batch = std::make_shared<TAddBatch>(fresh, m_job->Request.Checked, m_job->Settings,
                                             m_job->Texts, AbortTest(m_list, m_job->Stop));
    batch->SetOnHeadReady([this] { PostDrain(); });
    m_job->Batch = batch;
    Q_EMIT AddingProgress(0, batch->Count());
    TAddBatch::StartWorkers(batch, m_pool);
}

// From the workers: at most one drain waits in the event queue at any time.
void TFileAdder::PostDrain()
{
    if (m_drainPosted.exchange(true))
        return;
    HandOverSent();
    QMetaObject::invokeMethod(this, "DrainResults", Qt::QueuedConnection);
}

void TFileAdder::DrainResults()
{
    HandOverReceived();
    m_drainPosted.store(false);
    if (!m_adding || !m_job || !m_job->Batch)
        return;
    if (Aborted()) {
        Finish(true);
        return;
    }
    const std::shared_ptr<TJob> job = m_job;
    TAddBatch &batch = *job->Batch;
    // One window's worth at a time keeps each turn of the event loop short.
    std::vector<TFileRowsData> ready = batch.TakeReady(TAddBatch::Window);
    if (!ready.empty()) {
        m_draining = true;
        job->Added += m_list.AppendAnalysedFiles(ready);
        m_list.CalcFooter();
        Q_EMIT m_list.ListChanged();
        Q_EMIT AddingProgress(batch.Consumed(), batch.Count());
        m_draining = false;
    }
    if (Aborted()) {
        Finish(true);
        return;
    }
    if (batch.Consumed() >= batch.Count()) {
        Finish(false);
        return;
    }
    if (batch.HeadReady())
        PostDrain();
}

void TFileAdder::Finish(bool aborted)
{
    const std::shared_ptr<TJob> job = std::move(m_job);
    m_adding = false;
    if (!job)
        return;
    job->Stop->store(true);
    if (job->Batch)
        job->Batch->Stop();
    if (job->Request.Renumber)
        m_list.RenumNg();
    m_list.CalcFooter();
    Q_EMIT m_list.ListChanged();
    qCDebug(lcFileList) << "adding finished:" << job->Added << "files"
                        << (aborted ? "(aborted)" : "");
    Q_EMIT AddingFinished(job->Added, aborted);
}
