/*
 * Supplies the item lists of the settings and metadata boxes, the user's standard folders, and the
 * start values of the main-window controls. The list builders return English texts in a fixed
 * order whose positions match the index enums, and ControlItemLists swaps in translated entries at
 * those positions. PrepareControls resets the output and metadata controls, then calls
 * SetDefaultParams, so the encoder defaults live in one place. ModeOutputFolder picks the folder a
 * conversion writes to from the output-folder mode.
 */
#include "settings/EncoderControls.h"

#include "base/Utils.h"
#include "settings/AppStrings.h"
#include "settings/ListFiles.h"

#include <QDir>
#include <QStandardPaths>

// The order must follow TOutputFormatIndex, because stored settings and ControlItemLists index
// this list by those values. Only the extract item's text is a parameter.
QStringList OutputFormatItems(const QString &extractText)
{
    return {QStringLiteral("MP3 - MPEG-1 Layer 3"),
            QStringLiteral("WAV - Uncompressed audio"),
            extractText,
            QStringLiteral("Opus"),
            QStringLiteral("FLAC - Free Lossless Audio Codec"),
            QStringLiteral("AAC (M4A)"),
            QStringLiteral("Ogg Vorbis")};
}

// Positions match TMP3BitrateMode, and ControlItemLists replaces the text at bmPreset with the
// translated one.
QStringList BitrateModeItems()
{
    return {QStringLiteral("CBR"), QStringLiteral("ABR"), QStringLiteral("VBR - LAME preset")};
}

// The index is stored in TEncoderControls::Preset, whose default 3 picks the fourth item, -V 2.
// Item 0 is the CBR entry, so item n for n >= 1 is -V n-1.
QStringList PresetItems()
{
    return {QStringLiteral("320 kbit/s CBR - Insane"),
            QStringLiteral("-V 0 : 220-260 kbit/s - Extreme"),
            QStringLiteral("-V 1 : 190-250 kbit/s"),
            QStringLiteral("-V 2 : 170-210 kbit/s - Standard"),
            QStringLiteral("-V 3 : 150-195 kbit/s"),
            QStringLiteral("-V 4 : 140-185 kbit/s - Medium"),
            QStringLiteral("-V 5 : 120-150 kbit/s"),
            QStringLiteral("-V 6 : 100-130 kbit/s"),
            QStringLiteral("-V 7 :  80-120 kbit/s"),
            QStringLiteral("-V 8 :  70-105 kbit/s"),
            QStringLiteral("-V 9 :  45-85 kbit/s")};
}

// Item 0 is the auto text, and the kbit/s rates follow as plain numbers. The encoder record
// therefore keeps the chosen text, such as "128", rather than an index.
QStringList AudioBitrateItems(const QString &autoText)
{
    QStringList items{autoText};
    for (const int rate :
         {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320})
        items << QString::number(rate);
    return items;
}

// Same pattern in Hz: the auto text first, then nine rates from 8000 to 48000.
QStringList AudioSamplingItems(const QString &autoText)
{
    QStringList items{autoText};
    for (const int rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000})
        items << QString::number(rate);
    return items;
}

QStringList AudioChannelsItems(const QString &autoText)
{
    return {autoText, QStringLiteral("1 - Mono"), QStringLiteral("2 - Stereo")};
}

// These are English defaults in TOutDirMode order; ControlItemLists builds the translated list
// from the string table in the same order.
QStringList OutDirModeItems()
{
    return {QStringLiteral("The same as input file"), QStringLiteral("System folder: Desktop"),
            QStringLiteral("System folder: My Music"),
            QStringLiteral("System folder: My Documents"), QStringLiteral("Custom")};
}

QStringList OutputExistsItems()
{
    return {QStringLiteral("Rename file"), QStringLiteral("Overwrite it"),
            QStringLiteral("Skip file")};
}

// The order matches TAfterConversion, and the last item (acPowerOff) takes its text as a
// parameter.
QStringList AfterConversionItems(const QString &powerOffText)
{
    return {QStringLiteral("Do nothing"), QStringLiteral("Close application"), powerOffText};
}

// The order matches TTagSettingsIndex, and TControlRuleTexts uses this list as its default mode
// items.
QStringList TagSettingsItems()
{
    return {QStringLiteral("Copy from source"), QStringLiteral("Add custom metadata"),
            QStringLiteral("No metadata")};
}

QStringList MP3TagsToWriteItems()
{
    return {QStringLiteral("ID3v1 & ID3v2"), QStringLiteral("ID3v2"), QStringLiteral("ID3v1")};
}

QStringList AACTagsToWriteItems()
{
    return {QStringLiteral("APEv2"), QStringLiteral("ID3v2"), QStringLiteral("APEv2 & ID3v2")};
}

// The list stays in genre-number order with Audiobook first. ControlItemLists sorts its own copy
// case-insensitively for display, so positions in the displayed list differ from positions here.
QStringList GenreItems()
{
    return {QStringLiteral("Audiobook"),
            QStringLiteral("Blues"),
            QStringLiteral("Classic Rock"),
            QStringLiteral("Country"),
            QStringLiteral("Dance"),
            QStringLiteral("Disco"),
            QStringLiteral("Funk"),
            QStringLiteral("Grunge"),
            QStringLiteral("Hip-Hop"),
            QStringLiteral("Jazz"),
            QStringLiteral("Metal"),
            QStringLiteral("New Age"),
            QStringLiteral("Oldies"),
            QStringLiteral("Other"),
            QStringLiteral("Pop"),
            QStringLiteral("R&B"),
            QStringLiteral("Rap"),
            QStringLiteral("Reggae"),
            QStringLiteral("Rock"),
            QStringLiteral("Techno"),
            QStringLiteral("Industrial"),
            QStringLiteral("Alternative"),
            QStringLiteral("Ska"),
            QStringLiteral("Death Metal"),
            QStringLiteral("Pranks"),
            QStringLiteral("Soundtrack"),
            QStringLiteral("Euro-Techno"),
            QStringLiteral("Ambient"),
            QStringLiteral("Trip-Hop"),
            QStringLiteral("Vocal"),
            QStringLiteral("Jazz+Funk"),
            QStringLiteral("Fusion"),
            QStringLiteral("Trance"),
            QStringLiteral("Classical"),
            QStringLiteral("Instrumental"),
            QStringLiteral("Acid"),
            QStringLiteral("House"),
            QStringLiteral("Game"),
            QStringLiteral("Sound Clip"),
            QStringLiteral("Gospel"),
            QStringLiteral("Noise"),
            QStringLiteral("AlternRock"),
            QStringLiteral("Bass"),
            QStringLiteral("Soul"),
            QStringLiteral("Punk"),
            QStringLiteral("Space"),
            QStringLiteral("Meditative"),
            QStringLiteral("Instrumental Pop"),
            QStringLiteral("Instrumental Rock"),
            QStringLiteral("Ethnic"),
            QStringLiteral("Gothic"),
            QStringLiteral("Darkwave"),
            QStringLiteral("Techno-Industrial"),
            QStringLiteral("Electronic"),
            QStringLiteral("Pop-Folk"),
            QStringLiteral("Eurodance"),
            QStringLiteral("Dream"),
            QStringLiteral("Southern Rock"),
            QStringLiteral("Comedy"),
            QStringLiteral("Cult"),
            QStringLiteral("Gangsta"),
            QStringLiteral("Top 40"),
            QStringLiteral("Christian Rap"),
            QStringLiteral("Pop/Funk"),
            QStringLiteral("Jungle"),
            QStringLiteral("Native American"),
            QStringLiteral("Cabaret"),
            QStringLiteral("New Wave"),
            QStringLiteral("Psychedelic"),
            QStringLiteral("Rave"),
            QStringLiteral("Showtunes"),
            QStringLiteral("Trailer"),
            QStringLiteral("Lo-Fi"),
            QStringLiteral("Tribal"),
            QStringLiteral("Acid Punk"),
            QStringLiteral("Acid Jazz"),
            QStringLiteral("Polka"),
            QStringLiteral("Retro"),
            QStringLiteral("Musical"),
            QStringLiteral("Rock & Roll"),
            QStringLiteral("Hard Rock"),
            QStringLiteral("Folk"),
            QStringLiteral("Folk-Rock"),
            QStringLiteral("National Folk"),
            QStringLiteral("Swing"),
            QStringLiteral("Fast Fusion"),
            QStringLiteral("Bebob"),
            QStringLiteral("Latin"),
            QStringLiteral("Revival"),
            QStringLiteral("Celtic"),
            QStringLiteral("Bluegrass"),
            QStringLiteral("Avantgarde"),
            QStringLiteral("Gothic Rock"),
            QStringLiteral("Progressive Rock"),
            QStringLiteral("Psychedelic Rock"),
            QStringLiteral("Symphonic Rock"),
            QStringLiteral("Slow Rock"),
            QStringLiteral("Big Band"),
            QStringLiteral("Chorus"),
            QStringLiteral("Easy Listening"),
            QStringLiteral("Acoustic"),
            QStringLiteral("Humour"),
            QStringLiteral("Speech"),
            QStringLiteral("Chanson"),
            QStringLiteral("Opera"),
            QStringLiteral("Chamber Music"),
            QStringLiteral("Sonata"),
            QStringLiteral("Symphony"),
            QStringLiteral("Booty Bass"),
            QStringLiteral("Primus"),
            QStringLiteral("Porn Groove"),
            QStringLiteral("Satire"),
            QStringLiteral("Slow Jam"),
            QStringLiteral("Club"),
            QStringLiteral("Tango"),
            QStringLiteral("Samba"),
            QStringLiteral("Folklore"),
            QStringLiteral("Ballad"),
            QStringLiteral("Power Ballad"),
            QStringLiteral("Rhythmic Soul"),
            QStringLiteral("Freestyle"),
            QStringLiteral("Duet"),
            QStringLiteral("Punk Rock"),
            QStringLiteral("Drum Solo"),
            QStringLiteral("A capella"),
            QStringLiteral("Euro-House"),
            QStringLiteral("Dance Hall"),
            QStringLiteral("Goa"),
            QStringLiteral("Drum & Bass"),
            QStringLiteral("Club-House"),
            QStringLiteral("Hardcore"),
            QStringLiteral("Terror"),
            QStringLiteral("Indie"),
            QStringLiteral("BritPop"),
            QStringLiteral("Negerpunk"),
            QStringLiteral("Polsk Punk"),
            QStringLiteral("Beat"),
            QStringLiteral("Christian Gangsta Rap"),
            QStringLiteral("Heavy Metal"),
            QStringLiteral("Black Metal"),
            QStringLiteral("Crossover"),
            QStringLiteral("Contemporary Christian"),
            QStringLiteral("Christian Rock"),
            QStringLiteral("Merengue"),
            QStringLiteral("Salsa"),
            QStringLiteral("Trash Metal"),
            QStringLiteral("Anime"),
            QStringLiteral("JPop"),
            QStringLiteral("SynthPop")};
}

// The parts are joined with one space, so the defaults give "Auto (first audio track)".
QString AudioTrackItem0(const QString &autoText, const QString &firstAudioTrackText)
{
    return autoText + QLatin1Char(' ') + firstAudioTrackText;
}

// Returns the first of Qt's standard locations for the given kind, or an empty string when Qt
// knows none.
static QString UserFolder(QStandardPaths::StandardLocation location)
{
    const QStringList folders = QStandardPaths::standardLocations(location);
    return folders.isEmpty() ? QString() : folders.first();
}

QString DesktopFolder()
{
    // The variable user-dirs sets, where the session exports it, names the folder directly.
    const QString fromEnvironment = qEnvironmentVariable("XDG_DESKTOP_DIR");
    // cleanPath merges doubled separators and drops a trailing slash, so "/a//Desktop/" becomes
    // "/a/Desktop". An unset or empty variable falls through to Qt's standard location.
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(fromEnvironment);
    return UserFolder(QStandardPaths::DesktopLocation);
}

QString MyMusicFolder()
{
    return UserFolder(QStandardPaths::MusicLocation);
}

QString MyDocumentsFolder()
{
    return UserFolder(QStandardPaths::DocumentsLocation);
}

// The Desktop, music and documents modes ignore the input folder; only odmSameAsInput returns it.
QString ModeOutputFolder(const TOutputControls &out, const QString &inputFolder)
{
    switch (out.OutDirMode) {
    case odmSameAsInput:
        return inputFolder;
    case odmDesktop:
        return DesktopFolder();
    case odmMyMusic:
        return MyMusicFolder();
    case odmMyDocuments:
        return MyDocumentsFolder();
    // This covers odmCustom and any index outside the enum, taking OutDir trimmed and then tidied
    // by TidyPath.
    default:
        return TidyPath(out.OutDir.trimmed());
    }
}

void PrepareControls(TMainControls &c, const QString &autoText, const TListFileRecs &outDirList)
{
    // The track list goes back to item 0 only, since no file's streams are known yet.
    c.AudioTrackItems = {AudioTrackItem0(autoText)};
    c.Output.OutDirMode = odmSameAsInput;
    c.Output.OutputExists = opRename;
    // A folder text already present is kept, and only an empty one gets the Desktop. That can
    // still leave it empty when no desktop folder is known.
    if (c.Output.OutDir.isEmpty())
        c.Output.OutDir = DesktopFolder();
    // The drop-down is filled from the output-folder list, with the current folder text passed
    // along.
    c.Output.OutDirItems = LoadComboList(c.Output.OutDir, outDirList).Items;
    // Metadata returns to its member defaults: copy from source, with auto numbering and encoder
    // info on.
    c.Tags = TMetadataControls{};
    // This call must come last, because it overwrites the whole encoder record and also sets
    // AfterConversion.
    SetDefaultParams(c, autoText);
}

void SetDefaultParams(TMainControls &c, const QString &autoText)
{
    // Starting from a default-constructed record gives every field not assigned here its member
    // initialiser: MP3, CBR, preset 3, volume 100, loudness mode 0, with both time offsets off.
    // Only the three text fields take the auto text passed in, so a translated "Auto" matches the
    // translated list item.
    TEncoderControls defaults;
    defaults.AudioBitrate = autoText;
    defaults.AudioSampling = autoText;
    defaults.AudioChannels = autoText;
    c.Encoder = defaults;
    c.AfterConversion = acDoNothing;
}

QString VolumeLabelText(int position)
{
    // Position 125 gives "1.25x".
    return VolumeToStr(position) + QLatin1Char('x');
}

// Lists whose items all come from the string table are built directly in enum order. The others
// start from the English builders and have single positions overwritten, which depends on the
// builders keeping the enum order.
TControlItemLists ControlItemLists(const TAppStrings &strings)
{
    const TMainModuleStrings &m = strings.Main;
    TControlItemLists lists;
    lists.OutDirMode = {m.OutDirMode_TheSame, m.OutDirMode_Desktop, m.OutDirMode_MyMusic,
                        m.OutDirMode_MyDocuments, m.OutDirMode_Custom};
    lists.OutputExists = {m.cbOutputExists_Rename, m.cbOutputExists_Overwrite,
                          m.cbOutputExists_Skip};
    lists.OutputFormat = OutputFormatItems(m.ExtractAudioStream);
    // Only the four formats after the first three are replaced here. MP3 and WAV keep their
    // English names, and the extract item got its text from the call above.
    lists.OutputFormat[ofOpus] = m.OutputFormat_Opus;
    lists.OutputFormat[ofFlac] = m.OutputFormat_Flac;
    lists.OutputFormat[ofAac] = m.OutputFormat_Aac;
    lists.OutputFormat[ofVorbis] = m.OutputFormat_Vorbis;
    lists.BitrateMode = BitrateModeItems();
    lists.BitrateMode[bmPreset] = m.BitrateMode_Preset;
    lists.Presets = PresetItems();
    lists.AudioBitrate = AudioBitrateItems(m.Auto);
    lists.AudioSampling = AudioSamplingItems(m.Auto);
    lists.AudioChannels = AudioChannelsItems(m.Auto);
    lists.AfterConversion = {m.cbAfterConversion_DoNothing, m.cbAfterConversion_CloseApplication,
                             m.cbAfterConversion_CloseWindows};
    lists.TagSettings = {m.Tag_Copy, m.Tag_Add, m.Tag_None};
    lists.MP3TagsToWrite = MP3TagsToWriteItems();
    lists.AACTagsToWrite = AACTagsToWriteItems();
    lists.Genres = GenreItems();
    // Only this copy is sorted; GenreItems itself stays in genre-number order.
    lists.Genres.sort(Qt::CaseInsensitive);
    return lists;
}

// Turns integer percent into a factor with two decimals: 100 gives "1.00", 125 gives "1.25" and 7
// gives "0.07".
QString VolumeToStr(int percent)
{
    // Always a point as decimal mark, whatever the locale.
    return QString::number(percent / 100.0, 'f', 2);
}
