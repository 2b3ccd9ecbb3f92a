#include "app/UnattendedRun.h"

#include "base/AppInfo.h"
#include "core/Driver.h"
#include "core/Session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QSize>

#include <csignal>
#include <exception>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t abortSignal = 0;

extern "C" void OnAbortSignal(int)
{
    abortSignal = 1;
}

// SIGINT and SIGTERM abort the run like the Abort button; the previous handlers come back at the
// end.
class TSignalGuard
{
public:
    explicit TSignalGuard(bool install) : m_installed(install)
    {
        abortSignal = 0;
        if (!m_installed)
            return;
        struct sigaction sa
        {};
        sa.sa_handler = OnAbortSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &m_oldInt);
        sigaction(SIGTERM, &sa, &m_oldTerm);
    }
    ~TSignalGuard()
    {
        if (!m_installed)
            return;
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
    }
    TSignalGuard(const TSignalGuard &) = delete;
    TSignalGuard &operator=(const TSignalGuard &) = delete;

private:
    bool m_installed;
    struct sigaction m_oldInt
    {};
    struct sigaction m_oldTerm
    {};
};

void Print(FILE *f, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
    std::fflush(f);
}

// The run's window side on a terminal: a progress line (or one line per file when standard error
// is no terminal), warnings as messages, and the abort by signal.
class TTerminalUi : public TConversionUi
{
public:
    TTerminalUi(FILE *err, bool live, int silent, TProgressTracker &tracker)
        : m_err(err), m_live(live), m_quiet(silent >= 2), m_tracker(tracker)
    {
        m_lastDraw.start();
    }

    void ProcessMessages() override
    {
        if (!abortSignal || m_abortSent)
            return;
        m_abortSent = true;
        if (m_tracker.Abort() == TAbortResult::Stopping)
            Line(QStringLiteral("Aborting..."));
    }

    void RowStarted(int row, int fileNo, int fileCount, const QString &input) override
    {
        Q_UNUSED(row);
        m_fileNo = fileNo;
        m_fileCount = fileCount;
        m_input = input;
        m_percent = 0;
        m_speed.clear();
        Draw(true);
    }

    void ProgressChanged(const TProgressDisplay &display) override
    {
        m_percent = display.BarPosition;
        if (!display.SpeedText.isEmpty())
            m_speed = display.SpeedText;
        Draw(false);
    }

    void ProgressOutputFile(const QString &path) override { m_output = path; }

    void RowFinished(int row, const QString &status, int exitCode) override
    {
        Q_UNUSED(row);
        Q_UNUSED(exitCode);
        if (m_quiet)
            return;
        ClearLive();
        const QString outcome = status.isEmpty() ? QStringLiteral("OK") : status;
        Print(m_err,
              QStringLiteral("[%1/%2] %3 -> %4: %5\n")
                  .arg(m_fileNo)
                  .arg(m_fileCount)
                  .arg(m_input, m_output.isEmpty() ? QStringLiteral("-") : m_output, outcome));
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
    void Draw(bool force)
    {
        if (m_quiet || !m_live)
            return;
        if (!force && m_lastDraw.elapsed() < 100)
            return;
        m_lastDraw.restart();
        QString text = QStringLiteral("[%1/%2] %3 %").arg(m_fileNo).arg(m_fileCount).arg(m_percent);
        if (!m_speed.isEmpty())
            text += QStringLiteral("  speed ") + m_speed;
        text += QStringLiteral("  ") + QFileInfo(m_input).fileName();
        Print(m_err, QStringLiteral("\r\033[K") + text);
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
    TProgressTracker &m_tracker;
    bool m_abortSent = false;
    bool m_lineShown = false;
    QElapsedTimer m_lastDraw;
    int m_fileNo = 0;
    int m_fileCount = 0;
    int m_percent = 0;
    QString m_speed;
    QString m_input;
    QString m_output;
};

// Prints the arguments that had no effect (unless -SILENT=2) and counts the names that could not
// be read: each of them is a file the user asked for that failed.
int ReportArgumentWarnings(const TSession &session, FILE *err)
{
    int unreadable = 0;
    const bool quiet = session.Params().RunParams.Silent >= 2;
    for (const TArgumentWarning &warning : session.ArgumentWarnings()) {
        if (warning.Problem == TArgumentProblem::NameNotUtf8)
            ++unreadable;
        if (!quiet)
            Print(err, AppInfo::Name().toLower() + QStringLiteral(": warning: ") +
                           ArgumentWarningText(warning, session.Strings().CommandLine) + u'\n');
    }
    return unreadable;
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

    TSession session;
    TSessionOptions sessionOptions;
    sessionOptions.ProgramDir = options.ProgramDir;
    sessionOptions.SettingsDir = options.SettingsDir;
    session.Start(arguments, sessionOptions);
    TAppParams &params = session.Params();
    TMainControls &controls = session.Controls();
    const TAppStrings &strings = session.Strings();
    TFileList &list = session.FileList();
    TErrorLog &log = session.ErrorLog();
    const int unreadableNames = ReportArgumentWarnings(session, err);

    TRunState state;
    TProgressTracker tracker(state);
    TBatchScript script;
    TConversionDriver driver(list, controls, params, state, tracker, log, script);
    driver.SetTexts(TDriverTexts::FromAppStrings(strings));

    const int silent = params.RunParams.Silent;
    const bool live =
        options.TerminalMode < 0 ? ::isatty(::fileno(err)) == 1 : options.TerminalMode == 1;
    TTerminalUi ui(err, live, silent, tracker);
    driver.SetUi(&ui);

    const TSignalGuard signals(options.HandleSignals);
    TConversionResult result;
    try {
        result = driver.actConvertExecute();
    } catch (const std::exception &e) {
        ui.ShowWarning(QString::fromLocal8Bit(e.what()));
        return ueFailed;
    }

    if (result.End == TRunEnd::NothingChecked && silent < 2)
        ui.Line(AppInfo::Name().toLower() + QStringLiteral(": nothing to convert"));
    if (result.ErrorCount > 0 && silent < 2) {
        ui.Line(ErrorWindowCaption(strings.Main.Errors, result.ErrorCount) + u':');
        ui.Line(log.Text());
    }
    if (result.Aborted && silent < 2)
        ui.Line(strings.Main.Aborted);
    // A name that could not be read fails like a row that could not be converted, also when it
    // left nothing else to convert.
    if (unreadableNames > 0 && (result.Succeeded() || result.End == TRunEnd::NothingChecked))
        return ueFailed;
    return ExitStatusOf(result);
}
