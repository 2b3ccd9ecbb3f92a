#pragma once

#include "settings/AppParams.h"
#include "settings/EncoderControls.h"
#include "settings/WindowState.h"

#include <QSize>
#include <QString>

class TAppStrings;

// The settings file ("Quelvo.ini"): section "MAIN" holds the main window's state and the
// application-wide switches, section "PROGRESS" the progress window's, section "AUDIO" the
// "CopyCover" choice (which profiles carry too). Read once at start, after
// the last-session profile; written once at close.

// Reads "MAIN" into the records, in the order the program applies it. A missing file changes
// nothing and returns false. Tool paths are resolved again where the stored one names no file;
// the language named by "LanguageIni" is loaded over English into strings. screen is the size of
// the screen the main window opens on (stored bounds far outside it are reset).
bool LoadSettingsFromIni(const QString &iniName, TAppParams &params, TMainControls &controls,
                         TWindowState &window, TAppStrings &strings, QSize screen);

// Reads "PROGRESS": the progress window's width and its "Close after conversion" box.
bool LoadProgressSettings(const QString &iniName, TWindowState &window);

// Writes "MAIN" and "PROGRESS". Keys the program does not write keep their values; the file is
// replaced atomically, so a failed write leaves the old file whole. False on any failure (the
// close sequence ignores it). An existing file that cannot be read is not overwritten.
bool SaveSettingsToIni(const QString &iniName, const TAppParams &params,
                       const TMainControls &controls, const TWindowState &window);

// Code words of the enumerated settings, as read (upper-cased, trimmed) and as written.
int TagSettingsFromText(const QString &text);
QString TagSettingsToText(int mode);
TMP3TagsToWrite MP3TagsToWriteFromText(const QString &text);
QString MP3TagsToWriteToText(TMP3TagsToWrite choice);
TAACTagsToWrite AACTagsToWriteFromText(const QString &text);
QString AACTagsToWriteToText(TAACTagsToWrite choice);
int OutDirModeFromText(const QString &text);
QString OutDirModeToText(int mode);
TFileAnalysis FileAnalysisFromText(const QString &text);
QString FileAnalysisToText(TFileAnalysis analysis);
