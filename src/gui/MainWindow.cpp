#include "gui/MainWindow.h"

#include "base/AppInfo.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "convert/Driver.h"
#include "convert/LeftoverOutputs.h"
#include "convert/Playback.h"
#include "convert/RowCommand.h"
#include "core/Session.h"
#include "filelist/FileAdder.h"
#include "filelist/FileListAdd.h"
#include "filelist/FileListTexts.h"
#include "filelist/LstFile.h"
#include "gui/AppIcon.h"
#include "gui/DesktopFileIcons.h"
#include "gui/FileGrid.h"
#include "gui/FileManagerShow.h"
#include "gui/FormAbout.h"
#include "gui/FormCheckUpdate.h"
#include "gui/FormCmdLine.h"
#include "gui/FormErrors.h"
#include "gui/FormFileInfo.h"
#include "gui/FormOptions.h"
#include "gui/FormProgress.h"
#include "gui/FormToolsInfo.h"
#include "gui/MetadataPanel.h"
#include "gui/Notifier.h"
#include "gui/SettingsPanels.h"
#include "gui/StyleManager.h"
#include "gui/StyledControls.h"
#include "gui/WindowRunUi.h"
#include "settings/AppParams.h"
#include "settings/AppStrings.h"
#include "settings/ControlRules.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <utility>

namespace {

// The columns menus: one item per column the user may show or hide, in groups.
const std::vector<std::vector<TNgColumn>> &ColumnMenuGroups()
{
    // Built once on first call. CreateActions makes one checkable action per entry and
    // NewColumnsMenu puts a separator between groups, so a column missing from these groups gets
    // no visibility action and no menu item.
    static const std::vector<std::vector<TNgColumn>> groups = {
        {colNo, colIcon, colFullFileName, colFileName, colDirectory, colSize, colDuration},
        {colAudio, colAudioCodec, colAudioCodecID, colAudioProfile, colAudioBitrate,
         colAudioChannels, colAudioSampling, colAudioStreamSize, colLoudness},
        {colVideo},
        {colMenu, colChapterCount, colChapterTitle, colChapterStart, colChapterEnd, colChapterNo},
        {colTagArtist, colTagTitle, colTagAlbum, colTagYear, colTagTrackNo, colTagGenre},
        {colStatus}};
    return groups;
}

// Gives the object name under which a column's visibility action is stored in m_actions. Every
// column listed in ColumnMenuGroups needs a case here, since CreateActions passes the result
// straight to NewAction.
const char *ColumnActionName(int column)
{
    switch (column) {
    case colNo:
        return "actColNoVisible";
    case colIcon:
        return "actColIconVisible";
    case colFullFileName:
        return "actColFullFileNameVisible";
    case colFileName:
        return "actColFileNameVisible";
    case colDirectory:
        return "actColDirectoryVisible";
    case colSize:
        return "actColSizeVisible";
    case colDuration:
        return "actColDurationVisible";
    case colVideo:
        return "actColVideoVisible";
    case colMenu:
        return "actColMenuVisible";
    case colChapterCount:
        return "actColChapterCountVisible";
    case colChapterTitle:
        return "actColChapterTitleVisible";
    case colChapterStart:
        return "actColChapterStartVisible";
    case colChapterEnd:
        return "actColChapterEndVisible";
    case colChapterNo:
        return "actColChapterNoVisible";
    case colAudio:
        return "actColAudioVisible";
    case colAudioCodec:
        return "actColAudioCodecVisible";
    case colAudioCodecID:
        return "actColAudioCodecIDVisible";
    case colAudioProfile:
        return "actColAudioProfileVisible";
    case colAudioBitrate:
        return "actColAudioBitrateVisible";
    case colAudioChannels:
        return "actColAudioChannelsVisible";
    case colAudioSampling:
        return "actColAudioSamplingVisible";
    case colAudioStreamSize:
        return "actColAudioStreamSizeVisible";
    case colTagArtist:
        return "actColTagArtistVisible";
    case colTagTitle:
        return "actColTagTitleVisible";
    case colTagAlbum:
        return "actColTagAlbumVisible";
    case colTagYear:
        return "actColTagYearVisible";
    case colTagTrackNo:
        return "actColTagTrackNoVisible";
    case colTagGenre:
        return "actColTagGenreVisible";
    case colStatus:
        return "actColStatusVisible";
    case colLoudness:
        return "actColLoudnessVisible";
    default:
        return nullptr;
    }
}

// Maps a column to its caption in the module strings; some fields differ from the column name,
// e.g. colFileName uses colFile and the tag columns drop the "Tag" part. Columns without a case
// get an empty caption.
QString ColumnActionCaption(const TMainModuleStrings &m, int column)
{
    switch (column) {
    case colNo:
        return m.colNo;
    case colIcon:
        return m.colIcon;
    case colFullFileName:
        return m.colFullFileName;
    case colFileName:
        return m.colFile;
    case colDirectory:
        return m.colDirectory;
    case colSize:
        return m.colSize;
    case colDuration:
        return m.colDuration;
    case colVideo:
        return m.colVideo;
    case colMenu:
        return m.colMenu;
    case colChapterCount:
        return m.colChapterCount;
    case colChapterTitle:
        return m.colChapterTitle;
    case colChapterStart:
        return m.colChapterStart;
    case colChapterEnd:
        return m.colChapterEnd;
    case colChapterNo:
        return m.colChapterNo;
    case colAudio:
        return m.colAudio;
    case colAudioCodec:
        return m.colAudioCodec;
    case colAudioCodecID:
        return m.colAudioCodecID;
    case colAudioProfile:
        return m.colAudioProfile;
    case colAudioBitrate:
        return m.colAudioBitrate;
    case colAudioChannels:
        return m.colAudioChannels;
    case colAudioSampling:
        return m.colAudioSampling;
    case colAudioStreamSize:
        return m.colAudioStreamSize;
    case colTagArtist:
        return m.colArtist;
    case colTagTitle:
        return m.colTitle;
    case colTagAlbum:
        return m.colAlbum;
    case colTagYear:
        return m.colYear;
    case colTagTrackNo:
        return m.colTrackNo;
    case colTagGenre:
        return m.colGenre;
    case colStatus:
        return m.colStatus;
    case colLoudness:
        return m.colLoudness;
    default:
        return {};
    }
}

// "Desc (*.a *.A *.b *.B)": a stored "Desc (*.A)" loses its own pattern; every extension is
// offered in both letter cases, since Linux file names are case-sensitive.
QString QtFilter(QString text, const QStringList &extensions)
{
    // Worked example: text "Audio (*.MP3)" with extensions {"mp3", "flac"}. The last '(' is at 6
    // and "*." follows it, so text becomes "Audio"; the result is "Audio (*.mp3 *.MP3 *.flac
    // *.FLAC)". A '(' at position 0, no '(' at all, or a parenthesis without "*." after it leaves
    // the text as it is, so "Files (all)" would become "Files (all) (*.x *.X)".
    const qsizetype open = text.lastIndexOf(QLatin1Char('('));
    if (open > 0 && text.indexOf(QLatin1String("*."), open) > 0)
        text = text.left(open).trimmed();
    QStringList patterns;
    // Only the all-lower and all-upper forms are added: a mixed-case extension such as "Mp3"
    // yields "*.mp3 *.MP3", not "*.Mp3".
    for (const QString &ext : extensions)
        patterns << QStringLiteral("*.") + ext.toLower() << QStringLiteral("*.") + ext.toUpper();
    return text + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

bool PlatformPlacesWindows()
{
    // Qt names its Wayland platform plugins with the "wayland" prefix; there a client cannot set
    // its own window position. ApplyWindowState, StoreWindowState and the stay-on-top button all
    // branch on this.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QIcon ThemeIcon(const char *name, QStyle::StandardPixmap fallback)
{
    // The desktop icon theme is asked first; when it has no icon of that name the current style's
    // standard pixmap is used, so an action is not left without an icon.
    return QIcon::fromTheme(QLatin1String(name), QApplication::style()->standardIcon(fallback));
}

// No exception may leave a handler into the event loop.
template <typename F> auto Guarded(QWidget *owner, F f)
{
    // The returned lambda takes no arguments, which Qt accepts for signals that carry some
    // (triggered(bool), timeouts). Only std::exception and types derived from it are caught; the
    // message is decoded from the local 8-bit encoding and shown as a warning over owner.
    return [owner, f] {
        try {
            f();
        } catch (const std::exception &e) {
            QMessageBox::warning(owner, AppInfo::Name(), QString::fromLocal8Bit(e.what()));
        }
    };
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Creation

TFormMain::TFormMain(TSession &session, TMainWindowHooks hooks, QWidget *parent)
    : QMainWindow(parent), m_session(session), m_hooks(std::move(hooks)),
      m_icons(std::make_shared<TDesktopFileIconProvider>())
{
    // Each hook left empty by the caller falls back to a plain Qt dialog or desktop call; callers
    // may supply their own to replace them.
    if (!m_hooks.OpenFiles)
        m_hooks.OpenFiles = [](QWidget *p, const QString &c, const QString &d, const QString &f) {
            return QFileDialog::getOpenFileNames(p, c, d, f);
        };
    if (!m_hooks.ChooseFolder)
        m_hooks.ChooseFolder = [](QWidget *p, const QString &c, const QString &d) {
            return QFileDialog::getExistingDirectory(p, c, d);
        };
    if (!m_hooks.OpenFile)
        m_hooks.OpenFile = [](QWidget *p, const QString &c, const QString &d, const QString &f) {
            return QFileDialog::getOpenFileName(p, c, d, f);
        };
    if (!m_hooks.SaveFile)
        m_hooks.SaveFile = [](QWidget *p, const QString &c, const QString &d, const QString &f,
                              const QString &suffix) {
            QFileDialog dialog(p, c, d, f);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setDefaultSuffix(suffix);
            // An empty string stands for "cancelled" here and in every caller, which all return
            // early on it. The default suffix is appended by the dialog when the user types a name
            // without one.
            return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                       ? dialog.selectedFiles().constFirst()
                       : QString();
        };
    if (!m_hooks.Warning)
        m_hooks.Warning = [](QWidget *p, const QString &caption, const QString &text) {
            // Not exec(): a warning may come from a slot that the conversion's signals reach,
            // and a nested event loop there would run the rest of the run inside it.
            auto *box = new QMessageBox(QMessageBox::Warning, caption, text, QMessageBox::Ok, p);
            // The box deletes itself when closed, and open() shows it window-modal and returns at
            // once, so the caller goes on before the user answers.
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        };
    if (!m_hooks.OpenUrl)
        m_hooks.OpenUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    if (!m_hooks.PowerOff)
        m_hooks.PowerOff = [] { SystemPowerOff(); };
    if (!m_hooks.ShowInFileManager)
        m_hooks.ShowInFileManager = [](const QString &file) { return ::ShowInFileManager(file); };

    // Whatever the core opens with the desktop (documents, folders, web pages) goes the same way.
    SetShellOpenHandler([this](const QString &target) {
        // An absolute path is turned into a file URL; anything else is parsed as a URL. An invalid
        // URL returns false, so the core can tell that nothing was opened.
        const QUrl url = QDir::isAbsolutePath(target) ? QUrl::fromLocalFile(target) : QUrl(target);
        if (!url.isValid())
            return false;
        m_hooks.OpenUrl(url);
        return true;
    });

    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(AppInfo::FullName());
    // Every window of the program (progress, errors, dialogs) takes the application's icon.
    ApplyQuelvoIcon();
    setWindowIcon(QuelvoIcon());
    // The minimum keeps the grid, tool bar and settings panel usable; the size is the default
    // before ApplyWindowState restores the stored one.
    setMinimumSize(600, 340);
    resize(1024, 722);
    setAcceptDrops(true);

    // The file-icon cache exists before any row is added, so rows from the command line get
    // their icons too.
    auto icons = std::make_shared<TFileIcons>(m_icons);
    // Chapter rows show this icon; the arrow pixmap stands in when the theme has no
    // playlist-repeat icon.
    icons->RegisterChapterIcon(
        QVariant::fromValue(ThemeIcon("media-playlist-repeat", QStyle::SP_ArrowRight)));
    // The list shares ownership of the cache; the destructor hands it nullptr again so the list
    // does not keep icons tied to this window.
    m_session.FileList().SetFileIcons(icons);

    // The order matters: the menus, tool bar and popups look actions up by name, so actions come
    // first; the tray needs m_trayPopup from CreatePopups; CreateRunParts needs m_tray for the
    // notifier; the options window needs m_grid; and ConnectActions uses m_grid, m_panels and
    // m_progress, which must all exist by then.
    CreateActions();
    CreateCentralWidgets();
    CreateMenus();
    CreateToolBar();
    CreatePopups();
    CreateTray();
    CreateRunParts();
    CreateRunWindows();
    m_options = new TFormOptions(m_session, *m_grid, this);
    // The options window gets the same key as the action that opens it, so it can react to it
    // itself.
    m_options->SetOpenShortcut(Action(QStringLiteral("actShowOptions"))->shortcut());
    connect(m_options, &TFormOptions::LanguageChosen, this,
            Guarded(this, [this] { SetLanguage(); }));
    connect(m_options, &TFormOptions::StyleChosen, this, &TFormMain::ApplyStyle);
    ConnectActions();
    // Called for its side effect: QMainWindow creates the status bar on first use, and later
    // messages assume it is there.
    statusBar();
    // Left-out files are only collected here; AddingEnded reports them together through
    // TellLeftOut once the adding is over.
    connect(&m_session.FileAdder(), &TFileAdder::FilesLeftOut, this,
            [this](const TAddLeftOut &leftOut) { m_leftOut.Append(leftOut); });
    connect(&m_session.FileAdder(), &TFileAdder::ListFileUnreadable, this,
            [this](const QString &file) {
                m_hooks.Warning(this, m_session.Strings().Main.Warning,
                                FormatMsg(m_session.Strings().Main.CannotReadFileList, file));
            });
}

TFormMain::~TFormMain()
{
    // The session and its driver outlive the window.
    m_session.Driver().SetUi(nullptr);
    // The list outlives the window; its icon cache must not keep our image list.
    m_session.FileList().SetFileIcons(nullptr);
    SetShellOpenHandler({});
}

void TFormMain::CreateRunParts()
{
    // The errors window uses the caller's errors hooks, with the main warning hook filling in when
    // none is given.
    TFormErrorsHooks errorsHooks = m_hooks.ErrorsWindow;
    if (!errorsHooks.Warning)
        errorsHooks.Warning = m_hooks.Warning;
    m_formErrors = new TFormErrors(m_session.ErrorLog(), m_session.Strings(), m_session.Params(),
                                   errorsHooks, this);
    m_notifier = new TNotifier(m_session.Strings(), m_tray, this);
    // The notifier hears of every run's end straight from the driver, independent of
    // ConversionEnded.
    connect(&m_session.Driver(), &TConversionDriver::Finished, m_notifier, &TNotifier::RunFinished);
    CreateInfoWindows();
    // A close that waited for the modal error window goes on once it is closed.
    connect(m_formErrors, &QDialog::finished, this, [this] {
        // Set by closeEvent when a modal error window held the close back; the close is queued so
        // it runs after the dialog has finished its own handling.
        if (m_closeAfterErrorWindow)
            QTimer::singleShot(0, this, &QWidget::close);
    });
}

// Must run once after construction: it starts the session, then texts, window state, panels,
// options and style, and only then enables controls and starts any adding or automatic run.
void TFormMain::Start(const QStringList &arguments, const TSessionOptions &options)
{
    // Many or slow files would keep the window from showing and from taking input: the session
    // hands their analysis to the adder, and the window follows it as it follows a drop.
    TSessionOptions windowOptions = options;
    windowOptions.AddFilesInBackground = true;
    m_session.Start(arguments, windowOptions);
    // The last folder the session knows becomes the first place the file dialogs start from.
    UpdateInitialFolders(m_session.Params().LastDir);
    // ApplyLanguage before ApplyWindowState and InitControls, so the captions InitControls does
    // not override are in place when the window appears.
    ApplyLanguage();
    ApplyWindowState();
    m_panels->Start();
    m_options->Start();
    // Before the window first shows: no flash of another look.
    m_styles = std::make_unique<TVisualStyles>(m_session.Params().StylesDir);
    m_options->SetStyleNames(m_styles->Names());
    ApplyStyle(m_session.Params().StyleName);
    InitControls();
    // If the session began adding the command line's files, the window takes the same adding state
    // it takes after a drop, with m_adding set and the status message shown.
    if (m_session.FileAdder().IsAdding())
        FollowAdding();
    // Comes after FollowAdding so that, with files still being added, the automatic run is only
    // marked pending instead of starting on an incomplete list.
    StartAutoConvert();
    // Arguments that had no effect are told once the window is up, in one message.
    QStringList problems;
    for (const TArgumentWarning &warning : m_session.ArgumentWarnings())
        problems << ArgumentWarningText(warning, m_session.Strings().CommandLine);
    // Deferred to the next turn of the event loop so the message appears over the shown window,
    // all problems joined one per line.
    if (!problems.isEmpty())
        QTimer::singleShot(0, this, [this, problems] {
            m_hooks.Warning(this, m_session.Strings().Main.Warning,
                            problems.join(QLatin1Char('\n')));
        });
}

QAction *TFormMain::NewAction(const char *name, const QKeySequence &keys)
{
    // Every action is owned by the window and registered under its object name, which is the key
    // that Action and all the menu tables use.
    auto *action = new QAction(this);
    action->setObjectName(QLatin1String(name));
    if (!keys.isEmpty())
        action->setShortcut(keys);
    m_actions.insert(QLatin1String(name), action);
    addAction(action); // shortcuts work while the menus are closed and the tool bar hidden
    return action;
}

QAction *TFormMain::Action(const QString &name) const
{
    // An unknown name yields a null pointer, so each name used elsewhere must have been created in
    // CreateActions.
    return m_actions.value(name);
}

void TFormMain::CreateActions()
{
    using K = QKeySequence;
    NewAction("actConvert", K(Qt::CTRL | Qt::Key_E))
        ->setIcon(ThemeIcon("media-playback-start", QStyle::SP_MediaPlay));
    NewAction("actSaveBAT");
    NewAction("actSaveJobList");
    NewAction("actShowOptions", K(Qt::Key_F12))
        ->setIcon(ThemeIcon("preferences-system", QStyle::SP_FileDialogDetailedView));
    // Its checked state is set again from m_stayOnTop by each InitControls, so the flag, not the
    // action, holds the truth.
    QAction *onTop = NewAction("actStayOnTop");
    onTop->setCheckable(true);
    onTop->setIcon(ThemeIcon("go-top", QStyle::SP_ArrowUp));
    NewAction("actMinimizeToTray", K(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    // With QuitRole Qt can move the item to the application menu on platforms that have one.
    NewAction("actExit")->setMenuRole(QAction::QuitRole);
    NewAction("actShowHideMainWindow");
    // InitControls enables Escape only while adding or when EscExit is set, so it does nothing
    // otherwise.
    NewAction("actEsc", K(Qt::Key_Escape));
    NewAction("actAddFiles", K(Qt::CTRL | Qt::Key_O))
        ->setIcon(ThemeIcon("list-add", QStyle::SP_FileIcon));
    NewAction("actAddFolder", K(Qt::CTRL | Qt::Key_F))
        ->setIcon(ThemeIcon("folder-new", QStyle::SP_DirOpenIcon));
    NewAction("actRemoveChecked")->setIcon(ThemeIcon("list-remove", QStyle::SP_TrashIcon));
    // Delete and Space are moved from the window to the grid view in CreatePopups.
    NewAction("actRemoveSelected", K(Qt::Key_Delete));
    NewAction("actToggleCheckSelected", K(Qt::Key_Space));
    NewAction("actClearFileList");
    NewAction("actCheckAll", K(Qt::CTRL | Qt::Key_A));
    NewAction("actUncheckAll");
    NewAction("actInvertSelection", K(Qt::CTRL | Qt::Key_I));
    NewAction("actCheckSelected");
    NewAction("actUncheckSelected");
    NewAction("actLoadFileList", K(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    NewAction("actSaveFileList", K(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    NewAction("actShowHideFileInfo", K(Qt::Key_F10))
        ->setIcon(ThemeIcon("document-properties", QStyle::SP_FileDialogInfoView));
    NewAction("actExploreDirectory");
    NewAction("actShowProgressWindow", K(Qt::Key_F8));
    NewAction("actLoadProfile", K(Qt::CTRL | Qt::Key_P));
    NewAction("actSaveProfile", K(Qt::CTRL | Qt::Key_S));
    NewAction("actSetDefaultEncoderSettings");
    NewAction("actPlay", K(Qt::Key_F5));
    NewAction("actShowCmdLine", K(Qt::Key_F2));
    NewAction("actShowHideFormErrors", K(Qt::Key_F11));
    NewAction("actToolsInfo", K(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    NewAction("actHelp", K(Qt::Key_F1));
    NewAction("actGoToHomePage")->setIcon(ThemeIcon("go-home", QStyle::SP_DirHomeIcon));
    NewAction("actGoToDonation");
    NewAction("actGoToFacebook");
    NewAction("actGoToTwitter");
    NewAction("actCheckUpdate", K(Qt::CTRL | Qt::SHIFT | Qt::Key_U));
    NewAction("actAbout", K(Qt::CTRL | Qt::SHIFT | Qt::Key_F1));

    // One checkable action per column in the menu groups, stored by column index; ApplyLanguage
    // sets their texts and ConnectActions their toggled handlers.
    for (const auto &group : ColumnMenuGroups()) {
        for (const TNgColumn column : group) {
            QAction *action = NewAction(ColumnActionName(column));
            action->setCheckable(true);
            m_colActions[column] = action;
        }
    }
}

void TFormMain::CreateCentralWidgets()
{
    // The grid shows the session's list and draws file icons from the provider shared with the
    // icon cache.
    m_grid = new TFileGrid(m_session.FileList(), *m_icons, this);

    // The file list with the metadata panel docked under it; the settings panel on the right.
    m_panels = new TSettingsPanels(m_session, this);
    // The same object is kept as the settings-panel widget used for splitter, tab order,
    // accessible name and enabling.
    m_settingsPanel = m_panels;
    auto *listArea = new QWidget;
    listArea->setObjectName(QStringLiteral("ListArea"));
    auto *listLayout = new QVBoxLayout(listArea);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(2);
    // The grid takes all spare height (stretch 1); the metadata panel keeps its own size under it.
    listLayout->addWidget(m_grid, 1);
    listLayout->addWidget(m_panels->MetadataPanel());
    connect(m_panels, &TSettingsPanels::ControlsChanged, this, &TFormMain::InitControls);
    connect(m_panels, &TSettingsPanels::Warning, this, [this](const QString &text) {
        m_hooks.Warning(this, m_session.Strings().Main.Warning, text);
    });
    // When the current row moves to a valid row, the audio-track choices are filled for that file;
    // an invalid current index leaves them as they were.
    connect(m_grid->View()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                const TFileList &list = m_session.FileList();
                if (current.isValid() && list.IsValidRowIndex(current.row()))
                    m_panels->UpdateCbAudioTrackNo(list.GetNgFullFileName(current.row()));
            });
    // Each profile action is bound through a member-function pointer; the handler is copied into
    // the lambda, and m_panels as context object ends the connection with the panel.
    const std::pair<const char *, void (TSettingsPanels::*)()> profileActions[] = {
        {"actLoadProfile", &TSettingsPanels::LoadProfileDialog},
        {"actSaveProfile", &TSettingsPanels::SaveProfileDialog},
        {"actSetDefaultEncoderSettings", &TSettingsPanels::SetDefaultEncoderSettings}};
    for (const auto &[name, handler] : profileActions) {
        QAction *action = Action(QLatin1String(name));
        connect(action, &QAction::triggered, m_panels,
                Guarded(this, [this, h = handler] { (m_panels->*h)(); }));
    }

    m_splitter = new TStyledSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Splitter"));
    m_splitter->setHandleWidth(6);
    m_splitter->setOpaqueResize(true);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(listArea);
    m_splitter->addWidget(m_settingsPanel);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    // With the default width of 1024 the list gets 1024 - 382 = 642 pixels and the panel 382; the
    // stretch factors 1 and 0 give any later growth of the window to the list only.
    m_splitter->setSizes({1024 - 382, 382});
    setCentralWidget(m_splitter);
    // Tab moves from the grid into the settings panel rather than following creation order.
    setTabOrder(m_grid->View(), m_settingsPanel);
}

// The same column actions appear in each columns menu; checking one in any menu is seen in all.
// Each menu syncs the checks from the header just before it shows and is kept in m_columnsMenus so
// ApplyLanguage can set its title.
QMenu *TFormMain::NewColumnsMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    bool first = true;
    for (const auto &group : ColumnMenuGroups()) {
        if (!first)
            menu->addSeparator();
        first = false;
        for (const TNgColumn column : group)
            menu->addAction(m_colActions[column]);
    }
    connect(menu, &QMenu::aboutToShow, this, &TFormMain::InitColVisibleActions);
    m_columnsMenus.append(menu);
    return menu;
}

void TFormMain::CreateMenus()
{
    // "-" in a name list stands for a separator; every other entry must be an action name from
    // CreateActions.
    const auto add = [this](QMenu *menu, std::initializer_list<const char *> names) {
        for (const char *name : names) {
            if (qstrcmp(name, "-") == 0)
                menu->addSeparator();
            else
                menu->addAction(Action(QLatin1String(name)));
        }
    };
    QMenuBar *bar = menuBar();
    m_mnuFile = bar->addMenu(QString());
    add(m_mnuFile,
        {"actConvert", "-", "actAddFiles", "actAddFolder", "-", "actSaveBAT", "actSaveJobList", "-",
         "actShowOptions", "actStayOnTop", "-", "actMinimizeToTray", "actExit"});
    m_mnuFileList = bar->addMenu(QString());
    add(m_mnuFileList, {"actRemoveChecked", "actRemoveSelected", "actClearFileList", "-",
                        "actCheckAll", "actUncheckAll", "actInvertSelection", "actCheckSelected",
                        "actUncheckSelected", "actToggleCheckSelected", "-", "actLoadFileList",
                        "actSaveFileList", "-", "actShowHideFileInfo", "actExploreDirectory", "-"});
    // The columns submenu goes last, after the trailing separator of the list above.
    m_mnuFileList->addMenu(NewColumnsMenu(m_mnuFileList));
    m_mnuEncoder = bar->addMenu(QString());
    add(m_mnuEncoder, {"actShowProgressWindow", "-", "actLoadProfile", "actSaveProfile", "-",
                       "actSetDefaultEncoderSettings", "-", "actPlay", "-", "actShowCmdLine",
                       "actShowHideFormErrors", "actToolsInfo"});
    m_mnuHelp = bar->addMenu(QString());
    add(m_mnuHelp, {"actHelp", "-", "actGoToHomePage", "actGoToDonation", "actGoToFacebook",
                    "actGoToTwitter", "-", "actCheckUpdate", "-", "actAbout"});
    // The file-list menu recomputes enabled states just before it opens, so it never shows stale
    // ones.
    connect(m_mnuFileList, &QMenu::aboutToShow, this, &TFormMain::InitControls);
}

void TFormMain::CreateToolBar()
{
    // Its title is set in ApplyLanguage; the object name is what style sheets and stored state can
    // address.
    m_toolBar = addToolBar(QString());
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    // Hiding the toggle action keeps the user from switching the tool bar off through a context
    // menu.
    m_toolBar->toggleViewAction()->setVisible(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->setIconSize(QSize(20, 20));
    m_toolBar->addAction(Action(QStringLiteral("actAddFiles")));
    m_toolBar->addAction(Action(QStringLiteral("actAddFolder")));
    m_toolBar->addAction(Action(QStringLiteral("actRemoveChecked")));
    m_toolBar->addSeparator();
    m_toolBar->addAction(Action(QStringLiteral("actConvert")));
    // widgetForAction returns the tool button made for the action, here given wider side margins.
    if (QWidget *convert = m_toolBar->widgetForAction(Action(QStringLiteral("actConvert"))))
        convert->setContentsMargins(12, 0, 12, 0);
    m_toolBar->addSeparator();
    m_toolBar->addAction(Action(QStringLiteral("actShowHideFileInfo")));
    m_toolBar->addAction(Action(QStringLiteral("actShowOptions")));
    m_toolBar->addSeparator();

    const auto iconButton = [this](const char *objectName, const char *actionName) {
        auto *button = new QToolButton(m_toolBar);
        button->setObjectName(QLatin1String(objectName));
        button->setDefaultAction(Action(QLatin1String(actionName)));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        return button;
    };
    m_btnHomePage = iconButton("btnHomePage", "actGoToHomePage");
    m_toolBar->addWidget(m_btnHomePage);
    m_btnFacebook = iconButton("btnFacebook", "actGoToFacebook");
    // addWidget returns the action that stands for the widget in the tool bar; hiding that action
    // hides the button.
    m_toolBar->addWidget(m_btnFacebook)->setVisible(false);
    m_toolBar->addSeparator();
    m_btnStayOnTop = iconButton("btnStayOnTop", "actStayOnTop");
    QAction *onTopView = m_toolBar->addWidget(m_btnStayOnTop);
    // The window manager honours the keep-above hint only where windows may be placed.
    if (!PlatformPlacesWindows()) {
        onTopView->setVisible(false);
        Action(QStringLiteral("actStayOnTop"))->setVisible(false);
    }
    // Each tool button's tooltip stays up for 10000 ms.
    for (QAction *action : m_toolBar->actions()) {
        if (QWidget *w = m_toolBar->widgetForAction(action))
            w->setToolTipDuration(10000);
    }
}

void TFormMain::CreatePopups()
{
    m_listPopup = new QMenu(this);
    m_listPopup->setObjectName(QStringLiteral("pmFileList"));
    // The popup repeats the file-list menu's commands, with the same actions and therefore the
    // same enabled states and shortcuts.
    for (const char *name : {"actConvert",
                             "-",
                             "actAddFiles",
                             "actAddFolder",
                             "actRemoveChecked",
                             "actRemoveSelected",
                             "actClearFileList",
                             "-",
                             "actCheckAll",
                             "actUncheckAll",
                             "actInvertSelection",
                             "actCheckSelected",
                             "actUncheckSelected",
                             "actToggleCheckSelected",
                             "-",
                             "actLoadFileList",
                             "actSaveFileList",
                             "-",
                             "actShowHideFileInfo",
                             "-",
                             "actExploreDirectory",
                             "-"}) {
        if (qstrcmp(name, "-") == 0)
            m_listPopup->addSeparator();
        else
            m_listPopup->addAction(Action(QLatin1String(name)));
    }
    m_listPopup->addMenu(NewColumnsMenu(m_listPopup));
    // Delete and Space belong to the list: in an edit box or on a check box they keep their own
    // meaning.
    for (const char *name : {"actRemoveSelected", "actToggleCheckSelected"}) {
        QAction *action = Action(QLatin1String(name));
        // Removed from the window so the shortcut is not window-wide; with
        // WidgetWithChildrenShortcut on the view it fires only while the grid has focus.
        removeAction(action);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_grid->View()->addAction(action);
    }
    connect(m_listPopup, &QMenu::aboutToShow, this, &TFormMain::InitControls);
    // The position arrives in the view's viewport coordinates, so it is mapped to global from the
    // viewport, not from the view.
    connect(m_grid->View(), &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        m_listPopup->popup(m_grid->View()->viewport()->mapToGlobal(pos));
    });

    // A separate columns menu for the header's context menu, parented to the window and also
    // tracked in m_columnsMenus.
    m_columnPopup = NewColumnsMenu(this);
    m_columnPopup->setObjectName(QStringLiteral("pmColumns"));
    connect(
        m_grid->Header(), &QWidget::customContextMenuRequested, this,
        [this](const QPoint &pos) { m_columnPopup->popup(m_grid->Header()->mapToGlobal(pos)); });

    // The tray menu only shows or hides the window and exits, the two actions DisableAll leaves
    // enabled during a run.
    m_trayPopup = new QMenu(this);
    m_trayPopup->setObjectName(QStringLiteral("pmTray"));
    m_trayPopup->addAction(Action(QStringLiteral("actShowHideMainWindow")));
    m_trayPopup->addSeparator();
    m_trayPopup->addAction(Action(QStringLiteral("actExit")));
    connect(m_trayPopup, &QMenu::aboutToShow, this, &TFormMain::InitControls);
}

void TFormMain::CreateTray()
{
    // Created hidden; MinimizeToTray and ShowHideMainWindow decide when it is shown.
    m_tray = new QSystemTrayIcon(windowIcon(), this);
    m_tray->setToolTip(AppInfo::Name());
    m_tray->setContextMenu(m_trayPopup);
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a plain click (Trigger) while the window is hidden brings it back; other
                // activations and clicks on a shown window do nothing here.
                if (reason == QSystemTrayIcon::Trigger && !isVisible())
                    ShowHideMainWindow();
            });
}

void TFormMain::ConnectActions()
{
    TFileList &list = m_session.FileList();
    // Every action handler is wrapped in Guarded, so an exception from any command ends in a
    // warning box rather than in the event loop.
    const auto on = [this](const char *name, auto handler) {
        connect(Action(QLatin1String(name)), &QAction::triggered, this, Guarded(this, handler));
    };
    on("actExit", [this] { close(); });
    on("actEsc", [this] { EscPressed(); });
    on("actStayOnTop", [this] { ToggleStayOnTop(); });
    on("actShowOptions", [this] { ShowOptions(); });
    on("actMinimizeToTray", [this] { MinimizeToTray(); });
    on("actShowHideMainWindow", [this] { ShowHideMainWindow(); });
    on("actAddFiles", [this] { AddFiles(); });
    on("actAddFolder", [this] { AddFolder(); });
    on("actLoadFileList", [this] { LoadFileList(); });
    on("actSaveFileList", [this] { SaveFileList(); });
    // These commands act on the list model directly; its ListChanged or modelReset then drives
    // InitControls.
    on("actRemoveChecked", [&list] { list.RemoveChecked(); });
    on("actClearFileList", [&list] { list.ClearFileList(); });
    on("actCheckAll", [&list] { list.CheckAll(); });
    on("actUncheckAll", [&list] { list.UncheckAll(); });
    on("actInvertSelection", [&list] { list.InvertSelection(); });
    on("actCheckSelected", [this, &list] { list.CheckSelected(m_grid->SelectedRows()); });
    on("actUncheckSelected", [this, &list] { list.UncheckSelected(m_grid->SelectedRows()); });
    on("actRemoveSelected", [this, &list] { list.RemoveSelected(m_grid->SelectedRows()); });
    on("actToggleCheckSelected",
       [this, &list] { list.ToggleCheckSelected(m_grid->SelectedRows(), m_grid->FocusedRow()); });
    on("actExploreDirectory", [this] { ExploreDirectory(); });
    on("actSaveBAT", [this] { SaveBatch(TBatchFormat::Script); });
    on("actSaveJobList", [this] { SaveBatch(TBatchFormat::JobList); });
    on("actShowHideFormErrors", [this] { ToggleErrorWindow(); });
    on("actShowHideFileInfo", [this] { ToggleFileInfo(); });
    on("actShowCmdLine", [this] { ToggleCmdLine(); });
    on("actToolsInfo", [this] { ShowToolsInfo(); });
    on("actPlay", [this] { Play(); });
    on("actConvert", [this] { Convert(); });
    // The progress window is only shown and raised here; hiding it is left to the user or
    // ShowHideMainWindow.
    on("actShowProgressWindow", [this] {
        m_progress->show();
        m_progress->raise();
    });
    on("actHelp", [this] { OpenUrl(QUrl(AppInfo::HelpPage())); });
    on("actGoToHomePage", [this] { OpenUrl(QUrl(AppInfo::HomePage())); });
    on("actGoToDonation", [this] { OpenUrl(QUrl(AppInfo::DonationPage())); });
    on("actGoToFacebook", [this] { OpenUrl(QUrl(AppInfo::FacebookPage())); });
    on("actGoToTwitter", [this] { OpenUrl(QUrl(AppInfo::TwitterPage())); });
    on("actCheckUpdate", [this] { CheckUpdateWindow()->ShowAndCheck(); });
    on("actAbout", [this] { AboutWindow()->ShowWindow(); });
    // Toggling a column action shows or hides its header section; InitColVisibleActions blocks
    // these signals when it syncs, so syncing does not loop back here.
    for (int column = 0; column < NgColumnCount; ++column) {
        if (QAction *action = m_colActions[column])
            connect(action, &QAction::toggled, this,
                    [this, column](bool visible) { SetColumnVisible(column, visible); });
    }

    // While an adding runs the list changes once per file; the actions follow once per turn of
    // the event loop instead.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(0);
    connect(&m_refreshTimer, &QTimer::timeout, this, &TFormMain::InitControls);
    // Outside an adding each change updates the controls at once; during one, restarting the
    // zero-interval single-shot timer merges many changes into one InitControls.
    connect(&list, &TFileList::ListChanged, this, [this] {
        if (m_adding)
            m_refreshTimer.start();
        else
            InitControls();
    });
    // A reset replaces all rows, so the enabled states are recomputed.
    connect(&list, &QAbstractItemModel::modelReset, this, &TFormMain::InitControls);
    QTableView *view = m_grid->View();
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFormMain::InitControls);
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TFormMain::InitControls);
    // A click only opens a file when it lands on the icon column, which OpenIconCell checks.
    connect(view, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &index) { OpenIconCell(index); });
    // The current row changes before the selection does: both settle before the windows follow.
    m_followTimer.setSingleShot(true);
    m_followTimer.setInterval(0);
    connect(&m_followTimer, &QTimer::timeout, this, &TFormMain::FollowSelection);
    // Both signals restart the same single-shot timer, so a click that moves current row and
    // selection runs FollowSelection once, after both.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, &m_followTimer,
            qOverload<>(&QTimer::start));
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, &m_followTimer,
            qOverload<>(&QTimer::start));
    // A changed setting in the panels changes the command line shown for the selected row.
    connect(m_panels, &TSettingsPanels::ControlsChanged, this, &TFormMain::RefreshCmdLine);
}

// ---------------------------------------------------------------------------------------------
// Texts

QString TFormMain::DialogCaption(const QAction *action)
{
    // Dialog titles come from the action's text without trailing dots: "Add files..." becomes "Add
    // files"; every trailing dot goes, however many.
    QString caption = action->text();
    while (caption.endsWith(QLatin1Char('.')))
        caption.chop(1);
    return caption;
}

void TFormMain::ApplyLanguage()
{
    // Sets all action texts from the module strings, then menu titles, accessible names and each
    // secondary window's texts.
    const TMainModuleStrings &m = m_session.Strings().Main;
    const auto set = [this](const char *name, const QString &caption,
                            const QString &iconText = {}) {
        QAction *action = Action(QLatin1String(name));
        action->setText(caption);
        // The icon text is what tool buttons show beside the icon; when no shorter button caption
        // is given, the full caption is used.
        action->setIconText(iconText.isEmpty() ? caption : iconText);
        action->setToolTip(caption);
        action->setStatusTip(caption);
    };
    set("actConvert", m.actConvert, m.btnConvert);
    set("actSaveBAT", m.actSaveBAT);
    set("actSaveJobList", m.actSaveJobList);
    set("actShowOptions", m.actShowOptions, m.btnOptions);
    set("actStayOnTop", m.actStayOnTop);
    set("actMinimizeToTray", m.actMinimizeToTray);
    set("actExit", m.actExit);
    set("actShowHideMainWindow", m.actMinimizeToTray);
    set("actAddFiles", m.actAddFiles, m.btnAdd);
    set("actAddFolder", m.actAddFolder, m.btnAddFolder);
    set("actRemoveChecked", m.actRemoveChecked, m.btnRemove);
    set("actRemoveSelected", m.actRemoveSelected);
    set("actToggleCheckSelected", m.actToggleCheckSelected);
    set("actClearFileList", m.actClearFileList);
    set("actCheckAll", m.actCheckAll);
    set("actUncheckAll", m.actUncheckAll);
    set("actInvertSelection", m.actInvertSelection);
    set("actCheckSelected", m.actCheckSelected);
    set("actUncheckSelected", m.actUncheckSelected);
    set("actLoadFileList", m.actLoadFileList);
    set("actSaveFileList", m.actSaveFileList);
    set("actShowHideFileInfo", m.actShowHideFileInfo, m.btnFileInfo);
    set("actExploreDirectory", FormatMsg(m.actExploreDirectory));
    set("actShowProgressWindow", m.actShowProgressWindow);
    set("actLoadProfile", m.actLoadProfile);
    set("actSaveProfile", m.actSaveProfile);
    set("actSetDefaultEncoderSettings", m.actSetDefaultEncoderSettings);
    set("actPlay", m.Play);
    set("actShowCmdLine", m.actShowCmdLine);
    set("actShowHideFormErrors", m.actShowHideFormErrors);
    set("actToolsInfo", m.actToolsInfo);
    set("actHelp", m.actHelp);
    set("actGoToHomePage", m.actGoToHomePage);
    set("actGoToDonation", m.actGoToDonation);
    set("actGoToFacebook", m.actGoToFacebook);
    set("actGoToTwitter", m.actGoToTwitter);
    set("actCheckUpdate", m.actCheckUpdate);
    set("actAbout", m.actAbout);
    // Overrides the status tip just set from the minimise caption with the show/hide text.
    Action(QStringLiteral("actShowHideMainWindow"))->setStatusTip(m.actShowHideMainWindow);
    // Only columns with an action get a caption; the rest have a null entry in m_colActions.
    for (int column = 0; column < NgColumnCount; ++column) {
        if (QAction *action = m_colActions[column])
            action->setText(ColumnActionCaption(m, column));
    }

    // m_progress exists from CreateRunWindows, which the constructor runs before ApplyLanguage can
    // be called.
    m_progress->SetLang(m_session.Strings());
    m_mnuFile->setTitle(m.mnuFile);
    m_mnuFileList->setTitle(m.mnuFileList);
    m_mnuEncoder->setTitle(m.mnuEncoder);
    m_mnuHelp->setTitle(m.mnuHelp);
    for (QMenu *menu : std::as_const(m_columnsMenus))
        menu->setTitle(m.mnuColumns);
    m_toolBar->setWindowTitle(m.mnuFile);

    // Icon-only controls and the drawn parts of the grid still need names a screen reader speaks.
    m_btnHomePage->setAccessibleName(m.actGoToHomePage);
    m_btnFacebook->setAccessibleName(m.actGoToFacebook);
    m_btnStayOnTop->setAccessibleName(m.actStayOnTop);
    m_grid->View()->setAccessibleName(m.mnuFileList);
    m_grid->Header()->setAccessibleName(m.ColumnHeaders);
    m_grid->Footer()->setAccessibleName(m.ListFooter);
    m_settingsPanel->setAccessibleName(m.SettingsPanel);
    m_panels->SetLang();
    // The footer's texts come from the list's strings and are drawn again with the new language.
    m_grid->Footer()->Refresh();
    m_formErrors->SetLang();
    // The update-check and about windows are made only when first asked for, so they may not exist
    // yet.
    if (m_formCheckUpdate)
        m_formCheckUpdate->SetLang();
    if (m_formAbout)
        m_formAbout->SetLang();
    m_options->SetLang();
    m_formFileInfo->SetLang();
    m_formCmdLine->SetLang();
    m_formToolsInfo->SetLang();
}

void TFormMain::SetLanguage()
{
    // The list gets its new texts first, so the footer and the rows that ApplyLanguage and
    // InitControls refresh use them.
    m_session.FileList().SetTexts(FileListTextsFromAppStrings(m_session.Strings()));
    ApplyLanguage();
    InitControls();
    // Other parts that hold translated texts hear of the change after the window is done.
    Q_EMIT LanguageChanged();
}

// ---------------------------------------------------------------------------------------------
// Window state

void TFormMain::ApplyWindowState()
{
    const TWindowState &w = m_session.WindowState();
    // Width and height are applied on every platform; only the position depends on the platform
    // and the first run.
    resize(w.Width, w.Height);
    // On the first run the window manager chooses the place.
    if (PlatformPlacesWindows() && !m_session.Params().FirstRun)
        move(w.Left, w.Top);
    // Maximised is added to the current state flags rather than replacing them.
    if (w.Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);

    m_grid->ApplyLook(w);
    ApplyColumns();
    m_grid->SetAutoFitColumns(w.AutoFitColumns);
    m_progress->ApplyWindowState(w);
    const TAppParams &params = m_session.Params();
    // The stored colours are packed values; their red, green and blue parts are read out one by
    // one to build the progress window's OK and error colours.
    m_progress->SetStatusColors(
        QColor(ColorRed(params.ColorOK), ColorGreen(params.ColorOK), ColorBlue(params.ColorOK)),
        QColor(ColorRed(params.ColorError), ColorGreen(params.ColorError),
               ColorBlue(params.ColorError)));
}

void TFormMain::ApplyColumns()
{
    QHeaderView *header = m_grid->Header();
    // A copy, because it is sorted below; sorting the session's vector would change the stored
    // order.
    std::vector<TColumnInfo> columns = m_session.WindowState().Columns;
    for (const TColumnInfo &c : columns) {
        // Entries with an index outside the column range are skipped in both passes.
        if (c.Index < 0 || c.Index >= NgColumnCount)
            continue;
        if (c.Width > 0)
            header->resizeSection(c.Index, c.Width);
        // A nonzero Tag hides the column whatever Visible says; a stored width of 0 or less keeps
        // the current section width.
        header->setSectionHidden(c.Index, c.Tag != 0 || !c.Visible);
    }
    // Moves are made in ascending Position so each column lands where it was stored; stable_sort
    // keeps the stored order among equal positions.
    std::stable_sort(
        columns.begin(), columns.end(),
        [](const TColumnInfo &a, const TColumnInfo &b) { return a.Position < b.Position; });
    for (const TColumnInfo &c : columns) {
        if (c.Index < 0 || c.Index >= NgColumnCount)
            continue;
        // A stored position outside the range is clamped: with NgColumnCount columns, a position
        // of NgColumnCount + 5 moves the column to the last place, and a negative one to the
        // first.
        const int target = std::clamp(int(c.Position), 0, NgColumnCount - 1);
        header->moveSection(header->visualIndex(c.Index), target);
    }
    // The visibility actions follow the header just restored.
    InitColVisibleActions();
}

void TFormMain::StoreColumns()
{
    const QHeaderView *header = m_grid->Header();
    // The positions and visibility are written back into the session's own vector; entries with an
    // out-of-range index and the Tag field are left untouched.
    for (TColumnInfo &c : m_session.WindowState().Columns) {
        if (c.Index < 0 || c.Index >= NgColumnCount)
            continue;
        c.Position = header->visualIndex(c.Index);
        c.Visible = !header->isSectionHidden(c.Index);
        // A hidden section reports no width; it keeps the one it had when shown.
        if (c.Visible)
            c.Width = header->sectionSize(c.Index);
    }
}

void TFormMain::StoreWindowState()
{
    TWindowState &w = m_session.WindowState();
    // Maximised is stored as it is, but bounds are only taken from a normal window.
    w.Maximized = isMaximized();
    // The bounds of the last normal window survive a maximised close; where the platform does not
    // let programs place windows, the stored edges are written back as read.
    if (!w.Maximized) {
        if (PlatformPlacesWindows()) {
            w.Left = pos().x();
            w.Top = pos().y();
        }
        w.Width = width();
        w.Height = height();
    }
    StoreColumns();
    // The grid's auto-fit setting and the progress window's state go into the same record.
    w.AutoFitColumns = m_grid->AutoFitColumns();
    m_progress->StoreWindowState(w);
}

void TFormMain::InitColVisibleActions()
{
    const QHeaderView *header = m_grid->Header();
    for (int column = 0; column < NgColumnCount; ++column) {
        if (QAction *action = m_colActions[column]) {
            // The blocker keeps setChecked from emitting toggled, which would call
            // SetColumnVisible for a state the header already has.
            const QSignalBlocker block(action);
            action->setChecked(!header->isSectionHidden(column));
        }
    }
}

void TFormMain::SetColumnVisible(int column, bool visible)
{
    QHeaderView *header = m_grid->Header();
    header->setSectionHidden(column, !visible);
    // A section shown again with no width gets its stored width if the stored list has one for
    // this column index, else the column's default width; e.g. a column whose stored width is 0
    // gets NgColumnDef's width.
    if (visible && header->sectionSize(column) <= 0) {
        const auto &columns = m_session.WindowState().Columns;
        header->resizeSection(column, column < int(columns.size()) && columns[column].Width > 0
                                          ? columns[column].Width
                                          : NgColumnDef(column).Width);
    }
    // The footer is drawn again under the changed columns.
    m_grid->Footer()->update();
}

// ---------------------------------------------------------------------------------------------
// Enabling rules

void TFormMain::InitControls()
{
    TFileList &list = m_session.FileList();
    // The footer is recalculated even while locked, so it stays current during a run when nothing
    // else is updated.
    list.CalcFooter();
    // While DisableAll holds the lock, no action is enabled here; EnableAll lifts the lock and
    // calls this again.
    if (m_locked)
        return;
    TControlRuleInput in;
    in.Grid = list.GetGridInfo(m_grid->SelectedRows());
    // Rule input uses the focused row only when it is also selected; otherwise -1, so row-bound
    // commands follow the visible selection.
    in.FocusedRow = SelectedRow();
    in.FocusedRowFolder = list.GetNgDirectory(in.FocusedRow);
    in.MainWindowVisible = isVisible();
    in.TagBufferFilled = m_panels->TagBufferFilled();
    // The enabling rules are computed from the session's control settings and the grid state; the
    // result drives both the panels and the actions below.
    const TControlStates st =
        ::InitControls(m_session.Controls(), in, ControlRuleTexts(m_session.Strings()));
    m_panels->ApplyStates(st);
    m_panels->ShowOutputFolder(in.FocusedRowFolder);

    const auto enable = [this](const char *name, bool on) {
        QAction *action = Action(QLatin1String(name));
        action->setEnabled(on);
    };
    // Commands that change or read the list are held off while an adding runs, whatever the rules
    // allow.
    const bool idle = !m_adding;
    enable("actAddFiles", idle);
    enable("actAddFolder", idle);
    enable("actLoadFileList", idle);
    enable("actSaveFileList", st.actSaveFileList);
    enable("actClearFileList", st.actClearFileList && idle);
    enable("actRemoveChecked", st.actRemoveChecked && idle);
    const bool anySelected = in.Grid.SelectedCount > 0;
    enable("actRemoveSelected", anySelected && idle);
    // Toggling the check mark does not depend on the adding, only on a selection.
    enable("actToggleCheckSelected", anySelected);
    enable("actConvert", st.actConvert && idle);
    enable("actSaveBAT", st.actSaveBAT && idle);
    // Saving a job list follows the same rule as saving a script.
    enable("actSaveJobList", st.actSaveBAT && idle);
    enable("actCheckAll", st.actCheckAll);
    enable("actUncheckAll", st.actUncheckAll);
    enable("actInvertSelection", st.actInvertSelection);
    enable("actCheckSelected", st.actCheckSelected);
    enable("actUncheckSelected", st.actUncheckSelected);
    enable("actShowHideFileInfo", st.actShowHideFileInfo);
    enable("actExploreDirectory", st.actExploreDirectory);
    enable("actPlay", st.actPlay);
    // Escape is live while adding, to abort it, or when EscExit makes it close the window.
    enable("actEsc", m_session.WindowState().EscExit || m_adding);

    QAction *explore = Action(QStringLiteral("actExploreDirectory"));
    // Both captions depend on the current state, so the text, status tip and tooltip are set again
    // each time.
    explore->setText(st.actExploreDirectoryCaption);
    explore->setStatusTip(st.actExploreDirectoryCaption);
    explore->setToolTip(st.actExploreDirectoryCaption);
    QAction *convert = Action(QStringLiteral("actConvert"));
    convert->setText(st.actConvertCaption);
    convert->setToolTip(st.actConvertCaption);
    convert->setStatusTip(st.actConvertCaption);
    QAction *showHide = Action(QStringLiteral("actShowHideMainWindow"));
    showHide->setText(st.actShowHideMainWindowCaption);
    showHide->setToolTip(st.actShowHideMainWindowCaption);
    // The check mark shows m_stayOnTop, which ToggleStayOnTop keeps.
    Action(QStringLiteral("actStayOnTop"))->setChecked(m_stayOnTop);
}

void TFormMain::DisableAll()
{
    // The lock makes InitControls leave every action as set here until EnableAll.
    m_locked = true;
    m_toolBar->setEnabled(false);
    m_grid->setEnabled(false);
    m_settingsPanel->setEnabled(false);
    for (QAction *action : std::as_const(m_actions))
        action->setEnabled(false);
    // The tray popup stays usable during a run.
    Action(QStringLiteral("actShowHideMainWindow"))->setEnabled(true);
    Action(QStringLiteral("actExit"))->setEnabled(true);
}

void TFormMain::EnableAll()
{
    m_locked = false;
    m_toolBar->setEnabled(true);
    m_grid->setEnabled(true);
    m_settingsPanel->setEnabled(true);
    for (QAction *action : std::as_const(m_actions))
        action->setEnabled(true);
    // All actions were just enabled wholesale; the rules then disable those that must not be on.
    InitControls();
}

// ---------------------------------------------------------------------------------------------
// Adding

bool TFormMain::CanAdd() const
{
    // No new adding during another adding, a lock, a run or after the close sequence.
    return !m_adding && !m_locked && !m_conversionRunning && !m_closed;
}

void TFormMain::RunAdding(const TAddRequest &request)
{
    // Callers such as the left-out message's button may fire while busy; the request is dropped
    // then.
    if (!CanAdd())
        return;
    // The dialogs' starting folder follows the folder the request came from.
    UpdateInitialFolders(DialogsInitialDirOf(request));
    // The window follows the adding before Start, so the finished-signal connection exists even if
    // the adder finishes at once.
    FollowAdding();
    // When the adder refuses to start, AddingEnded resets the state FollowAdding has just set.
    if (!m_session.FileAdder().Start(request))
        AddingEnded(false);
}

void TFormMain::FollowAdding()
{
    // The analysis runs on workers; rows arrive on this thread as they are ready, so the window
    // keeps painting and takes input (Esc, closing) meanwhile.
    connect(
        &m_session.FileAdder(), &TFileAdder::AddingFinished, this,
        [this](int, bool aborted) { AddingEnded(aborted); }, Qt::SingleShotConnection);
    m_adding = true;
    qCDebug(lcGui) << "adding files in the background";
    Q_EMIT AddingChanged(true);
    statusBar()->showMessage(m_session.Strings().Main.AddingFiles);
    InitControls();
}

void TFormMain::AddingEnded(bool aborted)
{
    // A second end call (from a failed start and a signal, say) does nothing once the state is
    // reset.
    if (!m_adding)
        return;
    m_adding = false;
    // Clears the abort flag so the next adding is not stopped at once.
    m_session.FileList().SetAbortAdding(false);
    m_grid->View()->scrollToBottom();
    statusBar()->clearMessage();
    Q_EMIT AddingChanged(false);
    InitControls();
    TellLeftOut();
    // Files queued by OpenFromOtherStart during the adding are added on the next turn.
    if (!m_filesFromOtherStarts.isEmpty())
        QTimer::singleShot(0, this, [this] { OpenFromOtherStart({}); });
    // A close that waited for the adding goes on now; the automatic run is not started then.
    if (m_closePending) {
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    if (!m_autoConvertPending)
        return;
    // Reset before the run starts, so a later adding does not start it again.
    m_autoConvertPending = false;
    // Esc during the command line's adding stops the automatic start too: the user converts
    // what got listed, if anything, with "Convert".
    if (!aborted)
        QTimer::singleShot(0, this, Guarded(this, [this] { Convert(); }));
}

// Two Qt filters joined by ";;": the accepted media types and all files. Whether all media files
// are accepted chooses both the description and the extension list.
QString TFormMain::OpenFilesFilter() const
{
    const TMainModuleStrings &m = m_session.Strings().Main;
    const bool all = m_session.Params().AcceptAllMediaFiles;
    return QtFilter(all ? m.dlgOpen_Filter2 : m.dlgOpen_Filter1, AcceptedExtensions(all)) +
           QStringLiteral(";;") + m.dlgOpen_AllFiles + QStringLiteral(" (*)");
}

QString TFormMain::ListFileFilter() const
{
    // The list-file filter offers "*.lst *.LST" after its description.
    return QtFilter(m_session.Strings().Main.dlgOpenFileList_Filter, {QStringLiteral("LST")});
}

QString TFormMain::DialogFolder(const QString &dialog) const
{
    // Lookup order: the folder this dialog last used, then the initial folder unless it is the
    // program's own folder, then the home folder. "FileList" is shared by loading and saving
    // lists, and "Batch" by both batch formats.
    const QString used = m_dialogFolders.value(dialog);
    if (FolderExists(used))
        return used;
    // The program's own folder (bin/ of an installation) is no place to start looking for media.
    if (FolderExists(m_initialDir) &&
        QFileInfo(m_initialDir).canonicalFilePath() !=
            QFileInfo(m_session.Params().ProgramDir).canonicalFilePath())
        return m_initialDir;
    return QDir::homePath();
}

void TFormMain::RememberDialogFolder(const QString &dialog, const QString &path, bool isFolder)
{
    // Folders are kept as they are; for files their folder is kept. An empty path leaves the
    // stored folder as it is.
    if (!path.isEmpty())
        m_dialogFolders.insert(dialog, isFolder ? path : QFileInfo(path).absolutePath());
}

void TFormMain::AddFiles()
{
    const QString dialog = QStringLiteral("AddFiles");
    const QStringList files =
        m_hooks.OpenFiles(this, DialogCaption(Action(QStringLiteral("actAddFiles"))),
                          DialogFolder(dialog), OpenFilesFilter());
    if (files.isEmpty())
        return;
    // Only the folder of the first chosen file is remembered.
    RememberDialogFolder(dialog, files.constFirst(), false);
    RunAdding(TAddRequest::Files(files));
}

void TFormMain::AddFolder()
{
    const QString dialog = QStringLiteral("AddFolder");
    const QString folder = m_hooks.ChooseFolder(
        this, DialogCaption(Action(QStringLiteral("actAddFolder"))), DialogFolder(dialog));
    if (folder.isEmpty())
        return;
    RememberDialogFolder(dialog, folder, true);
    RunAdding(TAddRequest::Folder(folder));
}

void TFormMain::LoadFileList()
{
    const QString dialog = QStringLiteral("FileList");
    const QString file =
        m_hooks.OpenFile(this, DialogCaption(Action(QStringLiteral("actLoadFileList"))),
                         DialogFolder(dialog), ListFileFilter());
    if (file.isEmpty())
        return;
    RememberDialogFolder(dialog, file, false);
    RunAdding(TAddRequest::ListFile(file));
}

void TFormMain::SaveFileList()
{
    const QString dialog = QStringLiteral("FileList");
    const QString file =
        m_hooks.SaveFile(this, DialogCaption(Action(QStringLiteral("actSaveFileList"))),
                         DialogFolder(dialog), ListFileFilter(), QStringLiteral("lst"));
    if (file.isEmpty())
        return;
    RememberDialogFolder(dialog, file, false);
    if (!::SaveFileList(m_session.FileList(), file))
        m_hooks.Warning(this, m_session.Strings().Main.Warning,
                        FormatMsg(m_session.Strings().Main.CannotWriteFileList, file));
}

// Returns false when busy or when no URL names a local file; non-local URLs are dropped.
bool TFormMain::DropUrls(const QList<QUrl> &urls)
{
    if (!CanAdd())
        return false;
    QStringList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << url.toLocalFile();
    }
    if (paths.isEmpty())
        return false;
    // Whether dropped folders are scanned is passed along with the paths.
    const bool folders = m_session.Params().DragAcceptDirectories;
    RunAdding(TAddRequest::Dropped(paths, folders));
    return true;
}

void TFormMain::dragEnterEvent(QDragEnterEvent *event)
{
    // Refusing here and in dragMoveEvent shows the no-drop cursor while the window is busy.
    if (CanAdd() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFormMain::dragMoveEvent(QDragMoveEvent *event)
{
    if (CanAdd() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFormMain::dropEvent(QDropEvent *event)
{
    // The same check is repeated at the drop, since the state may have changed during the drag.
    if (!CanAdd() || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drag source waits until the drop returns: the adding runs after it.
    const QList<QUrl> urls = event->mimeData()->urls();
    // DropUrls checks CanAdd again, as a run or adding may start before the timer fires.
    QTimer::singleShot(0, this, Guarded(this, [this, urls] { DropUrls(urls); }));
}

void TFormMain::UpdateInitialFolders(const QString &dir)
{
    if (dir.isEmpty())
        return;
    // The folder also goes into LastDir, so it is saved with the settings and offered on the next
    // start.
    m_initialDir = dir;
    m_session.Params().LastDir = dir;
}

void TFormMain::OpenFromOtherStart(const QStringList &files)
{
    // The window comes to the front first, even if its files must wait.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    // Files from several calls queue up; when busy, AddingEnded or ConversionEnded call back here
    // with an empty list to add them.
    m_filesFromOtherStarts += files;
    if (m_filesFromOtherStarts.isEmpty() || !CanAdd())
        return; // AddingEnded or ConversionEnded comes back here
    // std::exchange hands over the queue and leaves it empty in one step.
    RunAdding(TAddRequest::Files(std::exchange(m_filesFromOtherStarts, {})));
}

void TFormMain::TellLeftOut()
{
    // The collected files are taken and the store emptied, so each report is shown once; after the
    // close sequence nothing is shown.
    const TAddLeftOut leftOut = std::exchange(m_leftOut, {});
    if (leftOut.IsEmpty() || m_closed)
        return;
    const TMainModuleStrings &m = m_session.Strings().Main;
    // The heading line comes first, then one line per left-out path in a fixed order of reasons.
    QStringList lines{m.FilesLeftOut};
    const auto add = [&lines](const QStringList &paths, const QString &format) {
        for (const QString &path : paths)
            lines << FormatMsg(format, path);
    };
    add(leftOut.NotAccepted, m.LeftOutType);
    add(leftOut.NeedsAcceptAll, m.LeftOutNeedsAcceptAll);
    add(leftOut.NoAudio, m.LeftOutNoAudio);
    add(leftOut.Missing, m.LeftOutMissing);
    add(leftOut.Unreadable, m.LeftOutUnreadable);
    // A long list would push the buttons off the screen; the rest is in the details.
    constexpr int shownLines = 16;
    // With 20 lines the box shows the first 16 followed by "…", and all 20 go into the details;
    // with 16 or fewer it shows them all.
    const QString text = lines.mid(0, shownLines).join(QLatin1Char('\n')) +
                         (lines.size() > shownLines ? QStringLiteral("\n…") : QString());
    qCWarning(lcGui).noquote() << lines.join(QLatin1Char('\n'));

    QStringList acceptable;
    // Only when all media files are not accepted yet: left-out files with a media extension and
    // those that need the accept-all setting can be offered for adding.
    if (!m_session.Params().AcceptAllMediaFiles) {
        for (const QString &path : leftOut.NotAccepted) {
            if (TFileList::IsMediaFileExt(path))
                acceptable << path;
        }
        acceptable += leftOut.NeedsAcceptAll;
    }
    // One such message at a time: an earlier one still open is closed first.
    if (m_leftOutMessage)
        m_leftOutMessage->close();
    auto *box =
        new QMessageBox(QMessageBox::Information, AppInfo::Name(), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("FilesLeftOutMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (lines.size() > shownLines)
        box->setDetailedText(lines.join(QLatin1Char('\n')));
    if (!acceptable.isEmpty()) {
        QPushButton *accept = box->addButton(m.btnAcceptAllAndAdd, QMessageBox::AcceptRole);
        accept->setObjectName(QStringLiteral("btnAcceptAllAndAdd"));
        // Accepting turns the accept-all setting on, applies it to the adder and adds just those
        // files; RunAdding drops the request if the window is busy by then.
        connect(accept, &QPushButton::clicked, this, [this, acceptable] {
            m_session.Params().AcceptAllMediaFiles = true;
            m_session.ApplyAddSettings();
            RunAdding(TAddRequest::Files(acceptable));
        });
    }
    m_leftOutMessage = box;
    // Shown window-modal without a nested event loop.
    box->open();
}

// ---------------------------------------------------------------------------------------------
// Row actions

void TFormMain::ExploreDirectory()
{
    const TFileList &list = m_session.FileList();
    const int row = SelectedRow();
    if (!list.IsValidRowIndex(row))
        return;
    const QString folder = list.GetNgDirectory(row);
    // A row whose folder is gone gives a warning rather than opening nothing.
    if (!QFileInfo(folder).isDir()) {
        m_hooks.Warning(this, m_session.Strings().Main.Warning,
                        FormatMsg(m_session.Strings().Main.DirectoryNotExists, folder));
        return;
    }
    // The file highlighted in its folder where the file manager can do it; else the folder.
    const QString file = list.GetNgFullFileName(row);
    // If the file is gone or the file-manager hook returns false, the folder is opened as a URL
    // instead.
    if (QFileInfo(file).isFile() && m_hooks.ShowInFileManager(file))
        return;
    OpenUrl(QUrl::fromLocalFile(folder));
}

void TFormMain::Warn(const QString &text)
{
    m_hooks.Warning(this, m_session.Strings().Main.Warning, text);
}

int TFormMain::SelectedRow() const
{
    const int row = m_grid->FocusedRow();
    const QItemSelectionModel *selection = m_grid->View()->selectionModel();
    // Example: focus on row 3 while rows 1 and 2 are selected gives -1; focus on a selected row
    // gives that row.
    if (row < 0 || !selection || !selection->isRowSelected(row, QModelIndex()))
        return -1;
    return row;
}

// ---------------------------------------------------------------------------------------------
// File information, command line, tools, playback

void TFormMain::CreateInfoWindows()
{
    TFormErrorsHooks hooks = m_hooks.ErrorsWindow;
    // The information windows share the errors hooks, with the main warning hook as fallback.
    if (!hooks.Warning)
        hooks.Warning = m_hooks.Warning;
    const auto openUrl = [this](const QUrl &url) { OpenUrl(url); };
    m_formFileInfo =
        new TFormFileInfo(m_session.Strings(), m_session.Params(), hooks, openUrl, this);
    m_formCmdLine = new TFormCmdLine(m_session.Strings(), m_session.Params(), this);
    m_formToolsInfo = new TFormToolsInfo(m_session.Strings(), m_session.Params(), hooks, this);
    m_player = new TPreviewPlayer(this);
    // A preview that fails to start is reported as a warning with its reason.
    connect(m_player, &TPreviewPlayer::StartFailed, this, [this](const QString &reason) {
        Warn(FormatMsg(m_session.Strings().Main.PlayFailed, reason));
    });
}

void TFormMain::ToggleFileInfo()
{
    if (m_formFileInfo->isVisible()) {
        m_formFileInfo->close();
        return;
    }
    const TFileList &list = m_session.FileList();
    // With rows but no selected focused row, the first row is selected so there is something to
    // show.
    if (list.rowCount() > 0 && SelectedRow() < 0)
        m_grid->View()->selectRow(0);
    const int row = SelectedRow();
    if (!list.IsValidRowIndex(row))
        return;
    const QString ffmpeg = m_session.ToolPaths().FFmpeg;
    // Without a reachable FFmpeg the window is not shown at all.
    if (ffmpeg.isEmpty() || !QFileInfo(ffmpeg).isFile()) {
        Warn(FFmpegNotFoundText(m_session.Params(), m_session.Strings().Main.FFmpegNotExists));
        return;
    }
    m_formFileInfo->show();
    m_formFileInfo->raise();
    // The window is shown before it loads the file.
    m_formFileInfo->ShowFile(list.GetNgFullFileName(row), m_session.ToolPaths());
}

void TFormMain::ToggleCmdLine()
{
    if (m_formCmdLine->isVisible()) {
        m_formCmdLine->close();
        return;
    }
    m_formCmdLine->show();
    m_formCmdLine->raise();
    // The command is filled in after showing, because RefreshCmdLine does nothing for a hidden
    // window.
    RefreshCmdLine();
}

void TFormMain::RefreshCmdLine()
{
    // Hidden or not yet created, the window is left alone, so control changes cost nothing then.
    if (!m_formCmdLine || !m_formCmdLine->isVisible())
        return;
    m_formCmdLine->ShowCommand(RowCommandRequest(
        m_session.FileList(), SelectedRow(), m_session.Controls(), m_session.Params().RunParams,
        m_session.ToolPaths(), m_session.Strings().Main.Auto));
}

// The windows that show the selected row follow it while they are shown.
void TFormMain::FollowSelection()
{
    const TFileList &list = m_session.FileList();
    RefreshCmdLine();
    // Follows the focused row, selected or not, and only while the file-information window is
    // shown.
    const int row = m_grid->FocusedRow();
    if (m_formFileInfo->isVisible() && list.IsValidRowIndex(row))
        m_formFileInfo->ShowFile(list.GetNgFullFileName(row), m_session.ToolPaths());
}

void TFormMain::ShowToolsInfo()
{
    m_formToolsInfo->ShowReport(m_session.ToolPaths());
}

void TFormMain::Play()
{
    // Any running preview is closed first, even when nothing new can be played.
    m_player->ClosePreview();
    const TFileList &list = m_session.FileList();
    if (list.rowCount() == 0)
        return;
    // The first row is selected when none is, as in ToggleFileInfo.
    if (SelectedRow() < 0)
        m_grid->View()->selectRow(0);
    const int row = SelectedRow();
    if (!list.IsValidRowIndex(row))
        return;
    const QString ffplay = m_session.ToolPaths().FFplay;
    if (ffplay.isEmpty() || !QFileInfo(ffplay).isFile()) {
        // The message names the tools folder's FFmpeg subfolder.
        Warn(FormatMsg(m_session.Strings().Main.FFplayNotFound,
                       m_session.Params().ToolsDir + QStringLiteral("/FFmpeg")));
        return;
    }
    // The preview plays with the same command the conversion would build for the row.
    m_player->PlayRow(RowCommandRequest(list, row, m_session.Controls(),
                                        m_session.Params().RunParams, m_session.ToolPaths(),
                                        m_session.Strings().Main.Auto));
}

void TFormMain::OpenIconCell(const QModelIndex &index)
{
    // A click opens the file only on the icon column, only when that option is on, and only if the
    // file still exists.
    if (!index.isValid() || index.column() != colIcon || !m_session.Params().OpenFileAfterIconClick)
        return;
    const QString path = m_session.FileList().GetNgFullFileName(index.row());
    if (QFileInfo(path).isFile())
        OpenUrl(QUrl::fromLocalFile(path));
}

// The secondary windows below are made when first asked for and then kept.
TFormCheckUpdate *TFormMain::CheckUpdateWindow()
{
    // Made once and parented to this window; ApplyLanguage checks for it before setting its texts.
    if (!m_formCheckUpdate)
        m_formCheckUpdate = new TFormCheckUpdate(
            m_session.Strings(), m_session.Params(), [this](const QUrl &url) { OpenUrl(url); },
            this);
    return m_formCheckUpdate;
}

TFormAbout *TFormMain::AboutWindow()
{
    if (!m_formAbout)
        m_formAbout = new TFormAbout(
            m_session.Strings(), m_session.Params(), [this](const QUrl &url) { OpenUrl(url); },
            this);
    return m_formAbout;
}

void TFormMain::OpenUrl(const QUrl &url)
{
    m_hooks.OpenUrl(url); // the desktop reports its own failures
}

// ---------------------------------------------------------------------------------------------
// Window actions

namespace {

void SetStaysOnTop(QWidget *window, bool on)
{
    // The visibility is read before the flag changes, since setWindowFlag hides a shown window.
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing the flags hides a window; it comes back where it was.
    if (visible)
        window->show();
}

} // namespace

void TFormMain::ToggleStayOnTop()
{
    m_stayOnTop = !m_stayOnTop;
    // The checked state of the action follows through InitControls at the end.
    SetStaysOnTop(this, m_stayOnTop);
    // The secondary windows are this window's dialogs: kept above it, they stay above it while
    // it stays above everything else.
    for (QDialog *dialog : findChildren<QDialog *>(Qt::FindDirectChildrenOnly))
        SetStaysOnTop(dialog, m_stayOnTop);
    InitControls();
}

void TFormMain::ApplyStyle(const QString &name)
{
    // Applying a style may move the window, so its place is restored afterwards.
    const QPoint place = pos();
    TAppStyle &app = TAppStyle::Instance();
    // Before Start creates m_styles only the colour name is applied; an unknown style name leaves
    // the active style as it is.
    if (m_styles && m_styles->SetStyle(name))
        app.Apply(m_styles->ActiveStyle());
    app.SetColorsName(name);
    // The options window first, then this one, then the others.
    SetStyleColors(name);
    ApplyStyleColors(m_options, name);
    // Every other top-level window gets the same colours, skipping the two already done.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != this && window != m_options)
            ApplyStyleColors(window, name);
    }
    if (pos() != place)
        move(place);
}

void TFormMain::SetStyleColors(const QString &name)
{
    ApplyStyleColors(this, name);
    // A skin of the tool bar and the menus the style sheets may select.
    const QString skin = SkinForStyle(name, m_toolBar->property("skin").toString());
    m_toolBar->setProperty("skin", skin);
    menuBar()->setProperty("skin", skin);
}

void TFormMain::ShowOptions()
{
    m_options->show();
    m_options->raise();
    // Brought to the front also when it was already open.
    m_options->activateWindow();
}

void TFormMain::MinimizeToTray()
{
    // Without a system tray the window is minimised instead, so it can still be found.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        showMinimized();
        return;
    }
    // The tray icon is shown before the window hides, so there is always a way back.
    m_tray->show();
    hide();
    InitControls();
}

void TFormMain::ShowHideMainWindow()
{
    if (isVisible()) {
        // The options and progress windows hide with it.
        m_options->hide();
        m_progress->hide();
        hide();
    } else {
        show();
        raise();
        activateWindow();
        // A run's progress window comes back with the main window.
        if (m_conversionRunning)
            m_progress->show();
    }
    // The tray icon is shown only while the window is hidden and a tray exists.
    m_tray->setVisible(!isVisible() && QSystemTrayIcon::isSystemTrayAvailable());
    InitControls();
}

void TFormMain::EscPressed()
{
    // During an adding Escape only aborts it; it never closes the window then.
    if (m_adding) {
        m_session.FileAdder().Abort();
        return;
    }
    // Closing on Escape needs EscExit and no run.
    if (m_session.WindowState().EscExit && !m_conversionRunning)
        close();
}

// ---------------------------------------------------------------------------------------------
// Error window, batch script

void TFormMain::SetErrorWindowCaption(const QString &caption)
{
    m_formErrors->setWindowTitle(caption);
}

void TFormMain::ShowErrorWindow(const QString &caption, bool modal)
{
    m_formErrors->setWindowTitle(caption);
    // The errors window is shown, modal or not, after its caption is set.
    m_formErrors->ShowWindow(modal);
}

void TFormMain::ToggleErrorWindow()
{
    if (m_formErrors->isVisible())
        m_formErrors->close();
    else
        m_formErrors->ShowWindow(false);
}

void TFormMain::SaveBatch(TBatchFormat format)
{
    // No batch during a run or while locked.
    if (m_session.Driver().Running() || m_locked)
        return;
    const TMainModuleStrings &m = m_session.Strings().Main;
    const bool script = format == TBatchFormat::Script;
    const QString file =
        m_hooks.SaveFile(this,
                         DialogCaption(Action(script ? QStringLiteral("actSaveBAT")
                                                     : QStringLiteral("actSaveJobList"))),
                         DialogFolder(QStringLiteral("Batch")),
                         script ? QtFilter(m.dlgSaveBAT_Filter, {QStringLiteral("sh")})
                                : QtFilter(m.dlgSaveJobList_Filter, {QStringLiteral("txt")}),
                         script ? QStringLiteral("sh") : QStringLiteral("txt"));
    if (file.isEmpty())
        return;
    RememberDialogFolder(QStringLiteral("Batch"), file, false);
    // The driver gets the current language's texts before it writes.
    m_session.Driver().SetTexts(TDriverTexts::FromAppStrings(m_session.Strings()));
    // The single-shot handler reports success only when the driver says the batch was written.
    const QMetaObject::Connection told = connect(
        &m_session.Driver(), &TConversionDriver::Finished, this,
        [this, file](const TConversionResult &result) {
            if (result.BatchWritten)
                BatchFinished(file);
        },
        Qt::SingleShotConnection);
    // If writing fails to start, the connection is removed so a later run's Finished does not
    // report this file.
    if (!m_session.Driver().SaveBatchScript(file, format))
        disconnect(told);
}

void TFormMain::BatchFinished(const QString &fileName)
{
    // The message stays 10000 ms.
    statusBar()->showMessage(FormatMsg(m_session.Strings().Main.BatchSaved, fileName), 10000);
}

// ---------------------------------------------------------------------------------------------
// Closing

void TFormMain::closeEvent(QCloseEvent *event)
{
    // During a run the close is refused; the user is asked whether to abort, unless the close came
    // from outside.
    if (m_conversionRunning || m_session.Driver().Running()) {
        event->ignore();
        // A close from outside has aborted the run already and closes once it has ended.
        if (!m_closeFromOutside)
            AskAbortAndQuit();
        return;
    }
    // The errors of an unattended run are read before the program ends; not when the program
    // is told to end from outside, where nobody may be there to close that window.
    if (m_formErrors->isVisible() && m_formErrors->isModal()) {
        // The close waits for the modal errors window; its finished signal, connected in
        // CreateRunParts, closes again.
        if (!m_closeFromOutside) {
            m_closeAfterErrorWindow = true;
            event->ignore();
            return;
        }
        m_formErrors->hide();
    }
    // Any adding is aborted before closing; when none runs the call has no adding to stop.
    m_session.FileAdder().Abort();
    // An abort from another thread ends the adding at this thread's next turn; the window closes
    // once it has.
    if (m_adding) {
        // AddingEnded sees m_closePending and closes again.
        m_closePending = true;
        event->ignore();
        return;
    }
    // The close sequence runs once, however many closes arrive.
    if (!m_closed)
        RunCloseSequence();
    event->accept();
}

void TFormMain::AskAbortAndQuit()
{
    // A second close while the question is open brings that question to the front instead of a new
    // one.
    if (m_closeQuestion) {
        m_closeQuestion->raise();
        m_closeQuestion->activateWindow();
        return;
    }
    const TMainModuleStrings &m = m_session.Strings().Main;
    // Not exec(): the run goes on while the question is shown, and its end must not be held up.
    auto *box = new QMessageBox(QMessageBox::Question, AppInfo::Name(), m.CloseDuringRun,
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("CloseDuringRunQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *abort = box->addButton(m.btnAbortAndQuit, QMessageBox::DestructiveRole);
    abort->setObjectName(QStringLiteral("btnAbortAndQuit"));
    QPushButton *keep = box->addButton(m.btnKeepConverting, QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("btnKeepConverting"));
    // Keep converting is default and escape button, so Enter or Escape keep the run going; only
    // the abort button leads to AbortRunAndClose.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    connect(box, &QMessageBox::buttonClicked, this, [this, abort](QAbstractButton *button) {
        if (button == abort)
            AbortRunAndClose();
    });
    m_closeQuestion = box;
    box->open();
}

void TFormMain::RunCloseSequence()
{
    // Set first, so CanAdd and TellLeftOut refuse from here on.
    m_closed = true;
    m_player->ClosePreview();
    m_formFileInfo->hide();
    m_formCmdLine->hide();
    m_formToolsInfo->hide();
    // The window state is stored before the session closes, so it is saved with the other
    // settings.
    StoreWindowState();
    const QString preview = m_session.Params().BatPreview;
    // The batch preview file is deleted only if set and still there.
    if (!preview.isEmpty() && QFileInfo::exists(preview))
        QFile::remove(preview);
    // A failed save is only logged; the window still closes.
    if (!m_session.Close())
        qCWarning(lcGui) << "some settings could not be written";
    m_options->hide();
    m_progress->hide();
    hide();
    m_tray->hide();
}

// ---------------------------------------------------------------------------------------------
// Converting

void TFormMain::CreateRunWindows()
{
    // The progress window exists before ApplyLanguage and ApplyWindowState use it.
    m_progress = new TFormProgress(this);
    TRunUiHooks hooks;
    hooks.Warning = [this](const QString &text) { m_hooks.Warning(this, AppInfo::Name(), text); };
    hooks.PowerOff = [this] { m_hooks.PowerOff(); };
    // The run interface is owned here; the driver only gets a pointer to it, which the destructor
    // resets to nullptr.
    m_runUi = std::make_unique<TWindowConversionUi>(m_session, *this, *m_progress, hooks);
    ConnectErrorWindow();
    TConversionDriver &driver = m_session.Driver();
    driver.SetUi(m_runUi.get());
    // The progress window's abort request goes straight to the driver.
    connect(m_progress, &TFormProgress::AbortRequested, this,
            [this] { m_session.Driver().Abort(); });
    // ConversionEnded runs for every run's end, the single place where m_conversionRunning is
    // reset after a started run.
    connect(&driver, &TConversionDriver::Finished, this, &TFormMain::ConversionEnded);
}

// The error window (FormErrors) connects here. SetCaption: its caption during and after a run.
// Show: show it after a run that logged errors; when modal (the program ends after it), open it
// over this window without exec() and call `closed` once the user has closed it, since the close
// of the program waits for that call. Until it is connected, the log is kept and nothing is
// shown.
void TFormMain::ConnectErrorWindow()
{
    TErrorWindowHooks hooks;
    // The errors window caption is set during and after a run.
    hooks.SetCaption = [this](const QString &caption) { SetErrorWindowCaption(caption); };
    // A modal error window holds the close back itself (closeEvent), so the run side may go on.
    hooks.Show = [this](const QString &caption, bool modal, const std::function<void()> &closed) {
        // The closed callback is run at once; a modal errors window holds the program's close back
        // in closeEvent.
        ShowErrorWindow(caption, modal);
        if (closed)
            closed();
    };
    m_runUi->SetErrorWindowHooks(hooks);
}

TConversionDriver &TFormMain::Driver() const
{
    return m_session.Driver();
}

bool TFormMain::Convert()
{
    // Refused while running, adding or closing; the return value tells callers whether a run
    // started.
    if (m_conversionRunning || m_adding || m_closed) {
        qCDebug(lcGui) << "convert: busy";
        return false;
    }
    TConversionDriver &driver = m_session.Driver();
    driver.SetTexts(TDriverTexts::FromAppStrings(m_session.Strings()));
    m_player->ClosePreview(); // a conversion and a playback never run together
    // Set before the driver starts, so closeEvent and CanAdd treat the window as running
    // throughout the start.
    m_conversionRunning = true;
    m_runStarted = QDateTime::currentDateTime();
    // The output folders are taken before the run starts, as the run goes on from the same list
    // and settings.
    const QStringList outputFolders = OutputFoldersOfRun(
        m_session.FileList(), m_session.Controls().Output, m_session.Params().RunParams);
    // If the driver does not start, the flag is reset here, as no Finished will follow.
    if (!driver.actConvertExecute()) {
        m_conversionRunning = false;
        return false;
    }
    // Only a run that has started has folders whose leftovers are looked for.
    RemoveLeftovers(outputFolders);
    return true;
}

// Working files that a killed run left in the folders this run writes to go, off this thread
// (it looks at every process's open files); the run's own files are younger and held by a living
// Quelvo, so both may go on side by side.
void TFormMain::RemoveLeftovers(const QStringList &folders)
{
    // The start time goes with the task, so files newer than it, the run's own, are left.
    const QDateTime runStart = m_runStarted;
    // The pointer turns null if the window is destroyed while the task runs.
    const QPointer<TFormMain> window(this);
    QThreadPool::globalInstance()->start([window, folders, runStart] {
        QStringList removed;
        for (const QString &folder : folders)
            removed += RemoveLeftoverWorkingFiles(folder, runStart);
        if (removed.isEmpty())
            return;
        // The results go back to the GUI thread through a queued call on the application object;
        // the window is checked there before use.
        QMetaObject::invokeMethod(
            qApp,
            [window, removed] {
                if (!window)
                    return;
                for (const QString &file : removed) {
                    QString text =
                        FormatMsg(window->m_session.Strings().CommandLine.LeftoverRemoved, file);
                    qCInfo(lcGui).noquote() << text;
                    // Each removed file overwrites the status message, so the last one stays for
                    // 10000 ms; all of them go to the log.
                    text[0] = text[0].toUpper();
                    window->statusBar()->showMessage(text, 10000);
                }
            },
            Qt::QueuedConnection);
    });
}

void TFormMain::ConversionEnded(const TConversionResult &result)
{
    // The question has nothing left to decide.
    if (m_closeQuestion)
        m_closeQuestion->close();
    qCDebug(lcGui) << "conversion ended: end" << int(result.End) << "files" << result.FileCount
                   << "errors" << result.ErrorCount << "aborted" << result.Aborted
                   << result.Message;
    if (result.ErrorCount > 0)
        qCDebug(lcGui).noquote() << m_session.ErrorLog().Text();
    // Reset before the errors window and InitControls, so the controls are enabled for an idle
    // window.
    m_conversionRunning = false;
    m_formErrors->RunFinished(m_runStarted);
    InitControls();
    // Files queued during the run are added on the next turn.
    if (!m_filesFromOtherStarts.isEmpty())
        QTimer::singleShot(0, this, [this] { OpenFromOtherStart({}); });
    Q_EMIT ConversionFinished(result);
    // The driver is still inside its end-of-run slot: the close comes on the next turn.
    if (m_closeFromOutside)
        QTimer::singleShot(0, this, &QWidget::close);
}

void TFormMain::AbortRunAndClose()
{
    // Marks the close as coming from outside, so closeEvent neither asks again nor waits for a
    // modal errors window; the pending automatic run is dropped.
    m_closeFromOutside = true;
    m_autoConvertPending = false;
    if (m_conversionRunning || m_session.Driver().Running()) {
        qCDebug(lcGui) << "closing: the run is aborted first";
        // The window closes once the aborted run has ended, from ConversionEnded.
        m_session.Driver().Abort();
        return;
    }
    close();
}

// -AUTOCONVERT: the run starts once the window is up and every file of the command line is
// listed.
void TFormMain::StartAutoConvert()
{
    // Only with the automatic-convert parameter set.
    if (!m_session.Params().RunParams.bAutoConvert)
        return;
    if (m_adding) {
        m_autoConvertPending = true; // AddingEnded starts it
        return;
    }
    // Queued, so the run starts after Start has returned and the window is up.
    QTimer::singleShot(0, this, Guarded(this, [this] { Convert(); }));
}
