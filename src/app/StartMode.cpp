/*
 * Chooses between a terminal run, the main window and a no-display start from the arguments and
 * whether a display or platform is present.
 */
#include "app/StartMode.h"

#include "core/CommandLine.h"

namespace {

bool AsksForNoWindows(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        const QString a = argument.trimmed();
        // Arguments after "--" are not switches, so a -SILENT value there does not count.
        if (a == QLatin1String("--"))
            break;
        if (a.compare(QLatin1String("-SILENT=2"), Qt::CaseInsensitive) == 0 ||
            a.compare(QLatin1String("-SILENT=NOERRORS"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

bool HasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

TStartMode ChooseStartMode(const QStringList &arguments, bool hasDisplay, bool platformChosen)
{
    // An unattended command line with a display still opens the window unless -SILENT asks for
    // none.
    if (IsUnattendedCommandLine(arguments) && (!hasDisplay || AsksForNoWindows(arguments)))
        return TStartMode::Terminal;
    return hasDisplay || platformChosen ? TStartMode::Window : TStartMode::NoDisplay;
}
