#include "app/CloseOnSignal.h"
#include "app/StartMode.h"
#include "app/ToolsReport.h"
#include "app/UnattendedRun.h"
#include "base/AppInfo.h"
#include "core/CommandLine.h"
#include "core/Session.h"
#include "gui/MainWindow.h"
#include "gui/SingleInstance.h"
#include "media/ProbeClient.h"
#include "media/ProbeModule.h"
#include "settings/AppParams.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QScreen>
#include <QTextStream>

#include <optional>

namespace {

// The arguments as the program got them, read before any application object exists.
QStringList ArgumentsOf(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

// The exit status of an unattended run (-AUTOCONVERT or -AUTOCLOSE) in the window, as the
// terminal run gives it: 2 when the run could not start, 1 when a file failed, a name could not be
// read or the run was aborted, else 0.
int WindowRunExitStatus(const TSession &session, const TConversionResult &result)
{
    if (result.CouldNotStart() && result.End != TRunEnd::NothingChecked)
        return ueNotStarted;
    bool unreadableName = false;
    for (const TArgumentWarning &warning : session.ArgumentWarnings())
        unreadableName = unreadableName || warning.Problem == TArgumentProblem::NameNotUtf8;
    if (result.Aborted || result.ErrorCount > 0 || unreadableName)
        return ueFailed;
    return result.End == TRunEnd::NothingChecked ? ueNotStarted : ueOk;
}

// A plain start names files only: every argument that is not a switch (all after "--").
QStringList FileArguments(const QStringList &args)
{
    QStringList files;
    bool switches = true;
    for (const QString &arg : args) {
        if (switches && arg == QLatin1String("--")) {
            switches = false;
            continue;
        }
        if (switches && arg.startsWith(QLatin1Char('-')) && !QFileInfo::exists(arg))
            continue;
        files << QFileInfo(arg).absoluteFilePath();
    }
    return files;
}

bool AsksForAutoConvert(const QStringList &args)
{
    for (const QString &arg : args) {
        if (arg.compare(QLatin1String("-AUTOCONVERT"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

int RunWindow(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppInfo::Name());
    QApplication::setApplicationDisplayName(AppInfo::Name());
    const QStringList args = QCoreApplication::arguments().mid(1);
    TSessionOptions options;
    // One window per settings file: a plain start while one is open hands its files over to it.
    // A run that converts (-AUTOCONVERT) is a job of its own and never handed over.
    TSingleInstance instance;
    if (!AsksForAutoConvert(args)) {
        const QString socket = TSingleInstance::SocketPath(TSession::SettingsFileOf(options));
        if (TSingleInstance::HandOver(socket, FileArguments(args)))
            return 0;
        instance.Listen(socket);
    }
    TSession session;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        options.Screen = screen->size();
    TFormMain window(session);
    QObject::connect(&instance, &TSingleInstance::OpenRequested, &window,
                     &TFormMain::OpenFromOtherStart);
    // Before the start-up: a signal during it closes the window once the event loop runs.
    const TCloseOnSignal closeOnSignal(&window, [&window] { window.AbortRunAndClose(); });
    std::optional<TConversionResult> lastRun;
    QObject::connect(&window, &TFormMain::ConversionFinished,
                     [&lastRun](const TConversionResult &result) { lastRun = result; });
    window.Start(args, options);
    window.show();
    const int status = app.exec();
    const TRunParams &run = session.Params().RunParams;
    if ((run.bAutoConvert || run.bAutoClose) && lastRun)
        return WindowRunExitStatus(session, *lastRun);
    // The window closed (by the user or a signal) before the requested conversion ran: for the
    // caller that is an aborted run, never a success.
    if (run.bAutoConvert)
        return ueFailed;
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    // The probe helper serves analyses on its standard input and output; it needs no application
    // object, no settings and no display.
    const QFileInfo program(QStringLiteral("/proc/self/exe"));
    if (argc == 2 && qstrcmp(argv[1], ProbeHelperArgument) == 0)
        return RunProbeHelperModule(program.canonicalPath());
    // The sessions of this program start the program itself as their probe helper.
    SetDefaultProbeHelperProgram(program.canonicalFilePath());

    const QStringList args = ArgumentsOf(argc, argv);
    const TStartMode mode =
        ChooseStartMode(args, HasDisplay(), !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"));
    const bool help = args.size() == 1 && IsHelpArgument(args.front());
    const bool information = help || args == QStringList{QStringLiteral("--version")} ||
                             args == QStringList{QStringLiteral("--tools")} ||
                             AsksForProfileList(args);
    if (mode == TStartMode::Window && !information)
        return RunWindow(argc, argv);

    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString prefix = AppInfo::Name().toLower() + QStringLiteral(": ");
    if (args == QStringList{QStringLiteral("--version")}) {
        out << AppInfo::FullName() << "\n";
        return 0;
    }
    if (help) {
        out << CommandLineHelpText();
        return 0;
    }
    if (args == QStringList{QStringLiteral("--tools")}) {
        TAppParams params;
        InitAppParams(params);
        UseAppFolders(params, ChooseAppFolders(params.ProgramDir));
        ResolveToolPaths(params);
        out << ToolsReportText(params);
        return ToolsReportExitCode(params);
    }
    if (AsksForProfileList(args)) {
        // The session finds the profiles folder as a run would (QUELVO_SETTINGS_DIR included).
        TSession session;
        session.Start({});
        const TAppParams &params = session.Params();
        out << ProfileListText(params.ProfilesDir, params.LastProfileFile,
                               session.Strings().Main.cbProfile_DefaultSettings);
        return 0;
    }
    if (mode == TStartMode::Terminal)
        return RunUnattended(QCoreApplication::arguments().mid(1));

    // The window cannot open; what was wrong with the command line is still worth knowing.
    const TCommandLineModuleStrings englishTexts = TAppStrings().CommandLine;
    for (const QString &unknown : UnknownSwitches(args))
        err << prefix << "warning: "
            << ArgumentWarningText({TArgumentProblem::UnknownSwitch, unknown, {}, {}}, englishTexts)
            << "\n";
    err << prefix
        << "no display to open the main window on (neither DISPLAY nor WAYLAND_DISPLAY is set). "
           "Unattended runs work without one: -AUTOCONVERT -AUTOCLOSE; see quelvo --help.\n";
    return 2;
}
