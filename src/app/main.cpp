#include "app/AppInfo.h"
#include "app/AppParams.h"
#include "app/ToolsReport.h"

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
    if (args == QStringList{QStringLiteral("--tools")}) {
        TAppParams params;
        InitAppParams(params);
        ResolveToolPaths(params);
        out << ToolsReportText(params);
        return ToolsReportExitCode(params);
    }
    QTextStream(stderr) << AppInfo::Name()
                        << ": the main window is not built yet; only --version and --tools work.\n";
    return 2;
}
