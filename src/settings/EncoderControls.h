#pragma once

#include "settings/ListFileRec.h"
#include "settings/TagChoices.h"

#include <QString>
#include <QStringList>

class TAppStrings;

// The values of every main-window control that the conversion logic reads: the encoder settings,
// the output settings, the metadata panel, the after-conversion choice and the date option.
// The windows bind their widgets to this record; the logic only ever reads the record, so it can
// run and be tested without a widget toolkit.

// Policy for an output file that already exists (order of the "If output file exists:" list and of
// the -OVERWRITE= command-line switch).
enum TOverwriteParams { opRename = 0, opOverwrite = 1, opSkip = 2 };

// MP3 bit-rate mode (order of the "Bitrate mode:" list).
enum TMP3BitrateMode { bmCbr = 0, bmAbr = 1, bmPreset = 2 };

// Indexes of the output-format list. The formats after the first three came later: their indexes
// follow, so that stored indexes keep their meaning.
enum TOutputFormatIndex {
    ofMp3 = 0,
    ofWav = 1,
    ofExtract = 2,
    ofOpus = 3,
    ofFlac = 4,
    ofAac = 5,
    ofVorbis = 6
};

// Indexes of the output-folder mode list.
enum TOutDirMode {
    odmSameAsInput = 0,
    odmDesktop = 1,
    odmMyMusic = 2,
    odmMyDocuments = 3,
    odmCustom = 4
};

// Indexes of the after-conversion list.
enum TAfterConversion { acDoNothing = 0, acCloseApplication = 1, acPowerOff = 2 };

// Indexes of the metadata mode list.
enum TTagSettingsIndex { tsCopyFromSource = 0, tsCustom = 1, tsNoMetadata = 2 };

// The English "Auto" item; the lists take the current language's text instead when given one.
inline const QString DefaultAutoText = QStringLiteral("Auto");

// Encoder controls (audio and additional settings panels). The bit-rate, sampling and channel
// values are the texts of their lists (the logic reads the text, a damaged profile may put any
// text there); the other lists are read by index.
struct TEncoderControls
{
    int OutputFormat = ofMp3;                // cbOutputFormat index
    int BitrateMode = bmCbr;                 // cbBitrateMode index
    QString AudioBitrate = DefaultAutoText;  // cbAudioBitrate text
    int Preset = 3;                          // cbPresets index ("-V 2 ... Standard")
    QString AudioSampling = DefaultAutoText; // cbAudioSampling text
    QString AudioChannels = DefaultAutoText; // cbAudioChannels text
    int AudioVolume = 100;                   // tbAudioVolume position, 1..300
    int AudioTrackNo = 0;                    // cbAudioTrackNo index; 0 = first audio stream

    bool TimeStart = false; // chTimeStart
    int TimeStartH = 0;     // udTimeStartH .. udTimeStartMs
    int TimeStartM = 0;
    int TimeStartS = 0;
    int TimeStartMs = 0;
    bool TimeEnd = false; // chTimeEnd
    int TimeEndH = 0;
    int TimeEndM = 0;
    int TimeEndS = 0;
    int TimeEndMs = 0;

    // chCopyCover (in the metadata panel): the source's cover goes into outputs that take one.
    bool CopyCover = true;

    // Loudness (audio panel): cbLoudness index (TLoudnessMode), the target in LUFS and the
    // true-peak limit in dBTP of normalising.
    int LoudnessMode = 0;
    double LoudnessTarget = -16.0;
    double LoudnessTruePeak = -1.0;

    bool operator==(const TEncoderControls &) const = default;
};

// Output panel.
struct TOutputControls
{
    int OutDirMode = odmSameAsInput; // cbOutDirMode index
    QString OutDir;                  // cbOutDir text (PrepareControls sets the Desktop folder)
    QStringList OutDirItems;         // cbOutDir drop-down items (active output-folder list entries)
    int OutputExists = opRename;     // cbOutputExists index
    bool KeepDates = false;          // chKeepDates
};

// Metadata panel.
struct TMetadataControls
{
    int TagSettings = tsCopyFromSource; // cbTagSettings index
    QString Artist;                     // edTagArtist
    QString Album;                      // edTagAlbum
    QString Title;                      // edTagTitle
    QString Year;                       // edTagYear
    QString TrackNo;                    // edTagTrackNo
    QString TrackCount;                 // the total box beside it
    bool AutoNumbering = true;          // chTagAutoNumbering
    QString Genre;                      // cbTagGenres text (free text)
    bool AddEncoderInfo = true;         // chTagAddEncoderInfo
    QString Comment;                    // meTagComment (line breaks kept)
    // The chosen items of cbMP3TagsToWrite and cbAACTagsToWrite.
    TMP3TagsToWrite MP3TagsToWrite = mttwBoth;
    TAACTagsToWrite AACTagsToWrite = attwAPE;

    bool operator==(const TMetadataControls &) const = default;
};

// Everything together, as the main window holds it.
struct TMainControls
{
    TEncoderControls Encoder;
    TOutputControls Output;
    TMetadataControls Tags;
    int AfterConversion = acDoNothing; // cbAfterConversion index
    QStringList AudioTrackItems;       // cbAudioTrackNo items (item 0 plus one per audio stream)
};

// Item lists of the lists, in order. Texts that the language replaces are parameters with their
// English default.
QStringList
OutputFormatItems(const QString &extractText = QStringLiteral("Try extract original audio stream"));
QStringList BitrateModeItems();
QStringList PresetItems();
QStringList AudioBitrateItems(const QString &autoText = DefaultAutoText);
QStringList AudioSamplingItems(const QString &autoText = DefaultAutoText);
QStringList AudioChannelsItems(const QString &autoText = DefaultAutoText);
QStringList OutDirModeItems();
QStringList OutputExistsItems();
QStringList
AfterConversionItems(const QString &powerOffText = QStringLiteral("Shut down the computer"));
QStringList TagSettingsItems();
QStringList MP3TagsToWriteItems();
QStringList AACTagsToWriteItems();
QStringList GenreItems(); // in genre-number order ("Audiobook" first); the box sorts for display

// Every list of the settings and metadata panels, with the texts of the string table (the
// current language). The lists the language does not change are the ones above.
struct TControlItemLists
{
    QStringList OutDirMode;
    QStringList OutputExists;
    QStringList OutputFormat;
    QStringList BitrateMode;
    QStringList Presets;
    QStringList AudioBitrate;
    QStringList AudioSampling;
    QStringList AudioChannels;
    QStringList AfterConversion;
    QStringList TagSettings;
    QStringList MP3TagsToWrite;
    QStringList AACTagsToWrite;
    QStringList Genres; // sorted for display
};
TControlItemLists ControlItemLists(const TAppStrings &strings);

// Item 0 of the audio-track list: "Auto (first audio track)" in the current language.
QString AudioTrackItem0(const QString &autoText = DefaultAutoText,
                        const QString &firstAudioTrackText = QStringLiteral("(first audio track)"));

// The user's Desktop, music and documents folders (XDG user folders; the desktop also from
// $XDG_DESKTOP_DIR); empty when none is known.
QString DesktopFolder();
QString MyMusicFolder();
QString MyDocumentsFolder();
// The folder a run writes into by the output controls, for an input in inputFolder (the mode
// "the same as the input" has no other; a custom folder as typed, tidied).
QString ModeOutputFolder(const TOutputControls &out, const QString &inputFolder);

// Start state of every list: default indexes, the audio-track list with item 0 only, the output
// folder set to the Desktop unless a text is already there and its drop-down filled from the
// output-folder list, the metadata controls at their start values. Then the encoder defaults
// (SetDefaultParams).
void PrepareControls(TMainControls &c, const QString &autoText = DefaultAutoText,
                     const TListFileRecs &outDirList = {});

// The encoder defaults: bit rate, sampling and channels "Auto", CBR, preset 3, volume 100, MP3,
// first audio track, after conversion "Do nothing", both time offsets off and zero. Output folder,
// overwrite choice, date option and metadata are left alone.
void SetDefaultParams(TMainControls &c, const QString &autoText = DefaultAutoText);

// The volume factor as ffmpeg's volume filter takes it ("1.25"), whatever the locale.
QString VolumeToStr(int percent);
// The volume value label text: VolumeToStr of the position and "x" ("1.00x").
QString VolumeLabelText(int position);
