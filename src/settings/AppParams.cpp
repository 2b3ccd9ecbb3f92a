#include "settings/AppParams.h"

#include "base/AppInfo.h"
#include "base/IniFile.h"
#include "settings/AppStrings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <vector>

namespace {

// The versions the tool-version files must name for the tools this release was built against.
const char *const kFFmpegVersion = "N-90709-ga56580b117";
const char *const kMediaInfoVersion = "18.05.0.0";

bool isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Parent of a folder: the text before its last "/", the root for a folder directly below it.
QString parentFolder(const QString &folder)
{
    const QString tidy = TidyPath(folder);
    const qsizetype slash = tidy.lastIndexOf(u'/');
    if (slash < 0)
        return tidy;
    if (slash == 0)
        return QStringLiteral("/");
    return tidy.left(slash);
}

QString joinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString verFileName(const QString &upperTool)
{
    if (upperTool == u"FFMPEG")
        return QStringLiteral("ffmpeg.ver");
    if (upperTool == u"MEDIAINFO")
        return QStringLiteral("MediaInfo.ver");
    if (upperTool == u"FFPLAY")
        return QStringLiteral("ffplay.ver");
    if (upperTool == u"FFPROBE")
        return QStringLiteral("ffprobe.ver");
    return {};
}

QString executableName(const QString &upperTool)
{
    if (upperTool == u"FFMPEG")
        return FFmpegExeName();
    if (upperTool == u"FFPLAY")
        return FFplayExeName();
    if (upperTool == u"FFPROBE")
        return FFprobeExeName();
    return MediaInfoLibName();
}

// The tool-version files below one folder: the folders in the order a search visits them, each
// with its "*.ver" files sorted by name. One walk serves every tool, so resolving ffmpeg, ffplay,
// ffprobe and MediaInfo does not read a large parent folder four times.
using TVerFolders = std::vector<std::pair<QString, QStringList>>;

TVerFolders verFoldersBelow(const QString &root)
{
    TVerFolders found;
    if (!FolderExists(root))
        return found;
    constexpr int maxDepth = 3;
    // A name filter does not apply to folders (AllDirs), so one listing gives both the
    // subfolders to descend into and the tool-version files.
    const QStringList verFilter{QStringLiteral("*.ver")};
    const QDir::Filters filters = QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden;
    QStringList level{root};
    for (int depth = 0; depth <= maxDepth && !level.isEmpty(); ++depth) {
        QStringList next;
        for (const QString &folder : level) {
            QStringList verFiles;
            for (const QFileInfo &entry : QDir(folder).entryInfoList(verFilter, filters)) {
                if (entry.isDir())
                    next.append(joinPath(folder, entry.fileName()));
                else
                    verFiles.append(entry.fileName());
            }
            if (!verFiles.isEmpty()) {
                verFiles.sort();
                found.emplace_back(folder, verFiles);
            }
        }
        if (depth == maxDepth)
            break;
        level = next;
    }
    // The search visits the folders sorted as text, whatever their depth.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        const int c = a.first.compare(b.first, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.first < b.first;
    });
    return found;
}

// The walks of one resolution, kept while it runs.
class TVerFileCache
{
public:
    const TVerFolders &Below(const QString &root)
    {
        const auto known = m_byRoot.find(root);
        if (known != m_byRoot.end())
            return known->second;
        return m_byRoot.emplace(root, verFoldersBelow(root)).first->second;
    }

private:
    std::map<QString, TVerFolders> m_byRoot;
};

// One search below a root. Returns true when a matching tool-version file was found (result is
// then the executable beside it if that exists, else empty): the search ends at the first match.
bool searchVerFiles(const TVerFolders &folders, const QString &verName, const QString &upperTool,
                    const QString &upperBits, const QString &upperVersion, QString &result)
{
    for (const auto &[folder, verFiles] : folders) {
        const QDir dir(folder);
        for (const QString &name : verFiles) {
            if (name.compare(verName, Qt::CaseInsensitive) != 0)
                continue;
            const TIniFile ini(dir.filePath(name));
            if (!ini.sectionExists(QStringLiteral("MAIN")))
                continue;
            if (UpperTrim(ini.readString(QStringLiteral("MAIN"), QStringLiteral("tool"))) !=
                    upperTool ||
                UpperTrim(ini.readString(QStringLiteral("MAIN"), QStringLiteral("bits"))) !=
                    upperBits ||
                UpperTrim(ini.readString(QStringLiteral("MAIN"), QStringLiteral("ver"))) !=
                    upperVersion)
                continue;
            const QString candidate = joinPath(folder, executableName(upperTool));
            result = isFile(candidate) ? candidate : QString();
            return true;
        }
    }
    return false;
}

QString findToolByVerFile(const QString &programFolder, const QString &tool, const QString &bits,
                          const QString &version, TVerFileCache &cache)
{
    const QString upperTool = UpperTrim(tool);
    const QString verName = verFileName(upperTool);
    if (verName.isEmpty())
        return {};
    const QString base = parentFolder(programFolder);
    if (base.isEmpty())
        return {};
    QString result;
    if (searchVerFiles(cache.Below(joinPath(base, QStringLiteral("_common"))), verName, upperTool,
                       UpperTrim(bits), UpperTrim(version), result) &&
        !result.isEmpty())
        return result;
    result.clear();
    // A program installed into the system (/usr/bin, or a folder in the root) has the system's
    // tree as its parent. Walking it takes up to a second on every resolution of a missing tool
    // and finds nothing a portable installation put there, so only "_common" is looked at.
    if (base == u"/" || base == u"/usr")
        return {};
    searchVerFiles(cache.Below(base), verName, upperTool, UpperTrim(bits), UpperTrim(version),
                   result);
    return result;
}

struct TToolLocation
{
    QString ToolsSubPath; // below ToolsDir
    QString VerTool;      // tool name of the tool-version file
    QString Version;
    QString PathName; // looked up on PATH; empty for the library
};

QString resolveTool(QString &field, const TAppParams &params, const TToolLocation &tool,
                    TVerFileCache &cache)
{
    QString result;
    // 1. A configured path survives as long as the file is there.
    if (!field.isEmpty()) {
        const QFileInfo configured(field);
        if (configured.isFile())
            result = configured.absoluteFilePath();
    }
    // 2. The portable layout below the program.
    if (result.isEmpty()) {
        const QString underTools = params.ToolsDir + tool.ToolsSubPath;
        if (isFile(underTools))
            result = underTools;
    }
    // 3. Shared tool folders described by tool-version files.
    if (result.isEmpty()) {
        const QString programDir =
            params.ProgramDir.isEmpty() ? ProgramFolder() : params.ProgramDir;
        const QString found =
            findToolByVerFile(programDir, tool.VerTool, BuildBits(), tool.Version, cache);
        if (isFile(found))
            result = found;
    }
    // 4. The system's installation.
    if (result.isEmpty()) {
        result = tool.PathName.isEmpty() ? FindSystemMediaInfoLib()
                                         : QStandardPaths::findExecutable(tool.PathName);
    }
    field = result;
    return result;
}

// ffmpeg, ffplay and ffprobe come as one package: the same folder below the tools and the same
// version in the tool-version files.
QString resolveFFmpegTool(QString &field, const TAppParams &params, const QString &verTool,
                          const QString &exeName, TVerFileCache &cache)
{
    return resolveTool(field, params,
                       {QStringLiteral("/FFmpeg/") + exeName, verTool,
                        QString::fromLatin1(kFFmpegVersion), exeName},
                       cache);
}

QString resolveMediaInfoLib(TAppParams &params, TVerFileCache &cache)
{
    return resolveTool(params.MediaInfoDll, params,
                       {QStringLiteral("/MediaInfo/") + MediaInfoLibName(),
                        QStringLiteral("MediaInfo"),
                        QString::fromLatin1(kMediaInfoVersion),
                        {}},
                       cache);
}

TShellOpenHandler &shellOpenHandler()
{
    static TShellOpenHandler handler;
    return handler;
}

} // namespace

// --- Start values ---------------------------------------------------------------------------

void InitAppParams(TAppParams &params, const QString &programFolder)
{
    params = TAppParams{};
    const QString dir = TidyPath(programFolder);
    params.ProgramDir = dir;
    params.ShippedDir = dir;
    // A program directly in the root must not give "//tools".
    const QString prefix = dir == u"/" ? QString() : dir;
    params.DeleteIncomplete = false;
    params.LanguageIni.clear();
    params.AcceptAllMediaFiles = false;
    params.ToolsDir = prefix + QStringLiteral("/tools");
    params.ffmpeg = params.ToolsDir + QStringLiteral("/FFmpeg/") + FFmpegExeName();
    params.ffplay = params.ToolsDir + QStringLiteral("/FFmpeg/") + FFplayExeName();
    params.ffprobe = params.ToolsDir + QStringLiteral("/FFmpeg/") + FFprobeExeName();
    params.MediaInfoDll = params.ToolsDir + QStringLiteral("/MediaInfo/") + MediaInfoLibName();
    params.LangDir = prefix + QStringLiteral("/lang");
    params.DataDir = prefix + QStringLiteral("/data");
    params.StylesDir = prefix + QStringLiteral("/styles");
    params.DirListFile = prefix + QStringLiteral("/directories.txt");
    params.LastDir = dir;
    params.AudioBitratesFile = params.DataDir + QStringLiteral("/audio_bitrates.txt");
    SetSettingsFolder(params, dir);
    params.ColorProgressDark = RgbToColor(45, 63, 104);
    params.ColorProgressLight = RgbToColor(0, 0, 255);
    params.ColorOK = RgbToColor(31, 108, 224);
    params.ColorError = RgbToColor(226, 53, 29);
    params.DragAcceptDirectories = true;
    // "." and a trailing "/" of the temporary folder are dropped; no temporary folder, no path.
    const QString temp = TempFolder();
    params.BatPreview = temp.isEmpty() ? QString() : temp + QStringLiteral("/quelvo_preview.sh");
    params.RunParams = TRunParams{};
    params.RunParams.bSaveHtml = true;
    params.OpenFileAfterIconClick = true;
    params.FileAnalysis = faFull;
    params.StyleName = QStringLiteral("Windows");
    params.MP3TagsToWrite = mttwBoth;
    params.AACTagsToWrite = attwAPE;
    params.SplitChapters = true;
    params.MonospaceFont = TFontParams{};
    params.ListFile_Directories = params.DataDir + u'/' + DirectoriesListFileName;
    params.ArrListOutputDirectories.clear();
    params.KeepFileDates = false;
    params.SimultaneousConversions = 0;
    params.FirstRun = true;
}

void SetSettingsFolder(TAppParams &params, const QString &folder)
{
    const QString prefix = folder == u"/" ? QString() : folder;
    params.IniName = prefix + u'/' + SettingsFileName;
    params.ProfilesDir = prefix + u'/' + ProfilesFolderName;
    params.LastProfileFile = params.ProfilesDir + u'/' + LastProfileFileName;
}

// --- Tools ----------------------------------------------------------------------------------

QString BuildBits()
{
    return AppInfo::BuildBits();
}

QString FFmpegExeName()
{
    return QStringLiteral("ffmpeg");
}

QString FFplayExeName()
{
    return QStringLiteral("ffplay");
}

QString FFprobeExeName()
{
    return QStringLiteral("ffprobe");
}

QString MediaInfoLibName()
{
    return QStringLiteral("libmediainfo.so.0");
}

QString GetFFmpegPath(TAppParams &params)
{
    TVerFileCache cache;
    return resolveFFmpegTool(params.ffmpeg, params, QStringLiteral("ffmpeg"), FFmpegExeName(),
                             cache);
}

QString GetFFplayPath(TAppParams &params)
{
    TVerFileCache cache;
    return resolveFFmpegTool(params.ffplay, params, QStringLiteral("ffplay"), FFplayExeName(),
                             cache);
}

QString GetFFprobePath(TAppParams &params)
{
    TVerFileCache cache;
    return resolveFFmpegTool(params.ffprobe, params, QStringLiteral("ffprobe"), FFprobeExeName(),
                             cache);
}

QString GetMediaInfoDllPath(TAppParams &params)
{
    TVerFileCache cache;
    return resolveMediaInfoLib(params, cache);
}

std::shared_ptr<TProbeClient> ProbeFor(const TAppParams &params)
{
    return params.RunParams.bFFmpegGiven ? nullptr : params.ProbeHelper;
}

TToolPaths ResolveToolPaths(TAppParams &params)
{
    TToolPaths tools;
    tools.Probe = ProbeFor(params);
    // One walk of the tool folders serves all four.
    TVerFileCache cache;
    tools.FFmpeg =
        resolveFFmpegTool(params.ffmpeg, params, QStringLiteral("ffmpeg"), FFmpegExeName(), cache);
    tools.FFplay =
        resolveFFmpegTool(params.ffplay, params, QStringLiteral("ffplay"), FFplayExeName(), cache);
    tools.FFprobe = resolveFFmpegTool(params.ffprobe, params, QStringLiteral("ffprobe"),
                                      FFprobeExeName(), cache);
    tools.MediaInfoLib = resolveMediaInfoLib(params, cache);
    return tools;
}

QString FindToolByVerFile(const QString &programFolder, const QString &tool, const QString &bits,
                          const QString &version)
{
    TVerFileCache cache;
    return findToolByVerFile(programFolder, tool, bits, version, cache);
}

QString FindSystemMediaInfoLib()
{
    const QString name = MediaInfoLibName();
    QStringList folders;
    for (const QString &dir :
         qEnvironmentVariable("LD_LIBRARY_PATH").split(u':', Qt::SkipEmptyParts))
        folders.append(dir);
    folders += {QStringLiteral("/usr/lib/x86_64-linux-gnu"),
                QStringLiteral("/lib/x86_64-linux-gnu"),
                QStringLiteral("/usr/lib/aarch64-linux-gnu"),
                QStringLiteral("/lib/aarch64-linux-gnu"),
                QStringLiteral("/usr/lib/i386-linux-gnu"),
                QStringLiteral("/usr/lib64"),
                QStringLiteral("/lib64"),
                QStringLiteral("/usr/lib"),
                QStringLiteral("/lib"),
                QStringLiteral("/usr/local/lib64"),
                QStringLiteral("/usr/local/lib")};
    for (const QString &folder : folders) {
        const QString candidate = joinPath(folder, name);
        if (isFile(candidate))
            return QFileInfo(candidate).absoluteFilePath();
    }
    // Anywhere else the dynamic loader knows (its cache, its configured folders): ask it where
    // it finds the library. RTLD_NOLOAD first so an already loaded copy is not loaded again.
    const QByteArray soname = name.toUtf8();
    void *handle = dlopen(soname.constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        handle = dlopen(soname.constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return {};
    QString path;
    link_map *map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && map->l_name[0])
        path = QFileInfo(QString::fromLocal8Bit(map->l_name)).absoluteFilePath();
    dlclose(handle);
    return isFile(path) ? path : QString();
}

// --- Start-up checks and messages -----------------------------------------------------------

bool CheckIniFile(TAppParams &params)
{
    params.FirstRun = true;
    if (isFile(params.IniName)) {
        const TIniFile ini(params.IniName);
        const QString lang =
            ini.readString(QStringLiteral("MAIN"), QStringLiteral("LanguageIni")).trimmed();
        params.FirstRun = lang.isEmpty();
    }
    return params.FirstRun;
}

QString FFmpegNotFoundText(const TAppParams &params, const QString &formatText)
{
    return FormatMsg(formatText, params.ToolsDir + QStringLiteral("/FFmpeg"), AppInfo::Name());
}

void SetShellOpenHandler(TShellOpenHandler handler)
{
    shellOpenHandler() = std::move(handler);
}

bool ShellOpen(const QString &target)
{
    const TShellOpenHandler &handler = shellOpenHandler();
    if (!handler || target.isEmpty())
        return false;
    return handler(target);
}

// --- Folders of a portable or installed program ----------------------------------------------

#ifndef QUELVO_SHARE_FROM_BIN
#define QUELVO_SHARE_FROM_BIN "../share/quelvo"
#endif

TAppFolders ChooseAppFolders(const QString &programFolder)
{
    const QString program = TidyPath(programFolder);
    const QString share = QDir::cleanPath(joinPath(program, QStringLiteral(QUELVO_SHARE_FROM_BIN)));
    TAppFolders folders;
    folders.Shipped = program;
    if (!FolderExists(joinPath(program, QStringLiteral("lang"))) && FolderExists(share))
        folders.Shipped = share;
    const QFileInfo programInfo(program);
    const bool writable = programInfo.isDir() && programInfo.isWritable();
    folders.Portable = writable && (folders.Shipped == program ||
                                    QFileInfo(joinPath(program, SettingsFileName)).isFile());
    if (folders.Portable) {
        folders.Settings = program;
        folders.Lists = joinPath(program, QStringLiteral("data"));
        return folders;
    }
    // Not AppConfigLocation: that depends on the executable's name and the organisation set in
    // the application object, and a renamed binary must still find its settings.
    const QString appFolder = QStringLiteral("quelvo");
    folders.Settings = joinPath(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), appFolder);
    folders.Lists =
        joinPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), appFolder);
    return folders;
}

void UseAppFolders(TAppParams &params, const TAppFolders &folders)
{
    const QString shipped = TidyPath(folders.Shipped);
    params.ShippedDir = shipped;
    params.ToolsDir = joinPath(shipped, QStringLiteral("tools"));
    params.ffmpeg = params.ToolsDir + QStringLiteral("/FFmpeg/") + FFmpegExeName();
    params.ffplay = params.ToolsDir + QStringLiteral("/FFmpeg/") + FFplayExeName();
    params.ffprobe = params.ToolsDir + QStringLiteral("/FFmpeg/") + FFprobeExeName();
    params.MediaInfoDll = params.ToolsDir + QStringLiteral("/MediaInfo/") + MediaInfoLibName();
    params.LangDir = joinPath(shipped, QStringLiteral("lang"));
    params.DataDir = joinPath(shipped, QStringLiteral("data"));
    params.StylesDir = joinPath(shipped, QStringLiteral("styles"));
    params.AudioBitratesFile = params.DataDir + QStringLiteral("/audio_bitrates.txt");

    SetSettingsFolder(params, TidyPath(folders.Settings));
    params.ListFile_Directories = joinPath(TidyPath(folders.Lists), DirectoriesListFileName);
}
