#pragma once

#include "settings/EncoderControls.h"
#include "settings/RunParams.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class TFileList;

// Working files a run of Quelvo left behind. ffmpeg writes into ".<name>.quelvo-<pid>-XXXXXX.<ext>"
// beside the output (CreateTemporaryOutput); a run that ends normally or by SIGINT, SIGTERM or
// SIGHUP removes its own, but one that was killed (SIGKILL, a crash, power loss) cannot. The next
// run removes them from the folders it writes to.

// The file name is one of Quelvo's working files.
bool IsWorkingFileName(const QString &fileName);

// The working file is a leftover: a regular file last changed before runStart, whose run is over
// (the process its name carries is no living Quelvo) and that no process has open.
bool IsLeftoverWorkingFile(const QString &path, const QDateTime &runStart);

// Removes the leftovers directly in the folder; returns the paths removed.
QStringList RemoveLeftoverWorkingFiles(const QString &folder, const QDateTime &runStart);

// The folders the checked rows of the list write into, as the run names them: the -OUTFILE=
// or -OUTDIR= of an unattended run, else the window's output folder, else each input's own
// folder. Only folders that exist.
QStringList OutputFoldersOfRun(const TFileList &list, const TOutputControls &out,
                               const TRunParams &run);
