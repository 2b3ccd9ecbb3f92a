#pragma once

#include "settings/EncoderControls.h"
#include "settings/GridInfo.h"

#include <QString>

// The enabling, visibility and caption rules of the main window, computed from the control values
// and the file-list counts. The window applies the result to its widgets.

struct TControlRuleTexts
{
    QString actExploreDirectory = QStringLiteral("Open directory \"%s\"");
    QString actExploreDirectoryNone = QStringLiteral("Open directory"); // no row selected
    QString actConvert = QStringLiteral("Convert checked files...");
    QString actMinimizeToTray = QStringLiteral("Minimize to system tray");
    QString actShowMainWindow = QStringLiteral("Show main window");
    QString cpTag = QStringLiteral("Metadata");
    QStringList TagSettingsItems = ::TagSettingsItems();
    // Why a control is off for the chosen format.
    QString BitrateModeOnlyMp3 = QStringLiteral("Bit rate mode and LAME presets apply to MP3 only");
    QString BitrateNoneLossless = QStringLiteral("FLAC is lossless and has no bit rate");
};

class TAppStrings;

// The texts above in the current language.
TControlRuleTexts ControlRuleTexts(const TAppStrings &strings);

struct TControlRuleInput
{
    TGridInfo Grid;
    int FocusedRow = -1;
    QString FocusedRowFolder; // folder of the focused row (ignored when the row is not valid)
    bool TagBufferFilled = false;
    bool MainWindowVisible = true;
};

struct TControlStates
{
    // File list actions.
    bool actSaveFileList = false;
    bool actClearFileList = false;
    bool actUncheckSelected = false;
    bool actExploreDirectory = false;
    QString actExploreDirectoryCaption; // also its hint
    QString actConvertCaption;          // also its hint and the tool-bar button's hint
    bool actShowHideFileInfo = false;
    bool actSaveBAT = false;
    bool actConvert = false;
    bool actRemoveChecked = false;
    bool actCheckAll = false;
    bool actInvertSelection = false;
    bool actCheckSelected = false;
    bool actUncheckAll = false;
    QString actShowHideMainWindowCaption; // also its hint
    bool actPlay = false;

    // Output panel: browse action and button, folder box, list-edit action.
    bool OutDirControls = false;
    bool OutDirListButton = true;

    // Audio panel.
    bool AudioTrack = true;
    bool Bitrate = false; // box and its two labels
    bool BitrateMode = false;
    bool Presets = false;
    bool SamplingChannels = false; // both boxes and their labels
    bool Volume = false;           // track bar, label and value label (off while normalising)
    bool Loudness = false;         // the loudness mode box and its label
    bool LoudnessTarget = false;   // target and true-peak boxes with their labels (normalising)
    // Hints that say why the bit-rate controls are off for a format that came after the first
    // three (empty: the controls keep their own hints).
    QString BitrateModeHint; // the mode and preset boxes
    QString BitrateHint;     // the bit-rate box

    // Range.
    bool TimeStartCheck = true;
    bool TimeEndCheck = true;
    bool TimeStartFields = false;
    bool TimeEndFields = false;

    // Metadata panel.
    bool TagSettings = false;      // the mode box
    bool TagTextFields = false;    // artist, album, title, year, file-name button
    bool TagTrackNoFields = false; // track number and total
    bool TagOtherFields = false;   // auto numbering, " / ", genre, encoder info, comment, kinds,
                                   // actTagCopy, actTagClear
    bool actTagPaste = false;
    bool TagPanelVisible = false;
    QString TagPanelCaption;
};

TControlStates InitControls(const TMainControls &c, const TControlRuleInput &in,
                            const TControlRuleTexts &texts = {});
