/*
 * Turns the main window's control values and file-list counts into enable flags, visibility flags
 * and captions, without touching any widget. ControlRuleTexts first gathers the translated texts
 * from the string table, including the metadata mode items taken from ControlItemLists.
 * InitControls then reads the controls, the grid counts and those texts, and fills a fresh
 * TControlStates that the window applies.
 */
#include "settings/ControlRules.h"

#include "settings/AppStrings.h"
#include "settings/Loudness.h"
#include "settings/OutputFormats.h"

TControlRuleTexts ControlRuleTexts(const TAppStrings &strings)
{
    const TMainModuleStrings &m = strings.Main;
    TControlRuleTexts texts;
    texts.actExploreDirectory = m.actExploreDirectory;
    texts.actExploreDirectoryNone = m.actExploreDirectoryNone;
    texts.actConvert = m.actConvert;
    texts.actMinimizeToTray = m.actMinimizeToTray;
    texts.BitrateModeOnlyMp3 = m.BitrateModeOnlyMp3;
    texts.BitrateNoneLossless = m.BitrateNoneLossless;
    texts.actShowMainWindow = m.actShowMainWindow;
    texts.cpTag = m.cpTag;
    // Taken from the translated item lists, so the panel caption at the end of InitControls names
    // the mode in the current language.
    texts.TagSettingsItems = ControlItemLists(strings).TagSettings;
    return texts;
}

TControlStates InitControls(const TMainControls &c, const TControlRuleInput &in,
                            const TControlRuleTexts &texts)
{
    TControlStates st;
    const TGridInfo &g = in.Grid;
    const bool hasRows = g.RowCount > 0;
    const bool anyChecked = g.CheckedCount > 0;

    st.actSaveFileList = hasRows;
    st.actClearFileList = hasRows;
    st.actUncheckSelected = g.SelectedCheckedCount > 0;

    // A row index counts only inside 0..RowCount-1, so both the default -1 and an index past the
    // end mean no row.
    const bool focusedValid = in.FocusedRow >= 0 && in.FocusedRow < g.RowCount;
    st.actExploreDirectory = focusedValid;
    // Without a row there is no folder to name: no empty quotes.
    st.actExploreDirectoryCaption = focusedValid
                                        ? FormatMsg(texts.actExploreDirectory, in.FocusedRowFolder)
                                        : FormatMsg(texts.actExploreDirectoryNone);
    st.actConvertCaption = texts.actConvert;

    st.actShowHideFileInfo = hasRows;
    st.actSaveBAT = anyChecked;
    st.actConvert = anyChecked;
    st.actRemoveChecked = anyChecked;
    // Check all turns off once every row is checked: with 5 rows and 5 checked, 5 < 5 is false.
    // Uncheck all mirrors this through UncheckedCount.
    st.actCheckAll = hasRows && g.CheckedCount < g.RowCount;
    st.actInvertSelection = hasRows;
    st.actCheckSelected = g.SelectedUncheckedCount > 0;
    st.actUncheckAll = hasRows && g.UncheckedCount < g.RowCount;
    st.actShowHideMainWindowCaption =
        in.MainWindowVisible ? texts.actMinimizeToTray : texts.actShowMainWindow;

    st.OutDirControls = c.Output.OutDirMode == odmCustom;
    st.OutDirListButton = true;
    st.AudioTrack = true;

    const TEncoderControls &e = c.Encoder;
    const bool mp3 = e.OutputFormat == ofMp3;
    const bool extract = e.OutputFormat == ofExtract;
    // Opus, AAC and Vorbis take the rate as it is; the mode and the LAME presets are MP3's alone,
    // and FLAC, being lossless, has no rate at all.
    const bool modern = IsModernFormat(e.OutputFormat);
    // For MP3 in preset mode this is false, because the preset box carries the quality instead of
    // a rate, and Presets below turns on.
    st.Bitrate = (mp3 && (e.BitrateMode == bmCbr || e.BitrateMode == bmAbr)) ||
                 ModernFormatTakesBitrate(e.OutputFormat);
    st.BitrateMode = mp3;
    st.Presets = mp3 && e.BitrateMode == bmPreset;
    st.BitrateModeHint = modern ? texts.BitrateModeOnlyMp3 : QString();
    st.BitrateHint = e.OutputFormat == ofFlac ? texts.BitrateNoneLossless : QString();
    st.SamplingChannels = !extract;
    // Normalising sets the gain itself; a copied stream takes no gain and is not measured.
    const TLoudnessMode loudness = EffectiveLoudnessMode(e);
    st.Volume = !extract && loudness != lmNormalise;
    st.Loudness = !extract;
    st.LoudnessTarget = loudness == lmNormalise;

    st.actPlay = hasRows;

    st.TimeStartCheck = true;
    st.TimeEndCheck = true;
    st.TimeStartFields = e.TimeStart;
    st.TimeEndFields = e.TimeEnd;

    const TMetadataControls &t = c.Tags;
    st.TagSettings = mp3 || extract || modern;
    // Custom fields need the mode box itself to be on, so a custom mode kept while WAV is chosen
    // leaves them all off.
    const bool custom = st.TagSettings && t.TagSettings == tsCustom;
    st.TagTextFields = custom;
    // Track number and total are typed by hand only while auto numbering is off.
    st.TagTrackNoFields = custom && !t.AutoNumbering;
    st.TagOtherFields = custom;
    st.actTagPaste = custom && in.TagBufferFilled;

    st.TagPanelVisible = mp3 || extract || modern;
    // An index outside the item list leaves the mode text empty, so the caption becomes cpTag
    // followed by " - " alone.
    const QString modeText = t.TagSettings >= 0 && t.TagSettings < texts.TagSettingsItems.size()
                                 ? texts.TagSettingsItems[t.TagSettings]
                                 : QString();
    st.TagPanelCaption = texts.cpTag + QStringLiteral(" - ") + modeText;
    return st;
}
