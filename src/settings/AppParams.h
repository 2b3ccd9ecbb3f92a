#pragma once

#include "base/Utils.h"
#include "settings/ListFileRec.h"
#include "settings/RunParams.h"
#include "settings/TagChoices.h"

#include <QString>
#include <functional>
#include <memory>

class TProbeClient;

// How deeply a file is analysed when it is added to the list.
enum TFileAnalysis { faNone = 0, faQuick = 1, faFull = 2 };

struct TFontParams
{
    QString Name;
    qint32 Size = 0;
};

// Folders, tool paths and application-wide switches. One value exists per process; it is created
// at start by the owner of the main window and handed by reference to whoever needs it.
struct TAppParams
{
    bool DeleteIncomplete = false;
    QString LanguageIni; // file name (no folder) of the language file in use
    bool AcceptAllMediaFiles = false;
    QString ffmpeg; // full paths of the tools, as the resolvers below last found them
    QString ffplay;
    QString ffprobe;
    QString MediaInfoDll; // the MediaInfo library (libmediainfo.so.0)
    QString ToolsDir;
    QString LangDir;
    QString DataDir;
    QString StylesDir;
    QString DirListFile;
    QString LastDir;
    QString IniName; // the settings file
    QString LnkShortName;
    QString AudioBitratesFile;
    QString ProfilesDir;
    QString LastProfileFile;
    QString LogDir;
    TColor ColorProgressDark = 0;
    TColor ColorProgressLight = 0;
    TColor ColorOK = 0;
    TColor ColorError = 0;
    bool DragAcceptDirectories = false;
    QString BatPreview; // the preview script in the temporary folder
    TRunParams RunParams;
    bool OpenFileAfterIconClick = false;
    TFileAnalysis FileAnalysis = faNone;
    QString StyleName;
    QString UpdateCheckURL; // [MAIN] UpdateCheckURL: another address for the update check
    TMP3TagsToWrite MP3TagsToWrite = mttwID3v1;
    TAACTagsToWrite AACTagsToWrite = attwAPE;
    bool SplitChapters = false;
    TFontParams MonospaceFont;
    QString ListFile_Directories;
    TListFileRecs ArrListOutputDirectories;
    bool KeepFileDates = false;
    // "Simultaneous conversions": how many ffmpeg conversions run side by side; 0 is "Auto" (the
    // processor cores), 1 one after the other.
    qint32 SimultaneousConversions = 0;

    // Not saved anywhere: the folder the defaults above were built from, the folder holding the
    // shipped lang/, data/, styles/ and profiles/ (the program folder, or ../share/quelvo of an
    // installed program), and whether this start found no earlier settings (set by CheckIniFile).
    QString ProgramDir;
    QString ShippedDir;
    bool FirstRun = true;
    // The probe helper that analyses files in place of "ffmpeg -i" and ffprobe (see ProbeFor);
    // null: every analysis starts the tools. The session sets it.
    std::shared_ptr<TProbeClient> ProbeHelper;
};

// The most conversions that may run side by side (the setting and -JOBS=).
inline constexpr int MaxSimultaneousConversions = 64;

// Fills the record with its start values, all paths below programFolder (the running
// executable's folder by default). Tools are not resolved here.
void InitAppParams(TAppParams &params, const QString &programFolder = ProgramFolder());

// The names below a settings folder. Settings of earlier runs are found by them, so they never
// change.
inline const QString SettingsFileName = QStringLiteral("Quelvo.ini");
inline const QString ProfilesFolderName = QStringLiteral("profiles");
inline const QString LastProfileFileName = QStringLiteral("__Last.ini"); // inside the profiles
// The output-folder list, in the folder of the list files.
inline const QString DirectoriesListFileName = QStringLiteral("directories.ini");

// Points IniName, ProfilesDir and LastProfileFile into folder ("/" or a path without a trailing
// "/").
void SetSettingsFolder(TAppParams &params, const QString &folder);

// Each resolver returns the tool's full path, or the empty text, and stores it into its field:
// 1. the field's current value (made absolute against the working folder) when it is a file;
// 2. the default below ToolsDir;
// 3. a tool-version file (".ver") in the shared folders beside the program folder;
// 4. the program on PATH (for MediaInfo: the system's libmediainfo.so.0).
QString GetFFmpegPath(TAppParams &params);
QString GetFFplayPath(TAppParams &params);
QString GetFFprobePath(TAppParams &params);
QString GetMediaInfoDllPath(TAppParams &params);
// The tools one run works with, resolved once: a run takes this value at its start and never
// looks the tools up again, so a setting changed meanwhile cannot switch tools under it.
struct TToolPaths
{
    QString FFmpeg;
    QString FFplay;
    QString FFprobe;
    QString MediaInfoLib;
    std::shared_ptr<TProbeClient> Probe; // ProbeFor at the time of resolving
    bool operator==(const TToolPaths &) const = default;
};

// The probe helper for analyses with the resolved ffmpeg, or null when the tools must run:
// -FFMPEG= named an ffmpeg of the user's choice. (Whether the helper's libraries are the ones that
// ffmpeg uses is asked later, once, by TProbeClient::ServesFFmpeg.)
std::shared_ptr<TProbeClient> ProbeFor(const TAppParams &params);

// All four in the order the program resolves them at start; the fields are updated and the
// result is also returned as a value.
TToolPaths ResolveToolPaths(TAppParams &params);

// Searches "_common" beside the program folder, then the program folder's parent, down to three
// folder levels, for the tool-version file of tool ("ffmpeg", "ffplay", "ffprobe", "MediaInfo")
// whose MAIN section names this tool, bit width and version. Returns the executable beside the
// first matching file when it exists, else the empty text.
QString FindToolByVerFile(const QString &programFolder, const QString &tool, const QString &bits,
                          const QString &version);

// The bit width this build runs with ("64" on x86_64), as tool-version files state it.
QString BuildBits();
// The file names of the tools on this system.
QString FFmpegExeName();    // "ffmpeg"
QString FFplayExeName();    // "ffplay"
QString FFprobeExeName();   // "ffprobe"
QString MediaInfoLibName(); // "libmediainfo.so.0"
// The system's libmediainfo.so.0 by absolute path (library folders, then the dynamic loader),
// or the empty text.
QString FindSystemMediaInfoLib();

// Decides and stores FirstRun: true unless the settings file exists and holds a language chosen
// earlier ("LanguageIni" in "MAIN"). Returns the new value.
bool CheckIniFile(TAppParams &params);

// The text of the message for a missing ffmpeg: formatText (the "Main.FFmpegNotExists" string,
// with two "%s") filled with ToolsDir + "/FFmpeg" and the product name.
QString FFmpegNotFoundText(const TAppParams &params, const QString &formatText);

// Opening documents, folders and web addresses with the desktop. The core never starts a shell;
// the user interface installs a handler (QDesktopServices) at start. Without one, nothing opens.
using TShellOpenHandler = std::function<bool(const QString &target)>;
void SetShellOpenHandler(TShellOpenHandler handler); // an empty handler restores the default
bool ShellOpen(const QString &target);               // false when nothing could be opened

// Where the program reads what it ships and keeps what it writes.
struct TAppFolders
{
    QString Shipped;      // lang/, data/, styles/, tools/ and the shipped profiles/
    QString Settings;     // Quelvo.ini and profiles/ (with __Last.ini)
    QString Lists;        // the list files (the output-folder list)
    bool Portable = true; // everything the program writes stays beside the executable
};

// The folders of a program in programFolder. Shipped files come from "../share/quelvo" when that
// folder exists and the program folder has no "lang" of its own, else from the program folder.
// The program writes beside itself (portable) when the program folder can be written and either
// holds a Quelvo.ini or is where the shipped files are (an unpacked copy or the build folder);
// otherwise into the XDG folders: $XDG_CONFIG_HOME/quelvo for the settings and profiles,
// $XDG_DATA_HOME/quelvo for the lists.
TAppFolders ChooseAppFolders(const QString &programFolder);

// Moves the paths set by InitAppParams to the given folders; the tool paths follow ToolsDir.
void UseAppFolders(TAppParams &params, const TAppFolders &folders);
