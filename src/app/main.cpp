#include "app/ToolsReport.h"
#include "app/UnattendedRun.h"
#include "base/AppInfo.h"
#include "core/AppParams.h"
#include "core/CommandLine.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    QTextStream out(stdout);

    if (args == QStringList{QStringLiteral("--version")}) {
        out << AppInfo::FullName() << "\n";
        return 0;
    }
    if (args == QStringList{QStringLiteral("--help")} ||
        args == QStringList{QStringLiteral("-h")}) {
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
    // Converting and closing by itself needs no window at all.
    if (IsUnattendedCommandLine(args))
        return RunUnattended(args);

    QTextStream(stderr) << AppInfo::Name()
                        << ": the main window is not built yet; only --help, --version, --tools "
                           "and unattended runs (-AUTOCONVERT -AUTOCLOSE) work.\n";
    return 2;
}
