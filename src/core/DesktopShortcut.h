#pragma once

#include <QString>

// The launcher "Quelvo.desktop" that the options window puts on the user's desktop.

inline const QString DesktopShortcutFileName = QStringLiteral("Quelvo.desktop");

// The Exec= value that starts program with the files given to the launcher: the path in double
// quotes with the characters the launcher format reserves escaped. Empty for a path that no
// launcher can hold (a line break in it).
QString DesktopExecValue(const QString &program);

// The text of the launcher for program (its full path).
QString DesktopShortcutText(const QString &program);

// Whether folder holds the launcher.
bool ShortcutExists(const QString &folder, const QString &fileName = DesktopShortcutFileName);

// Writes the launcher for program into folder (created when missing), executable (mode 0755) so
// that desktops start it without asking. False, with nothing left behind, when it cannot be
// written.
bool CreateDesktopShortcut(const QString &folder, const QString &program);
