#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>

class TFileList;
class TAddBatch;

// What one adding action brings to the list, in order: files, folders to scan and ".LST" file
// lists. Every file that is accepted, exists and is not yet listed becomes a row (with its chapter
// rows), exactly as TFileList::AddToList would add the names one after another.
struct TAddRequest
{
    enum class TItemKind {
        File,     // a file name, relative ones against the current folder
        Folder,   // scanned: every file 20 levels deep, hidden and linked entries included
        ListFile, // a ".LST" file list
        Dropped,  // decided by the item: ".LST" as a list file, a folder as a Folder when
                  // AcceptDirectories is on (else as a File, and so ignored), anything else a File
    };
    struct TItem
    {
        TItemKind Kind = TItemKind::File;
        QString Path;
    };

    QList<TItem> Items;
    bool Checked = true;
    bool AcceptDirectories = true; // for Dropped items
    bool Renumber = false;         // renumber every row at the end (drops do)

    // "Add files...", the command line: the names in the given order.
    static TAddRequest Files(const QStringList &files, bool checked = true);
    // "Add folder...".
    static TAddRequest Folder(const QString &folder);
    // "Load file list...".
    static TAddRequest ListFile(const QString &listFile);
    // Items dropped on the window: in natural name order (SortNatural), empty ones left out.
    static TAddRequest Dropped(const QStringList &paths, bool acceptDirectories);
};

// The folder the file dialogs start in after the request: the folder of the first file, the
// scanned folder, the list file's folder; for drops the one of the last item in processing order
// (a scanned folder itself, a file's folder; list files change nothing). Empty when none.
QString DialogsInitialDirOf(const TAddRequest &request);

// What a request named but could not add, each as an absolute path: files of a type not accepted
// (from a folder only media files, which "Accept every media file" would take), audio files of an
// extension outside the media list while "Accept every media file" is off, files of such an
// extension without an audio stream while it is on, names of no existing file, files that cannot
// be read, and list files that cannot be read.
struct TAddLeftOut
{
    QStringList NotAccepted;
    QStringList NeedsAcceptAll;
    QStringList NoAudio;
    QStringList Missing;
    QStringList Unreadable;
    QStringList UnreadableListFiles;
    bool IsEmpty() const
    {
        return NotAccepted.isEmpty() && NeedsAcceptAll.isEmpty() && NoAudio.isEmpty() &&
               Missing.isEmpty() && Unreadable.isEmpty() && UnreadableListFiles.isEmpty();
    }
    // Those of another request of the same adding (not the list files, which are told apart).
    void Append(const TAddLeftOut &other)
    {
        NotAccepted += other.NotAccepted;
        NeedsAcceptAll += other.NeedsAcceptAll;
        NoAudio += other.NoAudio;
        Missing += other.Missing;
        Unreadable += other.Unreadable;
    }
};

// Whether a file holds an audio stream (HasAudioStream with the adding's settings).
using TAudioTest = std::function<bool(const QString &path)>;

// The names a request stands for, in order: list files read, folders scanned (then filtered by
// the accepted extensions), every name made an absolute clean path, and only accepted existing
// readable regular files kept. A named (not scanned) file of an extension outside the media list
// is asked of hasAudio (when given): with acceptAllMediaFiles it is kept when it holds audio.
// Duplicates stay; the list drops them. aborted is asked between scan steps; leftOut (when given)
// receives what was named but left out. Runs on any thread: it touches no list.
QStringList AddRequestPaths(const TAddRequest &request, bool acceptAllMediaFiles,
                            const std::function<bool()> &aborted = {},
                            TAddLeftOut *leftOut = nullptr, const TAudioTest &hasAudio = {});

// Adds files to a file list without blocking the list's thread: the window's way of adding.
//
//   TFileAdder adder(list);                        // on the list's thread; the list outlives it
//   connect(&adder, &TFileAdder::AddingFinished, ...);
//   if (!adder.Start(TAddRequest::Dropped(paths, params.DragAcceptDirectories)))
//       ...;                                       // busy: refuse the drop
//   adder.Abort();                                 // Esc, or the window closes
//
// Start returns at once. A worker thread reads the list files and scans the folders; a small pool
// of worker threads analyses the files (MediaInfo, ffmpeg, ffprobe, tags); the rows reach the
// list's thread by queued calls and are appended there in the order of the names, in batches,
// each followed by CalcFooter (FooterChanged) and ListChanged. The list is only ever touched on
// its own thread, from the event loop; nothing here runs a nested event loop or processes events.
//
// One request at a time: Start refuses a second while one runs (IsAdding), so the window refuses
// drops and shows a busy state between AddingStarted and AddingFinished. Rows may be removed,
// sorted or checked meanwhile; new rows always go to the end. Settings (TFileList::AddSettings)
// and texts are taken when the request starts.
//
// Abort is an atomic request: it sets TFileList::AbortAdding (so setting that flag from any thread
// aborts as well). No row analysed after it is appended. Called on the adder's thread it ends the
// add at once (AddingFinished is emitted before Abort returns); from another thread the adder's
// thread ends it at its next turn; called from a slot of the list's signals while a batch of
// rows goes in, the add ends right after that batch. Workers still busy with a file finish it in
// the background and their results are dropped; the destructor aborts and waits for them.
class TFileAdder : public QObject
{
    Q_OBJECT
public:
    explicit TFileAdder(TFileList &list, QObject *parent = nullptr);
    ~TFileAdder() override;

    // Starts adding (clears AbortAdding first, emits AddingStarted before it returns). False,
    // and nothing happens, while another request is still running.
    bool Start(const TAddRequest &request);
    void Abort(); // any thread
    bool IsAdding() const { return m_adding; }

Q_SIGNALS:
    void AddingStarted();
    // Files taken in so far of those to analyse: the files the request names that were not
    // listed yet, known once the list files are read and the folders scanned. Emitted with done
    // 0 first, then after each appended batch.
    void AddingProgress(int done, int total);
    // The add is over: completed, or aborted. added counts files, not rows (chapters).
    void AddingFinished(int added, bool aborted);
    // A list file of the request could not be read (the rest of the request still goes on).
    void ListFileUnreadable(const QString &listFile);
    // Once per request, before its rows arrive, when it named files it leaves out (see
    // TAddLeftOut; the list files are told by ListFileUnreadable).
    void FilesLeftOut(const TAddLeftOut &leftOut);

private:
    struct TJob;

    bool Aborted() const;
    // Called by name (queued) from the worker threads: see base/HandOver.h.
    Q_INVOKABLE void OnRequestExpanded(quint64 jobId, const QStringList &paths,
                                       const QStringList &unreadableListFiles,
                                       const QStringList &notAccepted, const QStringList &missing,
                                       const QStringList &unreadable,
                                       const QStringList &needsAcceptAll,
                                       const QStringList &noAudio);
    Q_INVOKABLE void FinishIfAborted();
    void PostDrain();
    Q_INVOKABLE void DrainResults();
    void Finish(bool aborted);

    TFileList &m_list;
    QThreadPool m_pool;
    std::shared_ptr<TJob> m_job; // the running request, or null
    std::atomic<bool> m_drainPosted{false};
    quint64 m_lastJobId = 0;
    bool m_adding = false;
    bool m_draining = false; // rows of a batch are going in (the list's signals may call Abort)
};
