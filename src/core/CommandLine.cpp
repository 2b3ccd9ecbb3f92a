#include "core/CommandLine.h"

#include "base/AppInfo.h"
#include "core/FileListAdd.h"
#include "core/LstFile.h"
#include "core/Profiles.h"

#include <QFileInfo>
#include <QLocale>

namespace {

QString UpperText(const QString &text)
{
    return QLocale().toUpper(text);
}

// The value of a switch: the rest of the argument after the prefix, without double quotes.
QString SwitchValue(const QString &v, const QString &prefix)
{
    return v.mid(prefix.size()).remove(QLatin1Char('"'));
}

bool IsFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void SetToolIfFile(QString &field, const QString &value)
{
    if (IsFile(value))
        field = value;
}

void ApplyToolsDir(TAppParams &params, const QString &value)
{
    const QString dir = TidyPath(value);
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return;
    params.ToolsDir = dir;
    SetToolIfFile(params.ffmpeg, dir + QStringLiteral("/FFmpeg/") + FFmpegExeName());
    SetToolIfFile(params.ffplay, dir + QStringLiteral("/FFmpeg/") + FFplayExeName());
    SetToolIfFile(params.MediaInfoDll, dir + QStringLiteral("/MediaInfo/") + MediaInfoLibName());
}

// Files are collected while they follow each other and added together, so their analyses can run
// side by side; any other argument first adds what was collected, keeping the order.
class TPendingFiles
{
public:
    TPendingFiles(TAppParams &params, TFileList &list,
                  const std::function<void(const TAddRequest &)> &handOver)
        : m_params(params), m_list(list), m_handOver(handOver)
    {}
    void Add(const QString &file) { m_files.append(file); }
    void Flush()
    {
        if (m_files.isEmpty())
            return;
        if (m_handOver) {
            m_handOver(TAddRequest::Files(m_files));
        } else {
            RefreshAddSettings();
            m_list.AddFilesToList(m_files, true);
        }
        m_files.clear();
    }
    void LoadList(const QString &file)
    {
        Flush();
        if (m_handOver) {
            m_handOver(TAddRequest::ListFile(file));
            return;
        }
        RefreshAddSettings();
        LoadFileList(m_list, file);
    }

private:
    // Tool switches may have changed the paths the analysis uses.
    void RefreshAddSettings()
    {
        TFileListAddSettings settings = FileListAddSettingsFromAppParams(m_params);
        settings.WorkerThreads = m_list.AddSettings().WorkerThreads;
        m_list.SetAddSettings(settings);
    }

    TAppParams &m_params;
    TFileList &m_list;
    const std::function<void(const TAddRequest &)> &m_handOver;
    QStringList m_files;
};

} // namespace

QString ResolveProfileArgument(const QString &value, const QString &profilesDir)
{
    if (value.isEmpty())
        return {};
    QString file = value;
    if (UpperText(QFileInfo(file).suffix()) != QLatin1String("INI"))
        file += QStringLiteral(".ini");
    if (!IsFile(file) && !file.contains(QLatin1Char('/')))
        file = profilesDir + QLatin1Char('/') + file;
    return IsFile(file) ? file : QString();
}

void ParseRunParams(const QStringList &arguments, TAppParams &params, TFileList &list,
                    TMainControls &controls, const QString &autoText, const TRunParamsHooks &hooks)
{
    TRunParams &run = params.RunParams;
    TPendingFiles pending(params, list, hooks.AddRequest);

    for (const QString &argument : arguments) {
        const QString v = argument.trimmed();
        const QString u = UpperText(v);
        const auto starts = [&u](const char *prefix) {
            return u.startsWith(QLatin1String(prefix));
        };
        const auto is = [&u](std::initializer_list<const char *> texts) {
            for (const char *t : texts)
                if (u == QLatin1String(t))
                    return true;
            return false;
        };
        const auto value = [&v](const char *prefix) {
            return SwitchValue(v, QLatin1String(prefix));
        };

        // A file name is taken as it stands when it names a file (names may begin or end with
        // blanks); otherwise the trimmed text is tried.
        const bool isSwitch = u.startsWith(QLatin1Char('-'));
        if (!isSwitch || !(starts("-FFMPEG=") || starts("-FFPLAY=") || starts("-MEDIAINFO=") ||
                           starts("-TOOLS=") || starts("-PROFILE=") || starts("-OVERWRITE=") ||
                           starts("-SILENT") || starts("-OUTDIR=") || starts("-OUTFILE=") ||
                           is({"-AUTOCONVERT", "-AUTOCLOSE"}))) {
            const QString file = IsFile(argument) ? argument : v;
            if (!IsFile(file))
                continue;
            if (UpperText(QFileInfo(file).suffix()) == QLatin1String("LST"))
                pending.LoadList(file);
            else
                pending.Add(file);
            continue;
        }

        pending.Flush();
        if (starts("-FFMPEG=")) {
            SetToolIfFile(params.ffmpeg, value("-FFMPEG="));
        } else if (starts("-FFPLAY=")) {
            SetToolIfFile(params.ffplay, value("-FFPLAY="));
        } else if (starts("-MEDIAINFO=")) {
            SetToolIfFile(params.MediaInfoDll, value("-MEDIAINFO="));
        } else if (starts("-TOOLS=")) {
            ApplyToolsDir(params, value("-TOOLS="));
        } else if (is({"-AUTOCONVERT"})) {
            run.bAutoConvert = true;
        } else if (is({"-AUTOCLOSE"})) {
            run.bAutoClose = true;
        } else if (starts("-PROFILE=")) {
            const QString name = value("-PROFILE=");
            if (UpperText(name) == QLatin1String("DEFAULT")) {
                if (hooks.DefaultEncoderSettings)
                    hooks.DefaultEncoderSettings();
                else
                    SetDefaultParams(controls, autoText);
                continue;
            }
            const QString file = ResolveProfileArgument(name, params.ProfilesDir);
            if (file.isEmpty())
                continue;
            LoadProfile(file, controls.Encoder, autoText);
            if (hooks.ProfileLoaded)
                hooks.ProfileLoaded();
        } else if (is({"-OVERWRITE=0", "-OVERWRITE=FALSE", "-OVERWRITE=RENAME"})) {
            run.bOverwriteParams = true;
            run.Overwrite = opRename;
        } else if (is({"-OVERWRITE=1", "-OVERWRITE=TRUE", "-OVERWRITE=OVERWRITE"})) {
            run.bOverwriteParams = true;
            run.Overwrite = opOverwrite;
        } else if (is({"-OVERWRITE=2", "-OVERWRITE=SKIP"})) {
            run.bOverwriteParams = true;
            run.Overwrite = opSkip;
        } else if (is({"-SILENT=0", "-SILENT=FALSE"})) {
            run.Silent = 0;
        } else if (is({"-SILENT", "-SILENT=1", "-SILENT=TRUE"})) {
            run.Silent = 1;
        } else if (is({"-SILENT=2", "-SILENT=NOERRORS"})) {
            run.Silent = 2;
        } else if (starts("-OUTDIR=")) {
            run.OutDir = TidyPath(value("-OUTDIR="));
        } else if (starts("-OUTFILE=")) {
            run.OutFile = value("-OUTFILE=");
        } else {
            // "-OVERWRITE=YES", "-SILENT=3" and the like: no row matches. The text may still be
            // a file's name.
            const QString file = IsFile(argument) ? argument : v;
            if (IsFile(file))
                pending.Add(file);
        }
    }
    pending.Flush();
}

bool IsUnattendedCommandLine(const QStringList &arguments)
{
    bool convert = false;
    bool close = false;
    for (const QString &a : arguments) {
        const QString u = UpperText(a.trimmed());
        convert = convert || u == QLatin1String("-AUTOCONVERT");
        close = close || u == QLatin1String("-AUTOCLOSE");
    }
    return convert && close;
}

QString CommandLineHelpText()
{
    return AppInfo::FullName() +
           QStringLiteral(R"( - converts Flash videos and other media files into MP3, WAV or
their original audio stream with ffmpeg.

Usage: quelvo [switches] [files and .lst file lists]

Switches (case does not matter; values keep their case, double quotes are removed):
  -AUTOCONVERT           convert every checked file at start
  -AUTOCLOSE             close after the conversion run; settings are not saved
                         (-AUTOCONVERT together with -AUTOCLOSE runs without any window)
  -PROFILE=<name|file>   load encoder settings: a profile file, or a name in the profiles
                         folder (".ini" is added); -PROFILE=DEFAULT resets the encoder settings
  -OUTDIR=<folder>       write every output into this folder (created when missing)
  -OUTFILE=<name>        output file name for every input (with -AUTOCONVERT)
  -OVERWRITE=<mode>      an existing output is renamed (0, FALSE, RENAME), overwritten
                         (1, TRUE, OVERWRITE) or skipped (2, SKIP)
  -SILENT[=<level>]      0/FALSE normal; 1/TRUE (or -SILENT alone) no progress window;
                         2/NOERRORS also no error window and no folder message
  -FFMPEG=<file>         the ffmpeg executable to use
  -FFPLAY=<file>         the ffplay executable to use
  -MEDIAINFO=<file>      the MediaInfo library to use
  -TOOLS=<folder>        the tools folder (FFmpeg/ffmpeg, FFmpeg/ffplay, MediaInfo/...)

Other options:
  --help                 this text
  --version              the program's version
  --tools                where each tool was found

Without windows (-AUTOCONVERT -AUTOCLOSE) the progress goes to standard error unless
-SILENT=2, and so does the error log after failures. Exit status: 0 when every file was
converted or skipped, 1 when a file failed or the run was aborted (Ctrl+C), 2 when the run
could not start (no ffmpeg, an output folder that cannot be made, nothing to convert).
The environment variable QUELVO_SETTINGS_DIR names another folder for Quelvo.ini and the
profiles folder.
)");
}
