/*
 * Checks the main window's settings panels through their widgets and through the session record
 * that mirrors them: which controls each output format enables, the bitrate list per format, the
 * metadata modes and tag actions, saving and loading profiles, the loudness rules, the profile
 * list's order and colours, the German texts, the collapsed state kept in the ini file and the
 * audio-track list. Widgets are looked up by object name, and a missing one is a non-fatal
 * failure. WidgetValues turns the panels into a sorted list of name=value strings so that two
 * states can be compared. AnswerDialogs replaces the panels' file dialogs with callbacks that
 * answer at once.
 */
#include "GuiTestUtil.h"

#include "base/IniFile.h"
#include "gui/CollapsiblePanel.h"
#include "gui/MetadataPanel.h"
#include "gui/ProfileList.h"
#include "gui/SettingsPanels.h"
#include "settings/AppStrings.h"
#include "settings/Loudness.h"
#include "settings/Profiles.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

using namespace GuiTest;

namespace {

// Searches the whole main window, so it also finds widgets outside the settings panels, such as
// the metadata panel's fields.
template <typename T> T *Find(const TRunningWindow &w, const char *name)
{
    T *widget = w.Window->findChild<T *>(QLatin1String(name));
    EXPECT_TRUE(widget) << name;
    return widget;
}

QComboBox *Box(const TRunningWindow &w, const char *name)
{
    return Find<QComboBox>(w, name);
}

// The panels hold their actions by name. A missing action is a non-fatal failure and null is
// returned.
QAction *PanelAction(const TRunningWindow &w, const char *name)
{
    QAction *action = w.Window->Panels()->Action(QLatin1String(name));
    EXPECT_TRUE(action) << name;
    return action;
}

// Every value the settings panels show, by widget name.
QStringList WidgetValues(const TRunningWindow &w)
{
    // Reads combo boxes, check boxes, spin boxes and sliders only. QDoubleSpinBox does not derive
    // from QSpinBox, so the loudness target and true peak are not in the list; the record
    // comparison covers them. Sorting makes the result independent of the order in which
    // findChildren returns the widgets.
    QStringList values;
    QWidget *panels = w.Window->Panels();
    for (const QComboBox *box : panels->findChildren<QComboBox *>()) {
        if (box->objectName() != QLatin1String("cbProfileNew")) // a choice, not a setting
            values << box->objectName() + QLatin1Char('=') + box->currentText();
    }
    for (const QCheckBox *check : panels->findChildren<QCheckBox *>())
        values << check->objectName() + QLatin1Char('=') + QString::number(check->isChecked());
    for (const QSpinBox *spin : panels->findChildren<QSpinBox *>())
        values << spin->objectName() + QLatin1Char('=') + QString::number(spin->value());
    for (const QSlider *slider : panels->findChildren<QSlider *>())
        values << slider->objectName() + QLatin1Char('=') + QString::number(slider->value());
    values.sort();
    return values;
}

// The dialogs of the panels answer at once with the given files.
void AnswerDialogs(TRunningWindow &w, const QString &open, const QString &save)
{
    // Each callback calls done at once with its path, and the folder choice answers with the open
    // path. The tests check the results right after triggering the actions.
    TPanelDialogs dialogs;
    dialogs.OpenFile = [open](QWidget *, const QString &, const QString &, const QString &,
                              TPanelDialogs::TDone done) { done(open); };
    dialogs.SaveFile = [save](QWidget *, const QString &, const QString &, const QString &,
                              const QString &, TPanelDialogs::TDone done) { done(save); };
    dialogs.ChooseFolder = [open](QWidget *, const QString &, const QString &,
                                  TPanelDialogs::TDone done) { done(open); };
    w.Window->Panels()->SetDialogs(dialogs);
}

} // namespace

// The output format decides which encoder controls can be used and whether the metadata panel
// is there at all.
TEST(SettingsPanels, OutputFormatEnablesTheControlsItUses)
{
    TWindowEnv env;
    TRunningWindow w(env, {});
    // One row per output format: the indexes to set, then whether the bitrate box, the mode box,
    // the preset box, the sampling, channels and volume controls, and the metadata panel are
    // expected to be enabled.
    struct Case
    {
        int format;
        int bitrateMode;
        bool bitrate, mode, preset, samplingChannelsVolume, tagPanel;
    };
    const Case cases[] = {
        {0, 0, true, true, false, true, true},    // MP3 CBR
        {0, 2, false, true, true, true, true},    // MP3 with a LAME preset
        {1, 0, false, false, false, true, false}, // WAV
        {2, 0, false, false, false, false, true}, // the original audio stream
        {3, 2, true, false, false, true, true},   // Opus: its rate, whatever the MP3 mode
        {4, 0, false, false, false, true, true},  // FLAC: lossless, no rate
        {5, 1, true, false, false, true, true},   // AAC
        {6, 0, true, false, false, true, true},   // Vorbis
    };
    for (const Case &c : cases) {
        // Labels each row as format times ten plus mode, so the Opus row with mode 2 shows as 32.
        SCOPED_TRACE(c.format * 10 + c.bitrateMode);
        // The mode is set before the format. The record keeps the mode even for formats whose mode
        // box is disabled.
        Box(w, "cbBitrateMode")->setCurrentIndex(c.bitrateMode);
        Box(w, "cbOutputFormat")->setCurrentIndex(c.format);
        EXPECT_EQ(w.Session.Controls().Encoder.OutputFormat, c.format);
        EXPECT_EQ(w.Session.Controls().Encoder.BitrateMode, c.bitrateMode);
        EXPECT_EQ(Box(w, "cbAudioBitrate")->isEnabled(), c.bitrate);
        EXPECT_EQ(Find<QLabel>(w, "lblAudioBitrate")->isEnabled(), c.bitrate);
        EXPECT_EQ(Box(w, "cbBitrateMode")->isEnabled(), c.mode);
        EXPECT_EQ(Box(w, "cbPresets")->isEnabled(), c.preset);
        EXPECT_EQ(Box(w, "cbAudioSampling")->isEnabled(), c.samplingChannelsVolume);
        EXPECT_EQ(Box(w, "cbAudioChannels")->isEnabled(), c.samplingChannelsVolume);
        EXPECT_EQ(Find<QSlider>(w, "tbAudioVolume")->isEnabled(), c.samplingChannelsVolume);
        // The track box is enabled for every format.
        EXPECT_TRUE(Box(w, "cbAudioTrackNo")->isEnabled());
        TMetadataPanel *tags = w.Window->Panels()->MetadataPanel();
        // isVisibleTo the main window counts only the panel's own hiding, not whether the main
        // window is shown.
        EXPECT_EQ(tags->isVisibleTo(w.Window.get()), c.tagPanel);
        EXPECT_EQ(Box(w, "cbTagSettings")->isEnabled(), c.tagPanel);
        // A control off for one of the newer formats says why in its hint.
        const bool newer = c.format >= 3;
        // For formats from 3 up, the mode box's hint is the "only MP3" text. Below 3 it is not.
        EXPECT_EQ(Box(w, "cbBitrateMode")->toolTip() == w.Session.Strings().Main.BitrateModeOnlyMp3,
                  newer);
        // The bitrate box shows the lossless hint only for format 4.
        EXPECT_EQ(Box(w, "cbAudioBitrate")->toolTip() ==
                      w.Session.Strings().Main.BitrateNoneLossless,
                  c.format == 4);
    }
}

// Each format offers its own rates; a rate the new format lacks becomes "Auto", and the record
// follows the box.
TEST(SettingsPanels, BitrateListFollowsTheFormat)
{
    TWindowEnv env;
    TRunningWindow w(env, {});
    QComboBox *rates = Box(w, "cbAudioBitrate");
    Box(w, "cbOutputFormat")->setCurrentIndex(0);
    // 128 is chosen in the first format.
    rates->setCurrentText(QStringLiteral("128"));
    // Opus's list also holds 128, so the choice is kept. Item 0 is "Auto", and the rates start at
    // item 1.
    Box(w, "cbOutputFormat")->setCurrentIndex(3); // Opus: 6 to 510
    EXPECT_EQ(rates->itemText(1), QStringLiteral("6"));
    EXPECT_EQ(rates->itemText(rates->count() - 1), QStringLiteral("510"));
    EXPECT_EQ(rates->currentText(), QStringLiteral("128"));
    rates->setCurrentText(QStringLiteral("6"));
    // The record follows the box's text.
    EXPECT_EQ(w.Session.Controls().Encoder.AudioBitrate, QStringLiteral("6"));
    // AAC's list has no 6, so the box falls back to item 0 and the record takes that item's text.
    Box(w, "cbOutputFormat")->setCurrentIndex(5); // AAC: 32 to 320
    EXPECT_EQ(rates->itemText(1), QStringLiteral("32"));
    EXPECT_EQ(rates->currentIndex(), 0);
    EXPECT_EQ(w.Session.Controls().Encoder.AudioBitrate, rates->itemText(0));
    Box(w, "cbOutputFormat")->setCurrentIndex(0);
    // Back in format 0 the full default list returns, with 8 as its first rate.
    EXPECT_EQ(rates->itemText(1), QStringLiteral("8"));
    EXPECT_EQ(rates->count(), AudioBitrateItems().size());
}

TEST(SettingsPanels, MetadataModeAndAutoNumberingRuleTheTagFields)
{
    TWindowEnv env;
    TRunningWindow w(env, {});
    TMetadataPanel *tags = w.Window->Panels()->MetadataPanel();
    // In the default mode, copy from source, the fields cannot be typed into. The caption names
    // the mode after the panel's name.
    EXPECT_FALSE(Find<QLineEdit>(w, "edTagArtist")->isEnabled()); // copy from source
    EXPECT_EQ(tags->Caption(), QStringLiteral("Metadata - Copy from source"));

    Box(w, "cbTagSettings")->setCurrentIndex(1);
    EXPECT_EQ(w.Session.Controls().Tags.TagSettings, 1);
    EXPECT_EQ(tags->Caption(), QStringLiteral("Metadata - Add custom metadata"));
    for (const char *name : {"edTagArtist", "edTagAlbum", "edTagTitle", "edTagYear"})
        EXPECT_TRUE(Find<QLineEdit>(w, name)->isEnabled()) << name;
    EXPECT_TRUE(Box(w, "cbTagGenres")->isEnabled());
    EXPECT_TRUE(Find<QPlainTextEdit>(w, "meTagComment")->isEnabled());
    // Auto numbering is on: the numbers are not typed.
    EXPECT_FALSE(Find<QLineEdit>(w, "edTagTrackNo")->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>(w, "edTagTrackCount")->isEnabled());
    // A click turns auto numbering off. The record follows, and the track number can then be
    // typed.
    Find<QCheckBox>(w, "chTagAutoNumbering")->click();
    EXPECT_FALSE(w.Session.Controls().Tags.AutoNumbering);
    EXPECT_TRUE(Find<QLineEdit>(w, "edTagTrackNo")->isEnabled());

    // The output-folder box only in the mode "Custom"; the time fields with their check box.
    EXPECT_FALSE(Box(w, "cbOutDir")->isEnabled());
    // Item 4 is "Custom". Only in that mode are the folder box and its browse action enabled.
    Box(w, "cbOutDirMode")->setCurrentIndex(4);
    EXPECT_TRUE(Box(w, "cbOutDir")->isEnabled());
    EXPECT_TRUE(PanelAction(w, "actBrowseOutDir")->isEnabled());
    EXPECT_FALSE(Find<QSpinBox>(w, "seTimeEndS")->isEnabled());
    // The end-time fields follow their check box.
    Find<QCheckBox>(w, "chTimeEnd")->click();
    EXPECT_TRUE(w.Session.Controls().Encoder.TimeEnd);
    EXPECT_TRUE(Find<QSpinBox>(w, "seTimeEndS")->isEnabled());

    // A run locks all five panels, the metadata panel under the list too.
    w.Window->DisableAll();
    EXPECT_FALSE(w.Window->Panels()->isEnabled());
    EXPECT_FALSE(tags->isEnabled());
    // Enabling again keeps the rules for each control: the end-time field is on because its check
    // box is checked.
    w.Window->EnableAll();
    EXPECT_TRUE(tags->isEnabled());
    EXPECT_TRUE(Find<QSpinBox>(w, "seTimeEndS")->isEnabled());
}

TEST(SettingsPanels, CopyPasteAndClearWorkOnTheTagFields)
{
    TWindowEnv env;
    TRunningWindow w(env, {});
    Box(w, "cbTagSettings")->setCurrentIndex(1);
    QLineEdit *artist = Find<QLineEdit>(w, "edTagArtist");
    // keyClicks types as a user would, and the record is updated from the typing.
    QTest::keyClicks(artist, QStringLiteral("Some Band"));
    Find<QLineEdit>(w, "edTagYear")->setText(QStringLiteral("1999"));
    Box(w, "cbTagGenres")->setEditText(QStringLiteral("Jazz"));
    Find<QPlainTextEdit>(w, "meTagComment")->setPlainText(QStringLiteral("two\nlines"));
    // A reference to the live record, so each later check sees its current values.
    const TMetadataControls &tags = w.Session.Controls().Tags;
    EXPECT_EQ(tags.Artist, QStringLiteral("Some Band"));
    EXPECT_EQ(tags.Year, QStringLiteral("1999"));
    EXPECT_EQ(tags.Genre, QStringLiteral("Jazz"));
    EXPECT_EQ(tags.Comment, QStringLiteral("two\nlines"));

    QAction *paste = PanelAction(w, "actTagPaste");
    EXPECT_FALSE(paste->isEnabled()); // nothing copied yet
    PanelAction(w, "actTagCopy")->trigger();
    EXPECT_TRUE(paste->isEnabled());
    // A copy of the record as it was when the tags were copied.
    const TMetadataControls copied = tags;

    PanelAction(w, "actTagClear")->trigger();
    EXPECT_TRUE(artist->text().isEmpty());
    EXPECT_TRUE(tags.Artist.isEmpty());
    EXPECT_TRUE(tags.Comment.isEmpty());
    EXPECT_TRUE(Box(w, "cbTagGenres")->currentText().isEmpty());
    // Clearing empties only the text fields.
    EXPECT_EQ(tags.TagSettings, 1); // modes and check boxes stay

    paste->trigger();
    // Pasting restores the whole record, equal to the copy.
    EXPECT_EQ(tags, copied);
    EXPECT_EQ(artist->text(), QStringLiteral("Some Band"));
    EXPECT_EQ(Find<QPlainTextEdit>(w, "meTagComment")->toPlainText(), QStringLiteral("two\nlines"));

    // This button puts the <FILE_NAME> placeholder into the title.
    Find<QToolButton>(w, "btnTagFileName")->click();
    EXPECT_EQ(Find<QLineEdit>(w, "edTagTitle")->text(), QStringLiteral("<FILE_NAME>"));
    EXPECT_EQ(tags.Title, QStringLiteral("<FILE_NAME>"));
    // Buttons that show only an icon must still have an accessible name.
    for (const char *name : {"btnTagCopy", "btnTagPaste", "btnTagClear"})
        EXPECT_FALSE(Find<QToolButton>(w, name)->accessibleName().isEmpty()) << name;
}

// A profile saved from the panels and loaded again gives back every encoder control, in the
// record and in the widgets.
TEST(SettingsPanels, SavedProfileRestoresEveryControl)
{
    TWindowEnv env;
    TRunningWindow w(env, {});
    // The profile file lies in the profiles folder. Both dialogs answer with it, so saving writes
    // it and loading reads it.
    const QString profile = w.Session.Params().ProfilesDir + QStringLiteral("/Panel test.ini");
    AnswerDialogs(w, profile, profile);

    Box(w, "cbOutputFormat")->setCurrentIndex(0);
    Box(w, "cbBitrateMode")->setCurrentIndex(1);
    Box(w, "cbAudioBitrate")->setCurrentText(QStringLiteral("192"));
    // Preset and bitrate are set while mode 1 is chosen, and the record keeps both.
    Box(w, "cbPresets")->setCurrentIndex(5);
    Box(w, "cbAudioSampling")->setCurrentText(QStringLiteral("44100"));
    Box(w, "cbAudioChannels")->setCurrentIndex(1);
    Find<QSlider>(w, "tbAudioVolume")->setValue(250);
    // The label shows the slider value divided by 100 with two decimals, so 250 gives 2.50x.
    EXPECT_EQ(Find<QLabel>(w, "lblAudioVolumeValue")->text(), QStringLiteral("2.50x"));
    Box(w, "cbLoudness")->setCurrentIndex(lmTagsOnly);
    Find<QDoubleSpinBox>(w, "edLoudnessTarget")->setValue(-20.5);
    Find<QDoubleSpinBox>(w, "edLoudnessTruePeak")->setValue(-2.0);
    Find<QCheckBox>(w, "chTimeStart")->setChecked(true);
    Find<QCheckBox>(w, "chTimeEnd")->setChecked(true);
    // The eight time fields get 1 to 8 in order, so the end milliseconds get 8.
    int value = 1;
    for (const char *name : {"seTimeStartH", "seTimeStartM", "seTimeStartS", "seTimeStartMs",
                             "seTimeEndH", "seTimeEndM", "seTimeEndS", "seTimeEndMs"})
        Find<QSpinBox>(w, name)->setValue(value++);

    // Snapshots of the record and of the widgets, compared after each load.
    const TEncoderControls chosen = w.Session.Controls().Encoder;
    EXPECT_EQ(chosen.AudioBitrate, QStringLiteral("192"));
    EXPECT_EQ(chosen.AudioSampling, QStringLiteral("44100"));
    EXPECT_EQ(chosen.AudioChannels, QStringLiteral("1 - Mono"));
    EXPECT_EQ(chosen.AudioVolume, 250);
    EXPECT_EQ(chosen.LoudnessMode, int(lmTagsOnly));
    EXPECT_EQ(chosen.LoudnessTarget, -20.5);
    EXPECT_EQ(chosen.LoudnessTruePeak, -2.0);
    EXPECT_EQ(chosen.TimeEndMs, 8);
    const QStringList shown = WidgetValues(w);

    w.Action("actSaveProfile")->trigger();
    ASSERT_TRUE(QFileInfo::exists(profile));
    TProfileCombo *list = w.Window->Panels()->ProfileList();
    // The list holds every profile plus two fixed items before them: item 0 for the last session
    // and item 1, which the defaults select.
    ASSERT_EQ(list->count(), int(list->Profiles().ProfileInfos.size()) + 2);
    EXPECT_EQ(list->currentText(), QStringLiteral("Panel test"));
    const int item = list->currentIndex();

    // Defaults reset the record to a default-constructed TEncoderControls, the bitrate box to item
    // 0 and the end time to off.
    w.Action("actSetDefaultEncoderSettings")->trigger();
    EXPECT_EQ(list->currentIndex(), 1);
    TEncoderControls defaults;
    EXPECT_EQ(w.Session.Controls().Encoder, defaults);
    EXPECT_EQ(Box(w, "cbAudioBitrate")->currentIndex(), 0);
    EXPECT_FALSE(Find<QSpinBox>(w, "seTimeEndMs")->isEnabled());

    // Chosen in the list, as the user does.
    Q_EMIT list->activated(item);
    EXPECT_EQ(w.Session.Controls().Encoder, chosen);
    EXPECT_EQ(WidgetValues(w), shown);
    EXPECT_TRUE(Find<QSpinBox>(w, "seTimeEndMs")->isEnabled());

    // And through the menu's load dialog.
    w.Action("actSetDefaultEncoderSettings")->trigger();
    w.Action("actLoadProfile")->trigger();
    EXPECT_EQ(w.Session.Controls().Encoder, chosen);
    EXPECT_EQ(WidgetValues(w), shown);

    // Item 0 brings back the last session: the file written at close.
    w.Window->close();
    // A second window on the same environment starts from item 0.
    TRunningWindow again(env, {});
    EXPECT_EQ(again.Session.Controls().Encoder, chosen);
    EXPECT_EQ(WidgetValues(again), shown);
}

// Normalising sets the gain itself: the volume slider is off and the target on; a preset sets
// the target, any other value shows as a value of one's own; a copied stream takes no loudness.
TEST(SettingsPanels, LoudnessModeRulesVolumeAndTarget)
{
    TWindowEnv env;
    TRunningWindow w(env, {});
    QComboBox *mode = Box(w, "cbLoudness");
    QComboBox *preset = Box(w, "cbLoudnessPreset");
    auto *target = Find<QDoubleSpinBox>(w, "edLoudnessTarget");
    auto *volume = Find<QSlider>(w, "tbAudioVolume");
    // The MP3 format is chosen first, so that the loudness modes are all available.
    Box(w, "cbOutputFormat")->setCurrentIndex(ofMp3);
    ASSERT_EQ(mode->count(), 3);
    // Off by default: the volume slider is on, and the target is off while holding -16.
    EXPECT_EQ(mode->currentIndex(), int(lmOff));
    EXPECT_TRUE(volume->isEnabled());
    EXPECT_FALSE(target->isEnabled());
    EXPECT_EQ(target->value(), -16.0);
    EXPECT_EQ(preset->currentIndex(), 1); // Podcast

    mode->setCurrentIndex(lmNormalise);
    EXPECT_FALSE(volume->isEnabled());
    EXPECT_TRUE(target->isEnabled() && preset->isEnabled());
    preset->setCurrentIndex(0);
    // Preset 0 sets -23 in both the field and the record.
    EXPECT_EQ(target->value(), -23.0);
    EXPECT_EQ(w.Session.Controls().Encoder.LoudnessTarget, -23.0);
    target->setValue(-19.5);
    // A value that matches no preset selects the last item, the value of one's own, and the record
    // still takes it.
    EXPECT_EQ(preset->currentIndex(), preset->count() - 1);
    EXPECT_EQ(w.Session.Controls().Encoder.LoudnessTarget, -19.5);
    for (QWidget *field : {static_cast<QWidget *>(mode), static_cast<QWidget *>(preset),
                           static_cast<QWidget *>(target)})
        EXPECT_FALSE(field->accessibleName().isEmpty()) << field->objectName().toStdString();

    // In tags-only mode the volume slider is on again and the target is off.
    mode->setCurrentIndex(lmTagsOnly);
    EXPECT_TRUE(volume->isEnabled());
    EXPECT_FALSE(target->isEnabled());
    // Copying the original stream disables the mode box.
    Box(w, "cbOutputFormat")->setCurrentIndex(ofExtract);
    EXPECT_FALSE(mode->isEnabled());
}

TEST(SettingsPanels, ProfileListIsSortedAndDrawnInItsColours)
{
    TWindowEnv env;
    const QString dir = env.Settings.path() + QStringLiteral("/profiles");
    QDir().mkpath(dir);
    // Writes a profile into dir: the MAIN section with the program name, the version and the extra
    // key=value pairs, split at semicolons, then WAV as the format. A value keeps any further '=',
    // since only the first one splits a pair. The ASSERT leaves only the lambda.
    const auto write = [&dir](const char *name, const QString &extra) {
        TIniFile ini;
        ini.writeString(QStringLiteral("MAIN"), QStringLiteral("AppName"),
                        QStringLiteral("Quelvo"));
        ini.writeString(QStringLiteral("MAIN"), QStringLiteral("AppVer"), QStringLiteral("1.3"));
        for (const QString &pair : extra.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            ini.writeString(QStringLiteral("MAIN"), pair.section(QLatin1Char('='), 0, 0),
                            pair.section(QLatin1Char('='), 1));
        ini.writeString(QStringLiteral("AUDIO"), QStringLiteral("OutputFormat"),
                        QStringLiteral("WAV"));
        ASSERT_TRUE(ini.save(dir + QLatin1Char('/') + QLatin1String(name)));
    };
    // After the two fixed items, the expected order is the profile without a SortIndex first, then
    // 1.5, then 2.
    write("a.ini", QStringLiteral("DisplayName=Two;SortIndex=2;BgColor=#0000FF"));
    write("b.ini", QStringLiteral("DisplayName=Unsorted"));
    write("c.ini", QStringLiteral("DisplayName=One and a half;SortIndex=1.5"));
    TRunningWindow w(env, {});
    TProfileCombo *list = w.Window->Panels()->ProfileList();
    ASSERT_EQ(list->count(), 5);
    EXPECT_EQ(list->itemText(2), QStringLiteral("Unsorted"));
    EXPECT_EQ(list->itemText(3), QStringLiteral("One and a half"));
    EXPECT_EQ(list->itemText(4), QStringLiteral("Two"));
    EXPECT_EQ(list->currentIndex(), 0);

    // The blue profile is drawn on blue, whatever the style.
    list->resize(300, 36);
    // The list is grabbed while showing item 0, to compare with the blue item later.
    const QImage image = list->grab().toImage();
    EXPECT_EQ(list->currentIndex(), 0);
    // Choosing the item loads the profile at once: format WAV, which hides the metadata panel.
    Q_EMIT list->activated(4);
    EXPECT_EQ(w.Session.Controls().Encoder.OutputFormat, 1); // WAV loaded at once
    EXPECT_FALSE(w.Window->Panels()->MetadataPanel()->isVisibleTo(w.Window.get()));
    const QImage blue = list->grab().toImage();
    // A pixel 20 from the left at mid-height must be mostly blue and must differ from the same
    // pixel before.
    const QColor centre = blue.pixelColor(20, blue.height() / 2);
    EXPECT_LT(centre.red(), 60);
    EXPECT_GT(centre.blue(), 150);
    EXPECT_NE(image.pixelColor(20, image.height() / 2), centre);
}

TEST(SettingsPanels, GermanLanguageGivesGermanItems)
{
    TWindowEnv env;
    TRunningWindow w(env, {}, QLocale::German);
    // Starting in the German locale selects the German strings.
    ASSERT_EQ(w.Session.Strings().LanguageName, QStringLiteral("German"));
    TAppStrings german;
    german.LoadFromFile(QStringLiteral(QUELVO_TEST_SOURCE_DIR) +
                        QStringLiteral("/lang/German.ini"));
    const TMainModuleStrings &m = german.Main;
    EXPECT_EQ(Box(w, "cbOutDirMode")->itemText(0), m.OutDirMode_TheSame);
    EXPECT_EQ(Box(w, "cbOutDirMode")->itemText(4), m.OutDirMode_Custom);
    EXPECT_EQ(Box(w, "cbOutputExists")->itemText(1), m.cbOutputExists_Overwrite);
    EXPECT_EQ(Box(w, "cbOutputFormat")->itemText(2), m.ExtractAudioStream);
    EXPECT_EQ(Box(w, "cbOutputFormat")->itemText(4), m.OutputFormat_Flac);
    EXPECT_EQ(Box(w, "cbBitrateMode")->itemText(2), m.BitrateMode_Preset);
    EXPECT_EQ(Box(w, "cbAfterConversion")->itemText(2), m.cbAfterConversion_CloseWindows);
    EXPECT_EQ(Box(w, "cbTagSettings")->itemText(1), m.Tag_Add);
    // Item 0 of the track box joins "Auto" and the first-track text with a space.
    EXPECT_EQ(Box(w, "cbAudioTrackNo")->itemText(0), m.Auto + u' ' + m.FirstAudioTrack);
    EXPECT_EQ(w.Window->Panels()->ProfileList()->itemText(0), m.cbProfile_TheLastSessionSettings);
    EXPECT_EQ(w.Window->Panels()->MetadataPanel()->Caption(),
              m.cpTag + QStringLiteral(" - ") + m.Tag_Copy);
    EXPECT_EQ(w.Window->Panels()->Panel(2)->Caption(), m.cpAudio);

    // No text of the panels stayed English where German has its own.
    TAppStrings english;
    QSet<QString> englishOnly;
    const auto englishKeys = english.Keys();
    const auto germanKeys = german.Keys();
    // Keys lists both sets of texts in the same order, so index i pairs a text with its German
    // version. Only texts that the German file changed count as English-only, so words spelled the
    // same in both languages are not flagged.
    for (size_t i = 0; i < englishKeys.size(); ++i) {
        if (*englishKeys[i].Value != *germanKeys[i].Value)
            englishOnly.insert(*englishKeys[i].Value);
    }
    QStringList seen;
    // The metadata panel is searched as its own root beside the panels.
    for (QWidget *root : {static_cast<QWidget *>(w.Window->Panels()),
                          static_cast<QWidget *>(w.Window->Panels()->MetadataPanel())}) {
        for (const QComboBox *box : root->findChildren<QComboBox *>()) {
            for (int i = 0; i < box->count(); ++i)
                seen << box->itemText(i);
        }
        // The tooltips and accessible names of every widget are collected as well.
        for (const QWidget *widget : root->findChildren<QWidget *>())
            seen << widget->toolTip() << widget->accessibleName();
        for (const QLabel *label : root->findChildren<QLabel *>())
            seen << label->text();
        for (const QAbstractButton *button : root->findChildren<QAbstractButton *>())
            seen << button->text();
        for (const QGroupBox *box : root->findChildren<QGroupBox *>())
            seen << box->title();
    }
    for (const QString &text : std::as_const(seen))
        EXPECT_FALSE(!text.isEmpty() && englishOnly.contains(text)) << text.toStdString();
    // Some text must have been collected, so the check above cannot pass on nothing.
    EXPECT_FALSE(seen.isEmpty());
}

TEST(SettingsPanels, CollapsingAndNavigationAreKeptInTheSettings)
{
    TWindowEnv env;
    {
        TRunningWindow w(env, {});
        TSettingsPanels *panels = w.Window->Panels();
        QScrollArea *scroll = Find<QScrollArea>(w, "SettingsScroll");
        // Collapsing shrinks the panel to 24 pixels or less, polled for up to five seconds, and
        // hides the scroll area.
        PanelAction(w, "actShowHideSettingsPanel")->trigger();
        EXPECT_TRUE(panels->IsCollapsed());
        EXPECT_TRUE(QTest::qWaitFor([&] { return panels->width() <= 24; }, 5000));
        EXPECT_FALSE(scroll->isVisible());
        // When the panel is collapsed, the toggle shows "<<" and the hint for showing the panel.
        EXPECT_EQ(PanelAction(w, "actShowHideSettingsPanel")->text(), QStringLiteral("<<"));
        EXPECT_EQ(PanelAction(w, "actShowHideSettingsPanel")->toolTip(),
                  w.Session.Strings().Main.actShowSettingsPanel);

        // Going to a panel shows the settings panel again with only that panel open.
        PanelAction(w, "actPanels_ShowAdditional")->trigger();
        EXPECT_FALSE(panels->IsCollapsed());
        EXPECT_TRUE(QTest::qWaitFor([&] { return panels->width() > 300; }, 5000));
        EXPECT_TRUE(scroll->isVisible());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(panels->Panel(i)->IsExpanded(), i == 3) << i;
        // The metadata panel is opened and format 1 is chosen before collapsing again, so all of
        // this must come back after the restart.
        panels->MetadataPanel()->SetExpanded(true);
        Box(w, "cbOutputFormat")->setCurrentIndex(1);
        PanelAction(w, "actShowHideSettingsPanel")->trigger();
        w.Window->close();
    }
    // Each readBool default is the opposite of the expected value, so a missing key fails too.
    const TIniFile ini(env.IniPath());
    const QString main = QStringLiteral("MAIN");
    EXPECT_TRUE(ini.readBool(main, QStringLiteral("RightPanelCollapsed"), false));
    EXPECT_FALSE(ini.readBool(main, QStringLiteral("fpOutputExpanded"), true));
    EXPECT_TRUE(ini.readBool(main, QStringLiteral("fpAdditionalExpanded"), false));
    EXPECT_TRUE(ini.readBool(main, QStringLiteral("fpTagExpanded"), false));

    TRunningWindow w(env, {});
    TSettingsPanels *panels = w.Window->Panels();
    EXPECT_TRUE(panels->IsCollapsed());
    EXPECT_FALSE(panels->Panel(0)->IsExpanded());
    EXPECT_TRUE(panels->Panel(3)->IsExpanded());
    EXPECT_TRUE(panels->MetadataPanel()->IsExpanded());
    EXPECT_EQ(Box(w, "cbOutputFormat")->currentIndex(), 1);
    // The metadata panel is expanded but hidden, because format 1 has no metadata panel.
    EXPECT_FALSE(panels->MetadataPanel()->isVisibleTo(w.Window.get()));
}

// The audio-track list follows the focused row: one item per audio stream of its file.
TEST(SettingsPanels, AudioTrackListFollowsTheFocusedRow)
{
    TWindowEnv env;
    TRunningWindow w(env, {Fixtures::FlvMp3()});
    ASSERT_TRUE(WaitForRows(w, 1));
    QComboBox *tracks = Box(w, "cbAudioTrackNo");
    // Focusing row 0 starts reading its tracks. The test waits for "Auto" plus the file's one
    // stream.
    w.View()->setCurrentIndex(w.List().index(0, colFileName));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracks->count() == 2; }, 60000));
    // Each track item starts with its number and codec.
    EXPECT_TRUE(tracks->itemText(1).startsWith(QStringLiteral("1: mp3 - ")))
        << tracks->itemText(1).toStdString();
    // The session record mirrors the box's items.
    EXPECT_EQ(w.Session.Controls().AudioTrackItems.size(), 2);

    tracks->setCurrentIndex(1);
    EXPECT_EQ(w.Session.Controls().Encoder.AudioTrackNo, 1);
    // Reading a file with two audio tracks gives three items, and the wait also requires the
    // reading to have finished.
    w.Window->Panels()->UpdateCbAudioTrackNo(Fixtures::TwoAudioTracks());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !w.Window->Panels()->IsReadingAudioTracks() && tracks->count() == 3; },
        60000));
    // Index 1 still exists in the new list, so it is kept.
    EXPECT_EQ(tracks->currentIndex(), 1); // still within the list: kept
    EXPECT_TRUE(tracks->itemText(2).startsWith(QStringLiteral("2: ")));
}
