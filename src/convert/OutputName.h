#pragma once

#include "settings/EncoderControls.h"
#include "settings/RunParams.h"

#include <QString>

#include <functional>

class TInputSet;

// Output file naming: where the output of one row goes and what happens when it already exists.

// The command-line switches that override the window's output settings.
struct TOutputRunParams
{
    bool bAutoConvert = false;
    QString OutFile; // -OUTFILE=
    QString OutDir;  // -OUTDIR=
    int Silent = 0;  // 0, 1 or 2
    bool bOverwriteParams = false;
    TOverwriteParams Overwrite = opRename;
};
// The switches of a run that output naming reads.
TOutputRunParams OutputRunParamsOf(const TRunParams &run);

// The row being converted.
struct TOutputRow
{
    QString FullFileName; // input path
    bool bChapter = false;
    QString ChapterTitle; // chapter title cell
    QString ChapterNo;    // chapter number cell
};

// Language texts the naming puts into the status and the error.
struct TOutputNameTexts
{
    QString Skipped = QStringLiteral("Skipped");
    QString OK_Overwritten = QStringLiteral("OK - Overwritten");
    QString OK_Renamed = QStringLiteral("OK - Renamed");
    // "%s" receive the folder and the system's reason.
    QString CantCreateDirectory = QStringLiteral("Could not create the output folder \"%s\": %s");
};

// How an output came by its name; the status a row shows follows from it.
enum class TOutputNote {
    New,         // the name was free
    Overwritten, // an existing output is replaced
    Renamed,     // the name was taken: a numbered variant
    Skipped,     // the output exists and the policy is skip
};

// What a row does with the output name it was given.
enum class TOutputNameAction {
    Use,  // convert to Path
    Skip, // the output exists and the policy says skip: Path is that output
    Stop, // Message is shown and the run ends
};

struct TOutputName
{
    TOutputNameAction Action = TOutputNameAction::Use;
    QString Path;
    QString Status;            // set only when the output existed: "OK - Renamed" and the like
    QString Message;           // Stop: the text to show
    bool RequestClose = false; // Stop: the main window is to close afterwards
    // Status as a value.
    TOutputNote Note = TOutputNote::New;
};

// Names that count as taken although no file has them yet: the outputs that earlier rows of a
// run are still converting. Empty: only existing files are taken.
using TNameTaken = std::function<bool(const QString &path)>;

// The output path for the row. Ext is the output extension with its dot. The path is never the
// input file itself, nor, when runInputs is given, any other input of the run: such a name is
// renamed as under the rename policy.
TOutputName GetOutputFileName(const TOutputRow &row, const QString &Ext, const TOutputControls &out,
                              const TOutputRunParams &run, const TOutputNameTexts &texts = {},
                              const TInputSet *runInputs = nullptr, const TNameTaken &taken = {});

// Creates the folder and the missing folders above it. 0 when the folder exists afterwards,
// else the errno that stopped it (ENOTDIR when a part of the path is a file).
int CreateFolderPath(const QString &folder);

// The message for an output folder that could not be created, with the system's reason.
QString CantCreateFolderText(const QString &format, const QString &folder, int err);

// The first free numbered variant "base<sep><n><ext>" (n zero-padded to digits) of path, path
// itself when it is free, or empty when all 100000 are taken.
QString UniqueName(const QString &path, const QString &sep, int digits,
                   const TNameTaken &taken = {});

// The text usable as part of a file name: " becomes ', and ? * : / \ < > | become replacement.
QString SafeFileName(const QString &text, const QString &replacement);
