#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>

// The run without any window: "quelvo -AUTOCONVERT -AUTOCLOSE ...". It loads the last-session
// profile and the settings, reads the command line, converts every checked file and ends. The
// progress and, after failures, the error log go to standard error unless -SILENT=2.
//
// Arguments that have no effect are named on standard error ("quelvo: warning: ...") unless
// -SILENT=2.
//
// Exit status: 0 when every checked file was converted or skipped by the overwrite policy;
// 1 when a file failed, a file's name could not be read (not valid UTF-8) or the run was aborted
// (SIGINT or SIGTERM abort it like the Abort button);
// 2 when the run could not start (no ffmpeg, an output folder that cannot be made, an invalid
// setting, nothing to convert).

struct TUnattendedOptions
{
    QString ProgramDir;  // empty: the folder of the running executable
    QString SettingsDir; // empty: $QUELVO_SETTINGS_DIR, else the program folder
    FILE *Err = stderr;
    int TerminalMode = -1; // 1: live progress line, 0: one line per file, -1: ask isatty
    bool HandleSignals = true;
};

enum TUnattendedExit { ueOk = 0, ueFailed = 1, ueNotStarted = 2 };

int RunUnattended(const QStringList &arguments, const TUnattendedOptions &options = {});
