/*
 * Builds the settings column, a strip of buttons above a scroll area with four collapsible panels
 * (output, profile, audio, additional), and creates the metadata panel, which sits elsewhere.
 * Widget changes go into the session's control record through StoreControls. LoadFromControls
 * writes the record back into the widgets under m_updating and signal blockers, and
 * ControlsChanged asks the owner to rerun the enabling rules, whose answer arrives through
 * ApplyStates. File dialogs and the folder-list editor open without nested event loops and answer
 * through callbacks. Audio track lists are read by ffmpeg on a one-thread pool and return through
 * a queued call. Start fills the profiles, restores the panels' saved states and loads the
 * widgets.
 */
#include "gui/SettingsPanels.h"

#include "base/Log.h"
#include "base/Utils.h"
#include "convert/EncodingParams.h"
#include "core/Session.h"
#include "gui/CollapsiblePanel.h"
#include "gui/FormListFileEdit.h"
#include "gui/LoudnessControls.h"
#include "gui/MetadataPanel.h"
#include "gui/PanelWidgets.h"
#include "gui/ProfileList.h"
#include "gui/TextViewer.h"
#include "media/FFmpegInfo.h"
#include "settings/AppStrings.h"
#include "settings/ControlRules.h"
#include "settings/EncoderControls.h"
#include "settings/ListFiles.h"
#include "settings/OutputFormats.h"
#include "settings/Profiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <tuple>

using namespace PanelWidgets;

namespace {

// ShownWidth is the splitter width given back when the column is shown again. CollapsedWidth is
// the strip's width when collapsed and the show/hide button's minimum width.
constexpr int ShownWidth = 382;
constexpr int CollapsedWidth = 24;

// The theme's named icon, or the style's standard pixmap where the theme has none.
QIcon ThemeIcon(const char *name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QLatin1String(name), QApplication::style()->standardIcon(fallback));
}

// The desktop's file dialog, shown without a nested event loop; done runs on acceptance.
void OpenFileDialog(QWidget *parent, const QString &caption, const QString &dir,
                    const QString &filter, QFileDialog::AcceptMode mode,
                    QFileDialog::FileMode fileMode, const QString &suffix,
                    TPanelDialogs::TDone done)
{
    // open() shows the dialog window-modal and returns at once, and WA_DeleteOnClose frees it when
    // it closes, so a cancelled dialog never calls done.
    auto *dialog = new QFileDialog(parent, caption, dir, filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(fileMode);
    if (fileMode == QFileDialog::Directory)
        dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!suffix.isEmpty())
        dialog->setDefaultSuffix(suffix);
    // The dialog is the connection's context, so done cannot run once the dialog is gone;
    // fileSelected carries the single chosen path.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, std::move(done));
    dialog->open();
}

TPanelDialogs DesktopDialogs()
{
    // The three default dialogs differ only in accept mode, file mode and, for saving, the suffix
    // added to a name typed without one.
    TPanelDialogs d;
    d.OpenFile = [](QWidget *p, const QString &c, const QString &dir, const QString &f,
                    TPanelDialogs::TDone done) {
        OpenFileDialog(p, c, dir, f, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, {},
                       std::move(done));
    };
    d.SaveFile = [](QWidget *p, const QString &c, const QString &dir, const QString &f,
                    const QString &suffix, TPanelDialogs::TDone done) {
        OpenFileDialog(p, c, dir, f, QFileDialog::AcceptSave, QFileDialog::AnyFile, suffix,
                       std::move(done));
    };
    d.ChooseFolder = [](QWidget *p, const QString &c, const QString &dir,
                        TPanelDialogs::TDone done) {
        OpenFileDialog(p, c, dir, {}, QFileDialog::AcceptOpen, QFileDialog::Directory, {},
                       std::move(done));
    };
    return d;
}

// Strips trailing dots for titles and accessible names, so "Browse..." becomes "Browse".
QString WithoutDots(QString caption)
{
    while (caption.endsWith(QLatin1Char('.')))
        caption.chop(1);
    return caption;
}

// Selects the item with the text; a text that is no item selects item 0.
void SelectText(QComboBox *box, const QString &text)
{
    // The text is trimmed and matched without regard to case (MatchFixedString), so a stored "
    // 128" still finds the item "128".
    const int index = box->findText(text.trimmed(), Qt::MatchFixedString);
    SetIndex(box, index >= 0 ? index : 0);
}

void SetSpin(QSpinBox *spin, int value)
{
    // Blocked so that loading a value does not reach StoreControls through valueChanged.
    const QSignalBlocker block(spin);
    spin->setValue(value);
}

} // namespace

TSettingsPanels::TSettingsPanels(TSession &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_dialogs(DesktopDialogs())
{
    setObjectName(QStringLiteral("SettingsPanel"));
    // A single worker, so ffmpeg reads for audio tracks run one after another, never side by side.
    m_trackPool.setMaxThreadCount(1);
    // The actions come first because the strip and the output panel look them up by name while
    // they are built.
    CreateActions();

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("SettingsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("SettingsContent"));
    auto *panelLayout = new QVBoxLayout(content);
    panelLayout->setContentsMargins(4, 2, 4, 4);
    panelLayout->setSpacing(6);
    // This order is the panel index shared by m_panels, the stored expanded flags, ShowPanel and
    // the strip's four show actions: 0 output, 1 profile, 2 audio, 3 additional.
    const std::pair<const char *, QWidget *(TSettingsPanels::*)()> panels[] = {
        {"fpOutput", &TSettingsPanels::CreateOutputPanel},
        {"fpProfile", &TSettingsPanels::CreateProfilePanel},
        {"fpAudio", &TSettingsPanels::CreateAudioPanel},
        {"fpAdditional", &TSettingsPanels::CreateAdditionalPanel}};
    for (const auto &[name, create] : panels) {
        auto *panel = new TCollapsiblePanel(QLatin1String(name), content);
        m_panels << panel;
        auto *inner = new QVBoxLayout(panel->Content());
        inner->setContentsMargins(6, 2, 2, 4);
        // Each body is made without a parent and then moved into its panel's content area.
        QWidget *body = (this->*create)();
        body->setParent(panel->Content());
        inner->addWidget(body);
        panelLayout->addWidget(panel);
    }
    panelLayout->addStretch(1);
    m_scroll->setWidget(content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(CreateStrip());
    layout->addWidget(m_scroll, 1);
    setMinimumWidth(80);

    // Created without a parent, since it sits under the file list and not in this column. It edits
    // the tag part of the record and the encoder's CopyCover flag through references.
    m_tagPanel =
        new TMetadataPanel(m_session.Controls().Tags, m_session.Controls().Encoder.CopyCover);
    // Connected last, once every widget and the metadata panel exist, because the connections
    // reach all of them.
    ConnectWidgets();
}

TSettingsPanels::~TSettingsPanels()
{
    // Waits for a running ffmpeg read to finish before the members go away.
    m_trackPool.waitForDone();
}

void TSettingsPanels::SetDialogs(TPanelDialogs dialogs)
{
    m_dialogs = std::move(dialogs);
}

QAction *TSettingsPanels::NewAction(const char *name, const QKeySequence &keys)
{
    auto *action = new QAction(this);
    action->setObjectName(QLatin1String(name));
    if (!keys.isEmpty())
        action->setShortcut(keys);
    addAction(action); // the shortcuts work wherever the focus is in the window
    // m_actions is what Action searches by object name.
    m_actions << action;
    return action;
}

QAction *TSettingsPanels::Action(const QString &name) const
{
    // The column's own actions are searched first, then the metadata panel's under the same name.
    for (QAction *action : m_actions) {
        if (action->objectName() == name)
            return action;
    }
    return m_tagPanel->Action(name);
}

void TSettingsPanels::CreateActions()
{
    using K = QKeySequence;
    NewAction("actShowHideSettingsPanel", K(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    NewAction("actPanelsExpand")->setIcon(ThemeIcon("go-down", QStyle::SP_ArrowDown));
    NewAction("actPanelsCollapse")->setIcon(ThemeIcon("go-up", QStyle::SP_ArrowUp));
    // Ctrl+Shift+1 to 4 open the four panels in panel order.
    NewAction("actPanels_ShowOutput", K(Qt::CTRL | Qt::SHIFT | Qt::Key_1))
        ->setIcon(ThemeIcon("folder", QStyle::SP_DirIcon));
    NewAction("actPanels_ShowProfile", K(Qt::CTRL | Qt::SHIFT | Qt::Key_2))
        ->setIcon(ThemeIcon("document-properties", QStyle::SP_FileDialogContentsView));
    NewAction("actPanels_ShowAudio", K(Qt::CTRL | Qt::SHIFT | Qt::Key_3))
        ->setIcon(ThemeIcon("audio-volume-high", QStyle::SP_MediaVolume));
    NewAction("actPanels_ShowAdditional", K(Qt::CTRL | Qt::SHIFT | Qt::Key_4))
        ->setIcon(ThemeIcon("preferences-other", QStyle::SP_FileDialogDetailedView));
    // The browse action has no icon; the "..." button triggers it.
    NewAction("actBrowseOutDir");
    NewAction("actEditOutputDirList")
        ->setIcon(ThemeIcon("view-list-details", QStyle::SP_FileDialogListView));
}

QWidget *TSettingsPanels::CreateStrip()
{
    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("SettingsStrip"));
    auto *layout = new QHBoxLayout(m_strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // Each strip button is driven by its action, so its text, icon, hint and enabled state follow
    // the action.
    const auto button = [this](const char *name, const char *actionName) {
        auto *b = new QToolButton(m_strip);
        b->setObjectName(QLatin1String(name));
        b->setDefaultAction(Action(QLatin1String(actionName)));
        b->setFixedHeight(24);
        b->setAutoRaise(true);
        return b;
    };
    m_btnShowHide = button("btnShowHideSettingsPanel", "actShowHideSettingsPanel");
    // The show/hide button shows only text: the arrows that ApplyToggleTexts puts on its action.
    m_btnShowHide->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_btnShowHide->setMinimumWidth(CollapsedWidth);
    layout->addWidget(m_btnShowHide);
    layout->addSpacing(6);
    for (const auto &[name, action] :
         {std::pair{"btnPanelsExpand", "actPanelsExpand"},
          std::pair{"btnPanelsCollapse", "actPanelsCollapse"},
          std::pair{"btnPanels_ShowOutput", "actPanels_ShowOutput"},
          std::pair{"btnPanels_ShowProfile", "actPanels_ShowProfile"},
          std::pair{"btnPanels_ShowAudio", "actPanels_ShowAudio"},
          std::pair{"btnPanels_ShowAdditional", "actPanels_ShowAdditional"}}) {
        QToolButton *b = button(name, action);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setFixedWidth(26);
        m_stripButtons << b;
        layout->addWidget(b);
        // The wider gap after the second button sets expand and collapse apart from the four show
        // buttons.
        if (m_stripButtons.size() == 2)
            layout->addSpacing(8);
    }
    layout->addStretch(1);
    return m_strip;
}

QWidget *TSettingsPanels::CreateOutputPanel()
{
    auto *w = new QWidget;
    std::tie(m_lblOutDirMode, m_cbOutDirMode) = NewComboRow(w, "lblOutDirMode", "cbOutDirMode");
    m_cbOutDir = NewList("cbOutDir", w);
    // The folder box can be typed into but never adds typed text as an item; its items are the
    // record's OutDirItems.
    m_cbOutDir->setEditable(true);
    m_cbOutDir->setInsertPolicy(QComboBox::NoInsert);
    m_btnBrowse = new QToolButton(w);
    m_btnBrowse->setObjectName(QStringLiteral("btnBrowseOutDir"));
    m_btnBrowse->setText(QStringLiteral("..."));
    m_btnBrowse->setFixedWidth(26);
    m_btnOutDirList = new QToolButton(w);
    m_btnOutDirList->setObjectName(QStringLiteral("btnEditOutputDirList"));
    // The list button only borrows the action's icon and is not tied to the action, so it stays
    // enabled when ApplyStates disables the action.
    m_btnOutDirList->setIcon(Action(QStringLiteral("actEditOutputDirList"))->icon());
    m_btnOutDirList->setFixedWidth(26);
    std::tie(m_lblOutputExists, m_cbOutputExists) =
        NewComboRow(w, "lblIfOutputExists", "cbOutputExists");
    m_chKeepDates = new QCheckBox(w);
    m_chKeepDates->setObjectName(QStringLiteral("chKeepDates"));

    auto *grid = new QGridLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(3);
    // Rows: the mode caption and box across all three columns, the folder box with its two
    // buttons, the if-exists row and the keep-dates check. Column 0 stretches, so the folder box
    // takes the spare width.
    grid->addWidget(m_lblOutDirMode, 0, 0, 1, 3);
    grid->addWidget(m_cbOutDirMode, 1, 0, 1, 3);
    grid->addWidget(m_cbOutDir, 2, 0);
    grid->addWidget(m_btnBrowse, 2, 1);
    grid->addWidget(m_btnOutDirList, 2, 2);
    auto *exists = new QHBoxLayout;
    exists->addWidget(m_lblOutputExists);
    exists->addWidget(m_cbOutputExists, 1);
    grid->addLayout(exists, 3, 0, 1, 3);
    grid->addWidget(m_chKeepDates, 4, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    return w;
}

QWidget *TSettingsPanels::CreateProfilePanel()
{
    auto *w = new QWidget;
    m_cbProfile = new TProfileCombo(w);
    m_cbProfile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(4, 2, 8, 2);
    layout->addWidget(m_cbProfile);
    return w;
}

QWidget *TSettingsPanels::CreateAudioPanel()
{
    auto *w = new QWidget;
    std::tie(m_lblOutputFormat, m_cbOutputFormat) =
        NewComboRow(w, "lblOutputFormat", "cbOutputFormat");
    std::tie(m_lblBitrateMode, m_cbBitrateMode) = NewComboRow(w, "lblBitrateMode", "cbBitrateMode");
    std::tie(m_lblPreset, m_cbPresets) = NewComboRow(w, "lblLamePreset", "cbPresets");
    std::tie(m_lblBitrate, m_cbAudioBitrate) = NewComboRow(w, "lblAudioBitrate", "cbAudioBitrate");
    m_lblKbits = NewLabel("lblAudioBitrateUnit", w);
    m_lblKbits->setText(QStringLiteral("kbit/s"));
    m_btnInfo = new QToolButton(w);
    m_btnInfo->setObjectName(QStringLiteral("btnAudioBitratesInfo"));
    std::tie(m_lblSampling, m_cbAudioSampling) =
        NewComboRow(w, "lblAudioSampling", "cbAudioSampling");
    m_lblHz = NewLabel("lblAudioSamplingUnit", w);
    m_lblHz->setText(QStringLiteral("Hz"));
    std::tie(m_lblChannels, m_cbAudioChannels) =
        NewComboRow(w, "lblAudioChannels", "cbAudioChannels");
    m_gbAudioTrack = new QGroupBox(w);
    m_gbAudioTrack->setObjectName(QStringLiteral("gbAudioTrackNo"));
    m_cbAudioTrackNo = NewList("cbAudioTrackNo", m_gbAudioTrack);
    auto *trackLayout = new QVBoxLayout(m_gbAudioTrack);
    trackLayout->setContentsMargins(6, 4, 6, 6);
    trackLayout->addWidget(m_cbAudioTrackNo);
    m_lblVolume = NewLabel("lblAudioVolume", w);
    m_tbAudioVolume = new QSlider(Qt::Horizontal, w);
    m_tbAudioVolume->setObjectName(QStringLiteral("tbAudioVolume"));
    // Slider positions run from 1 to 300. The value label is made wide enough for "3.00x", so its
    // width does not change as the text from VolumeLabelText changes.
    m_tbAudioVolume->setRange(1, 300);
    m_tbAudioVolume->setSingleStep(1);
    m_tbAudioVolume->setPageStep(10);
    m_tbAudioVolume->setTickPosition(QSlider::TicksBelow);
    m_tbAudioVolume->setTickInterval(50);
    m_lblVolumeValue = NewLabel("lblAudioVolumeValue", w);
    m_lblVolumeValue->setMinimumWidth(
        m_lblVolumeValue->fontMetrics().horizontalAdvance(QStringLiteral("3.00x")) + 4);

    auto *grid = new QGridLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(3);
    // With a unit the box takes column 1 and the unit column 2; without one the box spans columns
    // 1 to 3. The info button fills column 3 of the bitrate and sampling rows.
    const auto row = [grid](int r, QLabel *label, QWidget *box, QWidget *unit = nullptr) {
        grid->addWidget(label, r, 0);
        grid->addWidget(box, r, 1, 1, unit ? 1 : 3);
        if (unit)
            grid->addWidget(unit, r, 2);
    };
    row(0, m_lblOutputFormat, m_cbOutputFormat);
    row(1, m_lblBitrateMode, m_cbBitrateMode);
    row(2, m_lblPreset, m_cbPresets);
    row(3, m_lblBitrate, m_cbAudioBitrate, m_lblKbits);
    row(4, m_lblSampling, m_cbAudioSampling, m_lblHz);
    grid->addWidget(m_btnInfo, 3, 3, 2, 1);
    row(5, m_lblChannels, m_cbAudioChannels);
    grid->addWidget(m_gbAudioTrack, 6, 0, 1, 4);
    grid->addWidget(m_lblVolume, 7, 0);
    grid->addWidget(m_tbAudioVolume, 7, 1, 1, 2);
    grid->addWidget(m_lblVolumeValue, 7, 3);
    m_lblVolume->setBuddy(m_tbAudioVolume);
    // The loudness controls add their own rows to this grid from row 8 on.
    m_loudness = new TLoudnessControls(w, grid, 8);
    grid->setColumnStretch(1, 1);
    return w;
}

QWidget *TSettingsPanels::CreateAdditionalPanel()
{
    auto *w = new QWidget;
    std::tie(m_lblAfterConversion, m_cbAfterConversion) =
        NewComboRow(w, "lblAfterConversion", "cbAfterConversion");
    m_gbRange = new QGroupBox(w);
    m_gbRange->setObjectName(QStringLiteral("gbTimeRange"));
    m_chTimeStart = new QCheckBox(m_gbRange);
    m_chTimeStart->setObjectName(QStringLiteral("chTimeStart"));
    m_chTimeEnd = new QCheckBox(m_gbRange);
    m_chTimeEnd->setObjectName(QStringLiteral("chTimeEnd"));
    // Upper limits for hours, minutes, seconds and milliseconds, in that order, for both start and
    // end.
    const int maxima[] = {10, 60, 60, 999};
    const char *startNames[] = {"seTimeStartH", "seTimeStartM", "seTimeStartS", "seTimeStartMs"};
    const char *endNames[] = {"seTimeEndH", "seTimeEndM", "seTimeEndS", "seTimeEndMs"};
    const char *labelNames[] = {"lblTimeH", "lblTimeM", "lblTimeS", "lblTimeMs"};
    const auto spin = [this](const char *name, int maximum) {
        auto *s = new QSpinBox(m_gbRange);
        s->setObjectName(QLatin1String(name));
        s->setRange(0, maximum);
        s->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return s;
    };
    // The labels, the start fields and the end fields are created in three passes, so the creation
    // order, which is the tab order, runs through all four start fields before the end fields.
    for (int i = 0; i < 4; ++i)
        m_timeLabels << NewLabel(labelNames[i], m_gbRange);
    for (int i = 0; i < 4; ++i)
        m_timeStart << spin(startNames[i], maxima[i]);
    for (int i = 0; i < 4; ++i)
        m_timeEnd << spin(endNames[i], maxima[i]);

    // Rows: the start check, the shared unit labels, the start fields, the end check and the end
    // fields.
    auto *range = new QGridLayout(m_gbRange);
    range->setContentsMargins(6, 4, 6, 6);
    range->setVerticalSpacing(3);
    range->addWidget(m_chTimeStart, 0, 0, 1, 4);
    for (int i = 0; i < 4; ++i)
        range->addWidget(m_timeLabels[i], 1, i);
    for (int i = 0; i < 4; ++i)
        range->addWidget(m_timeStart[i], 2, i);
    range->addWidget(m_chTimeEnd, 3, 0, 1, 4);
    for (int i = 0; i < 4; ++i)
        range->addWidget(m_timeEnd[i], 4, i);

    auto *layout = new QGridLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_lblAfterConversion, 0, 0);
    layout->addWidget(m_cbAfterConversion, 0, 1);
    layout->addWidget(m_gbRange, 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    return w;
}

void TSettingsPanels::ConnectWidgets()
{
    // Changes made while m_updating is set (during LoadFromControls or SetLang) do not reach the
    // record.
    const auto store = [this] {
        if (!m_updating)
            StoreControls();
    };
    // An index change in any list stores the whole record. The folder box is watched through its
    // edit text instead, since typing changes no index.
    for (QComboBox *box : {m_cbOutDirMode, m_cbOutputExists, m_cbOutputFormat, m_cbBitrateMode,
                           m_cbPresets, m_cbAudioBitrate, m_cbAudioSampling, m_cbAudioChannels,
                           m_cbAudioTrackNo, m_cbAfterConversion})
        connect(box, &QComboBox::currentIndexChanged, this, store);
    connect(m_cbOutDir, &QComboBox::editTextChanged, this, store);
    for (QCheckBox *check : {m_chKeepDates, m_chTimeStart, m_chTimeEnd})
        connect(check, &QCheckBox::toggled, this, store);
    for (QSpinBox *spin : m_timeStart + m_timeEnd)
        connect(spin, &QSpinBox::valueChanged, this, store);
    // The value label is set and repainted at once, not at the next update, so it keeps pace with
    // a drag.
    connect(m_tbAudioVolume, &QSlider::valueChanged, this, [this, store](int position) {
        m_lblVolumeValue->setText(VolumeLabelText(position));
        m_lblVolumeValue->repaint();
        store();
    });

    connect(m_loudness, &TLoudnessControls::Changed, this, store);
    connect(m_cbProfile, &TProfileCombo::ProfileChosen, this, &TSettingsPanels::ChooseProfile);
    // The browse button triggers the action, so the button and the action run one BrowseOutDir.
    connect(m_btnBrowse, &QToolButton::clicked, Action(QStringLiteral("actBrowseOutDir")),
            &QAction::trigger);
    connect(Action(QStringLiteral("actBrowseOutDir")), &QAction::triggered, this,
            &TSettingsPanels::BrowseOutDir);
    // The button opens the editor in every output-folder mode; the action only where the rules
    // allow it.
    connect(m_btnOutDirList, &QToolButton::clicked, this, &TSettingsPanels::EditOutputDirList);
    connect(Action(QStringLiteral("actEditOutputDirList")), &QAction::triggered, this,
            &TSettingsPanels::EditOutputDirList);
    connect(m_btnInfo, &QToolButton::clicked, this, &TSettingsPanels::ShowBitratesInfo);

    connect(Action(QStringLiteral("actShowHideSettingsPanel")), &QAction::triggered, this,
            &TSettingsPanels::ToggleCollapsed);
    connect(Action(QStringLiteral("actPanelsExpand")), &QAction::triggered, this,
            [this] { ExpandAll(true); });
    connect(Action(QStringLiteral("actPanelsCollapse")), &QAction::triggered, this,
            [this] { ExpandAll(false); });
    const char *show[] = {"actPanels_ShowOutput", "actPanels_ShowProfile", "actPanels_ShowAudio",
                          "actPanels_ShowAdditional"};
    // Each show action opens its panel by index, matching the panel order above.
    for (int i = 0; i < 4; ++i)
        connect(Action(QLatin1String(show[i])), &QAction::triggered, this,
                [this, i] { ShowPanel(i); });

    // The stored panel states follow the panels at once.
    TWindowState &w = m_session.WindowState();
    // The flags are in panel order, so index i pairs panel i with its stored flag.
    bool *expanded[] = {&w.fpOutputExpanded, &w.fpProfileExpanded, &w.fpAudioExpanded,
                        &w.fpAdditionalExpanded};
    for (int i = 0; i < 4; ++i) {
        bool *stored = expanded[i];
        connect(m_panels[i], &TCollapsiblePanel::ExpandedChanged, this, [this, stored](bool on) {
            *stored = on;
            if (QLineEdit *edit = m_cbOutDir->lineEdit())
                edit->deselect();
        });
    }
    connect(m_tagPanel, &TCollapsiblePanel::ExpandedChanged, this,
            [this](bool on) { m_session.WindowState().fpTagExpanded = on; });
    // The metadata panel's changes pass on as this object's ControlsChanged, so the rules rerun
    // for them too.
    connect(m_tagPanel, &TMetadataPanel::ControlsChanged, this, &TSettingsPanels::ControlsChanged);
}

void TSettingsPanels::StoreControls(bool notify)
{
    TMainControls &c = m_session.Controls();
    TEncoderControls &e = c.Encoder;
    // Outside the custom mode the box shows the folder of the mode, which is not the user's own
    // folder: that one stays for the return to the custom mode.
    const int outDirMode = std::max(0, m_cbOutDirMode->currentIndex());
    // OutDir is written only when both the new and the stored mode are custom. Going from custom
    // to another mode and back, neither store writes it, so the user's folder survives the round
    // trip.
    if (outDirMode == odmCustom && c.Output.OutDirMode == odmCustom)
        c.Output.OutDir = m_cbOutDir->currentText();
    c.Output.OutDirMode = outDirMode;
    // A negative index, which means no item, is stored as 0, and so is every other index below.
    c.Output.OutputExists = std::max(0, m_cbOutputExists->currentIndex());
    c.Output.KeepDates = m_chKeepDates->isChecked();
    e.OutputFormat = std::max(0, m_cbOutputFormat->currentIndex());
    // The bitrate items are rebuilt for the format before the bitrate text is read, so the stored
    // text is one that the format offers.
    SyncBitrateItems(e.OutputFormat);
    e.BitrateMode = std::max(0, m_cbBitrateMode->currentIndex());
    e.Preset = std::max(0, m_cbPresets->currentIndex());
    // Bitrate, sampling and channels are stored as shown texts, not indexes; LoadFromControls
    // finds them again by text.
    e.AudioBitrate = m_cbAudioBitrate->currentText();
    e.AudioSampling = m_cbAudioSampling->currentText();
    e.AudioChannels = m_cbAudioChannels->currentText();
    e.AudioTrackNo = std::max(0, m_cbAudioTrackNo->currentIndex());
    e.AudioVolume = m_tbAudioVolume->value();
    m_loudness->Store(e);
    e.TimeStart = m_chTimeStart->isChecked();
    e.TimeStartH = m_timeStart[0]->value();
    e.TimeStartM = m_timeStart[1]->value();
    e.TimeStartS = m_timeStart[2]->value();
    e.TimeStartMs = m_timeStart[3]->value();
    e.TimeEnd = m_chTimeEnd->isChecked();
    e.TimeEndH = m_timeEnd[0]->value();
    e.TimeEndM = m_timeEnd[1]->value();
    e.TimeEndS = m_timeEnd[2]->value();
    e.TimeEndMs = m_timeEnd[3]->value();
    c.AfterConversion = std::max(0, m_cbAfterConversion->currentIndex());
    if (notify)
        Q_EMIT ControlsChanged();
}

void TSettingsPanels::LoadFromControls()
{
    const TMainControls &c = m_session.Controls();
    const TEncoderControls &e = c.Encoder;
    // m_updating keeps the store lambda from writing the record while the widgets are filled,
    // including widgets that no blocker here covers, such as the loudness controls.
    m_updating = true;
    SetIndex(m_cbOutDirMode, c.Output.OutDirMode);
    {
        const QSignalBlocker block(m_cbOutDir);
        // The folder items are replaced only when their count or any text differs from the record.
        // The lambda runs only when the counts match, so its indexing stays in range.
        if (m_cbOutDir->count() != c.Output.OutDirItems.size() || [&] {
                for (int i = 0; i < m_cbOutDir->count(); ++i) {
                    if (m_cbOutDir->itemText(i) != c.Output.OutDirItems[i])
                        return true;
                }
                return false;
            }()) {
            m_cbOutDir->clear();
            m_cbOutDir->addItems(c.Output.OutDirItems);
        }
    }
    // Runs after the items are filled and shows the folder that the mode gives for the row last
    // focused.
    ShowOutputFolder(m_focusedRowFolder);
    SetIndex(m_cbOutputExists, c.Output.OutputExists);
    {
        const QSignalBlocker block(m_chKeepDates);
        m_chKeepDates->setChecked(c.Output.KeepDates);
    }
    SetIndex(m_cbOutputFormat, e.OutputFormat);
    // The items must fit the format before the stored bitrate text is looked up among them.
    SyncBitrateItems(e.OutputFormat);
    SetIndex(m_cbBitrateMode, e.BitrateMode);
    SetIndex(m_cbPresets, e.Preset);
    SelectText(m_cbAudioBitrate, e.AudioBitrate);
    SelectText(m_cbAudioSampling, e.AudioSampling);
    SelectText(m_cbAudioChannels, e.AudioChannels);
    SetItems(m_cbAudioTrackNo, c.AudioTrackItems);
    // A stored track outside the list leaves no item chosen, and the StoreControls below then
    // writes 0.
    SetIndex(m_cbAudioTrackNo, e.AudioTrackNo);
    {
        const QSignalBlocker block(m_tbAudioVolume);
        m_tbAudioVolume->setValue(e.AudioVolume);
    }
    // Set by hand because the blocked slider sent no valueChanged. It shows the slider's value,
    // which is clamped to 1 to 300: a stored 500 shows as 300, and 300 is written back.
    m_lblVolumeValue->setText(VolumeLabelText(m_tbAudioVolume->value()));
    m_loudness->Load(e);
    SetIndex(m_cbAfterConversion, c.AfterConversion);
    {
        const QSignalBlocker a(m_chTimeStart), b(m_chTimeEnd);
        m_chTimeStart->setChecked(e.TimeStart);
        m_chTimeEnd->setChecked(e.TimeEnd);
    }
    // Spin values are clamped to their ranges: a stored 75 for minutes shows as 60, and
    // StoreControls writes 60 back.
    const int start[] = {e.TimeStartH, e.TimeStartM, e.TimeStartS, e.TimeStartMs};
    const int end[] = {e.TimeEndH, e.TimeEndM, e.TimeEndS, e.TimeEndMs};
    for (int i = 0; i < 4; ++i) {
        SetSpin(m_timeStart[i], start[i]);
        SetSpin(m_timeEnd[i], end[i]);
    }
    // What the widgets could not show (a value outside a range, a text that is no item) is
    // what the conversion gets: the record follows the widgets.
    StoreControls(false);
    m_updating = false;
    // The metadata panel loads after m_updating is cleared; it keeps its own guard.
    m_tagPanel->LoadFromControls();
}

void TSettingsPanels::SetLang()
{
    const TAppStrings &strings = m_session.Strings();
    const TMainModuleStrings &m = strings.Main;
    // The translated item lists, built once and shared with the metadata panel.
    const TControlItemLists items = ControlItemLists(strings);
    m_updating = true;
    m_panels[0]->SetCaption(m.cpOutput);
    m_panels[1]->SetCaption(m.cpProfile);
    m_panels[2]->SetCaption(m.cpAudio);
    m_panels[3]->SetCaption(m.cpAdditional);
    setAccessibleName(m.SettingsPanel);
    m_scroll->setAccessibleName(m.SettingsPanel);

    const auto setAction = [this](const char *name, const QString &hint) {
        QAction *action = Action(QLatin1String(name));
        action->setToolTip(hint);
        action->setStatusTip(hint);
        // The text is replaced only where it is empty or the action has an icon, so a text-only
        // action such as show/hide keeps its own text.
        if (action->text().isEmpty() || !action->icon().isNull())
            action->setText(hint);
    };
    setAction("actPanelsExpand", m.actPanelsExpand);
    setAction("actPanelsCollapse", m.actPanelsCollapse);
    setAction("actPanels_ShowOutput", m.cpOutput);
    setAction("actPanels_ShowProfile", m.cpProfile);
    setAction("actPanels_ShowAudio", m.cpAudio);
    setAction("actPanels_ShowAdditional", m.cpAdditional);
    setAction("actBrowseOutDir", m.actBrowseOutDir);
    setAction("actEditOutputDirList", m.EditOutputDirList);
    // The strip buttons show only icons, so their accessible names are taken from the hints just
    // set.
    for (QToolButton *b : std::as_const(m_stripButtons))
        b->setAccessibleName(b->defaultAction()->toolTip());
    // Puts the show/hide action's arrow text and hints for the current state back after the
    // generic setAction calls.
    ApplyToggleTexts();

    m_lblOutDirMode->setText(m.OutputDir);
    SetHint(m_cbOutDirMode, m.OutDirModeHint);
    SetHint(m_cbOutDir, m.OutDirHint);
    m_cbOutDir->setAccessibleName(m.OutDirHint);
    SetHint(m_btnBrowse, m.actBrowseOutDir);
    m_btnBrowse->setAccessibleName(WithoutDots(m.actBrowseOutDir));
    SetHint(m_btnOutDirList, m.EditOutputDirList);
    m_btnOutDirList->setAccessibleName(WithoutDots(m.EditOutputDirList));
    SetFieldCaption(m_lblOutputExists, m_cbOutputExists, m.lblIfOutputExists);
    m_chKeepDates->setText(m.chKeepDates);
    SetHint(m_chKeepDates, m.KeepDates);

    SetHint(m_cbProfile, m.ProfileListHint);
    m_cbProfile->setAccessibleName(m.cpProfile);
    m_cbProfile->SetFixedTexts(m.cbProfile_TheLastSessionSettings, m.cbProfile_DefaultSettings);

    SetFieldCaption(m_lblOutputFormat, m_cbOutputFormat, m.lblOutputFormat);
    SetFieldCaption(m_lblBitrateMode, m_cbBitrateMode, m.lblBitrateMode);
    SetFieldCaption(m_lblPreset, m_cbPresets, m.lblLamePreset);
    SetFieldCaption(m_lblBitrate, m_cbAudioBitrate, m.lblAudioBitrate, QStringLiteral(" (kbit/s)"));
    // The hints just set are kept because ApplyStates swaps in a reason when a control is disabled
    // and puts these back afterwards.
    m_ownHints = {m_cbBitrateMode->toolTip(), m_cbPresets->toolTip(), m_cbAudioBitrate->toolTip()};
    m_btnInfo->setText(m.btnBitratesInfo);
    SetHint(m_btnInfo, m.BitratesInfoHint);
    SetFieldCaption(m_lblSampling, m_cbAudioSampling, m.lblAudioSampling, QStringLiteral(" (Hz)"));
    SetFieldCaption(m_lblChannels, m_cbAudioChannels, m.lblAudioChannels);
    m_gbAudioTrack->setTitle(m.gbAudioTrackNo);
    SetHint(m_cbAudioTrackNo, m.gbAudioTrackNo);
    m_cbAudioTrackNo->setAccessibleName(m.gbAudioTrackNo);
    m_lblVolume->setText(m.lblAudioVolume);
    SetHint(m_tbAudioVolume, m.AudioVolumeHint);
    m_tbAudioVolume->setAccessibleName(Bare(m.lblAudioVolume));
    SetHint(m_lblVolumeValue, m.AudioVolumeHint);
    m_loudness->SetLang(m);

    SetFieldCaption(m_lblAfterConversion, m_cbAfterConversion, m.lblAfterConversion);
    m_gbRange->setTitle(m.gbTimeRange);
    m_chTimeStart->setText(m.chTimeStart);
    SetHint(m_chTimeStart, m.TimeStartHint);
    m_chTimeEnd->setText(m.chTimeEnd);
    SetHint(m_chTimeEnd, m.TimeEndHint);
    const QString units[] = {m.lblTimeH, m.lblTimeM, m.lblTimeS, m.lblTimeMs};
    for (int i = 0; i < 4; ++i) {
        m_timeLabels[i]->setText(units[i]);
        SetHint(m_timeStart[i], Bare(m.chTimeStart) + QStringLiteral(" - ") + Bare(units[i]));
        m_timeStart[i]->setAccessibleName(m_timeStart[i]->toolTip());
        SetHint(m_timeEnd[i], Bare(m.chTimeEnd) + QStringLiteral(" - ") + Bare(units[i]));
        m_timeEnd[i]->setAccessibleName(m_timeEnd[i]->toolTip());
    }

    // "Auto" of the previous language becomes this one's.
    TMainControls &c = m_session.Controls();
    // This must run before the SetItems below, while item 0 still holds the old language's "Auto".
    // A stored text equal to it is that "Auto" and becomes the new language's, so SelectText finds
    // it among the new items.
    const auto renameAuto = [&m](const QComboBox *box, QString &text) {
        if (box->count() > 0 && text == box->itemText(0))
            text = m.Auto;
    };
    renameAuto(m_cbAudioBitrate, c.Encoder.AudioBitrate);
    renameAuto(m_cbAudioSampling, c.Encoder.AudioSampling);
    renameAuto(m_cbAudioChannels, c.Encoder.AudioChannels);
    // Item 0 of the track list is the auto entry and is rebuilt in the new language; the other
    // items are not touched.
    if (!c.AudioTrackItems.isEmpty())
        c.AudioTrackItems[0] = AudioTrackItem0(m.Auto, m.FirstAudioTrack);
    SetItems(m_cbOutDirMode, items.OutDirMode);
    SetItems(m_cbOutputExists, items.OutputExists);
    SetItems(m_cbOutputFormat, items.OutputFormat);
    SetItems(m_cbBitrateMode, items.BitrateMode);
    SetItems(m_cbPresets, items.Presets);
    // The bitrate list comes from the current format, since each format has its own rates.
    SetItems(m_cbAudioBitrate, AudioBitrateItemsFor(c.Encoder.OutputFormat, m.Auto));
    SetItems(m_cbAudioSampling, items.AudioSampling);
    SetItems(m_cbAudioChannels, items.AudioChannels);
    SetItems(m_cbAfterConversion, items.AfterConversion);
    m_updating = false;
    // The metadata panel is translated after m_updating is cleared, and LoadFromControls then
    // selects every stored value again among the new items.
    m_tagPanel->SetLang(strings, items);
    LoadFromControls();
}

// Each format has its own rates; a rate the new format lacks becomes "Auto".
void TSettingsPanels::SyncBitrateItems(int format)
{
    // Item 0 of the shown list is its "Auto" in the current language; DefaultAutoText stands in
    // before the list has any items.
    const QString autoText =
        m_cbAudioBitrate->count() > 0 ? m_cbAudioBitrate->itemText(0) : DefaultAutoText;
    const QStringList items = AudioBitrateItemsFor(format, autoText);
    QStringList shown;
    for (int i = 0; i < m_cbAudioBitrate->count(); ++i)
        shown << m_cbAudioBitrate->itemText(i);
    // Unchanged items leave the box, its selection and its text as they are.
    if (shown == items)
        return;
    const QString text = m_cbAudioBitrate->currentText();
    SetItems(m_cbAudioBitrate, items);
    // AudioBitrateTextFor maps the old choice onto the new format's rates, and SelectText falls
    // back to item 0, the "Auto", when the result is no item.
    SelectText(m_cbAudioBitrate, AudioBitrateTextFor(format, text, autoText));
}

void TSettingsPanels::ShowOutputFolder(const QString &focusedRowFolder)
{
    // Kept so that LoadFromControls can show the same row's folder again.
    m_focusedRowFolder = focusedRowFolder;
    const TOutputControls &out = m_session.Controls().Output;
    // In custom mode the box shows the user's folder; in any other mode it shows the folder that
    // the mode gives for the focused row.
    const QString shown =
        out.OutDirMode == odmCustom ? out.OutDir : ModeOutputFolder(out, focusedRowFolder);
    // An equal text is not set again, so a reload does not reset text that is being typed in
    // custom mode.
    if (m_cbOutDir->currentText() == shown)
        return;
    const QSignalBlocker block(m_cbOutDir);
    m_cbOutDir->setEditText(shown);
}

void TSettingsPanels::ApplyStates(const TControlStates &st)
{
    // The list button is not touched here and stays enabled in every mode; only its action follows
    // OutDirControls.
    m_cbOutDir->setEnabled(st.OutDirControls);
    m_btnBrowse->setEnabled(st.OutDirControls);
    Action(QStringLiteral("actBrowseOutDir"))->setEnabled(st.OutDirControls);
    Action(QStringLiteral("actEditOutputDirList"))->setEnabled(st.OutDirControls);

    m_gbAudioTrack->setEnabled(st.AudioTrack);
    for (QWidget *w : std::initializer_list<QWidget *>{m_lblBitrate, m_cbAudioBitrate, m_lblKbits})
        w->setEnabled(st.Bitrate);
    m_lblBitrateMode->setEnabled(st.BitrateMode);
    m_cbBitrateMode->setEnabled(st.BitrateMode);
    m_lblPreset->setEnabled(st.Presets);
    m_cbPresets->setEnabled(st.Presets);
    // A non-empty reason from the rules replaces the hint; an empty one brings back the hint saved
    // in SetLang.
    const auto hint = [](QWidget *w, const QString &why, const QString &own) {
        SetHint(w, why.isEmpty() ? own : why);
    };
    hint(m_cbBitrateMode, st.BitrateModeHint, m_ownHints.BitrateMode);
    // The presets box shows the bitrate-mode reason, since one rule hint serves both.
    hint(m_cbPresets, st.BitrateModeHint, m_ownHints.Presets);
    hint(m_cbAudioBitrate, st.BitrateHint, m_ownHints.Bitrate);
    for (QWidget *w : std::initializer_list<QWidget *>{m_lblSampling, m_cbAudioSampling, m_lblHz,
                                                       m_lblChannels, m_cbAudioChannels})
        w->setEnabled(st.SamplingChannels);
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_lblVolume, m_tbAudioVolume, m_lblVolumeValue})
        w->setEnabled(st.Volume);
    m_loudness->ApplyStates(st);

    m_chTimeStart->setEnabled(st.TimeStartCheck);
    m_chTimeEnd->setEnabled(st.TimeEndCheck);
    for (QSpinBox *spin : std::as_const(m_timeStart))
        spin->setEnabled(st.TimeStartFields);
    for (QSpinBox *spin : std::as_const(m_timeEnd))
        spin->setEnabled(st.TimeEndFields);
    // The metadata panel's widgets follow the same states.
    m_tagPanel->ApplyStates(st);
}

bool TSettingsPanels::TagBufferFilled() const
{
    return m_tagPanel->TagBufferFilled();
}

void TSettingsPanels::Start()
{
    // The style name is set before the profiles, so the list's first paint already uses it.
    m_cbProfile->SetStyleName(m_session.Params().StyleName);
    GetProfiles();
    const TWindowState w = m_session.WindowState();
    const bool expanded[] = {w.fpOutputExpanded, w.fpProfileExpanded, w.fpAudioExpanded,
                             w.fpAdditionalExpanded};
    for (int i = 0; i < 4; ++i)
        m_panels[i]->SetExpanded(expanded[i]);
    m_tagPanel->SetExpanded(w.fpTagExpanded);
    // The stored collapsed state is applied through ToggleCollapsed, which also writes it back and
    // resizes the splitter.
    if (w.RightPanelCollapsed != m_collapsed)
        ToggleCollapsed();
    LoadFromControls();
}

// ---------------------------------------------------------------------------------------------
// Profiles

void TSettingsPanels::GetProfiles()
{
    const TAppParams &p = m_session.Params();
    const TMainModuleStrings &m = m_session.Strings().Main;
    // Built from the profiles folder and the last profile file, with the two fixed items captioned
    // in the current language.
    m_cbProfile->SetProfiles(::GetProfiles(p.ProfilesDir, p.LastProfileFile,
                                           m.cbProfile_TheLastSessionSettings,
                                           m.cbProfile_DefaultSettings));
}

void TSettingsPanels::ChooseProfile(int item)
{
    const TAppParams &p = m_session.Params();
    // The choice is resolved from the list before the box's selection moves to the item.
    const TProfileSelection choice =
        ProfileForItem(m_cbProfile->Profiles(), item, p.ProfilesDir, p.LastProfileFile);
    // The box shows the item even when the choice loads nothing.
    m_cbProfile->SelectItem(item);
    switch (choice.Choice) {
    case TProfileChoice::LoadFile:
        LoadProfile(choice.FileName, m_session.Controls().Encoder, m_session.Strings().Main.Auto);
        break;
    case TProfileChoice::SetDefaults:
        // SetDefaultEncoderSettings reloads the widgets and emits ControlsChanged itself, hence
        // the return.
        SetDefaultEncoderSettings();
        return;
    case TProfileChoice::Nothing:
        // The selection has moved but the record is unchanged, so nothing is reloaded.
        return;
    }
    LoadFromControls();
    Q_EMIT ControlsChanged();
}

void TSettingsPanels::SetDefaultEncoderSettings()
{
    // Fills the control record with defaults, then selects item 1, the defaults entry.
    SetDefaultParams(m_session.Controls(), m_session.Strings().Main.Auto);
    m_cbProfile->SelectItem(1);
    LoadFromControls();
    Q_EMIT ControlsChanged();
}

QString TSettingsPanels::ProfileFilter() const
{
    QString text = m_session.Strings().Main.dlgOpenProfile_Filter;
    // A translated pattern part is dropped, so "Profiles (*.ini)" becomes "Profiles" before the
    // fixed " (*.ini *.INI)" is added. A caption with no "(" followed by "*." is kept whole.
    const qsizetype open = text.lastIndexOf(QLatin1Char('('));
    if (open > 0 && text.indexOf(QLatin1String("*."), open) > 0)
        text = text.left(open).trimmed();
    return text + QStringLiteral(" (*.ini *.INI)");
}

void TSettingsPanels::LoadProfileDialog()
{
    const TMainModuleStrings &m = m_session.Strings().Main;
    m_dialogs.OpenFile(window(), WithoutDots(m.actLoadProfile), m_session.Params().ProfilesDir,
                       ProfileFilter(), [this](const QString &file) {
                           // The profile changes the encoder part of the record; the widgets
                           // reload and the rules rerun.
                           LoadProfile(file, m_session.Controls().Encoder,
                                       m_session.Strings().Main.Auto);
                           LoadFromControls();
                           Q_EMIT ControlsChanged();
                       });
}

void TSettingsPanels::SaveProfileDialog()
{
    const TMainModuleStrings &m = m_session.Strings().Main;
    m_dialogs.SaveFile(
        window(), WithoutDots(m.actSaveProfile), m_session.Params().ProfilesDir, ProfileFilter(),
        QStringLiteral("ini"), [this](const QString &file) {
            // A failed write gives a warning naming the file and leaves the list as it was.
            if (!SaveProfile(file, m_session.Controls().Encoder)) {
                Q_EMIT Warning(FormatMsg(m_session.Strings().Main.CannotWriteProfile, file));
                return;
            }
            // Only a file saved into the profiles folder joins the list; the list is rebuilt and
            // the new file's item is selected without being loaded.
            if (!IsInProfilesDir(file, m_session.Params().ProfilesDir))
                return;
            GetProfiles();
            m_cbProfile->SelectItem(ProfileItemOfFile(m_cbProfile->Profiles(), file));
        });
}

void TSettingsPanels::ShowBitratesInfo()
{
    // One viewer, made on first use as a child of the window, is reused on later calls.
    if (!m_bitratesViewer)
        m_bitratesViewer = new TTextViewer(window());
    const TAppStrings &strings = m_session.Strings();
    const QString notes = m_session.Params().AudioBitratesFile;
    // A notes file that cannot be shown gives a warning naming it.
    if (!m_bitratesViewer->ShowFile(notes, strings.Main.BitratesCaption, strings.Errors.actClose))
        Q_EMIT Warning(FormatMsg(strings.Main.CannotReadFile, notes));
}

// ---------------------------------------------------------------------------------------------
// Output folder

void TSettingsPanels::BrowseOutDir()
{
    const QString current = m_cbOutDir->currentText();
    // The dialog starts in the shown folder when it exists, else in the home folder.
    const QString start = QFileInfo(current).isDir() ? current : QDir::homePath();
    // The chosen folder becomes the edit text, and editTextChanged then stores it when the mode is
    // custom.
    m_dialogs.ChooseFolder(window(), WithoutDots(m_session.Strings().Main.actBrowseOutDir), start,
                           [this](const QString &folder) { m_cbOutDir->setEditText(folder); });
}

void TSettingsPanels::EditOutputDirList()
{
    // The editor is made once; since show() does not wait, its answer arrives through finished.
    if (!m_dirListEditor) {
        m_dirListEditor =
            new TFormListFileEdit(m_session.Strings(), m_session.Params(), m_dialogs, window());
        connect(m_dirListEditor, &TFormListFileEdit::Warning, this, &TSettingsPanels::Warning);
        connect(m_dirListEditor, &QDialog::finished, this, &TSettingsPanels::DirListEditorFinished);
    }
    // A second request while the editor is open does nothing.
    if (m_dirListEditor->isVisible())
        return;
    TListFileRecs &list = m_session.Params().ArrListOutputDirectories;
    // Duplicate rows are dropped from the stored list before it is shown.
    RemoveDuplicateItems(list, true);
    m_dirListEditor->SetLang();
    m_dirListEditor->LoadGridData(list, m_cbOutDir->currentText());
    m_dirListEditor->setWindowModality(Qt::WindowModal);
    m_dirListEditor->show(); // modal without a nested event loop; the answer comes by finished
    m_dirListEditor->raise();
    m_dirListEditor->activateWindow();
}

void TSettingsPanels::DirListEditorFinished(int result)
{
    // Only an accepted editor changes the list.
    if (result != QDialog::Accepted)
        return;
    TAppParams &params = m_session.Params();
    TListFileRecs list = m_dirListEditor->SaveGridData();
    // The rows keep what was typed; the list holds folders as the list file stores them.
    for (TListFileRec &item : list)
        item.ItemValue = TidyPath(item.ItemValue);
    params.ArrListOutputDirectories = std::move(list);
    // A failed save keeps the new list in memory and warns with the list file's name.
    if (!SaveListFiles(params))
        Q_EMIT Warning(
            FormatMsg(m_session.Strings().DirectoryList.CantSaveList, params.ListFile_Directories));
    TMainControls &c = m_session.Controls();
    // The folder items are rebuilt from the new list around the current OutDir, and
    // LoadFromControls shows them.
    c.Output.OutDirItems = LoadComboList(c.Output.OutDir, params.ArrListOutputDirectories).Items;
    LoadFromControls();
}

// ---------------------------------------------------------------------------------------------
// Audio tracks

void TSettingsPanels::UpdateCbAudioTrackNo(const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    // Each request takes a new number, and only the answer to the latest one is applied.
    const int request = ++m_trackRequest;
    const QString ffmpeg = m_session.ToolPaths().FFmpeg;
    // ffmpeg reads the file on a worker; the list follows when it is done. The destructor waits
    // for the worker, so this object is alive when the answer is posted.
    m_trackPool.start([this, request, fileName, ffmpeg] {
        // The info is shared by pointer, so the queued lambda keeps it alive until it runs.
        auto info = std::make_shared<TVideoFileInfo>();
        GetFileInfoFFmpeg(fileName, ffmpeg, *info, QString());
        // Queued to this object, so AudioTracksArrived runs on this object's thread, not on the
        // worker.
        QMetaObject::invokeMethod(
            this, [this, request, info] { AudioTracksArrived(request, *info); },
            Qt::QueuedConnection);
    });
}

void TSettingsPanels::AudioTracksArrived(int request, const TVideoFileInfo &info)
{
    if (request != m_trackRequest)
        return; // another row was focused meanwhile; its answer follows
    m_trackDone = request;
    ::UpdateCbAudioTrackNo(m_session.Controls(), true, info, AudioTrackTexts(m_session.Strings()));
    // The record now holds the file's tracks, and LoadFromControls refills the track list from it.
    LoadFromControls();
}

// ---------------------------------------------------------------------------------------------
// Collapsing and navigation

void TSettingsPanels::ToggleCollapsed()
{
    m_collapsed = !m_collapsed;
    // Written to the window state at once; Start reads it back from there.
    m_session.WindowState().RightPanelCollapsed = m_collapsed;
    ApplyCollapsed();
}

void TSettingsPanels::ApplyToggleTexts()
{
    const TMainModuleStrings &m = m_session.Strings().Main;
    QAction *toggle = Action(QStringLiteral("actShowHideSettingsPanel"));
    toggle->setText(m_collapsed ? QStringLiteral("<<") : QStringLiteral(">>>"));
    const QString hint = m_collapsed ? m.actShowSettingsPanel : m.actHideSettingsPanel;
    toggle->setToolTip(hint);
    toggle->setStatusTip(hint);
    m_btnShowHide->setAccessibleName(hint);
}

void TSettingsPanels::ApplyCollapsed()
{
    ApplyToggleTexts();
    m_scroll->setVisible(!m_collapsed);
    for (QToolButton *b : std::as_const(m_stripButtons))
        b->setVisible(!m_collapsed);
    m_cbProfile->SetItemHeight(36);
    if (QLineEdit *edit = m_cbOutDir->lineEdit())
        edit->deselect();

    // The column may sit in a splitter; without one only its own width limits change.
    auto *splitter = qobject_cast<QSplitter *>(parentWidget());
    if (m_collapsed) {
        // When collapsed the width is fixed at the strip's 24; when shown it may grow freely from
        // a minimum of 80.
        setMinimumWidth(CollapsedWidth);
        setMaximumWidth(CollapsedWidth);
    } else {
        setMinimumWidth(80);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    if (!splitter)
        return;
    const int index = splitter->indexOf(this);
    // The handle in front of this widget is hidden while collapsed, so the strip cannot be dragged
    // wider. A widget at index 0 has no handle in front of it.
    if (index > 0)
        splitter->handle(index)->setVisible(!m_collapsed);
    QList<int> sizes = splitter->sizes();
    if (index < 0 || sizes.size() < 2)
        return;
    int total = 0;
    for (const int size : std::as_const(sizes))
        total += size;
    const int width = m_collapsed ? CollapsedWidth : ShownWidth;
    sizes[index] = width;
    // The first other pane takes the rest. With two panes of 700 and 382 (1082 in total),
    // collapsing the second gives 1058 and 24.
    sizes[index == 0 ? 1 : 0] = std::max(0, total - width);
    splitter->setSizes(sizes);
}

void TSettingsPanels::ShowPanel(int panel)
{
    // Showing a panel first opens a collapsed column.
    if (m_collapsed)
        ToggleCollapsed();
    // Only the chosen panel stays expanded; an index outside the list collapses them all.
    for (int i = 0; i < m_panels.size(); ++i)
        m_panels[i]->SetExpanded(i == panel);
    Q_EMIT ControlsChanged();
    // Zero margins scroll just far enough to bring the panel into view.
    if (panel >= 0 && panel < m_panels.size())
        m_scroll->ensureWidgetVisible(m_panels[panel], 0, 0);
}

void TSettingsPanels::ExpandAll(bool expanded)
{
    for (TCollapsiblePanel *panel : std::as_const(m_panels))
        panel->SetExpanded(expanded);
    Q_EMIT ControlsChanged();
}

TCollapsiblePanel *TSettingsPanels::Panel(int panel) const
{
    // An index outside the list gives nullptr.
    return panel >= 0 && panel < m_panels.size() ? m_panels[panel] : nullptr;
}

void TSettingsPanels::changeEvent(QEvent *event)
{
    // The metadata panel sits under the file list, but it is locked with the others.
    if (event->type() == QEvent::EnabledChange)
        m_tagPanel->setEnabled(isEnabled());
    QWidget::changeEvent(event);
}
