#pragma once

#include "convert/ConversionJob.h"
#include "convert/EncodingParams.h"
#include "settings/AppParams.h"
#include "settings/EncoderControls.h"
#include "settings/RunParams.h"

#include <QString>

class TFileList;

// The commands one row of the list leads to, composed as a run would compose them: the ffmpeg
// command of the command-line window (with the output name a conversion would take now) and the
// ffplay command of a playback. Composing analyses the input with ffmpeg: call it off the window's
// thread. The request is a copy, so the window's records may change meanwhile.

struct TRowCommandRequest
{
    TJobRow Row; // Path empty: no row (the command shows placeholders)
    TMainControls Controls;
    TRunParams Run;
    TToolPaths Tools;
    QString AutoText = DefaultAutoText;
    TOutputNameTexts NameTexts;
};

// The request for the row (-1: none) as the list and the session's records stand.
TRowCommandRequest RowCommandRequest(const TFileList &list, int row, const TMainControls &controls,
                                     const TRunParams &run, const TToolPaths &tools,
                                     const QString &autoText);

struct TRowCommand
{
    QString Text;    // the ffmpeg command for a POSIX shell, every argument quoted as needed
    QString Output;  // the output a conversion would write (empty without a row)
    QString Message; // what the output naming reported instead of a name
    bool InvalidSettings = false; // an encoder setting is invalid: a run would not start
    TEncodingParams Ep; // composed for the row; Ep.ArgsFFplay is the playback's argument list
};

TRowCommand ComposeRowCommand(const TRowCommandRequest &request);
