#pragma once

#include <QString>

// The probe helper's analysis links ffmpeg's libraries, whose load alone costs more than a short
// conversion's bookkeeping. They live in a module of their own that only the probe helper mode
// ("quelvo --probe-helper") loads, so every other start of the program stays light.

// The module's file name, beside the program or in the library folder of an installation.
inline constexpr const char *ProbeModuleFileName = "quelvo-probe.so";
// Its entry point: runs the probe helper's loop and returns the exit code.
inline constexpr const char *ProbeModuleEntry = "QuelvoProbeHelperMain";

// The places the module is looked for, in order, for a program in programFolder.
QStringList ProbeModuleCandidates(const QString &programFolder);

// Loads the module and runs the probe helper. When the module cannot be loaded, says why on
// standard error and returns 127; the program's probe client then analyses with "ffmpeg -i".
int RunProbeHelperModule(const QString &programFolder);
