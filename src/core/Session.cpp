/*
 * Builds and tears down the state of one running program. Start fills the application parameters,
 * folders, tool paths, language, list files, controls, profile, settings file and command line in
 * a fixed order, and resolves the tool paths three times because later steps may name other tools.
 * SettingsFileOf repeats only the folder steps on a throwaway parameter set to find the settings
 * file. Close aborts a running add before it writes the settings, list files and last-session
 * profile.
 */
#include "core/Session.h"

#include "base/Log.h"
#include "filelist/FileListAdd.h"
#include "media/ProbeClient.h"
#include "settings/LangIniList.h"
#include "settings/ListFiles.h"
#include "settings/Profiles.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFileInfo>

TSession::TSession(QObject *parent) : QObject(parent) {}

TSession::~TSession() = default;

// Quelvo.ini, the profiles and the list files move to the named folder; the shipped folders stay
// where they are.
void TSession::UseSettingsDir(const QString &dir)
{
    // An empty folder keeps the settings folder that UseAppFolders chose.
    if (dir.isEmpty())
        return;
    // A relative folder is taken against the current working directory.
    const QString folder = TidyPath(QFileInfo(dir).absoluteFilePath());
    SetSettingsFolder(m_params, folder);
    m_params.ListFile_Directories = folder + u'/' + DirectoriesListFileName;
}

QString TSession::SettingsDirOf(const TSessionOptions &options)
{
    // An explicit option wins over the environment variable; both empty yield an empty folder.
    return options.SettingsDir.isEmpty() ? qEnvironmentVariable(SettingsDirVariable)
                                         : options.SettingsDir;
}

QString TSession::SettingsFileOf(const TSessionOptions &options)
{
    // A local parameter set goes through the same folder steps as Start, so the answer matches the
    // file Start would use without reading or touching this session's state.
    TAppParams params;
    const QString programDir = options.ProgramDir.isEmpty() ? ProgramFolder() : options.ProgramDir;
    InitAppParams(params, programDir);
    UseAppFolders(params, ChooseAppFolders(programDir));
    const QString dir = SettingsDirOf(options);
    if (!dir.isEmpty())
        SetSettingsFolder(params, TidyPath(QFileInfo(dir).absoluteFilePath()));
    return params.IniName;
}

void TSession::ResolveTools()
{
    m_tools = ResolveToolPaths(m_params);
}

void TSession::Start(const QStringList &arguments, const TSessionOptions &options)
{
    const QString programDir = options.ProgramDir.isEmpty() ? ProgramFolder() : options.ProgramDir;
    InitAppParams(m_params, programDir);
    const QString probeHelper =
        options.ProbeHelper.isEmpty() ? DefaultProbeHelperProgram() : options.ProbeHelper;
    // With no helper program ProbeHelper stays unset, and the tools analyse every file.
    if (!probeHelper.isEmpty())
        m_params.ProbeHelper = std::make_shared<TProbeClient>(TProbeClient::TOptions{probeHelper});
    UseAppFolders(m_params, ChooseAppFolders(programDir));
    UseSettingsDir(SettingsDirOf(options));
    // Paths from the program and settings folders, before the settings file can override them.
    ResolveTools();
    CheckIniFile(m_params);
    m_params.LanguageIni = InitLang(m_strings, m_params.LangDir, m_params.FirstRun,
                                    m_params.IniName, options.Locale, m_params.LanguageIni);
    LoadListFiles(m_params);

    PrepareControls(m_controls, m_strings.Main.Auto, m_params.ArrListOutputDirectories);
    if (!CreateProfilesDir(m_params.ProfilesDir, m_params.ShippedDir + u'/' + ProfilesFolderName))
        qCWarning(lcSession) << "cannot create the profiles folder" << m_params.ProfilesDir;
    LoadLastSessionProfile(m_params.LastProfileFile, m_controls.Encoder, m_strings.Main.Auto);
    LoadSettingsFromIni(m_params.IniName, m_params, m_controls, m_window, m_strings,
                        options.Screen);
    // The settings file may name other tools.
    ResolveTools();

    m_list.SetTexts(FileListTextsFromAppStrings(m_strings));
    m_list.SetAddSettings(FileListAddSettingsFromAppParams(m_params));
    m_argumentWarnings.clear();
    TRunParamsHooks hooks;
    hooks.Warning = [this](const TArgumentWarning &warning) { m_argumentWarnings.append(warning); };
    TAddRequest commandLineFiles;
    if (options.AddFilesInBackground)
        hooks.AddRequest = [&](const TAddRequest &request) {
            commandLineFiles.Items += request.Items;
        };
    ParseRunParams(arguments, m_params, m_list, m_controls, m_strings.Main.Auto, hooks);
    // So can the command line (-FFMPEG=, -TOOLSDIR=); files named on it and every later add are
    // analysed with the tools the whole command line names.
    ResolveTools();
    // Rebuilt from the parameters the command line may have changed, but keeping the worker-thread
    // count the list already holds.
    TFileListAddSettings settings = FileListAddSettingsFromAppParams(m_params);
    settings.WorkerThreads = m_list.AddSettings().WorkerThreads;
    m_list.SetAddSettings(settings);
    // Without background adding the hook stays unset and ParseRunParams handles the files itself,
    // so nothing is gathered here.
    if (!commandLineFiles.Items.isEmpty())
        m_adder.Start(commandLineFiles);
    qCDebug(lcSession) << "started; ffmpeg" << m_tools.FFmpeg << "settings" << m_params.IniName;
}

void TSession::ApplyAddSettings()
{
    // The tools stay as they were resolved.
    TFileListAddSettings settings = m_list.AddSettings();
    // Only these three fields change; the tool paths and worker count already in the list stay.
    settings.FileAnalysis = m_params.FileAnalysis;
    settings.SplitChapters = m_params.SplitChapters;
    settings.AcceptAllMediaFiles = m_params.AcceptAllMediaFiles;
    m_list.SetAddSettings(settings);
}

bool TSession::Close()
{
    m_adder.Abort(); // no row arrives after the settings are written
    bool ok = true;
    // After an unattended run that closes by itself, the settings stay as the user left them.
    if (!m_params.RunParams.bAutoClose &&
        !SaveSettingsToIni(m_params.IniName, m_params, m_controls, m_window)) {
        qCWarning(lcSession) << "cannot write" << m_params.IniName;
        ok = false;
    }
    // The list files are written even after an automatic close.
    if (!SaveListFiles(m_params)) {
        qCWarning(lcSession) << "cannot write the list files";
        ok = false;
    }
    // -FORMAT= and its kin chose for this run only.
    if (!SaveLastSessionProfile(m_params.LastProfileFile,
                                EncoderSettingsToKeep(m_params.RunParams, m_controls.Encoder),
                                m_params.RunParams.bAutoClose) &&
        !m_params.RunParams.bAutoClose) {
        qCWarning(lcSession) << "cannot write" << m_params.LastProfileFile;
        ok = false;
    }
    return ok;
}
