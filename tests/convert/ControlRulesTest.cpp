/*
 * Checks the rules that turn the main window's control values and the file grid's counts into
 * enabled states, visibility and captions, plus the item lists and defaults of the encoder
 * controls. Each case starts from PrepareControls, changes a few fields, and feeds them with a
 * TGridInfo to InitControls, optionally with translated texts in TControlRuleTexts. The result is
 * a TControlStates value whose fields are compared one by one.
 */
#include "settings/ControlRules.h"
#include "ConvertTestUtil.h"
#include "convert/LoudnessPass.h"
#include "settings/EncoderControls.h"

#include <gtest/gtest.h>

namespace {

// Derives the unchecked and selected totals from the given counts, so callers must keep checked at
// most rows and each selected count within its group.
TGridInfo Grid(int rows, int checked, int selChecked = 0, int selUnchecked = 0)
{
    TGridInfo g;
    g.RowCount = rows;
    g.CheckedCount = checked;
    g.UncheckedCount = rows - checked;
    g.SelectedCheckedCount = selChecked;
    g.SelectedUncheckedCount = selUnchecked;
    g.SelectedCount = selChecked + selUnchecked;
    return g;
}

// Every call uses the same focused folder so that captions can be compared; a focused value of -1
// means no focused row.
TControlStates Rules(const TMainControls &c, const TGridInfo &g, int focused = -1,
                     bool tagBuffer = false, bool visible = true)
{
    TControlRuleInput in;
    in.Grid = g;
    in.FocusedRow = focused;
    in.FocusedRowFolder = QStringLiteral("/home/u/Video");
    in.TagBufferFilled = tagBuffer;
    in.MainWindowVisible = visible;
    return InitControls(c, in);
}

// Controls as PrepareControls sets them up with its default arguments, before any change by a
// case.
TMainControls Prepared()
{
    TMainControls c;
    PrepareControls(c);
    return c;
}

} // namespace

TEST(ControlRules, ListActionsFollowTheCounts)
{
    const TMainControls c = Prepared();
    // With no rows every list action is off, even with row 0 named as focused, and the caption
    // loses its folder.
    TControlStates s = Rules(c, Grid(0, 0), 0);
    for (const bool enabled :
         {s.actConvert, s.actSaveBAT, s.actRemoveChecked, s.actShowHideFileInfo, s.actPlay,
          s.actSaveFileList, s.actClearFileList, s.actCheckAll, s.actUncheckAll,
          s.actInvertSelection, s.actExploreDirectory, s.actCheckSelected, s.actUncheckSelected})
        EXPECT_FALSE(enabled);
    EXPECT_EQ(s.actExploreDirectoryCaption, "Open directory");

    // With all three rows checked there is nothing left to check, so Check all is off; the convert
    // actions need at least one checked row.
    s = Rules(c, Grid(3, 3), 1);
    EXPECT_FALSE(s.actCheckAll);
    EXPECT_TRUE(s.actUncheckAll);
    EXPECT_TRUE(s.actConvert && s.actSaveBAT && s.actRemoveChecked);
    EXPECT_TRUE(s.actExploreDirectory);
    EXPECT_EQ(s.actExploreDirectoryCaption, "Open directory \"/home/u/Video\"");

    // A translated caption is formatted like every message: one folder, escapes expanded.
    TControlRuleInput in;
    in.Grid = Grid(3, 3);
    in.FocusedRow = 0;
    in.FocusedRowFolder = QStringLiteral("/home/u/%s");
    TControlRuleTexts texts;
    // The translated text goes through message formatting: the first %s takes the folder, a second
    // %s is dropped, \t becomes a tab, and the %s inside the folder name is not expanded again.
    texts.actExploreDirectory = QStringLiteral("Ordner \"%s\"\\töffnen %s");
    EXPECT_EQ(InitControls(c, in, texts).actExploreDirectoryCaption,
              QStringLiteral("Ordner \"/home/u/%s\"\töffnen "));

    // Row 3 of 3 is out of range, so the explore action and its caption fall back as if no row
    // were focused. Two selected unchecked rows enable only Check selected.
    s = Rules(c, Grid(3, 0, 0, 2), 3); // focused index past the end
    EXPECT_TRUE(s.actCheckAll);
    EXPECT_FALSE(s.actUncheckAll);
    EXPECT_FALSE(s.actConvert || s.actSaveBAT || s.actRemoveChecked);
    EXPECT_TRUE(s.actCheckSelected);
    EXPECT_FALSE(s.actUncheckSelected);
    EXPECT_FALSE(s.actExploreDirectory);
    EXPECT_EQ(s.actExploreDirectoryCaption, "Open directory");
    EXPECT_TRUE(s.actPlay && s.actInvertSelection && s.actSaveFileList && s.actClearFileList);

    s = Rules(c, Grid(4, 2, 1, 0), -1);
    EXPECT_TRUE(s.actCheckAll && s.actUncheckAll && s.actUncheckSelected);
    EXPECT_FALSE(s.actCheckSelected);

    // The tray caption switches with whether the main window is visible.
    EXPECT_EQ(Rules(c, Grid(0, 0), -1, false, true).actShowHideMainWindowCaption,
              "Minimize to system tray");
    EXPECT_EQ(Rules(c, Grid(0, 0), -1, false, false).actShowHideMainWindowCaption,
              "Show main window");
}

TEST(ControlRules, FormatAndModeRules)
{
    // The columns give the expected enabled state of the bitrate, bitrate mode, preset, sampling
    // and channel, and volume controls, then whether the metadata panel shows.
    struct Case
    {
        const char *name;
        int format, mode;
        bool bitrate, bitrateMode, presets, samplingChannels, volume, tagPanel;
    };
    const Case cases[] = {
        {"mp3 cbr", ofMp3, bmCbr, true, true, false, true, true, true},
        {"mp3 abr", ofMp3, bmAbr, true, true, false, true, true, true},
        {"mp3 preset", ofMp3, bmPreset, false, true, true, true, true, true},
        {"wav", ofWav, bmPreset, false, false, false, true, true, false},
        {"extract", ofExtract, bmCbr, false, false, false, false, false, true},
        // The mode and presets are MP3's; the rate applies whatever mode was stored.
        {"opus", ofOpus, bmPreset, true, false, false, true, true, true},
        {"flac", ofFlac, bmCbr, false, false, false, true, true, true},
        {"aac", ofAac, bmAbr, true, false, false, true, true, true},
        {"vorbis", ofVorbis, bmCbr, true, false, false, true, true, true},
    };
    for (const Case &k : cases) {
        TMainControls c = Prepared();
        c.Encoder.OutputFormat = k.format;
        c.Encoder.BitrateMode = k.mode;
        const TControlStates s = Rules(c, Grid(1, 1), 0);
        EXPECT_EQ(s.Bitrate, k.bitrate) << k.name;
        EXPECT_EQ(s.BitrateMode, k.bitrateMode) << k.name;
        EXPECT_EQ(s.Presets, k.presets) << k.name;
        EXPECT_EQ(s.SamplingChannels, k.samplingChannels) << k.name;
        EXPECT_EQ(s.Volume, k.volume) << k.name;
        EXPECT_EQ(s.TagPanelVisible, k.tagPanel) << k.name;
        EXPECT_EQ(s.TagSettings, k.tagPanel) << k.name;
        EXPECT_TRUE(s.AudioTrack) << k.name;
        // The new formats say why the MP3 controls are off; the first three keep their hints.
        const bool modern = k.format >= ofOpus;
        EXPECT_EQ(s.BitrateModeHint.isEmpty(), !modern) << k.name;
        EXPECT_EQ(s.BitrateHint.isEmpty(), k.format != ofFlac) << k.name;
    }
    // Loudness: normalising turns the volume off and the target on; WAV takes no loudness tags
    // and a copied stream no loudness at all.
    struct LoudnessCase
    {
        int format, mode;
        bool loudness, target, volume;
    };
    // The columns give whether the loudness controls, the loudness target and the volume are
    // enabled.
    const LoudnessCase loudnessCases[] = {
        {ofMp3, lmOff, true, false, true},        {ofMp3, lmNormalise, true, true, false},
        {ofMp3, lmTagsOnly, true, false, true},   {ofWav, lmNormalise, true, true, false},
        {ofWav, lmTagsOnly, true, false, true},   {ofExtract, lmNormalise, false, false, false},
        {ofOpus, lmNormalise, true, true, false},
    };
    for (const LoudnessCase &k : loudnessCases) {
        TMainControls c = Prepared();
        c.Encoder.OutputFormat = k.format;
        c.Encoder.LoudnessMode = k.mode;
        const TControlStates s = Rules(c, Grid(1, 1), 0);
        EXPECT_EQ(s.Loudness, k.loudness) << k.format << ' ' << k.mode;
        EXPECT_EQ(s.LoudnessTarget, k.target) << k.format << ' ' << k.mode;
        EXPECT_EQ(s.Volume, k.volume) << k.format << ' ' << k.mode;
    }
    TControlRuleTexts german;
    german.BitrateModeOnlyMp3 = "nur MP3";
    german.BitrateNoneLossless = "verlustfrei";
    TMainControls c = Prepared();
    c.Encoder.OutputFormat = ofFlac;
    // A default input suffices because only the hints are read, and those texts come from the
    // translation.
    const TControlStates s = InitControls(c, {}, german);
    EXPECT_EQ(s.BitrateModeHint, "nur MP3");
    EXPECT_EQ(s.BitrateHint, "verlustfrei");
}

TEST(ControlRules, OutputFolderAndRange)
{
    TMainControls c = Prepared();
    // Modes 0 to 4 cover the five output-folder choices. Only odmCustom enables the folder fields,
    // while the list button stays on in every mode.
    for (int mode = 0; mode <= 4; ++mode) {
        c.Output.OutDirMode = mode;
        const TControlStates s = Rules(c, Grid(0, 0));
        EXPECT_EQ(s.OutDirControls, mode == odmCustom) << mode;
        EXPECT_TRUE(s.OutDirListButton) << mode;
    }

    // Both time checkboxes are always enabled, and each pair of time fields follows its own
    // checkbox.
    TControlStates s = Rules(c, Grid(0, 0));
    EXPECT_TRUE(s.TimeStartCheck && s.TimeEndCheck);
    EXPECT_FALSE(s.TimeStartFields || s.TimeEndFields);
    c.Encoder.TimeEnd = true;
    s = Rules(c, Grid(0, 0));
    EXPECT_FALSE(s.TimeStartFields);
    EXPECT_TRUE(s.TimeEndFields);
}

TEST(ControlRules, MetadataPanel)
{
    TMainControls c = Prepared();
    TControlStates s = Rules(c, Grid(0, 0));
    EXPECT_EQ(s.TagPanelCaption, "Metadata - Copy from source");
    EXPECT_FALSE(s.TagTextFields || s.TagTrackNoFields || s.TagOtherFields || s.actTagPaste);

    // Custom metadata enables the text and other fields. The track number fields stay off while
    // automatic numbering is on, and Paste needs a filled tag buffer.
    c.Tags.TagSettings = tsCustom; // auto numbering is on by default
    s = Rules(c, Grid(0, 0));
    EXPECT_TRUE(s.TagTextFields && s.TagOtherFields);
    EXPECT_FALSE(s.TagTrackNoFields);
    EXPECT_FALSE(s.actTagPaste); // nothing copied yet
    EXPECT_TRUE(Rules(c, Grid(0, 0), -1, true).actTagPaste);
    EXPECT_EQ(s.TagPanelCaption, "Metadata - Add custom metadata");

    c.Tags.AutoNumbering = false;
    EXPECT_TRUE(Rules(c, Grid(0, 0)).TagTrackNoFields);

    // WAV: the mode box is disabled, so "custom" does not hold and every field is disabled.
    c.Encoder.OutputFormat = ofWav;
    s = Rules(c, Grid(0, 0), -1, true);
    EXPECT_FALSE(s.TagSettings || s.TagTextFields || s.TagTrackNoFields || s.TagOtherFields ||
                 s.actTagPaste || s.TagPanelVisible);

    c.Encoder.OutputFormat = ofExtract;
    c.Tags.TagSettings = tsNoMetadata;
    s = Rules(c, Grid(0, 0));
    EXPECT_TRUE(s.TagSettings && s.TagPanelVisible);
    EXPECT_FALSE(s.TagTextFields);
    EXPECT_EQ(s.TagPanelCaption, "Metadata - No metadata");

    // An index past the list yields an empty name after the caption prefix.
    c.Tags.TagSettings = 7; // a damaged stored index
    EXPECT_EQ(Rules(c, Grid(0, 0)).TagPanelCaption, "Metadata - ");
}

// Every item of the encoder, output and metadata lists, in order, as the user sees it.
TEST(EncoderControls, ItemTextsInOrder)
{
    // The expected texts are the English defaults, in the order whose positions the stored indices
    // refer to.
    EXPECT_EQ(OutputFormatItems(),
              (QStringList{"MP3 - MPEG-1 Layer 3", "WAV - Uncompressed audio",
                           "Try extract original audio stream", "Opus",
                           "FLAC - Free Lossless Audio Codec", "AAC (M4A)", "Ogg Vorbis"}));
    EXPECT_EQ(BitrateModeItems(), (QStringList{"CBR", "ABR", "VBR - LAME preset"}));
    EXPECT_EQ(AudioBitrateItems(),
              (QStringList{"Auto", "8", "16", "24", "32", "40", "48", "56", "64", "80", "96", "112",
                           "128", "160", "192", "224", "256", "320"}));
    EXPECT_EQ(
        PresetItems(),
        (QStringList{"320 kbit/s CBR - Insane", "-V 0 : 220-260 kbit/s - Extreme",
                     "-V 1 : 190-250 kbit/s", "-V 2 : 170-210 kbit/s - Standard",
                     "-V 3 : 150-195 kbit/s", "-V 4 : 140-185 kbit/s - Medium",
                     "-V 5 : 120-150 kbit/s", "-V 6 : 100-130 kbit/s", "-V 7 :  80-120 kbit/s",
                     "-V 8 :  70-105 kbit/s", "-V 9 :  45-85 kbit/s"}));
    EXPECT_EQ(AudioSamplingItems(), (QStringList{"Auto", "8000", "11025", "12000", "16000", "22050",
                                                 "24000", "32000", "44100", "48000"}));
    EXPECT_EQ(AudioChannelsItems(), (QStringList{"Auto", "1 - Mono", "2 - Stereo"}));
    EXPECT_EQ(AudioTrackItem0("Automatisch", "(erste Tonspur)"), "Automatisch (erste Tonspur)");
    EXPECT_EQ(OutDirModeItems(),
              (QStringList{"The same as input file", "System folder: Desktop",
                           "System folder: My Music", "System folder: My Documents", "Custom"}));
    EXPECT_EQ(OutputExistsItems(), (QStringList{"Rename file", "Overwrite it", "Skip file"}));
    EXPECT_EQ(TagSettingsItems(),
              (QStringList{"Copy from source", "Add custom metadata", "No metadata"}));
    EXPECT_EQ(MP3TagsToWriteItems(), (QStringList{"ID3v1 & ID3v2", "ID3v2", "ID3v1"}));
    EXPECT_EQ(AACTagsToWriteItems(), (QStringList{"APEv2", "ID3v2", "APEv2 & ID3v2"}));
    // The tag choices are the positions of these items.
    EXPECT_EQ(MP3TagsToWriteItems().at(mttwBoth), "ID3v1 & ID3v2");
    EXPECT_EQ(MP3TagsToWriteItems().at(mttwID3v2), "ID3v2");
    EXPECT_EQ(MP3TagsToWriteItems().at(mttwID3v1), "ID3v1");
    EXPECT_EQ(AACTagsToWriteItems().at(attwAPE), "APEv2");
    EXPECT_EQ(AACTagsToWriteItems().at(attwID3), "ID3v2");
    EXPECT_EQ(AACTagsToWriteItems().at(atteBoth), "APEv2 & ID3v2");
}

TEST(EncoderControls, ListsAndDefaults)
{
    EXPECT_EQ(OutputFormatItems().size(), 7);
    EXPECT_EQ(PresetItems().size(), 11);
    EXPECT_EQ(PresetItems()[3], "-V 2 : 170-210 kbit/s - Standard");
    EXPECT_EQ(PresetItems()[8], "-V 7 :  80-120 kbit/s");
    EXPECT_EQ(AudioBitrateItems().size(), 18);
    EXPECT_EQ(AudioBitrateItems().last(), "320");
    EXPECT_EQ(AudioSamplingItems("Automatisch").first(), "Automatisch");
    EXPECT_EQ(AudioSamplingItems().size(), 10);
    EXPECT_EQ(AudioChannelsItems()[2], "2 - Stereo");
    EXPECT_EQ(OutDirModeItems().size(), 5);
    EXPECT_EQ(OutputExistsItems()[opSkip], "Skip file");
    EXPECT_EQ(AfterConversionItems()[acPowerOff], "Shut down the computer");
    const QStringList genres = GenreItems();
    // GenreItems puts Audiobook in front of the ID3v1 list, so ID3v1 genre number n sits at index
    // n + 1.
    EXPECT_EQ(genres.size(), 149);
    EXPECT_EQ(genres.first(), "Audiobook");
    EXPECT_EQ(genres[1], "Blues");      // ID3v1 genre 0
    EXPECT_EQ(genres[148], "SynthPop"); // genre 147
    // The volume label shows the percentage as a factor with two decimals: 100 becomes 1.00x.
    EXPECT_EQ(VolumeLabelText(100), "1.00x");

    TMainControls c;
    c.Output.OutDir = "/kept";
    // Only stored folders flagged true reach the list, in their given order, and an OutDir already
    // set wins over the default. A fresh TMainControls gets the desktop folder instead.
    PrepareControls(c, DefaultAutoText, {{true, "/a"}, {false, "/b"}, {true, "/c"}});
    EXPECT_EQ(c.Output.OutDir, "/kept"); // a text already there is put back
    EXPECT_EQ(c.Output.OutDirItems, (QStringList{"/a", "/c"}));
    EXPECT_TRUE(c.Tags.AutoNumbering && c.Tags.AddEncoderInfo);
    EXPECT_EQ(c.AudioTrackItems, QStringList{"Auto (first audio track)"});
    TMainControls fresh;
    PrepareControls(fresh);
    EXPECT_EQ(fresh.Output.OutDir, DesktopFolder());

    // SetDefaultParams resets the encoder, not the output, dates or metadata.
    c.Encoder.OutputFormat = ofExtract;
    c.Encoder.AudioBitrate = "192";
    c.Encoder.Preset = 0;
    c.Encoder.AudioVolume = 50;
    c.Encoder.TimeStart = true;
    c.Encoder.TimeStartS = 9;
    c.AfterConversion = acPowerOff;
    c.Output.OutputExists = opSkip;
    c.Output.KeepDates = true;
    c.Tags.Artist = "A";
    // The auto text given here replaces the bitrate, sampling and channel choices, and preset 3 is
    // the "-V 2 ... Standard" entry. AfterConversion is reset too, while OutputExists, KeepDates
    // and Artist keep their changed values.
    SetDefaultParams(c, "Automatisch");
    EXPECT_EQ(c.Encoder.OutputFormat, ofMp3);
    EXPECT_EQ(c.Encoder.BitrateMode, bmCbr);
    EXPECT_EQ(c.Encoder.AudioBitrate, "Automatisch");
    EXPECT_EQ(c.Encoder.AudioSampling, "Automatisch");
    EXPECT_EQ(c.Encoder.AudioChannels, "Automatisch");
    EXPECT_EQ(c.Encoder.Preset, 3);
    EXPECT_EQ(c.Encoder.AudioVolume, 100);
    EXPECT_EQ(c.Encoder.AudioTrackNo, 0);
    EXPECT_FALSE(c.Encoder.TimeStart);
    EXPECT_EQ(c.Encoder.TimeStartS, 0);
    EXPECT_EQ(c.AfterConversion, acDoNothing);
    EXPECT_EQ(c.Output.OutputExists, opSkip);
    EXPECT_TRUE(c.Output.KeepDates);
    EXPECT_EQ(c.Tags.Artist, "A");
}
