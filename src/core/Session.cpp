#include "core/Session.h"

#include "base/Log.h"
#include "core/FileListAdd.h"
#include "core/LangIniList.h"
#include "core/ListFiles.h"
#include "core/Profiles.h"
#include "core/SettingsFile.h"

#include <QDir>
#include <QFileInfo>

TSession::TSession(QObject *parent) : QObject(parent) {}

TSession::~TSession() = default;

// Quelvo.ini and the profiles move to the named folder; the shipped folders stay where they are.
void TSession::UseSettingsDir(const QString &dir)
{
    if (dir.isEmpty())
        return;
    SetSettingsFolder(m_params, TidyPath(QFileInfo(dir).absoluteFilePath()));
}

void TSession::ResolveTools()
{
    m_tools = ResolveToolPaths(m_params);
}

void TSession::Start(const QStringList &arguments, const TSessionOptions &options)
{
    InitAppParams(m_params, options.ProgramDir.isEmpty() ? ProgramFolder() : options.ProgramDir);
    UseSettingsDir(options.SettingsDir.isEmpty() ? qEnvironmentVariable(SettingsDirVariable)
                                                 : options.SettingsDir);
    ResolveTools();
    CheckIniFile(m_params);
    m_params.LanguageIni = InitLang(m_strings, m_params.LangDir, m_params.FirstRun,
                                    m_params.IniName, options.Locale, m_params.LanguageIni);
    LoadListFiles(m_params);

    PrepareControls(m_controls, m_strings.Main.Auto);
    if (!QFileInfo(m_params.ProfilesDir).isDir() && !QDir().mkpath(m_params.ProfilesDir))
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
    ParseRunParams(arguments, m_params, m_list, m_controls, m_strings.Main.Auto, hooks);
    // So can the command line (-FFMPEG=, -TOOLSDIR=).
    ResolveTools();
    qCDebug(lcSession) << "started; ffmpeg" << m_tools.FFmpeg << "settings" << m_params.IniName;
}

bool TSession::Close()
{
    bool ok = true;
    if (!SaveSettingsToIni(m_params.IniName, m_params, m_controls, m_window)) {
        qCWarning(lcSession) << "cannot write" << m_params.IniName;
        ok = false;
    }
    if (!SaveListFiles(m_params)) {
        qCWarning(lcSession) << "cannot write the list files";
        ok = false;
    }
    if (!SaveLastSessionProfile(m_params.LastProfileFile, m_controls.Encoder,
                                m_params.RunParams.bAutoClose) &&
        !m_params.RunParams.bAutoClose) {
        qCWarning(lcSession) << "cannot write" << m_params.LastProfileFile;
        ok = false;
    }
    return ok;
}
