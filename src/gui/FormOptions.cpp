/*
 * Builds a non-modal options window whose controls write straight into the session's window state
 * and application parameters while the user changes them. CreateWidgets lays the widgets out and
 * ConnectWidgets wires each one to the setting it changes. Start then fills the language and style
 * lists and the texts, and InitControls copies the grid and parameters back into the controls. The
 * shared m_updating flag is raised while code fills the controls, so the change handlers ignore
 * those changes instead of writing the same values back. InitControls runs again on every show and
 * every reactivation, so the window follows changes made elsewhere.
 */
#include "gui/FormOptions.h"

#include "base/Log.h"
#include "convert/WorkPool.h"
#include "core/DesktopShortcut.h"
#include "core/Session.h"
#include "filelist/FileListAdd.h"
#include "gui/FileGrid.h"
#include "gui/PanelWidgets.h"
#include "settings/AppStrings.h"
#include "settings/EncoderControls.h"
#include "settings/VisualStyles.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

using namespace PanelWidgets;

namespace {

// Bounds of the font-size and row-height spin boxes; QSpinBox clamps a stored value outside them
// when InitControls sets it, e.g. a row height of 60 shows as 50.
constexpr int MinFontSize = 6;
constexpr int MaxFontSize = 20;
constexpr int MinRowHeight = 12;
constexpr int MaxRowHeight = 50;

// The analysis box lists Full, Quick, None: the reverse of TFileAnalysis.
int AnalysisIndex(TFileAnalysis analysis)
{
    // Any value other than faNone and faQuick lands on index 0, the Full item.
    switch (analysis) {
    case faNone:
        return 2;
    case faQuick:
        return 1;
    default:
        return 0;
    }
}

TFileAnalysis AnalysisOfIndex(int index)
{
    // Inverse of AnalysisIndex: 2 gives faNone, 1 gives faQuick, and 0 or any other index gives
    // faFull, so faQuick goes to 1 and back to faQuick.
    return index == 2 ? faNone : index == 1 ? faQuick : faFull;
}

QCheckBox *NewCheck(const char *name, QWidget *parent)
{
    // Created without text; SetLang gives it its caption and hint.
    auto *box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QSpinBox *NewSpin(QSpinBox *spin, int min, int max)
{
    // Returns the same box, so the callers may ignore the result.
    spin->setRange(min, max);
    // A typed number counts once it is complete, not at every digit.
    spin->setKeyboardTracking(false);
    return spin;
}

// A check box's caption is its name; its hint, where it has one, explains it.
void SetCheck(QCheckBox *box, const QString &caption, const QString &hint = {})
{
    box->setText(caption);
    // Without a hint of its own the caption doubles as the tooltip.
    SetHint(box, hint.isEmpty() ? caption : hint);
}

// A field's label names it for a screen reader too.
void SetField(QLabel *label, QWidget *field, const QString &caption, const QString &hint = {})
{
    label->setText(caption);
    // The accessible name and the fallback hint both use Bare(caption), not the label's text as
    // set.
    field->setAccessibleName(Bare(caption));
    SetHint(field, hint.isEmpty() ? Bare(caption) : hint);
}

} // namespace

// Only builds and wires the widgets; the lists, texts and values wait for Start. m_desktopFolder
// starts at DesktopFolder() until SetDesktopFolder changes it.
TFormOptions::TFormOptions(TSession &session, TFileGrid &grid, QWidget *parent)
    : QDialog(parent), m_session(session), m_grid(grid), m_desktopFolder(DesktopFolder())
{
    setObjectName(QStringLiteral("FormOptions"));
    setModal(false);
    CreateWidgets();
    ConnectWidgets();
}

void TFormOptions::Start()
{
    // The language list must be read before InitCbLanguage, which fills the box from it.
    m_languages = PrepareLangIniList(m_session.Params().LangDir);
    InitCbLanguage();
    SetStyleNames(StyleNamesInFolder(m_session.Params().StylesDir));
    // SetLang runs before InitControls; it also sets the shortcut button's text from the desktop
    // folder.
    SetLang();
    InitControls();
}

void TFormOptions::CreateWidgets()
{
    // Created in reading order, which is also the tab order.
    m_pnFileList = new QGroupBox(this);
    m_pnFileList->setObjectName(QStringLiteral("pnFileList"));
    QWidget *p = m_pnFileList;
    std::tie(m_lblFontName, m_cbFont) =
        NewFieldRow<QFontComboBox>(p, "lblFileListFontName", "cbFileListFont");
    // With a non-editable font box the user can only pick an installed family.
    m_cbFont->setEditable(false);
    m_cbFont->setMinimumContentsLength(14);
    m_cbFont->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    std::tie(m_lblFontSize, m_udFontSize) =
        NewFieldRow<QSpinBox>(p, "lblFileListFontSize", "udFileListFontSize");
    NewSpin(m_udFontSize, MinFontSize, MaxFontSize);
    std::tie(m_lblRowHeight, m_udRowHeight) =
        NewFieldRow<QSpinBox>(p, "lblFileListRowHeight", "udFileListRowHeight");
    NewSpin(m_udRowHeight, MinRowHeight, MaxRowHeight);
    m_chRowMoving = NewCheck("chFileListAllowRowMoving", p);
    m_chColumnMoving = NewCheck("chFileListAllowColumnMoving", p);
    m_chGridLines = NewCheck("chFileListGridLines", p);
    m_chFooter = NewCheck("chFileListFooter", p);
    m_chRowIndicator = NewCheck("chFileListRowIndicator", p);
    m_chIconClickOpen = NewCheck("chFileListIconClickOpen", p);
    std::tie(m_lblFileAnalysis, m_cbFileAnalysis) =
        NewComboRow(p, "lblFileAnalysis", "cbFileListFileAnalysis", TListWidth::Items);
    m_chSplitChapters = NewCheck("chSplitChapters", p);

    auto *list = new QGridLayout(m_pnFileList);
    list->setVerticalSpacing(4);
    list->addWidget(m_lblFontName, 0, 0);
    list->addWidget(m_cbFont, 0, 1, 1, 2);
    list->addWidget(m_lblFontSize, 1, 0);
    list->addWidget(m_udFontSize, 1, 1);
    list->addWidget(m_lblRowHeight, 2, 0);
    list->addWidget(m_udRowHeight, 2, 1);
    // The three field rows take rows 0 to 2; the six check boxes then take rows 3 to 8, the
    // analysis row 9, chapter splitting 10, and the stretch goes to row 11.
    int row = 3;
    for (QCheckBox *box : {m_chRowMoving, m_chColumnMoving, m_chGridLines, m_chFooter,
                           m_chRowIndicator, m_chIconClickOpen})
        list->addWidget(box, row++, 0, 1, 3);
    list->addWidget(m_lblFileAnalysis, row, 0);
    list->addWidget(m_cbFileAnalysis, row++, 1, 1, 2, Qt::AlignLeft);
    list->addWidget(m_chSplitChapters, row++, 0, 1, 3);
    // Column 2 takes the spare width, so the spin boxes in column 1 keep their own width while the
    // font box, spanning columns 1 and 2, grows.
    list->setColumnStretch(2, 1);
    // The empty stretch row keeps the rows packed at the top when the right-hand column is taller.
    list->setRowStretch(row, 1);

    m_gbLanguage = new QGroupBox(this);
    m_gbLanguage->setObjectName(QStringLiteral("gbLanguage"));
    m_cbLanguage = NewList("cbLanguage", m_gbLanguage, TListWidth::Row);
    auto *language = new QVBoxLayout(m_gbLanguage);
    language->addWidget(m_cbLanguage);

    auto *styleBox = new QWidget(this);
    std::tie(m_lblVisualStyle, m_cbVisualStyles) =
        NewComboRow(styleBox, "lblVisualStyle", "cbVisualStyles", TListWidth::Row);
    auto *styleLayout = new QVBoxLayout(styleBox);
    styleLayout->setContentsMargins(2, 0, 2, 0);
    styleLayout->addWidget(m_lblVisualStyle);
    styleLayout->addWidget(m_cbVisualStyles);

    m_gbConversion = new QGroupBox(this);
    m_gbConversion->setObjectName(QStringLiteral("gbConversion"));
    std::tie(m_lblSimultaneous, m_cbSimultaneous) =
        NewComboRow(m_gbConversion, "lblSimultaneousConversions", "cbSimultaneousConversions",
                    TListWidth::Items);
    m_chAcceptAll = NewCheck("chAcceptAllMediaFiles", m_gbConversion);
    auto *conversion = new QGridLayout(m_gbConversion);
    conversion->addWidget(m_lblSimultaneous, 0, 0);
    conversion->addWidget(m_cbSimultaneous, 0, 1, Qt::AlignLeft);
    conversion->addWidget(m_chAcceptAll, 1, 0, 1, 2);
    conversion->setColumnStretch(1, 1);

    m_btnShortcut = new QPushButton(this);
    m_btnShortcut->setObjectName(QStringLiteral("btnCreateShortcutOnDesktop"));
    m_btnShortcut->setAutoDefault(false);

    auto *right = new QVBoxLayout;
    right->addWidget(m_gbLanguage);
    right->addWidget(styleBox);
    right->addWidget(m_gbConversion);
    right->addStretch(1);
    // The stretch above pushes the shortcut button to the bottom of the right-hand column.
    right->addWidget(m_btnShortcut);

    auto *columns = new QHBoxLayout;
    columns->addWidget(m_pnFileList, 1);
    columns->addLayout(right, 1);

    m_btnOK = new QPushButton(this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setDefault(true);
    auto *strip = new QHBoxLayout;
    strip->addStretch(1);
    strip->addWidget(m_btnOK);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(strip);
    // The window takes its layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Esc closes a dialog by itself; the key that opened the window closes it as well (see
    // event()).
    m_actClose = new QAction(this);
    m_actClose->setObjectName(QStringLiteral("actClose"));
    addAction(m_actClose);
}

// Each handler returns at once while m_updating is set. Look settings go into the window state and
// then ApplyLook repaints the grid; the analysis, chapter and media-file settings go into the
// parameters and then ApplyAddSettings; the rest only change the parameters.
void TFormOptions::ConnectWidgets()
{
    connect(m_actClose, &QAction::triggered, this, &QWidget::close);
    connect(m_btnOK, &QPushButton::clicked, this, &QWidget::close);
    // Stores the family together with the spin box's current size, so the stored pair matches what
    // the grid shows.
    connect(m_cbFont, &QFontComboBox::currentFontChanged, this, [this](const QFont &font) {
        if (m_updating)
            return;
        m_session.WindowState().ListFontName = font.family();
        m_session.WindowState().ListFontSize = m_udFontSize->value();
        ApplyLook();
    });
    connect(m_udFontSize, &QSpinBox::valueChanged, this, [this](int size) {
        if (m_updating)
            return;
        // With no family stored yet, the grid's current family is stored along with the new size,
        // so the size is applied to a known font.
        if (m_session.WindowState().ListFontName.isEmpty())
            m_session.WindowState().ListFontName = m_grid.View()->font().family();
        m_session.WindowState().ListFontSize = size;
        ApplyLook();
    });
    connect(m_udRowHeight, &QSpinBox::valueChanged, this, [this](int height) {
        if (m_updating)
            return;
        m_session.WindowState().RowHeight = height;
        ApplyLook();
    });
    // A pointer to a bool member lets one handler serve five boxes, e.g. m_chGridLines writes
    // TWindowState::GridLines.
    const auto lookCheck = [this](QCheckBox *box, bool TWindowState::*field) {
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            if (m_updating)
                return;
            m_session.WindowState().*field = on;
            ApplyLook();
        });
    };
    lookCheck(m_chRowMoving, &TWindowState::AllowRowMoving);
    lookCheck(m_chColumnMoving, &TWindowState::AllowColumnMoving);
    lookCheck(m_chGridLines, &TWindowState::GridLines);
    lookCheck(m_chFooter, &TWindowState::GridFooter);
    lookCheck(m_chRowIndicator, &TWindowState::RowIndicator);
    // Only stored; nothing in the grid or the file adding needs to be redone.
    connect(m_chIconClickOpen, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_updating)
            m_session.Params().OpenFileAfterIconClick = on;
    });
    connect(m_cbFileAnalysis, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 is what an emptied box reports, so it is ignored.
        if (m_updating || index < 0)
            return;
        m_session.Params().FileAnalysis = AnalysisOfIndex(index);
        m_session.ApplyAddSettings();
    });
    connect(m_chSplitChapters, &QCheckBox::toggled, this, [this](bool on) {
        if (m_updating)
            return;
        m_session.Params().SplitChapters = on;
        m_session.ApplyAddSettings();
    });
    connect(m_chAcceptAll, &QCheckBox::toggled, this, [this](bool on) {
        if (m_updating)
            return;
        m_session.Params().AcceptAllMediaFiles = on;
        m_session.ApplyAddSettings();
    });
    connect(m_cbSimultaneous, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_updating && index >= 0)
            m_session.Params().SimultaneousConversions = m_cbSimultaneous->itemData(index).toInt();
    });
    connect(m_cbLanguage, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_updating || index < 0)
            return;
        // Only when ChangeLanguage succeeds is the choice logged and LanguageChosen emitted; on
        // failure nothing else changes.
        if (!ChangeLanguage(m_session.Strings(), m_languages, m_cbLanguage->itemText(index),
                            m_session.Params().LanguageIni))
            return;
        qCDebug(lcGui) << "language" << m_session.Params().LanguageIni;
        Q_EMIT LanguageChosen();
    });
    connect(m_cbVisualStyles, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_updating || index < 0)
            return;
        // The item's text is the style name, so the native entry stores the native style name
        // itself.
        m_session.Params().StyleName = m_cbVisualStyles->itemText(index);
        Q_EMIT StyleChosen(m_session.Params().StyleName);
    });
    connect(m_btnShortcut, &QPushButton::clicked, this, &TFormOptions::CreateShortcut);
}

void TFormOptions::SetOpenShortcut(const QKeySequence &keys)
{
    m_openKeys = keys;
}

namespace {

bool IsKey(const QKeyEvent *key, const QKeySequence &keys)
{
    // An empty sequence never matches, so no key is taken before SetOpenShortcut; the key press is
    // compared as a one-key sequence, so a multi-key shortcut never matches.
    return !keys.isEmpty() && QKeySequence(key->keyCombination()) == keys;
}

} // namespace

bool TFormOptions::event(QEvent *event)
{
    // The main window's "Options..." has the same key and would take it as a shortcut: here it
    // is this window's own key, delivered to keyPressEvent.
    if (event->type() == QEvent::ShortcutOverride &&
        IsKey(static_cast<QKeyEvent *>(event), m_openKeys)) {
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of
        // firing the main window's shortcut.
        event->accept();
        return true;
    }
    return QDialog::event(event);
}

void TFormOptions::keyPressEvent(QKeyEvent *event)
{
    if (IsKey(event, m_openKeys)) {
        m_actClose->trigger();
        return;
    }
    // Every other key, Esc included, gets QDialog's handling.
    QDialog::keyPressEvent(event);
}

void TFormOptions::SetDesktopFolder(const QString &folder)
{
    m_desktopFolder = folder;
    // The button at once tells whether a shortcut exists in the new folder.
    UpdateShortcutButton();
}

QStringList TFormOptions::StyleNamesInFolder(const QString &folder)
{
    return TVisualStyles(folder).Names();
}

// E.g. {"Dark", "windows", "Dark"} loses "windows" (compared case-insensitively), then the
// duplicate, and becomes {NativeStyleName, "Dark"}.
void TFormOptions::SetStyleNames(const QStringList &names)
{
    // "Windows" (the native look) first, then the styles in the order given.
    m_styleNames = names;
    m_styleNames.removeIf([](const QString &name) {
        return name.compare(QLatin1String(NativeStyleName), Qt::CaseInsensitive) == 0;
    });
    m_styleNames.removeDuplicates();
    m_styleNames.prepend(QLatin1String(NativeStyleName));
    // Raised so that refilling the box emits no StyleChosen.
    m_updating = true;
    m_cbVisualStyles->clear();
    m_cbVisualStyles->addItems(m_styleNames);
    const QString active = m_session.Params().StyleName.isEmpty() ? QLatin1String(NativeStyleName)
                                                                  : m_session.Params().StyleName;
    const int index = m_cbVisualStyles->findText(active, Qt::MatchFixedString);
    // findText with MatchFixedString ignores case; an unknown stored style gives -1, so the native
    // entry is selected.
    m_cbVisualStyles->setCurrentIndex(std::max(index, 0));
    m_updating = false;
}

void TFormOptions::InitCbLanguage()
{
    m_updating = true;
    m_cbLanguage->clear();
    for (int i = 0; i < m_languages.Count(); ++i)
        m_cbLanguage->addItem(m_languages.GetItem(i).LangName_Native);
    // Without any language files the box still offers one item, "English".
    if (m_cbLanguage->count() == 0)
        m_cbLanguage->addItem(QStringLiteral("English"));
    const TLangIniListItem *item =
        m_languages.GetItemByShortFileName(m_session.Params().LanguageIni);
    // The stored ini file name picks the entry by its native name; with no match the first entry
    // is selected.
    m_cbLanguage->setCurrentIndex(item ? m_cbLanguage->findText(item->LangName_Native) : 0);
    m_updating = false;
}

// Auto, then 1 up to four times the cores; a stored number above that stays in the list.
void TFormOptions::InitCbSimultaneous()
{
    const int setting = m_session.Params().SimultaneousConversions;
    // E.g. 4 usable cores give 16 items, cut to MaxSimultaneousConversions if that is lower; a
    // stored 20 extends the list to 20.
    const int most = std::min(4 * UsableCores(), int(MaxSimultaneousConversions));
    // Clearing and refilling emit index changes; the caller, InitControls, has m_updating raised
    // so they are ignored.
    m_cbSimultaneous->clear();
    m_cbSimultaneous->addItem(m_session.Strings().Main.Auto, 0);
    for (int n = 1; n <= std::max(most, setting); ++n)
        m_cbSimultaneous->addItem(QString::number(n), n);
    // A stored count not in the list falls back to index 0, Auto.
    m_cbSimultaneous->setCurrentIndex(std::max(m_cbSimultaneous->findData(setting), 0));
}

void TFormOptions::InitControls()
{
    const TWindowState &look = m_session.WindowState();
    const TAppParams &params = m_session.Params();
    const QTableView *view = m_grid.View();
    m_updating = true;
    // The font and the grid lines are read from the view itself and column moving from the header,
    // the other boxes from the stored state.
    m_cbFont->setCurrentFont(view->font());
    m_udFontSize->setValue(view->font().pointSize());
    m_udRowHeight->setValue(look.RowHeight);
    m_chRowMoving->setChecked(look.AllowRowMoving);
    m_chColumnMoving->setChecked(m_grid.Header()->sectionsMovable());
    m_chGridLines->setChecked(view->showGrid());
    m_chFooter->setChecked(look.GridFooter);
    m_chRowIndicator->setChecked(look.RowIndicator);
    m_chIconClickOpen->setChecked(params.OpenFileAfterIconClick);
    m_cbFileAnalysis->setCurrentIndex(AnalysisIndex(params.FileAnalysis));
    m_chSplitChapters->setChecked(params.SplitChapters);
    m_chAcceptAll->setChecked(params.AcceptAllMediaFiles);
    InitCbSimultaneous();
    // Dropped before UpdateShortcutButton, which changes no settings.
    m_updating = false;
    UpdateShortcutButton();
}

void TFormOptions::SetLang()
{
    const TOptionsModuleStrings &o = m_session.Strings().Options;
    const TMainModuleStrings &m = m_session.Strings().Main;
    setWindowTitle(o.Caption);
    m_pnFileList->setTitle(o.pnFileList);
    SetField(m_lblFontName, m_cbFont, o.lblFileListFontName);
    SetField(m_lblFontSize, m_udFontSize, o.lblFileListFontSize);
    SetField(m_lblRowHeight, m_udRowHeight, o.lblFileListRowHeight);
    SetCheck(m_chRowMoving, o.chFileListAllowRowMoving);
    SetCheck(m_chColumnMoving, o.chFileListAllowColumnMoving);
    SetCheck(m_chGridLines, o.chFileListGridLines);
    SetCheck(m_chFooter, o.chFileListFooter);
    SetCheck(m_chRowIndicator, o.chFileListRowIndicator);
    SetCheck(m_chIconClickOpen, o.chFileListIconClickOpen, o.IconClickOpenHint);
    SetField(m_lblFileAnalysis, m_cbFileAnalysis, o.lblFileAnalysis, o.FileAnalysisHint);
    // Re-sets the three analysis items in the new language; their order must match AnalysisIndex.
    SetItems(m_cbFileAnalysis, {o.FileAnalysis_Full, o.FileAnalysis_Quick, o.FileAnalysis_None});
    SetCheck(m_chSplitChapters, o.chSplitChapters, o.SplitChaptersHint);
    m_gbLanguage->setTitle(o.gbLanguage);
    m_cbLanguage->setAccessibleName(o.gbLanguage);
    SetHint(m_cbLanguage, o.LanguageHint);
    SetField(m_lblVisualStyle, m_cbVisualStyles, o.lblVisualStyle, o.VisualStyleHint);
    m_gbConversion->setTitle(o.gbConversion);
    SetField(m_lblSimultaneous, m_cbSimultaneous, m.lblSimultaneousConversions,
             m.SimultaneousConversionsHint);
    // Item 0 is the Auto entry added by InitCbSimultaneous; the numbered items need no
    // translation.
    if (m_cbSimultaneous->count() > 0)
        m_cbSimultaneous->setItemText(0, m.Auto);
    SetCheck(m_chAcceptAll, o.chAcceptAllMediaFiles, o.AcceptAllMediaFilesHint);
    m_btnOK->setText(m.Close);
    m_actClose->setText(m.Close);
    UpdateShortcutButton();
}

void TFormOptions::ApplyLook()
{
    m_grid.ApplyLook(m_session.WindowState());
}

void TFormOptions::CreateShortcut()
{
    // An existing shortcut is left alone; a failed creation is only logged.
    if (ShortcutExists(m_desktopFolder))
        return;
    if (!CreateDesktopShortcut(m_desktopFolder, QCoreApplication::applicationFilePath()))
        qCWarning(lcGui) << "cannot create the desktop shortcut in" << m_desktopFolder;
    // Updated in both cases, so after a success the button shows that the shortcut exists and is
    // disabled.
    UpdateShortcutButton();
}

void TFormOptions::UpdateShortcutButton()
{
    const TOptionsModuleStrings &o = m_session.Strings().Options;
    const bool exists = ShortcutExists(m_desktopFolder);
    m_btnShortcut->setText(exists ? o.ShortcutExists : o.btnCreateShortcutOnDesktop);
    SetHint(m_btnShortcut, exists ? o.ShortcutExists : o.ShortcutHint);
    // Once a shortcut exists the button cannot create a second one.
    m_btnShortcut->setEnabled(!exists);
}

void TFormOptions::showEvent(QShowEvent *event)
{
    // Controls are refreshed on every show, since settings may have changed while the window was
    // hidden.
    InitControls();
    // Centred on the main window the first time; later where the user left it.
    if (!m_placed && parentWidget()) {
        m_placed = true;
        // adjustSize first, so width() and height() are the final size: an owner centred at (500,
        // 400) and a 400×300 window give the top-left corner (300, 250).
        adjustSize();
        const QRect owner = parentWidget()->frameGeometry();
        move(owner.center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(event);
}

void TFormOptions::changeEvent(QEvent *event)
{
    // Brought to the front again: show what changed meanwhile (columns moved, settings read).
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        InitControls();
    QDialog::changeEvent(event);
}
