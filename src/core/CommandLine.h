#pragma once

#include "filelist/FileAdder.h"
#include "filelist/FileList.h"
#include "settings/AppParams.h"
#include "settings/AppStrings.h"
#include "settings/EncoderControls.h"

#include <QString>
#include <QStringList>
#include <functional>

// The command line: input files, list files and switches, read once at start after the settings
// and the last-session profile, so what it sets wins over both.

// Why an argument had no effect.
enum class TArgumentProblem {
    UnknownSwitch,       // Subject: the argument
    BadSwitchValue,      // Subject: the switch, Value: what followed "=" (or nothing)
    SwitchValueNotFound, // Subject: the switch, Value: the file, folder or profile it names
    FileNotFound,        // Subject: the name (for a list's line: the resolved path)
    FileIsFolder,
    NotARegularFile,
    FileNotAccepted,
    FileNeedsAcceptAll, // an audio file of another extension, while "Accept every media file" is
                        // off
    NameNotUtf8,        // the name came with bytes that are not UTF-8: no file can be opened by it
    ListFileUnreadable,
};

// One argument (or one line of a list file) that was left out or ignored.
struct TArgumentWarning
{
    TArgumentProblem Problem = TArgumentProblem::UnknownSwitch;
    QString Subject;
    QString Value;
    QString ListFile; // the list file whose line the subject came from; empty for an argument
};

// The warning as the user reads it, in the current language.
QString ArgumentWarningText(const TArgumentWarning &warning,
                            const TCommandLineModuleStrings &texts);

// What the window does around the command line's effects. Every member may stay empty.
struct TRunParamsHooks
{
    // The "Default encoder settings" action; empty: SetDefaultParams on the controls.
    std::function<void()> DefaultEncoderSettings;
    // After -PROFILE= loaded a file (the window runs its control rules).
    std::function<void()> ProfileLoaded;
    // Every argument that has no effect, and every line of a list file that names no file that
    // can be added; the parsing goes on after it.
    std::function<void(const TArgumentWarning &)> Warning;
    // When set, the files and list files are handed over here, in order, instead of being added
    // at once (and waited for); the caller adds them, through TFileAdder.
    std::function<void(const TAddRequest &)> AddRequest;
};

// Reads the arguments (all after the program name, in order): stores the switches in
// params.RunParams, sets tool paths, loads a profile into the encoder controls, and adds existing
// files to the list, checked (".LST" files are loaded as file lists). Switches are compared
// without regard to case; their values keep their case and lose every double quote. "--" ends the
// switches: every later argument is a file. An argument that names an existing file is a file even
// when it begins with "-" (a shell's "*" may produce such names). Arguments that match nothing
// (unknown switches, values a switch does not take, folders, missing files) are ignored and
// reported through hooks.Warning.
void ParseRunParams(const QStringList &arguments, TAppParams &params, TFileList &list,
                    TMainControls &controls, const QString &autoText = DefaultAutoText,
                    const TRunParamsHooks &hooks = {});

// The profile file -PROFILE= names: the value with ".ini" appended unless it ends so, looked for
// as given and, when that is no file and the value has no folder, in the profiles folder. Empty
// when no such file exists.
QString ResolveProfileArgument(const QString &value, const QString &profilesDir);

// Both -AUTOCONVERT and -AUTOCLOSE are given as switches (not after "--", not as names of
// existing files): the run needs no window.
bool IsUnattendedCommandLine(const QStringList &arguments);

// The text of "quelvo --help".
QString CommandLineHelpText();

// "--help", "-help", "-h" or "-?" (any case): the argument asks for the help text.
bool IsHelpArgument(const QString &argument);

// "-LIST-PROFILES" stands among the switches (before "--").
bool AsksForProfileList(const QStringList &arguments);

// The switch arguments (before "--", not names of existing files) that are no switch of the
// program, in order: named also when the program stops before reading the command line.
QStringList UnknownSwitches(const QStringList &arguments);

// A folder or file name with a leading "~" (alone or before "/") as the home folder; the shell
// does not expand it after "-OUTDIR=".
QString ExpandHomeFolder(const QString &value);

// The words -FORMAT= takes, in the order of the output-format list.
QStringList OutputFormatWords();

// The warning is about an encoder choice of the command line (-PROFILE=, -FORMAT=, -BITRATE=,
// -BITRATEMODE=) that names nothing valid: a run without windows does not start after it, since
// it would convert with settings nobody asked for.
bool IsEncoderChoiceWarning(const TArgumentWarning &warning);

// The values such a switch takes, for the message: the profile names (with "default") for
// -PROFILE, the words of the others.
QStringList ValidSwitchValues(const QString &switchName, const QString &profilesDir,
                              const QString &lastProfileFile);

// The encoder settings the last-session profile keeps: the current ones, except that a field
// the command line chose for this run, and that still holds that choice, keeps its value from
// before the choice.
TEncoderControls EncoderSettingsToKeep(const TRunParams &run, const TEncoderControls &current);

// The text of "quelvo -LIST-PROFILES": "default" and the profile names -PROFILE= takes, one a
// line, each followed by a tab and its display name.
QString ProfileListText(const QString &profilesDir, const QString &lastProfileFile,
                        const QString &defaultText);
