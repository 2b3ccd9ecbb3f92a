#pragma once

#include "core/AppParams.h"
#include "core/EncoderControls.h"
#include "core/FileAdder.h"
#include "core/FileList.h"

#include <QString>
#include <QStringList>
#include <functional>

// The command line: input files, list files and switches, read once at start after the settings
// and the last-session profile, so what it sets wins over both.

// What the window does around the command line's effects. Every member may stay empty.
struct TRunParamsHooks
{
    // The "Default encoder settings" action; empty: SetDefaultParams on the controls.
    std::function<void()> DefaultEncoderSettings;
    // After -PROFILE= loaded a file (the window runs its control rules).
    std::function<void()> ProfileLoaded;
    // When set, the files and list files are handed over here, in order, instead of being added
    // at once (and waited for); the caller adds them, through TFileAdder.
    std::function<void(const TAddRequest &)> AddRequest;
};

// Reads the arguments (all after the program name, in order): stores the switches in
// params.RunParams, sets tool paths, loads a profile into the encoder controls, and adds existing
// files to the list, checked (".LST" files are loaded as file lists). Switches are compared
// without regard to case; their values keep their case and lose every double quote. Arguments that
// match nothing (unknown switches, folders, missing files) are ignored without a message.
void ParseRunParams(const QStringList &arguments, TAppParams &params, TFileList &list,
                    TMainControls &controls, const QString &autoText = DefaultAutoText,
                    const TRunParamsHooks &hooks = {});

// The profile file -PROFILE= names: the value with ".ini" appended unless it ends so, looked for
// as given and, when that is no file and the value has no folder, in the profiles folder. Empty
// when no such file exists.
QString ResolveProfileArgument(const QString &value, const QString &profilesDir);

// Both -AUTOCONVERT and -AUTOCLOSE are given: the run needs no window.
bool IsUnattendedCommandLine(const QStringList &arguments);

// The text of "quelvo --help".
QString CommandLineHelpText();
