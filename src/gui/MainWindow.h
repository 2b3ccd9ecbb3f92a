#pragma once

#include "convert/BatchScript.h"
#include "convert/ConversionJob.h"
#include "filelist/FileAdder.h"
#include "gui/FormErrors.h"
#include "settings/FileListColumns.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <array>
#include <functional>
#include <memory>

class TSession;
struct TSessionOptions;
class TConversionDriver;
class TConversionUi;
class TNotifier;
class TFileGrid;
class TFormProgress;
class TFormCheckUpdate;
class TFormAbout;
class TFormOptions;
class TFormFileInfo;
class TFormCmdLine;
class TFormToolsInfo;
class TPreviewPlayer;
class TWindowConversionUi;
class TDesktopFileIconProvider;
class TSettingsPanels;
class TStyledSplitter;
class TVisualStyles;
struct TAddRequest;
class QAction;
class QMenu;
class QMessageBox;
class QSplitter;
class QSystemTrayIcon;
class QToolBar;
class QToolButton;

// What the main window asks of the desktop. Tests replace the members so that no dialog blocks and
// nothing is opened; an empty member falls back to the desktop's own.
struct TMainWindowHooks
{
    // Multiple selection; an empty list when cancelled.
    std::function<QStringList(QWidget *parent, const QString &caption, const QString &dir,
                              const QString &filter)>
        OpenFiles;
    std::function<QString(QWidget *parent, const QString &caption, const QString &dir)>
        ChooseFolder;
    std::function<QString(QWidget *parent, const QString &caption, const QString &dir,
                          const QString &filter)>
        OpenFile;
    // Asks before overwriting; an empty text when cancelled.
    std::function<QString(QWidget *parent, const QString &caption, const QString &dir,
                          const QString &filter, const QString &defaultSuffix)>
        SaveFile;
    std::function<void(QWidget *parent, const QString &caption, const QString &text)> Warning;
    std::function<void(const QUrl &url)> OpenUrl; // web pages, files and folders
    // Shows a file selected in the desktop's file manager; false when no file manager took the
    // call (the folder is then opened with OpenUrl). Default: FileManager1.ShowItems on D-Bus.
    std::function<bool(const QString &file)> ShowInFileManager;
    // The errors window's save dialog and warnings (its Warning falls back to the one above).
    TFormErrorsHooks ErrorsWindow;
    // The after-conversion choice "Shut down the computer" (default: SystemPowerOff).
    std::function<void()> PowerOff;
};

// The window the user works in: menus, tool bar, the file list with its footer, the settings
// panel on the right, the tray icon; the close sequence writes what the session keeps.
class TFormMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFormMain(TSession &session, TMainWindowHooks hooks = {}, QWidget *parent = nullptr);
    ~TFormMain() override;

    // Runs the session's start-up (language, settings, command line) and lays the window out
    // from what it read. The files of the command line are added in the background, as a drop
    // is (IsAdding() is on when Start returns with files to add): the window shows at once and
    // their rows arrive as their analyses end. -AUTOCONVERT converts once they all are listed.
    void Start(const QStringList &arguments, const TSessionOptions &options);

    TFileGrid *Grid() const { return m_grid; }
    TSettingsPanels *Panels() const { return m_panels; }
    QAction *Action(const QString &name) const; // by its name, e.g. "actCheckAll"
    QMenu *ListPopup() const { return m_listPopup; }
    QMenu *ColumnPopup() const { return m_columnPopup; }

    // Applies the enabling rules to every action and recomputes the footer. Every handler that
    // changes the list, the selection or a setting the rules read calls it.
    void InitControls();

    // The lock around a conversion run.
    void DisableAll();
    void EnableAll();

    // Adds dropped local files, folders and .lst lists; false (nothing done) while an adding or a
    // run is in progress or when no local file is among the urls.
    bool DropUrls(const QList<QUrl> &urls);
    bool IsAdding() const { return m_adding; }

    // The dialogs' start folder (add files, add folder, list files).
    void UpdateInitialFolders(const QString &dir);
    QString InitialFolder() const { return m_initialDir; }

    bool StaysOnTop() const { return m_stayOnTop; }
    TFormOptions *OptionsWindow() const { return m_options; }

    // The session's strings hold a new language: the list's texts, this window, its panels and
    // the windows it owns take their texts again, then LanguageChanged tells every other window.
    void SetLanguage();

    // Switches to the visual style (stored as the style name) and recolours every open window;
    // the main window stays where it is. A name no style file has keeps the look but still
    // gives the windows the colours of its key.
    void ApplyStyle(const QString &name);
    // This window's program-drawn controls in the colours of the style's scheme.
    void SetStyleColors(const QString &name);
    const TVisualStyles &Styles() const { return *m_styles; }

    // The error window: the driver's calls at the start and the end of a run land here.
    TFormErrors *FormErrors() const { return m_formErrors; }
    // The file information, command-line and tools windows, and the playback.
    TFormFileInfo *FormFileInfo() const { return m_formFileInfo; }
    TFormCmdLine *FormCmdLine() const { return m_formCmdLine; }
    TFormToolsInfo *FormToolsInfo() const { return m_formToolsInfo; }
    TPreviewPlayer *Player() const { return m_player; }
    void SetErrorWindowCaption(const QString &caption);
    void ShowErrorWindow(const QString &caption, bool modal);

    // The window's conversion driver (the batch pass runs through it) and the notifier that
    // tells the desktop when one of its runs has ended.
    TConversionDriver &Driver() const;
    TNotifier *Notifier() const { return m_notifier; }

    // "Save batch script..." and "Save job list...": asks for the file, then runs the batch pass.
    void SaveBatch(TBatchFormat format);

    // "Convert": converts the checked rows through the session's driver; false when nothing
    // started (a run or an adding in progress).
    bool Convert();
    bool ConversionRunning() const { return m_conversionRunning; }
    // A close from outside the window (a termination signal): a running conversion is aborted
    // as the Abort button does, and the window closes once the run has cleaned up; nothing waits
    // for the user (not even a modal error window).
    void AbortRunAndClose();
    // Another start of the program handed over its files: the window comes to the front and
    // adds them (after an adding or a run in progress).
    void OpenFromOtherStart(const QStringList &files);
    TFormProgress *ProgressWindow() const { return m_progress; }
    // The run's window side; the error window connects itself here (SetErrorWindowHooks).
    TWindowConversionUi *RunUi() const { return m_runUi.get(); }
    // "Check for updates..." and "About...": made on first use, then kept.
    TFormCheckUpdate *CheckUpdateWindow();
    TFormAbout *AboutWindow();

Q_SIGNALS:
    // After SetLanguage: a secondary window connects its own SetLang here.
    void LanguageChanged();
    void AddingChanged(bool adding);
    // A conversion run has ended, after its clean-up and the after-run steps (the driver's
    // Finished, passed on).
    void ConversionFinished(const TConversionResult &result);

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QAction *NewAction(const char *name, const QKeySequence &keys = {});
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreatePopups();
    void CreateTray();
    void CreateRunParts();
    void CreateCentralWidgets();
    void ConnectActions();
    void ApplyLanguage();
    void ApplyWindowState();
    void ApplyColumns();
    void StoreWindowState();
    void StoreColumns();
    void RunCloseSequence();
    // Closing while a conversion runs: "Abort and quit" or "Keep converting", without blocking.
    void AskAbortAndQuit();
    void CreateRunWindows();
    void ConnectErrorWindow();
    void ConversionEnded(const TConversionResult &result);
    void StartAutoConvert();
    void RemoveLeftovers(const QStringList &folders);

    void InitColVisibleActions();
    void SetColumnVisible(int column, bool visible);
    QMenu *NewColumnsMenu(QWidget *parent);

    // The one place the window starts an adding: it locks the adding actions, keeps the window
    // live and follows the list while work() adds.
    void RunAdding(const TAddRequest &request);
    // Locks the adding actions and follows the adder until it is done.
    void FollowAdding();
    void AddingEnded(bool aborted);
    // The files the adding left out, named in one message (with a way to accept their type).
    void TellLeftOut();
    bool CanAdd() const;

    void AddFiles();
    void AddFolder();
    void LoadFileList();
    void SaveFileList();
    void ExploreDirectory();
    void CreateInfoWindows();
    void ToggleFileInfo();
    void ToggleCmdLine();
    void RefreshCmdLine();
    void FollowSelection();
    void ShowToolsInfo();
    void Play();
    int SelectedRow() const; // the focused row when it is selected, else -1
    void ToggleStayOnTop();
    void ShowOptions();
    void MinimizeToTray();
    void ShowHideMainWindow();
    void EscPressed();
    void ToggleErrorWindow();
    void BatchFinished(const QString &fileName);
    void OpenIconCell(const QModelIndex &index);
    void Warn(const QString &text);
    void OpenUrl(const QUrl &url);

    // Each file dialog starts where it was last used, else where the last adding was, else in the
    // home folder.
    QString DialogFolder(const QString &dialog) const;
    void RememberDialogFolder(const QString &dialog, const QString &path, bool isFolder);

    QString OpenFilesFilter() const;
    QString ListFileFilter() const;
    static QString DialogCaption(const QAction *action);

    TSession &m_session;
    TMainWindowHooks m_hooks;
    std::shared_ptr<TDesktopFileIconProvider> m_icons;

    TFileGrid *m_grid = nullptr;
    TFormProgress *m_progress = nullptr;
    TFormOptions *m_options = nullptr;
    std::unique_ptr<TWindowConversionUi> m_runUi;
    QWidget *m_settingsPanel = nullptr;
    TSettingsPanels *m_panels = nullptr; // the settings panel and the metadata panel
    TStyledSplitter *m_splitter = nullptr;
    std::unique_ptr<TVisualStyles> m_styles;
    QToolBar *m_toolBar = nullptr;
    QToolButton *m_btnHomePage = nullptr;
    QToolButton *m_btnFacebook = nullptr;
    QToolButton *m_btnStayOnTop = nullptr;
    QMenu *m_mnuFile = nullptr;
    QMenu *m_mnuFileList = nullptr;
    QMenu *m_mnuEncoder = nullptr;
    QMenu *m_mnuHelp = nullptr;
    QList<QMenu *> m_columnsMenus;
    QMenu *m_listPopup = nullptr;
    QMenu *m_columnPopup = nullptr;
    QMenu *m_trayPopup = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    TFormErrors *m_formErrors = nullptr;
    TFormCheckUpdate *m_formCheckUpdate = nullptr;
    TFormAbout *m_formAbout = nullptr;
    QPointer<QMessageBox> m_closeQuestion;
    QPointer<QMessageBox> m_leftOutMessage;
    TAddLeftOut m_leftOut;              // of the adding in progress
    QStringList m_filesFromOtherStarts; // waiting for the window to be free
    TFormFileInfo *m_formFileInfo = nullptr;
    TFormCmdLine *m_formCmdLine = nullptr;
    TFormToolsInfo *m_formToolsInfo = nullptr;
    TPreviewPlayer *m_player = nullptr;
    TNotifier *m_notifier = nullptr;
    bool m_closeAfterErrorWindow = false; // a close waits for the modal error window

    QHash<QString, QAction *> m_actions;
    std::array<QAction *, NgColumnCount> m_colActions{};

    QTimer m_refreshTimer;
    QTimer m_followTimer; // the windows follow the selection once it has settled
    QString m_initialDir;
    QHash<QString, QString> m_dialogFolders; // by dialog
    QDateTime m_runStarted;                  // of the last conversion run
    bool m_stayOnTop = false;
    bool m_adding = false;
    bool m_closePending = false;
    bool m_closed = false;
    bool m_locked = false;
    bool m_conversionRunning = false;
    bool m_autoConvertPending = false; // -AUTOCONVERT waits for the command line's files
    bool m_closeFromOutside = false;   // AbortRunAndClose: the window closes without asking
};
