/*
 * Holds every text the windows and messages show and connects each one to its entry in a language
 * file. The constructor fills all texts with English through SetEN. Keys builds a table that gives
 * each text field its section, its key name in the file and a pointer to the field; the
 * QUELVO_*_STRINGS lists drive this table. LoadFromFile uses the table to lay a language file over
 * the texts already in place, and SaveToFile uses it to write them back out. FormatMsg turns a
 * text's "\n"/"\t" escapes into real characters and fills up to two "%s" with arguments.
 */
#include "settings/AppStrings.h"

#include "base/AppInfo.h"
#include "base/IniFile.h"

#include <QFileInfo>

namespace {

// The section that names the language. It is not in Sections() or Keys(), so only LoadFromFile and
// SaveToFile touch it, by hand.
const QString SectionInfo = QStringLiteral("INFO");

// Returns the UTF-8 literal unchanged. SetEN routes every English default through it as T.
QString Translate(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

// Every field starts in English. LoadFromFile reads each key with the field's current value as its
// default, so a language file that lacks a key leaves the English text in place.
TAppStrings::TAppStrings()
{
    SetEN();
}

// The ten section names, in the same order as the blocks in Keys() read them. The list is a
// function-local static, so it is built once and the returned reference stays valid for the whole
// run.
const QStringList &TAppStrings::Sections()
{
    static const QStringList sections = {
        QStringLiteral("MAIN"),        QStringLiteral("Errors"),
        QStringLiteral("FileInfo"),    QStringLiteral("Options"),
        QStringLiteral("About"),       QStringLiteral("Progress"),
        QStringLiteral("ToolsInfo"),   QStringLiteral("DirectoryList"),
        QStringLiteral("CheckUpdate"), QStringLiteral("CommandLine")};
    return sections;
}

std::vector<TAppStringKey> TAppStrings::Keys()
{
    std::vector<TAppStringKey> keys;
    // Only to avoid reallocations. The real count comes from the macro lists, and the vector grows
    // past 320 if they hold more.
    keys.reserve(320);
    // The key name is both stored on its own and joined to the record name with a dot. The field
    // name keeps the record's spelling even when the key is renamed later in this method.
    const auto add = [&keys](const QString &section, const QString &record, const char *name,
                             QString *value) {
        keys.push_back({section, QString::fromLatin1(name),
                        record + QLatin1Char('.') + QString::fromLatin1(name), true, value});
    };
    // The records are listed in the order their sections are read.
#define QUELVO_ADD_KEY(name) add(section, record, #name, &rec.name);
    {
        // Each block opens a scope so that section, record and rec can be declared again under the
        // same names that QUELVO_ADD_KEY uses. The main section is the only one whose record name
        // ("Main") differs from its section name ("MAIN").
        const QString section = QStringLiteral("MAIN"), record = QStringLiteral("Main");
        auto &rec = Main;
        QUELVO_MAIN_STRINGS(QUELVO_ADD_KEY)
    }
    {
        // In this block and every block after it, the record name is the section name itself.
        const QString section = QStringLiteral("Errors"), record = section;
        auto &rec = Errors;
        QUELVO_ERRORS_STRINGS(QUELVO_ADD_KEY)
    }
    {
        const QString section = QStringLiteral("FileInfo"), record = section;
        auto &rec = FileInfo;
        QUELVO_FILEINFO_STRINGS(QUELVO_ADD_KEY)
    }
    {
        const QString section = QStringLiteral("Options"), record = section;
        auto &rec = Options;
        QUELVO_OPTIONS_STRINGS(QUELVO_ADD_KEY)
    }
    {
        const QString section = QStringLiteral("About"), record = section;
        auto &rec = About;
        QUELVO_ABOUT_STRINGS(QUELVO_ADD_KEY)
    }
    {
        const QString section = QStringLiteral("Progress"), record = section;
        auto &rec = Progress;
        QUELVO_PROGRESS_STRINGS(QUELVO_ADD_KEY)
    }
    {
        const QString section = QStringLiteral("ToolsInfo"), record = section;
        auto &rec = ToolsInfo;
        QUELVO_TOOLSINFO_STRINGS(QUELVO_ADD_KEY)
    }
    {
        const QString section = QStringLiteral("DirectoryList"), record = section;
        auto &rec = DirectoryList;
        QUELVO_DIRECTORYLIST_STRINGS(QUELVO_ADD_KEY)
    }
    {
        const QString section = QStringLiteral("CheckUpdate"), record = section;
        auto &rec = CheckUpdate;
        QUELVO_CHECKUPDATE_STRINGS(QUELVO_ADD_KEY)
    }
    {
        const QString section = QStringLiteral("CommandLine"), record = section;
        auto &rec = CommandLine;
        QUELVO_COMMANDLINE_STRINGS(QUELVO_ADD_KEY)
    }
#undef QUELVO_ADD_KEY

    // These fixes run after the whole table exists. The match is on Field, because Key is the part
    // being rewritten; for example, the field "Main.chKeepDates" is then read and written under
    // the key "chKeepFileDates" in MAIN.
    for (auto &key : keys) {
        // Two keys of the main section are spelled differently in the files.
        if (key.Field == QLatin1String("Main.chKeepDates"))
            key.Key = QStringLiteral("chKeepFileDates");
        else if (key.Field == QLatin1String("Main.KeepDates"))
            key.Key = QStringLiteral("KeepFileDates");
        // Texts that no language file changes: the upper-case "AUTO", two captions of controls the
        // window no longer has, and the close captions that follow Errors.actClose.
        if (key.Field == QLatin1String("Main.UAuto") ||
            key.Field == QLatin1String("Main.gbOutputDir") ||
            key.Field == QLatin1String("Main.rbOutDirIsInDir") ||
            key.Field == QLatin1String("ToolsInfo.actClose") ||
            key.Field == QLatin1String("CheckUpdate.actClose"))
            key.FromFile = false;
    }
    // Returned by value. Each call builds a fresh table, so LoadFromFile and SaveToFile each pay
    // for one build.
    return keys;
}

// An empty name, a missing file or a folder leaves every text as it is, LanguageName included.
// Since each key's current value is its default, loading several files in turn leaves each text as
// the last file that names it set it.
void TAppStrings::LoadFromFile(const QString &fileName)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    TIniFile ini;
    ini.load(fileName); // an unreadable file reads as empty: every text stays
    LanguageName = ini.readString(SectionInfo, QStringLiteral("LangName_InEnglish"));
    // Keys() is called on this object, so the pointers write into the texts being loaded. Entries
    // with FromFile false are skipped and keep the value they had.
    for (const auto &key : Keys()) {
        if (key.FromFile)
            *key.Value = ini.readString(key.Section, key.Key, *key.Value);
    }
    // The two close captions are never read from the file. Copying them here, after the loop,
    // makes them follow whatever the file set for Errors.actClose.
    ToolsInfo.actClose = Errors.actClose;
    CheckUpdate.actClose = Errors.actClose;
}

// Writes the two language names into INFO, then every FromFile text under its section and key.
// Texts kept out of the files, such as UAuto, are left out. The result is whatever TIniFile::save
// reports, and the file is saved as UTF-8 with a byte-order mark.
bool TAppStrings::SaveToFile(const QString &fileName, const QString &langNameInEnglish,
                             const QString &langNameNative) const
{
    TIniFile ini;
    ini.writeString(SectionInfo, QStringLiteral("LangName_InEnglish"), langNameInEnglish);
    ini.writeString(SectionInfo, QStringLiteral("LangName_Native"), langNameNative);
    // Keys() hands out pointers for reading and writing; a copy keeps this method const.
    TAppStrings copy = *this;
    for (const auto &key : copy.Keys()) {
        if (key.FromFile)
            ini.writeString(key.Section, key.Key, *key.Value);
    }
    return ini.save(fileName, TIniFile::Encoding::Utf8Bom);
}

// Language files hold line breaks as the two characters backslash and n. For example, "Audio
// bitrate: %s\nBitrate must be..." (with a literal backslash) and a = "128k" become "Audio
// bitrate: 128k", a real line break, then "Bitrate must be...". Escapes are replaced before the
// arguments go in, so a backslash sequence inside an argument stays as written.
QString FormatMsg(const QString &text, const QString &a, const QString &b)
{
    QString result = text;
    result.replace(QLatin1String("\\n"), QLatin1String("\n"));
    result.replace(QLatin1String("\\t"), QLatin1String("\t"));
    const QString placeholder = QStringLiteral("%s");
    // The second placeholder is looked for after the first argument, so a "%s" inside that
    // argument (a path, say) is never taken for it.
    const qsizetype first = result.indexOf(placeholder);
    // With no placeholder, the text comes back with only its escapes expanded, and both a and b
    // are dropped.
    if (first < 0)
        return result;
    result.replace(first, placeholder.size(), a);
    // Example: text "%s: %s" with a = "x%s". After the first replacement the text is "x%s: %s".
    // The search then starts at 0 + 3, skips the "%s" that a brought in and finds the one at 5,
    // giving "x%s: " followed by b.
    const qsizetype second = result.indexOf(placeholder, first + a.size());
    // A text with a single placeholder drops b. A third "%s" is never filled by this function.
    if (second >= 0)
        result.replace(second, placeholder.size(), b);
    return result;
}

// Sets every English text and names the language "English". Multi-line texts keep the escaped form
// "\\n" in the source, the same form a language file uses, so FormatMsg handles both the same way.
// Fields this method never assigns, such as gbOutputDir, rbOutDirIsInDir and
// DirectoryList.colActive, keep whatever value they already had.
void TAppStrings::SetEN()
{
    LanguageName = QStringLiteral("English");
    // A short alias, so the long list below stays readable.
    const auto T = Translate;

    // Main window
    Main.Yes = T("Yes");
    Main.No = T("No");
    Main.Auto = T("Auto");
    // Keys() marks this text as not taken from the file, so every language keeps this exact
    // upper-case form.
    Main.UAuto = T("AUTO");
    Main.AverageShort = T("AVG");
    Main.actShowCmdLine = T("Show / hide FFmpeg command-line parameters...");
    Main.cbProfile_TheLastSessionSettings = T("The last session settings");
    Main.cbProfile_DefaultSettings = T("Default encoder settings");
    Main.cpProfile = T("Profile");
    Main.mnuLinks = T("Links");
    Main.dlgSaveProfile_Filter = T("Ini files (*.INI)");
    Main.dlgOpenProfile_Filter = T("Ini files (*.INI)");
    Main.dlgSaveFileList_Filter = T("File list (*.LST)");
    Main.dlgOpenFileList_Filter = T("File list (*.LST)");
    Main.dlgSaveBAT_Filter = T("Shell scripts (*.sh)");
    Main.dlgOpen_Filter1 = T("Flash files (FLV, F4V, F4P, F4A, F4B)");
    Main.Custom = T("Custom");
    Main.mnuFile = T("File");
    Main.mnuFileList = T("File list");
    Main.mnuEncoder = T("Encoder");
    Main.mnuHelp = T("Help");
    Main.colNo = T("No");
    Main.colFullFileName = T("Full file name");
    Main.colFile = T("File");
    Main.colDirectory = T("Directory");
    Main.colSize = T("Size");
    Main.colStatus = T("Status");
    Main.colDuration = T("Duration");
    Main.colVideo = T("Video");
    Main.colIcon = T("Icon");
    Main.colAudio = T("Audio");
    Main.colAudioCodec = T("Audio codec");
    Main.colAudioBitrate = T("Audio bitrate");
    Main.colAudioChannels = T("Channels");
    Main.colAudioSampling = T("Sampling");
    Main.colAudioStreamSize = T("Audio stream size");
    Main.colAudioCodecID = T("Audio codec ID");
    Main.colAudioProfile = T("Audio profile");
    Main.colTitle = T("Title");
    Main.colArtist = T("Artist");
    Main.colAlbum = T("Album");
    Main.colTrackNo = T("Track No");
    Main.colYear = T("Year");
    Main.colGenre = T("Genre");
    Main.colMenu = T("Menu");
    Main.colChapterCount = T("Chapters");
    Main.colChapterTitle = T("Chapter title");
    Main.colChapterStart = T("Chapter start");
    Main.colChapterEnd = T("Chapter end");
    Main.colChapterNo = T("Chapter No");
    Main.colLoudness = T("Loudness");
    Main.actConvert = T("Convert checked files...");
    Main.actExit = T("Exit");
    Main.actLoadProfile = T("Load encoder settings...");
    Main.actSaveProfile = T("Save encoder settings...");
    Main.actAddFiles = T("Add files to list...");
    Main.actAddFolder = T("Add files from folder...");
    Main.actRemoveChecked = T("Remove checked files from list");
    Main.actRemoveSelected = T("Remove selected files from list");
    Main.actToggleCheckSelected = T("Check or uncheck selected files");
    Main.CloseDuringRun = T("A conversion is running. Abort it and quit?");
    Main.btnAbortAndQuit = T("Abort and quit");
    Main.btnKeepConverting = T("Keep converting");
    Main.FilesLeftOut = T("These files were not added:");
    // The LeftOut* texts each take the file's name in their one "%s".
    Main.LeftOutType = T("%s: this type of file is not accepted");
    Main.LeftOutNeedsAcceptAll = T("%s: an audio file of a type that is added only with \"Accept "
                                   "every media file\" (Options)");
    Main.LeftOutNoAudio = T("%s: no audio stream was found in this file");
    Main.LeftOutMissing = T("%s: the file does not exist");
    Main.LeftOutUnreadable = T("%s: the file cannot be read");
    Main.btnAcceptAllAndAdd = T("Accept every media file and add them");
    Main.BitratesCaption = T("Typical audio bit rates");
    Main.CannotReadFile = T("Cannot read the file \"%s\".");
    Main.actMinimizeToTray = T("Minimize to system tray");
    Main.actShowMainWindow = T("Show main window");
    Main.actLoadFileList = T("Load file list...");
    Main.actSaveFileList = T("Save file list...");
    Main.actCheckAll = T("Check all");
    Main.actInvertSelection = T("Invert selection");
    Main.actUncheckAll = T("Uncheck all");
    Main.actCheckSelected = T("Check selected files");
    Main.actUncheckSelected = T("Uncheck selected files");
    Main.actClearFileList = T("Clear file list");
    Main.actGoToHomePage = T("Home page");
    Main.actAbout = T("About...");
    Main.actShowOptions = T("Options...");
    Main.actStayOnTop = T("Stay on top");
    // Empty in English, so the button has no caption. The field is still read from language files,
    // and a file may give it one.
    Main.btnStayOnTop = QString();
    Main.actBrowseOutDir = T("Browse...");
    Main.actExploreOutDir = T("Open output directory");
    Main.actSaveBAT = T("Save batch script...");
    Main.actSetDefaultEncoderSettings = T("Default encoder settings");
    Main.actShowHideFormErrors = T("Show / hide error log");
    Main.actShowHideFileInfo = T("Show / hide file properties");
    Main.actShowProgressWindow = T("Show progress window");
    Main.lblIfOutputExists = T("If output file exists:");
    Main.lblAfterConversion = T("After conversion:");
    // gbOutputDir and rbOutDirIsInDir have no English text of their own.
    Main.cbAfterConversion_DoNothing = T("Do nothing");
    Main.cbAfterConversion_CloseApplication = T("Close application");
    Main.cbAfterConversion_CloseWindows = T("Shut down the computer");
    Main.cbOutputExists_Rename = T("Rename file");
    Main.cbOutputExists_Overwrite = T("Overwrite it");
    Main.cbOutputExists_Skip = T("Skip file");
    Main.cpOutput = T("Output");
    Main.cpVideo = T("Video");
    Main.cpAudio = T("Audio settings");
    Main.cpAdditional = T("Additional settings");
    Main.cpTag = T("Metadata");
    Main.lblOutputFormat = T("Output format:");
    Main.lblAudioSampling = T("Sampling freq.:");
    Main.lblAudioChannels = T("Channels:");
    Main.lblAudioBitrate = T("Bitrate:");
    Main.btnAdd = T("Add files");
    Main.btnAddFolder = T("Add folder");
    Main.btnRemove = T("Remove");
    Main.btnConvert = T("CONVERT");
    Main.btnOptions = T("Options");
    Main.btnHomePage = T("Home page");
    Main.btnAbout = T("About");
    Main.btnFileInfo = T("File info");
    Main.lblAudioVolume = T("Volume:");
    Main.gbFFmpegParams = T("FFmpeg parameters");
    Main.actExploreDirectory = T("Open directory \"%s\"");
    Main.Error = T("Error");
    Main.Errors = T("Errors");
    Main.Abort = T("Abort");
    Main.Aborted = T("Aborted");
    Main.Close = T("Close");
    // Two placeholders, filled in order: first the folder, then the reason it could not be made.
    Main.CantCreateDirectory = T("Could not create the output folder \"%s\": %s");
    Main.Converting = T("Converting");
    Main.Done = T("Done");
    Main.OK_Renamed = T("OK - Renamed");
    Main.Skipped = T("Skipped");
    Main.OK_Overwritten = T("OK - Overwritten");
    Main.PleaseWait = T("Please wait...");
    Main.Ready = T("Ready");
    // The "\\n" in the source yields a backslash and an n. FormatMsg turns them into the line
    // break in front of the second sentence.
    Main.AudioBitrateMustBeInteger = T("Audio bitrate: %s\\nBitrate must be an integer value!");
    Main.AudioSamplingMustBeInteger =
        T("Audio sampling frequency: %s\\nFrequency must be an integer value!");
    Main.CommandLineInfo = T("FFmpeg command-line parameters");
    // The home-page address is joined to the English text outside T. A language file that sets
    // this key replaces the whole text, address included. FFmpegNotFoundText fills the two "%s"
    // with the tools folder and the product name.
    Main.FFmpegNotExists =
        T("Could not find FFmpeg encoder!\\n\\nInstall the ffmpeg package of your system, or put "
          "ffmpeg, ffprobe and ffplay into %s.\\n\\nThe latest version of %s can be downloaded "
          "from ") +
        AppInfo::HomePage();
    Main.gbAudioTrackNo = T("Audio track to convert");
    Main.FirstAudioTrack = T("(first audio track)");
    Main.AudioLanguageUndefined = T("(undefined)");
    Main.AudioLanguage = T("Language:");
    Main.AudioChannels = T("Channels:");
    Main.Play = T("Play");
    Main.actExploreDirectoryNone = T("Open directory");
    Main.FFplayNotFound = T("Could not find ffplay, the player of FFmpeg!\\n\\nInstall the ffmpeg "
                            "package of your system, or put ffplay into %s.");
    Main.PlayFailed = T("ffplay could not be started: %s");
    Main.StartFrom_Percent = T("Start from %s");
    Main.gbTimeRange = T("Range");
    Main.chTimeStart = T("Start time offset:");
    Main.chTimeEnd = T("End time offset:");
    Main.lblTimeH = T("Hours:");
    Main.lblTimeM = T("Min.:");
    Main.lblTimeS = T("Sec.:");
    Main.lblTimeMs = T("Millisec.:");
    Main.lblBitrateMode = T("Bitrate mode:");
    Main.lblLamePreset = T("LAME preset:");
    Main.ExtractAudioStream = T("Try extract original audio stream");
    Main.OutputFormat_Opus = T("Opus");
    Main.OutputFormat_Flac = T("FLAC - Free Lossless Audio Codec");
    Main.OutputFormat_Aac = T("AAC (M4A)");
    Main.OutputFormat_Vorbis = T("Ogg Vorbis");
    Main.BitrateModeOnlyMp3 = T("Bit rate mode and LAME presets apply to MP3 only");
    Main.BitrateNoneLossless = T("FLAC is lossless and has no bit rate");
    Main.lblTagSettings = T("Metadata settings:");
    Main.Tag_Copy = T("Copy from source");
    Main.Tag_Add = T("Add custom metadata");
    Main.Tag_None = T("No metadata");
    Main.MP3TagsToWrite = T("Tags to write in MP3 files:");
    Main.AACTagsToWrite = T("Tags to write in AAC files:");
    Main.TagArtist = T("Artist:");
    Main.TagAlbum = T("Album:");
    Main.TagTitle = T("Title:");
    Main.TagYear = T("Year:");
    Main.TagTrackNo = T("Track No:");
    Main.TagGenre = T("Genre:");
    Main.TagComment = T("Comment:");
    Main.btnTagFileName = T("<-FN");
    Main.btnTagFileNameHint = T("File name");
    Main.chTagAddEncoderInfo = T("Add encoder info");
    Main.chTagAutoNumbering = T("Auto numbering");
    Main.chCopyCover = T("Copy cover");
    Main.actTagCopy = T("Copy metadata");
    Main.actTagPaste = T("Paste metadata");
    Main.actTagClear = T("Clear all metadata fields");
    Main.OutputDir = T("Output directory:");
    Main.OutDirMode_TheSame = T("The same as input file");
    Main.OutDirMode_Desktop = T("System folder: Desktop");
    Main.OutDirMode_MyMusic = T("System folder: My Music");
    Main.OutDirMode_MyDocuments = T("System folder: My Documents");
    Main.OutDirMode_Custom = T("Custom");
    Main.EditOutputDirList = T("Edit output directory list...");
    Main.actPanelsExpand = T("Expand all panels");
    Main.actPanelsCollapse = T("Collapse all panels");
    Main.actShowSettingsPanel = T("Show settings panel");
    Main.actHideSettingsPanel = T("Hide settings panel");
    Main.actToolsInfo = T("Tools info...");
    Main.mnuColumns = T("Columns");
    Main.actCheckUpdate = T("Check for updates...");
    Main.chKeepDates = T("Keep the dates of the original files");
    Main.KeepDates = T("Keeps the last write and the last access time of the original files");
    Main.TagsNotWritten = T("The output \"%s\" was made, but its tags could not be written: %s");
    Main.TagErrorFileMissing = T("the file does not exist.");
    Main.TagErrorUnsupported = T("this file format cannot hold the chosen kind of tags.");
    Main.TagErrorReadOnly = T("the file is read-only.");
    Main.TagErrorWriteFailed = T("saving the tags failed.");
    // The first "%s" is the output's name and the second the picture's size in bytes.
    Main.CoverTooLarge = T("The output \"%s\" was made without the cover picture of its source: at "
                           "%s bytes the picture is larger than 16 MB.");
    Main.CoverNotWritten =
        T("The output \"%s\" was made, but the cover picture could not be written into it: %s");
    Main.PartialKept = T("partial output kept: %s (%s of %s s)");
    Main.actHelp = T("Help");
    Main.actGoToDonation = T("DONATION");
    Main.actGoToFacebook = T("Facebook");
    Main.actGoToTwitter = T("Twitter");
    Main.actShowHideMainWindow = T("Show/hide main window");
    Main.dlgOpen_Filter2 = T("Media files");
    Main.dlgOpen_AllFiles = T("All files");
    Main.AddingFiles = T("Adding files... (Esc stops)");
    Main.Warning = T("Warning");
    Main.DirectoryNotExists = T("Directory \"%s\" does not exist!");
    Main.CannotReadFileList = T("Cannot read the file list \"%s\".");
    Main.CannotWriteFileList = T("Cannot write the file list \"%s\".");
    Main.ColumnHeaders = T("Column headers");
    Main.ListFooter = T("Totals of the checked files");
    Main.colCheckedName = T("Checked");
    Main.SettingsPanel = T("Settings");
    Main.actSaveJobList = T("Save job list for parallel runs...");
    Main.dlgSaveJobList_Filter = T("Job lists for xargs or GNU parallel (*.txt)");
    Main.BatchSaved = T("Saved \"%s\".");
    Main.NotifyRunFinished = T("Conversion finished");
    Main.NotifyRunAborted = T("Conversion aborted");
    // Both placeholders are counts: converted files first, then failed ones.
    Main.NotifyRunResult = T("%s converted, %s failed");
    Main.BitrateMode_Preset = T("VBR - LAME preset");
    Main.btnBitratesInfo = T("Info");
    Main.BitratesInfoHint = T("Notes on bitrates and sampling frequencies");
    Main.OutDirModeHint = T("Where the converted files are written");
    Main.OutDirHint = T("Folder of the converted files when the output directory is \"Custom\"");
    Main.ProfileListHint = T("Choose a profile: its encoder settings are loaded at once");
    Main.AudioVolumeHint = T("Volume factor: 1.00x leaves the volume unchanged");
    Main.lblLoudness = T("Loudness:");
    Main.LoudnessOff = T("Off");
    Main.LoudnessNormalise = T("Normalise to target");
    Main.LoudnessTagsOnly = T("Tags only (ReplayGain)");
    Main.LoudnessHint = T("Normalise evens out the loudness of a batch (EBU R128, two passes); "
                          "Tags only writes ReplayGain values and leaves the audio as it is");
    Main.lblLoudnessTarget = T("Target:");
    // The LUFS range appears only in this text. Whatever code enforces the target range is not in
    // this file.
    Main.LoudnessTargetHint =
        T("Integrated loudness that normalising aims at, in LUFS (-31 to -5)");
    Main.LoudnessPresetBroadcast = T("Broadcast (EBU R128)");
    Main.LoudnessPresetPodcast = T("Podcast");
    Main.LoudnessPresetStreaming = T("Streaming");
    Main.LoudnessPresetCustom = T("Custom");
    Main.lblLoudnessTruePeak = T("True peak:");
    Main.LoudnessTruePeakHint = T("Highest true peak the normalised output may reach, in dBTP");
    Main.LoudnessNotMeasurable =
        T("Loudness not measurable (shorter than 0.4 s or silent), converted without gain: %s");
    Main.LoudnessNoTags =
        T("Loudness not measurable (shorter than 0.4 s or silent), no loudness tags written: %s");
    Main.LoudnessMeasureFailed =
        T("Loudness could not be measured, converted without gain: %s (exit code %s)");
    Main.TimeStartHint = T("Convert from this position of the input on");
    Main.TimeEndHint = T("Convert up to this position of the input");
    Main.TagTrackCountHint = T("Total number of tracks");
    Main.TagAutoNumberingHint =
        T("Numbers the outputs in list order; chapters get their chapter number");
    Main.TagAddEncoderInfoHint = T("Writes the program and its encoder settings into the tags");
    Main.CopyCoverHint = T("Copies the cover picture of the source into the output (MP3, M4A, "
                           "FLAC, Ogg and Opus; not with \"No metadata\")");
    Main.TagsLibraryHint = T("Tags library - %s");
    Main.CannotWriteProfile = T("Cannot write the encoder settings to \"%s\".");
    Main.lblSimultaneousConversions = T("Simultaneous conversions:");
    Main.SimultaneousConversionsHint =
        T("How many files are converted at the same time. Auto: one per processor core; 1: one "
          "after the other.");

    // Error log window
    Errors.Caption = T("Errors");
    // Also the source of the ToolsInfo and CheckUpdate close captions: LoadFromFile copies this
    // value into them after reading a file.
    Errors.actClose = T("Close");
    Errors.actSaveLog = T("Save log...");
    Errors.actClearLog = T("Clear log");
    Errors.NoErrorsInLastRun = T("No errors in the last run.");
    Errors.LastRunWithErrors = T("Errors of the run of %s");
    Errors.dlgSaveLogFilter = T("Log file");
    // In the Log* texts, the first "%s" is the file's number in the list and the second its name.
    Errors.LogInputDamaged = T("File no %s \"%s\" is probably damaged!");
    Errors.LogNoSpace = T("File no %s \"%s\" could not be converted: No space left on device!");
    Errors.LogPermissionDenied = T("File no %s \"%s\" could not be converted: Permission denied!");
    Errors.LogWriteError =
        T("File no %s \"%s\" could not be converted: the output could not be written!");
    Errors.LogKilled =
        T("File no %s \"%s\" could not be converted: ffmpeg was killed by signal %s!");
    Errors.LogAborted = T("File no %s \"%s\" could not be converted: the conversion was aborted!");
    Errors.LogIncomplete = T("File no %s \"%s\" could not be converted: the output is incomplete!");
    Errors.LogNothingEncoded = T("File no %s \"%s\" could not be converted: nothing was encoded: "
                                 "the input holds no decodable audio!");
    // Two durations in seconds: what the output holds, then what the input promised.
    Errors.LogLengthShort = T("The output holds %s s of the %s s the input promised.");
    Errors.LogFailed = T("File no %s \"%s\" could not be converted!");
    Errors.LogCantCreateOutput = T("Could not create the output file \"%s\": %s");
    Errors.LogCantNameOutput = T("Could not give the output file its name \"%s\": %s");
    Errors.actCopyCommand = T("Copy command");
    Errors.hntCopyCommand = T("Copies the ffmpeg command of the failed file at the cursor (else of "
                              "the last one), ready for a terminal");
    Errors.CantSaveLog = T("Cannot save the log \"%s\": %s");

    // File information window and report
    FileInfo.Caption = T("File properties");
    FileInfo.lblDataStreams = T("Data streams:");
    FileInfo.ColumnTitle_Stream = T("Stream");
    FileInfo.ColumnTitle_Details = T("Details");
    FileInfo.gbGeneralInfo = T("General info");
    FileInfo.lblFileSize = T("File size:");
    FileInfo.lblDuration = T("Duration:");
    FileInfo.lblFileName = T("File name:");
    FileInfo.lblDirectory = T("Directory:");
    FileInfo.lblOverallBitrate = T("Overall bitrate:");
    FileInfo.lblFormat = T("Format:");
    FileInfo.lblNumberOfDataStreams = T("Number of all data streams:");
    FileInfo.lblNumberOfAudioStreams = T("Number of audio streams:");
    FileInfo.lblEncodedApplication = T("Encoded application:");
    FileInfo.gbAudioStream = T("Audio stream");
    FileInfo.lblAudioCodec = T("Audio codec:");
    FileInfo.lblAudioProfile = T("Profile:");
    FileInfo.lblAudioBitrate = T("Bitrate:");
    FileInfo.lblChannels = T("Channels:");
    FileInfo.lblSamplingRate = T("Sampling rate:");
    FileInfo.lblBitsPerSample = T("Bits per sample:");
    FileInfo.lblAudioFrames = T("Samples:");
    FileInfo.lblAudioLanguage = T("Language:");
    FileInfo.lblAudioStreamSize = T("Stream size:");
    FileInfo.lblAudioEncodedLibrary = T("Encoded library:");
    FileInfo.lblAudioStreamIndex = T("Stream index:");
    FileInfo.lblVideoDelay = T("Video delay:");
    FileInfo.actClose = T("Close");
    FileInfo.actSave = T("Save...");
    FileInfo.dlgSaveFilter = T("Text files (*.TXT)");
    // The placeholder receives the name the report is headed with.
    FileInfo.Report_Info = T("%s - File information report");
    FileInfo.Report_File = T("File:");
    FileInfo.Report_GeneralInfo = T("GENERAL INFO");
    FileInfo.Report_FirstAudioStream = T("FIRST AUDIO STREAM");
    FileInfo.Report_AudioStream = T("AUDIO STREAM");
    FileInfo.Report_DataStreams = T("DATA STREAMS:");
    FileInfo.Report_DataStream = T("DATA STREAM");
    FileInfo.actCopy = T("Copy to the Clipboard");
    FileInfo.btnCopy = T("Copy");
    FileInfo.tabBasicInfo = T("Basic info");
    FileInfo.tabDetailedInfo = T("MediaInfo");
    FileInfo.tabFFprobe = T("FFprobe");
    FileInfo.Analysing = T("Analysing the file...");
    FileInfo.FileMissing = T("The file \"%s\" does not exist.");
    FileInfo.FileUnreadable = T("No audio or video stream could be read from \"%s\".");
    FileInfo.CantSaveReport = T("Cannot save the report \"%s\": %s");

    // Options window
    Options.Caption = T("Options");
    Options.gbShortcuts = T("Shortcuts");
    Options.chShortcutDesktop = T("Desktop");
    Options.chShortcutStartMenu = T("Applications menu");
    Options.gbLanguage = T("Language");
    Options.lblVisualStyle = T("Visual style:");
    Options.pnFileList = T("File list");
    Options.lblFileListFontName = T("Font name:");
    Options.lblFileListFontSize = T("Font size:");
    Options.lblFileListRowHeight = T("Row height:");
    Options.chFileListAllowRowMoving = T("Allow row moving");
    Options.chFileListAllowColumnMoving = T("Allow column moving");
    Options.chFileListGridLines = T("Show grid lines");
    Options.chFileListFooter = T("Show table footer");
    Options.chFileListRowIndicator = T("Show selected row indicator");
    Options.chFileListIconClickOpen = T("Open file after click on the icon");
    Options.btnCreateShortcutOnDesktop = T("Create shortcut on the Desktop");
    Options.lblFileAnalysis = T("File analysis:");
    Options.FileAnalysis_Full = T("Full");
    Options.FileAnalysis_Quick = T("Quick");
    Options.FileAnalysis_None = T("None");
    Options.chSplitChapters = T("Split files by chapters");
    Options.FileAnalysisHint =
        T("How much is read of a file when it is added: Full also asks MediaInfo, Quick reads only "
          "what ffmpeg reports, None lists the file unread");
    Options.SplitChaptersHint =
        T("A file with chapters is listed as one row per chapter, each converted into a file of "
          "its own (files added from now on)");
    Options.IconClickOpenHint = T("A click on a row's icon opens the file with its program");
    Options.gbConversion = T("Conversion");
    Options.chAcceptAllMediaFiles = T("Accept every media file");
    Options.AcceptAllMediaFilesHint =
        T("Adds every audio and video file the program knows, not only Flash videos (FLV, F4V, "
          "F4P, F4A, F4B)");
    Options.ShortcutExists = T("Shortcut on the Desktop exists");
    Options.ShortcutHint = T("Puts a launcher for Quelvo on the desktop");
    Options.LanguageHint = T("The language of every window; it changes at once");
    Options.VisualStyleHint = T("The look of the windows");

    // Progress window
    Progress.Caption = T("Conversion");
    Progress.lblEncoderOutput = T("Encoder output:");
    Progress.lblStatus = T("Status:");
    Progress.lblInputFile = T("Input file:");
    Progress.lblOutputFile = T("Output file:");
    Progress.lblProgress = T("Progress:");
    Progress.btnAbort = T("Abort");
    Progress.chHideEncoderOutput = T("Hide encoder output");
    Progress.ConvertingFile = T("Converting file:");
    Progress.Conversion_Pass = T("pass");
    Progress.Conversion_Speed = T("Speed:");
    Progress.Conversion_FramesPerSecond = T("frames/sec");
    Progress.Conversion_Frame = T("Frame:");
    Progress.Conversion_Complete = T("Complete:");
    Progress.chCloseAfterConversion = T("Close after conversion");
    Progress.lblTime = T("Time:");
    Progress.lblSize = T("Size:");
    Progress.lblBitrate = T("Bitrate:");
    Progress.lblSpeed = T("Speed:");
    // The progress line of a run on a terminal: "All: 38 %, 2:14 left"
    Progress.TerminalAll = T("All:");
    Progress.TerminalTimeLeft = T("%s left");
    Progress.lblTimeLeft = T("Time left:");
    Progress.lblBatch = T("All files:");
    Progress.lblBatchTimeLeft = T("Total time left:");
    // The status line while several files convert at once: "Files finished: 1 / 6  ::::  3 in
    // progress"
    Progress.FilesFinished = T("Files finished:");
    Progress.FilesInProgress = T("%s in progress");

    // About window
    About.Caption = T("About");
    About.Donation = T("DONATION");
    About.Version = T("Version %s");
    About.BuildWidth = T("%s-bit build");
    About.ToolsFound = T("Tools found on this machine");
    About.NotFound = T("not found");

    // Tools information window
    ToolsInfo.Caption = T("Tools info");
    ToolsInfo.actCopy = T("Copy");
    ToolsInfo.actSave = T("Save...");
    ToolsInfo.dlgSaveFilter = T("Text files");
    ToolsInfo.Reading = T("Reading the tools...");
    ToolsInfo.CantSave = T("Cannot save the report \"%s\": %s");
    // Only the English start value. After any LoadFromFile this field is overwritten with
    // Errors.actClose, and it is never read from a file.
    ToolsInfo.actClose = T("Close");

    // Output-directory list editor; colActive has no English text (the column shows only boxes).
    DirectoryList.Caption = T("Directories");
    DirectoryList.actAddNewRow = T("Add new row");
    DirectoryList.actAddNewFolder = T("Add new folder...");
    DirectoryList.actRemoveSelected = T("Remove selected rows");
    DirectoryList.actLoadList = T("Load directory list...");
    DirectoryList.actSaveList = T("Save directory list...");
    DirectoryList.actSelectAll = T("Select all rows");
    DirectoryList.actUnselectAll = T("Unselect all rows");
    DirectoryList.actOk = T("OK");
    DirectoryList.actCancel = T("Cancel");
    DirectoryList.colNo = T("No");
    DirectoryList.colDirectory = T("Directory");
    DirectoryList.lblDragInfo = T("You can drop folders from the file manager");
    DirectoryList.DirListFilter = T("DIRLIST files");
    DirectoryList.CantSaveList = T("The directory list could not be written to \"%s\".");

    // Update check window
    CheckUpdate.Caption = T("Check for updates");
    // Like ToolsInfo.actClose: replaced by Errors.actClose after loading and never read from the
    // file.
    CheckUpdate.actClose = T("Close");
    CheckUpdate.lblUserVersion = T("Your version:");
    CheckUpdate.lblLatestVersion = T("The latest version:");
    CheckUpdate.CheckNow = T("Check now");
    CheckUpdate.NoUpdates = T("No updates available.\\nYou have the latest version.");
    CheckUpdate.UpdatesAvailable = T("A new version is available.");
    CheckUpdate.CheckingUpdates = T("Checking available updates.\\nPlease wait...");
    CheckUpdate.ConnectionFailed =
        T("Can not connect to the server.\\nPlease try again in a few minutes.");
    CheckUpdate.GoToDownloadPage = T("Go to the download page...");
    CheckUpdate.btnDownload = T("Download...");
    CheckUpdate.CannotCheck =
        T("Unable to retrieve version information.\\nPlease try again in a few minutes.");

    // Warnings about the command line; "%s" receives the argument or file, a second one the value
    // or the list file.
    CommandLine.CmdLineCopy = T("Copy");
    CommandLine.CmdLineCopyHint = T("Copies the command, ready to paste into a terminal");
    CommandLine.CmdLineComposing = T("Composing the command...");
    CommandLine.CmdLineInvalidSettings =
        T("An encoder setting is invalid: a conversion would not start.");
    CommandLine.UnknownSwitch = T("unknown switch \"%s\"; ignored");
    CommandLine.BadSwitchValue = T("%s does not take the value \"%s\"; the switch is ignored");
    CommandLine.SwitchValueNotFound = T("%s: \"%s\" does not exist; the switch is ignored");
    CommandLine.FileNotFound = T("%s: no such file; left out");
    CommandLine.FileIsFolder = T("%s: is a folder, not a file; left out");
    CommandLine.NotARegularFile = T("%s: not a regular file; left out");
    CommandLine.FileNotAccepted = T("%s: this file type is not accepted; left out");
    CommandLine.FileNeedsAcceptAll = T("%s: an audio file of a type that is accepted only with "
                                       "\"Accept every media file\"; left out");
    CommandLine.NameNotUtf8 = T("%s: cannot be read: the name is not valid UTF-8");
    CommandLine.ListFileUnreadable = T("%s: the file list cannot be read; left out");
    // Names a file together with the list file it came from, so a warning about a listed file can
    // show both.
    CommandLine.ListEntry = T("%s (listed in %s)");
    // The first "%s" is the rejected value and the second the list of values that are accepted.
    CommandLine.ChoiceNotValid = T("%s is not valid, so nothing is converted. Valid values: %s");
    CommandLine.LeftoverRemoved = T("removed a working file that an earlier run left behind: %s");
}
