#pragma once

#include <QIcon>

// Quelvo's own icon: the one installed into the icon theme ("quelvo"), else the copy built into
// the program, so a portable or uninstalled program shows it too.
QIcon QuelvoIcon();

// Gives the application, and so every window that sets no icon of its own, Quelvo's icon.
void ApplyQuelvoIcon();
