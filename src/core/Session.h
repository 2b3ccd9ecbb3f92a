#pragma once

#include "convert/Driver.h"
#include "convert/ErrorLog.h"
#include "core/CommandLine.h"
#include "filelist/FileAdder.h"
#include "filelist/FileList.h"
#include "settings/AppParams.h"
#include "settings/AppStrings.h"
#include "settings/EncoderControls.h"
#include "settings/WindowState.h"

#include <QLocale>
#include <QObject>
#include <QSize>
#include <QStringList>

// Where a session finds its files and what it starts with.
struct TSessionOptions
{
    QString ProgramDir;       // empty: the folder of the running executable
    QString SettingsDir;      // empty: $QUELVO_SETTINGS_DIR, else the program's own choice
    QSize Screen{1920, 1080}; // the screen the main window opens on (stored bounds are checked)
    QLocale Locale = QLocale::system(); // picks the language on a first run
    // Files named on the command line are added through FileAdder(): Start returns while they
    // are still being analysed (FileAdder().IsAdding()). Off: Start waits for them. The main
    // window always turns it on.
    bool AddFilesInBackground = false;
    // The program started as the probe helper ("--probe-helper"), which analyses added files and
    // the sources of the tag copy without a tool start per file. Empty: the running quelvo
    // (DefaultProbeHelperProgram); when there is none, the tools analyse every file.
    QString ProbeHelper;
};

// The environment variable naming the folder of Quelvo.ini and the profiles.
inline constexpr const char *SettingsDirVariable = "QUELVO_SETTINGS_DIR";

// One running program's state: the application parameters, the controls record, the strings, the
// file list and the error log, with the start-up and close sequences that fill and keep them.
// The terminal run and the main window are two front ends over one session; it lives on the
// main thread and hands out its parts, it does not wrap them.
class TSession : public QObject
{
    Q_OBJECT
public:
    explicit TSession(QObject *parent = nullptr);
    ~TSession() override;

    // Start-up, in this order: application parameters, tool paths, first run, language, list
    // files, controls, the last-session profile, the settings file, the command line (which may
    // add files and load a profile; see TSessionOptions::AddFilesInBackground).
    void Start(const QStringList &arguments, const TSessionOptions &options = {});
    // The settings file a session started with these options would use (nothing is read).
    static QString SettingsFileOf(const TSessionOptions &options);

    // Close: a running add is aborted; then the settings file, the list files and the
    // last-session profile, each written atomically (settings and profile not after -AUTOCLOSE).
    // False when one of them could not be written (the others are still written).
    bool Close();
    // The list takes the parameters' adding settings (analysis, accepted files, chapters) again
    // after they were changed; the next adding uses them.
    void ApplyAddSettings();

    TAppParams &Params() { return m_params; }
    const TAppParams &Params() const { return m_params; }
    TMainControls &Controls() { return m_controls; }
    const TMainControls &Controls() const { return m_controls; }
    TAppStrings &Strings() { return m_strings; }
    const TAppStrings &Strings() const { return m_strings; }
    TFileList &FileList() { return m_list; }
    const TFileList &FileList() const { return m_list; }
    // Adds files to FileList() without blocking this thread (the window's adding actions).
    TFileAdder &FileAdder() { return m_adder; }
    TErrorLog &ErrorLog() { return m_log; }
    const TErrorLog &ErrorLog() const { return m_log; }
    TWindowState &WindowState() { return m_window; }
    const TWindowState &WindowState() const { return m_window; }

    // The arguments of the command line that had no effect, in order (see ParseRunParams).
    const QList<TArgumentWarning> &ArgumentWarnings() const { return m_argumentWarnings; }

    // The tools as resolved at start (and again after a settings change: ResolveTools).
    const TToolPaths &ToolPaths() const { return m_tools; }
    void ResolveTools();

    // Converts the checked rows of FileList() (the window's "Convert"); it reads the records
    // above when a run starts.
    TConversionDriver &Driver() { return m_driver; }

private:
    void UseSettingsDir(const QString &dir);
    static QString SettingsDirOf(const TSessionOptions &options);

    TAppParams m_params;
    TToolPaths m_tools;
    TMainControls m_controls;
    TAppStrings m_strings;
    TFileList m_list;
    TFileAdder m_adder{m_list}; // after m_list: it stops its workers before the list goes
    TErrorLog m_log;
    TWindowState m_window;
    QList<TArgumentWarning> m_argumentWarnings;
    // Last: a run still going is aborted before the records it reads go.
    TConversionDriver m_driver{m_list, m_controls, m_params, m_tools, m_log};
};
