#include "app/UnattendedRun.h"

#include "app/TerminalProgress.h"
#include "base/AppInfo.h"
#include "base/ConRun.h"
#include "convert/Driver.h"
#include "convert/LeftoverOutputs.h"
#include "convert/RowStatus.h"
#include "convert/TimeLeft.h"
#include "core/Session.h"
#include "filelist/FileList.h"
#include "settings/FileListColumns.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSize>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The abort token of the run, for the signal handler: a lock-free atomic store is safe there.
std::atomic<TConsoleAbort *> signalAbort = nullptr;
// The write end of the self-pipe that wakes the event loop after a signal.
int signalPipeWrite = -1;

extern "C" void OnAbortSignal(int)
{
    if (TConsoleAbort *abort = signalAbort.load())
        abort->Request();
    if (signalPipeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(signalPipeWrite, &byte, 1);
    }
}

// SIGINT, SIGTERM and SIGHUP (the terminal closed) abort the run like the Abort button: the handler
// asks the job's ffmpeg to stop at once (also when a Ctrl+C reached ffmpeg too), and wakes the
// event loop through a self-pipe so the terminal says so. The previous handlers come back at the
// end.
class TSignalGuard
{
public:
    TSignalGuard(bool install, TConsoleAbort *abort, std::function<void()> onSignal)
        : m_installed(install)
    {
        if (!m_installed)
            return;
        if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            m_installed = false;
            return;
        }
        m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                         [this, onSignal = std::move(onSignal)] {
                             char bytes[16];
                             while (::read(m_pipe[0], bytes, sizeof bytes) > 0) {
                             }
                             onSignal();
                         });
        signalAbort = abort;
        signalPipeWrite = m_pipe[1];
        struct sigaction sa
        {};
        sa.sa_handler = OnAbortSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &m_oldInt);
        sigaction(SIGTERM, &sa, &m_oldTerm);
        sigaction(SIGHUP, &sa, &m_oldHup);
    }
    ~TSignalGuard()
    {
        if (!m_installed)
            return;
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
        sigaction(SIGHUP, &m_oldHup, nullptr);
        signalAbort = nullptr;
        signalPipeWrite = -1;
        m_notifier.reset();
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }
    TSignalGuard(const TSignalGuard &) = delete;
    TSignalGuard &operator=(const TSignalGuard &) = delete;

private:
    bool m_installed;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_oldInt
    {};
    struct sigaction m_oldTerm
    {};
    struct sigaction m_oldHup
    {};
};

void Print(FILE *f, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
    std::fflush(f);
}

// Columns of the terminal behind the file: its window size, else $COLUMNS, else 80.
int TerminalColumns(FILE *f)
{
    winsize size{};
    if (::ioctl(::fileno(f), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    bool ok = false;
    const int columns = qEnvironmentVariableIntValue("COLUMNS", &ok);
    return ok && columns > 0 ? columns : 80;
}

// The run's window side on a terminal: a progress line of the running files and the batch, drawn
// in place (or, when standard error is no terminal, printed as a plain line when a file starts
// and at every tenth of the batch), one line per finished file, warnings as messages, and the
// abort by signal.
class TTerminalUi : public TConversionUi
{
public:
    // listRows: the rows of the file list, chapter rows and their files' rows among them.
    // rowTexts: what a finished file's status is made of.
    TTerminalUi(FILE *err, bool live, int silent, const TTerminalTexts &texts, int listRows,
                TDriverTexts rowTexts)
        : m_err(err), m_live(live), m_quiet(silent >= 2), m_texts(texts), m_listRows(listRows),
          m_rowTexts(std::move(rowTexts))
    {
        m_lastDraw.start();
    }

    // The checked rows and their lengths from the file list, before the run starts, and how many
    // convert at once.
    void StartBatch(const std::vector<TBatchRowPlan> &plan, int slots)
    {
        m_batch.Start(plan, slots);
    }

    // A signal asked for the abort (the first one says so).
    void AbortRequested(bool running)
    {
        if (m_abortShown || !running)
            return;
        m_abortShown = true;
        Line(AppInfo::Name().toLower() + QStringLiteral(": Aborting..."));
    }

    // Several rows may convert at once: each change names its own row.
    void RowChanged(const TRowOutcome &row) override
    {
        if (row.State == TRowState::Analysing)
            RowStarted(row.Row, row.Input);
        else if (row.IsFinal())
            RowFinished(row);
        else if (m_running.contains(row.Row) && !row.Output.isEmpty())
            m_running[row.Row].Output = row.Output;
    }

    void RowStarted(int row, const QString &input)
    {
        // Rows are named by the number the list shows, as the error log's "File no" names them:
        // a file split into chapters keeps a row of its own that is not converted.
        m_running[row] = TRunningFile{row + 1, m_listRows, input, QString()};
        m_lastStarted = row;
        m_batch.RowStarted(row);
        if (m_live)
            Draw(true);
        else
            PrintPlain();
    }

    void ProgressChanged(const TProgressDisplay &display) override
    {
        const int row = display.Row >= 0 ? display.Row : m_lastStarted;
        if (!m_running.contains(row))
            return;
        m_batch.RowProgress(row, display.DoneSeconds, display.DurationSeconds);
        if (m_live)
            Draw(false);
        else if (BatchStep() > m_plainStep)
            PrintPlain();
    }

    void RowFinished(const TRowOutcome &row)
    {
        TRunningFile file = m_running.value(row.Row);
        m_running.remove(row.Row);
        if (!row.Output.isEmpty())
            file.Output = row.Output;
        const std::optional<TBatchProgress::TRunningRow> reached = m_batch.RunningRow(row.Row);
        // ffmpeg reports the position it reached at its end, so a converted row has one; a row
        // that was skipped or failed counts as done but is kept out of the measured speed.
        m_batch.RowFinished(row.Row, row.ExitCode == 0 && reached && reached->DoneSeconds > 0);
        if (m_quiet)
            return;
        ClearLive();
        Print(m_err, QStringLiteral("[%1/%2] %3 -> %4: %5\n")
                         .arg(file.FileNo)
                         .arg(file.FileCount)
                         .arg(file.Input, file.Output.isEmpty() ? QStringLiteral("-") : file.Output,
                              RowResultText(row, m_rowTexts)));
        if (m_live && !m_running.isEmpty())
            Draw(true);
        else if (!m_live && BatchStep() > m_plainStep && !m_running.isEmpty())
            PrintPlain();
    }

    void RunFinished(const QString &appTitle, const QString &progressCaption) override
    {
        Q_UNUSED(appTitle);
        Q_UNUSED(progressCaption);
        ClearLive();
    }

    // Message boxes of the window: a warning ends the run, so it is shown even with -SILENT=2.
    void ShowWarning(const QString &text) override
    {
        ClearLive();
        Print(m_err, AppInfo::Name().toLower() + QStringLiteral(": ") + text + u'\n');
    }

    void Line(const QString &text)
    {
        if (m_quiet)
            return;
        ClearLive();
        Print(m_err, text + u'\n');
    }

private:
    struct TRunningFile
    {
        int FileNo = 0;
        int FileCount = 0;
        QString Input;
        QString Output;
    };

    // The progress line at the given width (0: as long as it gets).
    QString ProgressLine(int width) const
    {
        std::vector<TTerminalRow> rows;
        for (const TBatchProgress::TRunningRow &r : m_batch.Running()) {
            const auto file = m_running.constFind(r.Row);
            if (file == m_running.constEnd())
                continue;
            TTerminalRow row;
            row.Name = QFileInfo(file->Input).fileName();
            row.FileNo = file->FileNo;
            row.FileCount = file->FileCount;
            if (r.LengthSeconds > 0)
                row.Percent = std::clamp(int(r.DoneSeconds * 100 / r.LengthSeconds), 0, 100);
            row.DoneSeconds = r.DoneSeconds;
            rows.push_back(row);
        }
        TTerminalBatch batch;
        batch.Percent = m_batch.Percent();
        batch.SecondsLeft = m_batch.SecondsLeft();
        return FormatTerminalProgress(rows, batch, width, m_texts);
    }

    // The tenth of the batch reached (-1 while its length is unknown).
    int BatchStep() const
    {
        const std::optional<int> percent = m_batch.Percent();
        return percent ? *percent / 10 : -1;
    }

    void PrintPlain()
    {
        if (m_quiet)
            return;
        m_plainStep = std::max(m_plainStep, BatchStep());
        Print(m_err, ProgressLine(0) + u'\n');
    }

    void Draw(bool force)
    {
        if (m_quiet || !m_live)
            return;
        if (!force && m_lastDraw.elapsed() < 100)
            return;
        m_lastDraw.restart();
        // One column spare: a line that fills the last column wraps on some terminals.
        const int width = std::max(1, TerminalColumns(m_err) - 1);
        Print(m_err, QStringLiteral("\r\033[K") + ProgressLine(width));
        m_lineShown = true;
    }

    void ClearLive()
    {
        if (!m_lineShown)
            return;
        Print(m_err, QStringLiteral("\r\033[K"));
        m_lineShown = false;
    }

    FILE *m_err;
    bool m_live;
    bool m_quiet;
    TTerminalTexts m_texts;
    int m_listRows = 0;
    TDriverTexts m_rowTexts;
    bool m_abortShown = false;
    bool m_lineShown = false;
    QElapsedTimer m_lastDraw;
    TBatchProgress m_batch;
    QHash<int, TRunningFile> m_running;
    int m_lastStarted = -1;
    int m_plainStep = -1;
};

// The checked rows of the list with their lengths (0 when unknown), in list order.
std::vector<TBatchRowPlan> BatchPlan(const TFileList &list)
{
    std::vector<TBatchRowPlan> plan;
    for (int row = 0; row < list.rowCount(); ++row)
        if (list.CellBool(row, colActive))
            plan.push_back({row, list.CellFloat(row, colDuration) / 1000.0});
    return plan;
}

QString Prefix()
{
    return AppInfo::Name().toLower() + QStringLiteral(": ");
}

// Prints the arguments that had no effect (unless -SILENT=2) and counts the names that could not
// be read: each of them is a file the user asked for that failed. An encoder choice that names
// nothing valid is said by ReportInvalidChoices instead.
int ReportArgumentWarnings(const TSession &session, FILE *err)
{
    int unreadable = 0;
    const bool quiet = session.Params().RunParams.Silent >= 2;
    for (const TArgumentWarning &warning : session.ArgumentWarnings()) {
        if (warning.Problem == TArgumentProblem::NameNotUtf8)
            ++unreadable;
        if (!quiet && !IsEncoderChoiceWarning(warning))
            Print(err, AppInfo::Name().toLower() + QStringLiteral(": warning: ") +
                           ArgumentWarningText(warning, session.Strings().CommandLine) + u'\n');
    }
    return unreadable;
}

// The encoder choices that name nothing valid, each with the values it takes; true when there
// was one: the run must not convert with settings nobody asked for. Said even with -SILENT=2,
// as every reason a run does not start is.
bool ReportInvalidChoices(const TSession &session, FILE *err)
{
    const TAppParams &params = session.Params();
    bool any = false;
    for (const TArgumentWarning &warning : session.ArgumentWarnings()) {
        if (!IsEncoderChoiceWarning(warning))
            continue;
        any = true;
        const QStringList valid =
            ValidSwitchValues(warning.Subject, params.ProfilesDir, params.LastProfileFile);
        Print(err, Prefix() +
                       FormatMsg(session.Strings().CommandLine.ChoiceNotValid,
                                 warning.Subject + u'=' + warning.Value,
                                 valid.join(QStringLiteral(", "))) +
                       u'\n');
    }
    return any;
}

// Working files that killed runs left in the folders this run writes to go, and are named.
void RemoveLeftovers(const TSession &session, const QDateTime &runStart, FILE *err)
{
    const TAppParams &params = session.Params();
    const QStringList folders =
        OutputFoldersOfRun(session.FileList(), session.Controls().Output, params.RunParams);
    for (const QString &folder : folders)
        for (const QString &file : RemoveLeftoverWorkingFiles(folder, runStart))
            if (params.RunParams.Silent < 2)
                Print(err, Prefix() +
                               FormatMsg(session.Strings().CommandLine.LeftoverRemoved, file) +
                               u'\n');
}

int ExitStatusOf(const TConversionResult &result)
{
    if (result.CouldNotStart())
        return ueNotStarted;
    if (result.Aborted || result.ErrorCount > 0)
        return ueFailed;
    return ueOk;
}

} // namespace

int RunUnattended(const QStringList &arguments, const TUnattendedOptions &options)
{
    FILE *err = options.Err ? options.Err : stderr;
    // A working file changed before this moment is no file of this run.
    const QDateTime runStart = QDateTime::currentDateTime();

    TSession session;
    TSessionOptions sessionOptions;
    sessionOptions.ProgramDir = options.ProgramDir;
    sessionOptions.SettingsDir = options.SettingsDir;
    sessionOptions.AddFilesInBackground = true;
    session.Start(arguments, sessionOptions);
    // The files must all be listed before the run: the program's own event loop, which nothing
    // else runs yet, turns until the adder is done.
    if (session.FileAdder().IsAdding()) {
        QEventLoop loop;
        QObject::connect(&session.FileAdder(), &TFileAdder::AddingFinished, &loop,
                         &QEventLoop::quit);
        loop.exec();
    }
    const TAppParams &params = session.Params();
    const TAppStrings &strings = session.Strings();
    TErrorLog &log = session.ErrorLog();
    const int unreadableNames = ReportArgumentWarnings(session, err);
    if (ReportInvalidChoices(session, err))
        return ueNotStarted;
    RemoveLeftovers(session, runStart, err);

    TConversionDriver driver(session.FileList(), session.Controls(), params, session.ToolPaths(),
                             log);
    const TDriverTexts driverTexts = TDriverTexts::FromAppStrings(strings);
    driver.SetTexts(driverTexts);

    const int silent = params.RunParams.Silent;
    const bool live =
        options.TerminalMode < 0 ? ::isatty(::fileno(err)) == 1 : options.TerminalMode == 1;
    TTerminalTexts terminalTexts;
    terminalTexts.All = strings.Progress.TerminalAll;
    terminalTexts.TimeLeft = strings.Progress.TerminalTimeLeft;
    TTerminalUi ui(err, live, silent, terminalTexts, session.FileList().rowCount(), driverTexts);
    driver.SetUi(&ui);

    // One token for the whole run, so a signal that comes before the job exists still counts.
    const auto abort = std::make_shared<TConsoleAbort>();
    driver.SetAbortToken(abort);
    const TSignalGuard signals(options.HandleSignals, abort.get(), [&] {
        ui.AbortRequested(driver.Running());
        driver.Abort();
    });

    // The terminal's event loop: the job reports to it by queued signals.
    QEventLoop loop;
    QObject::connect(&driver, &TConversionDriver::Finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    ui.StartBatch(BatchPlan(session.FileList()), RunSimultaneousConversions(params));
    if (!driver.actConvertExecute())
        return ueNotStarted;
    loop.exec();
    const TConversionResult &result = driver.LastResult();

    if (result.End == TRunEnd::NothingChecked && silent < 2)
        ui.Line(Prefix() + QStringLiteral("nothing to convert"));
    if (result.ErrorCount > 0 && silent < 2)
        ui.Line(Prefix() + ErrorWindowCaption(strings.Main.Errors, result.ErrorCount) + u':');
    if ((result.ErrorCount > 0 || result.WarningCount > 0) && silent < 2)
        ui.Line(log.Text());
    if (result.Aborted && silent < 2)
        ui.Line(Prefix() + strings.Main.Aborted);
    // A name that could not be read fails like a row that could not be converted, also when it
    // left nothing else to convert.
    if (unreadableNames > 0 && (result.Succeeded() || result.End == TRunEnd::NothingChecked))
        return ueFailed;
    return ExitStatusOf(result);
}
