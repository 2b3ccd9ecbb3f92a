/*
 * Turns command-line arguments into run parameters, encoder choices and files for the file list.
 * ParseRunParams walks the arguments in order. Switches go to TSwitchParser. Anything after "--",
 * anything that does not start with "-", and anything that names an existing file goes to
 * TPendingFiles, which collects consecutive files and adds them as one batch, loading .lst lists
 * in place. Each problem becomes a TArgumentWarning passed to the Warning hook. After the last
 * argument, the bit rate is checked against the final format, and the encoder choices are written
 * over the controls.
 */
#include "core/CommandLine.h"

#include "base/AppInfo.h"
#include "filelist/AudioProbe.h"
#include "filelist/FileListAdd.h"
#include "filelist/LstFile.h"
#include "settings/OutputFormats.h"
#include "settings/Profiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <optional>

namespace {

QString UpperText(const QString &text)
{
    // Every switch-name and suffix comparison in this file goes through this default-QLocale
    // upper-casing, which makes those comparisons case-insensitive.
    return QLocale().toUpper(text);
}

// The value of a switch: the rest of the argument after the prefix, without double quotes.
QString SwitchValue(const QString &v, const QString &prefix)
{
    // Every double quote in the value is removed, not only the outer ones. For example,
    // -OUTDIR="My Music" gives My Music.
    return v.mid(prefix.size()).remove(QLatin1Char('"'));
}

bool IsFile(const QString &path)
{
    // An empty path is refused without asking the file system.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void SetToolIfFile(QString &field, const QString &value)
{
    if (IsFile(value))
        field = value;
}

void ApplyToolsDir(TAppParams &params, const QString &value)
{
    // ToolsDir is set as soon as the folder exists. Each tool path changes only when its file
    // exists in the expected subfolder; otherwise it keeps its earlier value.
    const QString dir = TidyPath(value);
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return;
    params.ToolsDir = dir;
    SetToolIfFile(params.ffmpeg, dir + QStringLiteral("/FFmpeg/") + FFmpegExeName());
    SetToolIfFile(params.ffplay, dir + QStringLiteral("/FFmpeg/") + FFplayExeName());
    SetToolIfFile(params.MediaInfoDll, dir + QStringLiteral("/MediaInfo/") + MediaInfoLibName());
}

// A file name can stand for a file only when it survived decoding: a name whose bytes were not
// UTF-8 carries replacement characters, or cannot be turned back into the bytes it came from.
bool NameIsRepresentable(const QString &name)
{
    // The round trip through the local file-name encoding must give back the same string.
    return !name.contains(QChar::ReplacementCharacter) &&
           QFile::decodeName(QFile::encodeName(name)) == name;
}

// Why a name cannot be added as a file; nothing when it can.
std::optional<TArgumentProblem> FileProblem(const QString &name, const TFileList &list)
{
    // The checks go from most to least specific. Only a name that does not exist at all is tested
    // for decoding, so an undecodable missing name reports NameNotUtf8 instead of FileNotFound.
    const QFileInfo info(name);
    if (info.isFile()) {
        if (list.IsAcceptedFile(name))
            return std::nullopt;
        // An audio file of another extension is taken once "Accept every media file" is on.
        const TFileListAddSettings &settings = list.AddSettings();
        // The audio probe runs only while accept-all is off and the extension is not already a
        // media one. It lets the warning say that turning the setting on would help.
        if (!settings.AcceptAllMediaFiles && !TFileList::IsMediaFileExt(name) &&
            HasAudioStream(name, settings))
            return TArgumentProblem::FileNeedsAcceptAll;
        return TArgumentProblem::FileNotAccepted;
    }
    if (info.isDir())
        return TArgumentProblem::FileIsFolder;
    // The name exists but is neither a regular file nor a folder.
    if (info.exists())
        return TArgumentProblem::NotARegularFile;
    if (!NameIsRepresentable(name))
        return TArgumentProblem::NameNotUtf8;
    return TArgumentProblem::FileNotFound;
}

bool IsLstFile(const QString &file)
{
    // The suffix is compared upper-cased, so "a.lst" and "A.Lst" both load as lists.
    return UpperText(QFileInfo(file).suffix()) == QLatin1String("LST");
}

// The name an argument gives as a file: as it stands when that exists (names may begin or end
// with blanks), else trimmed.
QString ArgumentAsFileName(const QString &argument)
{
    // Take " a.mp3" with a leading blank. The name is used as given when that file exists;
    // otherwise "a.mp3" is tried. If neither exists, the untouched argument is returned so the
    // warning shows what was typed.
    if (QFileInfo::exists(argument))
        return argument;
    const QString trimmed = argument.trimmed();
    return QFileInfo::exists(trimmed) ? trimmed : argument;
}

bool NamesExistingFile(const QString &argument)
{
    // This test makes an argument that starts with "-" count as a file when it names one.
    return IsFile(argument) || IsFile(argument.trimmed());
}

// Files are collected while they follow each other and added together, so their analyses can run
// side by side; any other argument first adds what was collected, keeping the order.
class TPendingFiles
{
public:
    TPendingFiles(TAppParams &params, TFileList &list, const TRunParamsHooks &hooks)
        : m_params(params), m_list(list), m_hooks(hooks)
    {}

    // An argument that is to be a file: added, loaded as a list, or reported.
    void AddArgument(const QString &argument)
    {
        const QString file = ArgumentAsFileName(argument);
        // An existing .lst file is never added itself; its lines are.
        if (IsFile(file) && IsLstFile(file)) {
            LoadList(file);
            return;
        }
        // A refused name is reported here and dropped; an accepted one waits for Flush.
        if (Accepts(file, {}))
            m_files.append(file);
    }

    void Flush()
    {
        if (m_files.isEmpty())
            return;
        // With an AddRequest hook, the caller receives the batch and adds it. Otherwise the list
        // is updated directly after the settings are refreshed. Either way the batch is cleared,
        // so a second Flush adds nothing again.
        if (m_hooks.AddRequest) {
            m_hooks.AddRequest(TAddRequest::Files(m_files));
        } else {
            RefreshAddSettings();
            m_list.AddFilesToList(m_files, true);
        }
        m_files.clear();
    }

    void Warn(TArgumentProblem problem, const QString &subject, const QString &value = {},
              const QString &listFile = {}) const
    {
        if (m_hooks.Warning)
            m_hooks.Warning(TArgumentWarning{problem, subject, value, listFile});
    }

private:
    void LoadList(const QString &file)
    {
        // Files collected before the list go first, keeping the argument order.
        Flush();
        QStringList paths;
        // An unreadable list adds none of its lines and gives one warning naming the list.
        if (!ReadFileListPaths(file, paths)) {
            Warn(TArgumentProblem::ListFileUnreadable, file);
            return;
        }
        QStringList accepted;
        for (const QString &path : std::as_const(paths)) {
            // Each line is checked like an argument. Passing the list file makes its warnings name
            // the list as well.
            if (Accepts(path, file))
                accepted.append(path);
        }
        // m_files is empty after the Flush above, so this sets the batch to exactly the accepted
        // lines.
        m_files = accepted;
        Flush();
    }

    bool Accepts(const QString &file, const QString &listFile) const
    {
        const std::optional<TArgumentProblem> problem = FileProblem(file, m_list);
        if (problem)
            Warn(*problem, file, {}, listFile);
        return !problem;
    }

    // Tool switches may have changed the paths the analysis uses.
    void RefreshAddSettings()
    {
        TFileListAddSettings settings = FileListAddSettingsFromAppParams(m_params);
        // Only the fields derived from the tool paths are rebuilt from params; the worker-thread
        // count stays as the list had it.
        settings.WorkerThreads = m_list.AddSettings().WorkerThreads;
        m_list.SetAddSettings(settings);
    }

    TAppParams &m_params;
    TFileList &m_list;
    const TRunParamsHooks &m_hooks;
    QStringList m_files;
};

// The switches by name (what stands before "=", upper-cased).
const QStringList &SwitchNames()
{
    // These are matched against the part before "=", so "-SILENT=2" is known as "-SILENT". A name
    // missing here is reported as an unknown switch, both by Apply and by UnknownSwitches.
    static const QStringList names = {
        QStringLiteral("-FFMPEG"),      QStringLiteral("-FFPLAY"),
        QStringLiteral("-MEDIAINFO"),   QStringLiteral("-TOOLS"),
        QStringLiteral("-AUTOCONVERT"), QStringLiteral("-AUTOCLOSE"),
        QStringLiteral("-PROFILE"),     QStringLiteral("-OVERWRITE"),
        QStringLiteral("-SILENT"),      QStringLiteral("-OUTDIR"),
        QStringLiteral("-OUTFILE"),     QStringLiteral("-JOBS"),
        QStringLiteral("-FORMAT"),      QStringLiteral("-BITRATE"),
        QStringLiteral("-BITRATEMODE"), QStringLiteral("-LIST-PROFILES"),
        QStringLiteral("-KEEPPARTIAL")};
    return names;
}

// One switch argument, split into its name and what follows "=".
struct TSwitch
{
    QString Name;  // upper-cased, e.g. "-OVERWRITE"
    QString Upper; // the whole argument upper-cased
    QString Value; // without double quotes, case kept
    bool HasValue = false;

    // Is compares the whole upper-cased argument. A value thus matches in any case, but blanks
    // around the value make it fail: "-silent=true" matches "-SILENT=TRUE", while "-SILENT= 1"
    // does not.
    bool Is(std::initializer_list<const char *> texts) const
    {
        for (const char *t : texts)
            if (Upper == QLatin1String(t))
                return true;
        return false;
    }
};

TSwitch SplitSwitch(const QString &v)
{
    TSwitch sw;
    sw.Upper = UpperText(v);
    // The split is at the first "=", so a value may itself hold "=". For example,
    // "-OUTFILE=a=b.mp3" gives the name -OUTFILE and the value a=b.mp3.
    const qsizetype eq = v.indexOf(QLatin1Char('='));
    sw.HasValue = eq >= 0;
    sw.Name = UpperText(sw.HasValue ? v.left(eq) : v);
    if (sw.HasValue)
        sw.Value = SwitchValue(v, v.left(eq + 1));
    return sw;
}

class TSwitchParser
{
public:
    TSwitchParser(TAppParams &params, TMainControls &controls, const QString &autoText,
                  const TRunParamsHooks &hooks, const TPendingFiles &report)
        : m_params(params), m_run(params.RunParams), m_controls(controls), m_autoText(autoText),
          m_hooks(hooks), m_report(report)
    {}

    void Apply(const QString &v)
    {
        const TSwitch sw = SplitSwitch(v);
        // An unknown name is reported with the whole argument. A known switch whose value is
        // refused is reported with its name and value.
        if (!SwitchNames().contains(sw.Name)) {
            m_report.Warn(TArgumentProblem::UnknownSwitch, v);
            return;
        }
        if (!ApplyKnown(sw))
            m_report.Warn(TArgumentProblem::BadSwitchValue, sw.Name, sw.Value);
    }

private:
    // False when the switch does not take the value.
    bool ApplyKnown(const TSwitch &sw)
    {
        const QString &n = sw.Name;
        // These flags take no value, so "-AUTOCONVERT=1" is refused as a bad value.
        if (n == QLatin1String("-AUTOCONVERT") || n == QLatin1String("-AUTOCLOSE")) {
            if (sw.HasValue)
                return false;
            (n == QLatin1String("-AUTOCONVERT") ? m_run.bAutoConvert : m_run.bAutoClose) = true;
            return true;
        }
        if (n == QLatin1String("-OVERWRITE"))
            return ApplyOverwrite(sw);
        if (n == QLatin1String("-SILENT"))
            return ApplySilent(sw);
        if (n == QLatin1String("-JOBS"))
            return ApplyJobs(sw);
        if (n == QLatin1String("-FORMAT"))
            return ApplyFormat(sw);
        if (n == QLatin1String("-BITRATE"))
            return ApplyBitrate(sw);
        if (n == QLatin1String("-BITRATEMODE"))
            return ApplyBitrateMode(sw);
        if (n == QLatin1String("-LIST-PROFILES")) // the program lists them before it gets here
            return !sw.HasValue;
        if (n == QLatin1String("-KEEPPARTIAL"))
            return ApplyKeepPartial(sw);
        // An empty -OUTDIR= or -OUTFILE= clears what an earlier one set; the others name a file.
        const bool mayBeEmpty = n == QLatin1String("-OUTDIR") || n == QLatin1String("-OUTFILE");
        // Every remaining switch needs "=". A bare "-OUTDIR" is refused, while "-OUTDIR=" is taken
        // and clears the folder.
        if (!sw.HasValue || (sw.Value.isEmpty() && !mayBeEmpty))
            return false;
        if (n == QLatin1String("-FFMPEG")) {
            ApplyTool(m_params.ffmpeg, sw);
            // The flag is true only when ApplyTool took the path. A missing file keeps the earlier
            // path and leaves the flag false.
            m_params.RunParams.bFFmpegGiven = m_params.ffmpeg == sw.Value;
        } else if (n == QLatin1String("-FFPLAY"))
            ApplyTool(m_params.ffplay, sw);
        else if (n == QLatin1String("-MEDIAINFO"))
            ApplyTool(m_params.MediaInfoDll, sw);
        else if (n == QLatin1String("-TOOLS"))
            ApplyTools(sw);
        else if (n == QLatin1String("-PROFILE"))
            ApplyProfile(sw);
        else if (n == QLatin1String("-OUTDIR"))
            m_run.OutDir = TidyPath(ExpandHomeFolder(sw.Value));
        else if (n == QLatin1String("-OUTFILE"))
            m_run.OutFile = ExpandHomeFolder(sw.Value);
        return true;
    }

    bool ApplyOverwrite(const TSwitch &sw)
    {
        // Only these spellings are taken, in any case. "-overwrite=skip" sets opSkip, and
        // "-OVERWRITE=3" is refused, keeping the earlier mode.
        if (sw.Is({"-OVERWRITE=0", "-OVERWRITE=FALSE", "-OVERWRITE=RENAME"}))
            m_run.Overwrite = opRename;
        else if (sw.Is({"-OVERWRITE=1", "-OVERWRITE=TRUE", "-OVERWRITE=OVERWRITE"}))
            m_run.Overwrite = opOverwrite;
        else if (sw.Is({"-OVERWRITE=2", "-OVERWRITE=SKIP"}))
            m_run.Overwrite = opSkip;
        else
            return false;
        // The flag is set only when one of the modes above was taken.
        m_run.bOverwriteParams = true;
        return true;
    }

    bool ApplySilent(const TSwitch &sw)
    {
        // "-SILENT" with no value counts as level 1.
        if (sw.Is({"-SILENT=0", "-SILENT=FALSE"}))
            m_run.Silent = 0;
        else if (sw.Is({"-SILENT", "-SILENT=1", "-SILENT=TRUE"}))
            m_run.Silent = 1;
        else if (sw.Is({"-SILENT=2", "-SILENT=NOERRORS"}))
            m_run.Silent = 2;
        else
            return false;
        return true;
    }

    // -KEEPPARTIAL=0 removes the part converted before an abort; 1 (the default) keeps it.
    bool ApplyKeepPartial(const TSwitch &sw)
    {
        if (sw.Is({"-KEEPPARTIAL=0", "-KEEPPARTIAL=FALSE"}))
            m_run.KeepPartial = false;
        else if (sw.Is({"-KEEPPARTIAL=1", "-KEEPPARTIAL=TRUE"}))
            m_run.KeepPartial = true;
        else
            return false;
        return true;
    }

    // -JOBS=<n>: conversions side by side; 0 or AUTO the processor cores.
    bool ApplyJobs(const TSwitch &sw)
    {
        if (!sw.HasValue)
            return false;
        const QString value = sw.Value.trimmed();
        // AUTO in any case stores 0, the same as "-JOBS=0".
        if (value.compare(QLatin1String("AUTO"), Qt::CaseInsensitive) == 0) {
            m_run.SimultaneousConversions = 0;
            return true;
        }
        bool ok = false;
        const int n = value.toInt(&ok);
        // "-JOBS=4" stores 4. A value that is non-numeric, negative or above
        // MaxSimultaneousConversions is refused, and the earlier value stays.
        if (!ok || n < 0 || n > MaxSimultaneousConversions)
            return false;
        m_run.SimultaneousConversions = n;
        return true;
    }

    bool ApplyFormat(const TSwitch &sw)
    {
        // The trimmed, lower-cased value is looked up in the format words, and its position is the
        // format number. "-FORMAT=MP3" matches "mp3". The lookup result is used only when "=" was
        // given.
        const qsizetype index = OutputFormatWords().indexOf(sw.Value.trimmed().toLower(), 0);
        if (!sw.HasValue || index < 0)
            return false;
        m_run.OutputFormat = int(index);
        return true;
    }

    // -BITRATE=<kbit/s|AUTO>: a rate of the bit-rate list.
    bool ApplyBitrate(const TSwitch &sw)
    {
        const QString value = sw.Value.trimmed();
        if (!sw.HasValue || value.isEmpty())
            return false;
        if (value.compare(QLatin1String("AUTO"), Qt::CaseInsensitive) == 0) {
            // This is the same autoText that CheckBitrateChoice and ApplyEncoderChoices compare
            // against, which is how they skip an AUTO rate.
            m_run.AudioBitrate = m_autoText;
            return true;
        }
        // Which format's list applies is known only after every switch (see CheckBitrateChoice).
        if (!AllAudioBitrates().contains(value))
            return false;
        // The rate is stored trimmed, and it matched an entry of the combined list exactly, for
        // example "128".
        m_run.AudioBitrate = value;
        return true;
    }

    bool ApplyBitrateMode(const TSwitch &sw)
    {
        if (sw.Is({"-BITRATEMODE=CBR"}))
            m_run.BitrateMode = bmCbr;
        else if (sw.Is({"-BITRATEMODE=ABR"}))
            m_run.BitrateMode = bmAbr;
        else if (sw.Is({"-BITRATEMODE=VBR"}))
            m_run.BitrateMode = bmPreset;
        else
            return false;
        return true;
    }

    void ApplyTool(QString &field, const TSwitch &sw)
    {
        // A missing file leaves the field as it was and gives a warning.
        if (IsFile(sw.Value))
            field = sw.Value;
        else
            m_report.Warn(TArgumentProblem::SwitchValueNotFound, sw.Name, sw.Value);
    }

    void ApplyTools(const TSwitch &sw)
    {
        const QString dir = TidyPath(sw.Value);
        if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
            m_report.Warn(TArgumentProblem::SwitchValueNotFound, sw.Name, sw.Value);
            return;
        }
        // The check above gives a warning for a missing folder; ApplyToolsDir tidies the raw value
        // again itself.
        ApplyToolsDir(m_params, sw.Value);
    }

    void ApplyProfile(const TSwitch &sw)
    {
        // DEFAULT in any case resets the encoder settings through the hook when one is set, and
        // otherwise directly on the controls.
        if (UpperText(sw.Value) == QLatin1String("DEFAULT")) {
            if (m_hooks.DefaultEncoderSettings)
                m_hooks.DefaultEncoderSettings();
            else
                SetDefaultParams(m_controls, m_autoText);
            return;
        }
        const QString file = ResolveProfileArgument(sw.Value, m_params.ProfilesDir);
        // An empty result means neither the given path nor the profiles folder holds the file.
        if (file.isEmpty()) {
            m_report.Warn(TArgumentProblem::SwitchValueNotFound, sw.Name, sw.Value);
            return;
        }
        // The profile writes the encoder controls now. -FORMAT=, -BITRATE= and -BITRATEMODE= are
        // applied over them only after every argument, wherever -PROFILE= stands.
        LoadProfile(file, m_controls.Encoder, m_autoText);
        if (m_hooks.ProfileLoaded)
            m_hooks.ProfileLoaded();
    }

    // The members are references, so the parser must not outlive ParseRunParams' locals or the
    // caller's objects. m_report is used only for its Warn.
    TAppParams &m_params;
    TRunParams &m_run;
    TMainControls &m_controls;
    const QString &m_autoText;
    const TRunParamsHooks &m_hooks;
    const TPendingFiles &m_report;
};

// Arguments are trimmed before this comparison, so " -- " also ends the switches.
const QString EndOfSwitches = QStringLiteral("--");

// The encoder choices of the command line go over the profile and the last session, wherever
// they stand among the switches. A bit rate asked for without a mode needs a mode that uses it.
void ApplyEncoderChoices(TRunParams &run, TEncoderControls &c, const QString &autoText)
{
    // A negative format or mode and an empty rate mean that the value was not given.
    if (run.OutputFormat < 0 && run.AudioBitrate.isEmpty() && run.BitrateMode < 0)
        return;
    run.bEncoderChosen = true;
    // The controls are saved before any choice so that EncoderSettingsToKeep can restore them.
    run.EncoderBeforeChoices = c;
    // Take -BITRATE=192 without -BITRATEMODE= while the controls use the VBR preset. The mode
    // becomes CBR so that the rate is used. An AUTO rate or an explicit mode leaves the mode
    // alone.
    if (run.BitrateMode < 0 && !run.AudioBitrate.isEmpty() && run.AudioBitrate != autoText &&
        c.BitrateMode == bmPreset)
        run.BitrateMode = bmCbr;
    if (run.OutputFormat >= 0)
        c.OutputFormat = run.OutputFormat;
    if (run.BitrateMode >= 0)
        c.BitrateMode = run.BitrateMode;
    if (!run.AudioBitrate.isEmpty())
        c.AudioBitrate = run.AudioBitrate;
}

// -BITRATE= names a rate of the list of the format the run ends up with; a rate only other
// formats offer is refused like any unknown rate (and the profile's rate stays).
void CheckBitrateChoice(TRunParams &run, const TEncoderControls &c, const QString &autoText,
                        const TPendingFiles &report)
{
    if (run.AudioBitrate.isEmpty() || run.AudioBitrate == autoText)
        return;
    // The format from -FORMAT= wins; otherwise the controls' format applies.
    const int format = run.OutputFormat >= 0 ? run.OutputFormat : c.OutputFormat;
    // The list's first entry is skipped and the rate must be among the rest. For example,
    // -BITRATE=510 with MP3 output is refused when the MP3 list lacks 510.
    if (AudioBitrateItemsFor(format, autoText).mid(1).contains(run.AudioBitrate))
        return;
    report.Warn(TArgumentProblem::BadSwitchValue, QStringLiteral("-BITRATE"), run.AudioBitrate);
    // Clearing the rate makes it no longer a choice, so ApplyEncoderChoices keeps the profile's
    // rate. This is why the check runs first.
    run.AudioBitrate.clear();
}

bool IsSwitchArgument(const QString &argument)
{
    // An argument that starts with "-" but names an existing file is a file, not a switch.
    return argument.trimmed().startsWith(QLatin1Char('-')) && !NamesExistingFile(argument);
}

} // namespace

QString ArgumentWarningText(const TArgumentWarning &warning, const TCommandLineModuleStrings &texts)
{
    // For a line from a list file, the subject is wrapped through texts.ListEntry together with
    // the list's name.
    const QString subject = warning.ListFile.isEmpty()
                                ? warning.Subject
                                : FormatMsg(texts.ListEntry, warning.Subject, warning.ListFile);
    switch (warning.Problem) {
    case TArgumentProblem::UnknownSwitch:
        return FormatMsg(texts.UnknownSwitch, subject);
    case TArgumentProblem::BadSwitchValue:
        return FormatMsg(texts.BadSwitchValue, subject, warning.Value);
    case TArgumentProblem::SwitchValueNotFound:
        return FormatMsg(texts.SwitchValueNotFound, subject, warning.Value);
    case TArgumentProblem::FileNotFound:
        return FormatMsg(texts.FileNotFound, subject);
    case TArgumentProblem::FileIsFolder:
        return FormatMsg(texts.FileIsFolder, subject);
    case TArgumentProblem::NotARegularFile:
        return FormatMsg(texts.NotARegularFile, subject);
    case TArgumentProblem::FileNotAccepted:
        return FormatMsg(texts.FileNotAccepted, subject);
    case TArgumentProblem::FileNeedsAcceptAll:
        return FormatMsg(texts.FileNeedsAcceptAll, subject);
    case TArgumentProblem::NameNotUtf8:
        return FormatMsg(texts.NameNotUtf8, subject);
    case TArgumentProblem::ListFileUnreadable:
        return FormatMsg(texts.ListFileUnreadable, subject);
    }
    // This is reached only for a value outside the enumerators handled above.
    return subject;
}

QString ResolveProfileArgument(const QString &value, const QString &profilesDir)
{
    if (value.isEmpty())
        return {};
    QString file = value;
    // "talk" becomes "talk.ini", while "talk.INI" stays as given.
    if (UpperText(QFileInfo(file).suffix()) != QLatin1String("INI"))
        file += QStringLiteral(".ini");
    // The name is tried as a path first, relative to the current folder. Only a name without "/"
    // is then looked up in the profiles folder. A missing "sub/x" gives an empty result.
    if (!IsFile(file) && !file.contains(QLatin1Char('/')))
        file = profilesDir + QLatin1Char('/') + file;
    return IsFile(file) ? file : QString();
}

void ParseRunParams(const QStringList &arguments, TAppParams &params, TFileList &list,
                    TMainControls &controls, const QString &autoText, const TRunParamsHooks &hooks)
{
    TPendingFiles pending(params, list, hooks);
    TSwitchParser switches(params, controls, autoText, hooks, pending);
    bool switchesEnded = false;

    for (const QString &argument : arguments) {
        // The trimmed text decides the kind of argument. The untrimmed argument goes to
        // AddArgument, so file names with outer blanks survive.
        const QString v = argument.trimmed();
        // Only the first "--" ends the switches; a later one is handled as a file name.
        if (!switchesEnded && v == EndOfSwitches) {
            switchesEnded = true;
            continue;
        }
        if (v.isEmpty())
            continue;
        // Any argument after "--" is a file, even one that starts with "-".
        if (switchesEnded || !v.startsWith(QLatin1Char('-')) || NamesExistingFile(argument)) {
            pending.AddArgument(argument);
            continue;
        }
        // Files before a switch are added before the switch acts. In "a.flv -FFMPEG=x b.flv",
        // a.flv is added with the earlier tool paths.
        pending.Flush();
        switches.Apply(v);
    }
    pending.Flush();
    // This must run before ApplyEncoderChoices so that a refused rate is cleared and not applied.
    CheckBitrateChoice(params.RunParams, controls.Encoder, autoText, pending);
    ApplyEncoderChoices(params.RunParams, controls.Encoder, autoText);
}

bool IsHelpArgument(const QString &argument)
{
    // The argument is lower-cased, so "-H" and "--HELP" also count.
    const QString a = argument.trimmed().toLower();
    return a == QLatin1String("--help") || a == QLatin1String("-help") ||
           a == QLatin1String("-h") || a == QLatin1String("-?");
}

bool AsksForProfileList(const QStringList &arguments)
{
    for (const QString &a : arguments) {
        const QString u = UpperText(a.trimmed());
        // The scan stops at "--". A "-LIST-PROFILES" that names an existing file does not count.
        if (u == EndOfSwitches)
            break;
        if (u == QLatin1String("-LIST-PROFILES") && !NamesExistingFile(a))
            return true;
    }
    return false;
}

QStringList UnknownSwitches(const QStringList &arguments)
{
    QStringList unknown;
    for (const QString &a : arguments) {
        const QString v = a.trimmed();
        if (v == EndOfSwitches)
            break;
        // Files, help, --version and --tools are handled elsewhere, so they are never reported
        // here.
        if (!IsSwitchArgument(a) || IsHelpArgument(v) || v == QLatin1String("--version") ||
            v == QLatin1String("--tools"))
            continue;
        if (!SwitchNames().contains(SplitSwitch(v).Name))
            unknown << v;
    }
    return unknown;
}

QString ExpandHomeFolder(const QString &value)
{
    if (value == QLatin1String("~"))
        return QDir::homePath();
    // Only "~" alone or a leading "~/" is expanded, so "~user" stays. "~/Music" becomes the home
    // path plus "/Music".
    if (value.startsWith(QLatin1String("~/")))
        return QDir::homePath() + value.mid(1);
    return value;
}

QStringList OutputFormatWords()
{
    // In the order of the output-format list; the words the profiles store, lower-cased.
    QStringList words;
    // The index equals the format number that ApplyFormat stores, so the order must follow the
    // format numbers.
    for (int format = 0; format < OutputFormatCount; ++format)
        words << OutputFormatWord(format).toLower();
    return words;
}

bool IsEncoderChoiceWarning(const TArgumentWarning &warning)
{
    // Only bad-value and not-found warnings for the four switches that choose encoder settings are
    // picked out.
    if (warning.Problem != TArgumentProblem::BadSwitchValue &&
        warning.Problem != TArgumentProblem::SwitchValueNotFound)
        return false;
    return warning.Subject == QLatin1String("-PROFILE") ||
           warning.Subject == QLatin1String("-FORMAT") ||
           warning.Subject == QLatin1String("-BITRATE") ||
           warning.Subject == QLatin1String("-BITRATEMODE");
}

QStringList ValidSwitchValues(const QString &switchName, const QString &profilesDir,
                              const QString &lastProfileFile)
{
    if (switchName == QLatin1String("-FORMAT"))
        return OutputFormatWords();
    if (switchName == QLatin1String("-BITRATEMODE"))
        return {QStringLiteral("CBR"), QStringLiteral("ABR"), QStringLiteral("VBR")};
    if (switchName == QLatin1String("-BITRATE"))
        return QStringList{QStringLiteral("AUTO")} + AllAudioBitrates();
    // Any other switch has no list of values, so the result is empty.
    if (switchName != QLatin1String("-PROFILE"))
        return {};
    // "default" comes first, then each profile's file name without its last suffix, which is the
    // name ResolveProfileArgument finds in the profiles folder.
    QStringList names{QStringLiteral("default")};
    for (const TProfileInfo &info : GetProfiles(profilesDir, lastProfileFile).ProfileInfos)
        names << QFileInfo(info.ShortFileName).completeBaseName();
    return names;
}

TEncoderControls EncoderSettingsToKeep(const TRunParams &run, const TEncoderControls &current)
{
    TEncoderControls kept = current;
    if (!run.bEncoderChosen)
        return kept;
    const TEncoderControls &before = run.EncoderBeforeChoices;
    // A chosen value is undone only while the control still holds it. If -FORMAT=wav ran and the
    // user then picked mp3, mp3 is kept; if wav is still set, the earlier format comes back.
    if (run.OutputFormat >= 0 && current.OutputFormat == run.OutputFormat)
        kept.OutputFormat = before.OutputFormat;
    if (run.BitrateMode >= 0 && current.BitrateMode == run.BitrateMode)
        kept.BitrateMode = before.BitrateMode;
    if (!run.AudioBitrate.isEmpty() && current.AudioBitrate == run.AudioBitrate)
        kept.AudioBitrate = before.AudioBitrate;
    return kept;
}

QString ProfileListText(const QString &profilesDir, const QString &lastProfileFile,
                        const QString &defaultText)
{
    QList<QPair<QString, QString>> rows{{QStringLiteral("default"), defaultText}};
    for (const TProfileInfo &info : GetProfiles(profilesDir, lastProfileFile).ProfileInfos) {
        QString display = ExpandProfileText(info.DisplayName);
        // Runs of whitespace, line breaks included, become one blank, so each profile takes one
        // line.
        display.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
        rows.append({QFileInfo(info.ShortFileName).completeBaseName(), display.trimmed()});
    }
    // A tab between the two: names may hold blanks, and a script takes the first field.
    QString text;
    for (const auto &row : std::as_const(rows))
        text += row.first + u'\t' + row.second + u'\n';
    return text;
}

bool IsUnattendedCommandLine(const QStringList &arguments)
{
    bool convert = false;
    bool close = false;
    for (const QString &a : arguments) {
        const QString u = UpperText(a.trimmed());
        if (u == EndOfSwitches)
            break;
        // An argument naming an existing file is skipped, even if it reads "-AUTOCONVERT".
        if (NamesExistingFile(a))
            continue;
        convert = convert || u == QLatin1String("-AUTOCONVERT");
        close = close || u == QLatin1String("-AUTOCLOSE");
    }
    // Both flags must appear exactly, without a value, before any "--".
    return convert && close;
}

QString CommandLineHelpText()
{
    // The switch list here is a literal, apart from the leading full name. A change to the
    // switches parsed by TSwitchParser needs the matching change here.
    return AppInfo::FullName() +
           QStringLiteral(R"( - converts Flash videos and other media files into MP3, WAV or
their original audio stream with ffmpeg.

Usage: quelvo [switches] [--] [files and .lst file lists]
       quelvo -AUTOCONVERT -AUTOCLOSE -FORMAT=mp3 -OUTDIR=~/Music talk.flv

Switches (case does not matter; values keep their case, double quotes are removed):
  --                     ends the switches: every later argument is a file, even one
                         that begins with "-"
  -AUTOCONVERT           convert every checked file at start
  -AUTOCLOSE             close after the conversion run; settings are not saved
                         (-AUTOCONVERT together with -AUTOCLOSE runs without any window)
  -PROFILE=<name|file>   load encoder settings: a profile file, or a name in the profiles
                         folder (".ini" is added); -PROFILE=DEFAULT resets the encoder settings
  -LIST-PROFILES         print the names -PROFILE= takes, with their display names
  -FORMAT=<format>       output format for this run: mp3, wav, extract (the original
                         audio stream), opus, flac, aac (.m4a) or vorbis (.ogg)
  -BITRATE=<kbit/s>      bit rate for this run as the format's bit-rate list offers (MP3
                         8 to 320, Opus 6 to 510, AAC and Vorbis 32 to 320), or AUTO;
                         with the VBR mode, MP3 uses CBR unless -BITRATEMODE= says so
  -BITRATEMODE=<mode>    MP3 bit-rate mode for this run: CBR, ABR or VBR (a LAME preset)
                         (-FORMAT=, -BITRATE= and -BITRATEMODE= go over the profile and
                         the last session, and are never saved)
  -OUTDIR=<folder>       write every output into this folder (created when missing;
                         a leading ~/ means the home folder)
  -OUTFILE=<name>        output file name for every input (with -AUTOCONVERT)
  -OVERWRITE=<mode>      an existing output is renamed (0, FALSE, RENAME), overwritten
                         (1, TRUE, OVERWRITE) or skipped (2, SKIP)
  -SILENT[=<level>]      0/FALSE normal; 1/TRUE (or -SILENT alone) no progress window;
                         2/NOERRORS also no error window and no folder message
  -JOBS=<n>              conversions that run side by side: 1 one after the other,
                         0 or AUTO as many as there are processor cores (the setting
                         "Simultaneous conversions" otherwise)
  -KEEPPARTIAL=0         after an abort, remove the part converted so far (by default
                         it is kept as <name>.partial.<ext>)
  -FFMPEG=<file>         the ffmpeg executable to use
  -FFPLAY=<file>         the ffplay executable to use
  -MEDIAINFO=<file>      the MediaInfo library to use
  -TOOLS=<folder>        the tools folder (FFmpeg/ffmpeg, FFmpeg/ffplay, MediaInfo/...)

Other options:
  --help, -help, -h, -?  this text
  --version              the program's version
  --tools                where each tool was found

An argument that names an existing file is a file, whatever it looks like. A file that is
missing, a folder or of a type not accepted is left out with a warning, and so is every line
of a file list that names no such file (relative names mean the current folder); an unknown
switch or a value a switch does not take is ignored with a warning.

Without windows (-AUTOCONVERT -AUTOCLOSE) the progress and the warnings go to standard
error unless -SILENT=2, and so does the error log after failures. Working files that an
earlier run left behind (".<name>.quelvo-*.<ext>", after a crash or a kill) are removed
from the output folders, and said so. SIGINT, SIGTERM and SIGHUP abort the run.

Exit status:
  0  every file was converted or skipped
  1  a file failed, a name could not be read (not valid UTF-8) or the run was aborted
  2  the run could not start: no ffmpeg, an output folder that cannot be made, nothing to
     convert, or a -PROFILE=, -FORMAT=, -BITRATE= or -BITRATEMODE= that names nothing valid
     (then nothing is converted and the valid values are listed)

The environment variable QUELVO_SETTINGS_DIR names another folder for Quelvo.ini and the
profiles folder.
)");
}
