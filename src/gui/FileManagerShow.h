#pragma once

#include <QString>

// Asks the desktop's file manager to show the file selected in its folder (the freedesktop
// org.freedesktop.FileManager1.ShowItems call). The call is sent without waiting for its answer.
// False when no file manager offers that service on the session bus.
bool ShowInFileManager(const QString &file);
