/*
 * Drives ChooseStartMode through a table of argument lists, display availability and whether a
 * platform was chosen, expecting Terminal, Window or NoDisplay. Per the cases, Terminal needs both
 * the convert and close switches plus either no display or a silent level of 2 or noerrors. A
 * window without a display and without a chosen platform gives NoDisplay.
 */
#include "app/StartMode.h"

#include <gtest/gtest.h>

TEST(StartMode, TheTerminalRunNeedsBothSwitchesAndNoDisplayOrNoWindows)
{
    // The two switches differ in case, and the silent values below differ in case and surrounding
    // spaces, so matching is expected to ignore both.
    const QString convert = QStringLiteral("-AUTOCONVERT");
    const QString close = QStringLiteral("-autoclose");
    const QString file = QStringLiteral("/tmp/a.flv");
    struct Case
    {
        const char *name;
        QStringList arguments;
        bool display;
        bool platformChosen;
        TStartMode expected;
    };
    const Case cases[] = {
        {"unattended without display", {convert, close, file}, false, false, TStartMode::Terminal},
        {"unattended with display", {convert, close, file}, true, false, TStartMode::Window},
        {"no windows asked for",
         {convert, close, QStringLiteral("-SILENT=2")},
         true,
         false,
         TStartMode::Terminal},
        {"no windows, other spelling",
         {convert, close, QStringLiteral(" -silent=noerrors ")},
         true,
         false,
         TStartMode::Terminal},
        {"silent 1 keeps the window",
         {convert, close, QStringLiteral("-SILENT=1")},
         true,
         false,
         TStartMode::Window},
        {"convert without close", {convert, file}, true, false, TStartMode::Window},
        {"files only", {file}, true, false, TStartMode::Window},
        {"nothing", {}, true, false, TStartMode::Window},
        {"window without display", {file}, false, false, TStartMode::NoDisplay},
        {"offscreen platform", {file}, false, true, TStartMode::Window},
        {"unattended on offscreen", {convert, close}, false, true, TStartMode::Terminal},
    };
    for (const Case &c : cases) {
        // Names the failing row in the report, since every case fails at the same line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseStartMode(c.arguments, c.display, c.platformChosen), c.expected);
    }
}
