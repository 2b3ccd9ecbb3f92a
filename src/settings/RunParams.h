#pragma once

#include "settings/EncoderControls.h" // TOverwriteParams

#include <QString>
#include <QtGlobal>

// The switches of the command line, parsed once at start and never saved.
struct TRunParams
{
    bool bAutoConvert = false; // -AUTOCONVERT: convert once the windows exist
    bool bAutoClose = false;   // -AUTOCLOSE: close after a run, without saving settings
    TOverwriteParams Overwrite = opRename;
    bool bOverwriteParams = false; // Overwrite came from the command line and wins
    QString OutFile;               // -OUTFILE=
    QString OutDir;                // -OUTDIR=
    qint32 Silent = 0;             // 0 normal; 1 no progress window; 2 also no error window
    bool bSaveHtml = false;        // set to true by InitAppParams
    // -FFMPEG= named an ffmpeg: files are analysed by that very ffmpeg ("ffmpeg -i"), never by
    // the probe helper's libraries.
    bool bFFmpegGiven = false;
    // -JOBS=: conversions side by side for this run (0 "Auto": the cores); -1 when not given.
    qint32 SimultaneousConversions = -1;
    // -FORMAT=, -BITRATE=, -BITRATEMODE=: this run's encoder choices, applied over the profile
    // and the last session once the whole command line is read; -1 or empty when not given.
    qint32 OutputFormat = -1;
    QString AudioBitrate; // a text of the bit-rate list ("Auto" in the current language)
    qint32 BitrateMode = -1;
    // The encoder settings as they were before those choices: what the last-session profile
    // keeps of the fields the choices set (EncoderSettingsToKeep).
    bool bEncoderChosen = false;
    TEncoderControls EncoderBeforeChoices;
    // -KEEPPARTIAL=0: the part converted before an abort is removed instead of kept as
    // "<name>.partial.<ext>".
    bool KeepPartial = true;
};
