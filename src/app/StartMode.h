#pragma once

#include <QStringList>

// How a start of the program runs, decided before any application object exists.
enum class TStartMode {
    Terminal, // the unattended run on standard error, without any window
    Window,   // the main window
    NoDisplay // windows were asked for, but there is no display to show them on
};

// DISPLAY or WAYLAND_DISPLAY is set.
bool HasDisplay();

// "-AUTOCONVERT -AUTOCLOSE" runs in the terminal when there is no display or when "-SILENT=2"
// asks for no windows at all; everything else opens the main window. A platform chosen through
// QT_QPA_PLATFORM (offscreen, vnc) counts as a display for the window.
TStartMode ChooseStartMode(const QStringList &arguments, bool hasDisplay, bool platformChosen);
