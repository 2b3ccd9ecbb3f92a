/*
 * The single TAppStyle remembers the platform's style and palette when it is built, fills the
 * native scheme from them, and filters every application event. Apply either goes back to that
 * remembered look (empty file name) or switches to Fusion, with a palette made from the sheet's
 * entries laid over the native palette and then the sheet text. Each time a dialog or main window
 * shows, the filter calls ApplyStyleColors with the current colours name. That function walks the
 * window's children, gives each program-drawn control the scheme's colours, picks navigation icons
 * by the window's brightness and recolours some named value labels.
 */
#include "gui/StyleManager.h"

#include "base/Log.h"
#include "gui/CollapsiblePanel.h"
#include "gui/FileGrid.h"
#include "gui/ProfileList.h"
#include "gui/StyledControls.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMetaEnum>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

#include <tuple>

namespace {

// Copies eleven roles of the palette's current colour group into the program's colour type; the
// constructor uses it once, on the platform's palette.
TNativeColors NativeColorsOf(const QPalette &p)
{
    TNativeColors n;
    n.Window = ToColor(p.color(QPalette::Window));
    n.WindowText = ToColor(p.color(QPalette::WindowText));
    n.Base = ToColor(p.color(QPalette::Base));
    n.Text = ToColor(p.color(QPalette::Text));
    n.Button = ToColor(p.color(QPalette::Button));
    n.ButtonText = ToColor(p.color(QPalette::ButtonText));
    n.Mid = ToColor(p.color(QPalette::Mid));
    n.Highlight = ToColor(p.color(QPalette::Highlight));
    n.HighlightedText = ToColor(p.color(QPalette::HighlightedText));
    n.Link = ToColor(p.color(QPalette::Link));
    n.LinkVisited = ToColor(p.color(QPalette::LinkVisited));
    return n;
}

// Builds on the copy it is given, so entries the sheet leaves out keep their native colour. A
// plain "Role" sets every group, so plain names run first; a "Group.Role" entry then overrides
// just its group and no later plain entry undoes it. Names whose role is no ColorRole key are
// skipped.
QPalette PaletteOf(const TStyleSheet &sheet, QPalette palette)
{
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    // The roles of all groups first, then those of one group.
    for (const bool grouped : {false, true}) {
        for (const auto &[name, color] : sheet.Palette) {
            const qsizetype dot = name.indexOf(QLatin1Char('.'));
            if ((dot >= 0) != grouped)
                continue;
            // Without a dot, dot is -1 and mid(0) yields the whole name as the role.
            const QString role = name.mid(dot + 1);
            bool ok = false;
            const int value = roles.keyToValue(role.toLatin1().constData(), &ok);
            if (!ok)
                continue;
            if (!grouped) {
                palette.setColor(QPalette::ColorRole(value), ToQColor(color));
                continue;
            }
            // Only a prefix starting with "Disabled" picks the disabled group; any other prefix,
            // "Inactive.Text" or not, lands in Inactive.
            const QPalette::ColorGroup group = name.startsWith(QLatin1String("Disabled"))
                                                   ? QPalette::Disabled
                                                   : QPalette::Inactive;
            palette.setColor(group, QPalette::ColorRole(value), ToQColor(color));
        }
    }
    return palette;
}

// Maps scheme slots onto the view: selected rows use slot 8 while focused and slot 9 while
// inactive, each with the text SelectedRowText picks for that background.
void SetGridColors(QAbstractItemView *view, const TStyleColors &c)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, ToQColor(c.Color(4)));
    palette.setColor(QPalette::Window, ToQColor(c.Color(0)));
    palette.setColor(QPalette::Text, ToQColor(c.Color(6)));
    palette.setColor(QPalette::Mid, ToQColor(c.Color(5)));
    palette.setColor(QPalette::Highlight, ToQColor(c.Color(8)));
    palette.setColor(QPalette::HighlightedText, ToQColor(SelectedRowText(c, c.Color(8))));
    palette.setColor(QPalette::Inactive, QPalette::Highlight, ToQColor(c.Color(9)));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     ToQColor(SelectedRowText(c, c.Color(9))));
    view->setPalette(palette);
    // With a style sheet the viewport keeps a palette of its own.
    view->viewport()->setPalette(palette);
    // Only tables and trees have headers to colour; any other view leaves this list empty.
    QList<QHeaderView *> headers;
    if (auto *table = qobject_cast<QTableView *>(view))
        headers = {table->horizontalHeader(), table->verticalHeader()};
    else if (auto *tree = qobject_cast<QTreeView *>(view))
        headers = {tree->header()};
    for (QHeaderView *header : std::as_const(headers)) {
        QPalette h = header->palette();
        h.setColor(QPalette::Button, ToQColor(c.Color(1)));
        h.setColor(QPalette::Window, ToQColor(c.Color(1)));
        h.setColor(QPalette::ButtonText, ToQColor(c.Color(3)));
        header->setPalette(h);
    }
}

// The expand, collapse and navigation buttons: the light icon set where the window is dark, the
// dark set otherwise. The audio button keeps its own icon.
void SetNavigationIcons(QWidget *window, bool lightIcons)
{
    const std::pair<const char *, const char *> buttons[] = {
        {"btnPanelsExpand", "arrow-down"},
        {"btnPanelsCollapse", "arrow-up"},
        {"btnPanels_ShowOutput", "navOutput"},
        {"btnPanels_ShowProfile", "navProfile"},
        {"btnPanels_ShowAdditional", "navAdditionalSettings"}};
    for (const auto &[name, icon] : buttons) {
        // A window without a button of this name, or a button without a default action, is
        // skipped, so windows lacking the strip are untouched.
        auto *button = window->findChild<QToolButton *>(QLatin1String(name));
        if (QAction *action = button ? button->defaultAction() : nullptr)
            action->setIcon(NavigationIcon(QLatin1String(icon), lightIcons));
    }
}

} // namespace

// The first call must come after the QApplication exists: the constructor reads the application's
// style and palette and makes qApp the parent.
TAppStyle &TAppStyle::Instance()
{
    static TAppStyle *instance = new TAppStyle; // lives as long as the application
    return *instance;
}

// The style and palette are captured before any Apply changes them, so an empty file name can
// restore them later. The header's member order matters, because m_native is built from
// m_nativePalette in this list.
TAppStyle::TAppStyle()
    : QObject(qApp), m_nativeStyle(QApplication::style()->name()),
      m_nativePalette(QApplication::palette()), m_native(NativeColorsOf(m_nativePalette))
{
    SetWindowsStyleColors(m_native);
    qApp->installEventFilter(this);
}

// Moves 45% of the way from Text to Base in each channel; text 0 and base 255 give 0 + 255 * 45 /
// 100 = 114.
TColor TAppStyle::NativeInactiveText() const
{
    const QColor text = m_nativePalette.color(QPalette::Text);
    const QColor base = m_nativePalette.color(QPalette::Base);
    const auto mix = [](int a, int b) { return a + (b - a) * 45 / 100; };
    return RgbToColor(mix(text.red(), base.red()), mix(text.green(), base.green()),
                      mix(text.blue(), base.blue()));
}

// Returning to the native look does work only when a style is active; otherwise there is nothing
// to undo.
bool TAppStyle::Apply(const TVisualStyle &style, QString *error)
{
    if (style.FileName.isEmpty()) {
        if (!m_styled)
            return true;
        qApp->setStyleSheet(QString());
        QApplication::setStyle(m_nativeStyle);
        QApplication::setPalette(m_nativePalette);
        m_styled = false;
        return true;
    }
    // A sheet that fails to load returns before anything changes, so the application keeps its
    // current look.
    const TStyleSheet sheet = LoadStyleSheet(style.FileName, GetStyleColors(style.Name));
    if (!sheet.IsValid()) {
        if (error)
            *error = sheet.Error;
        qCWarning(lcGui) << "style" << style.FileName << "not used:" << sheet.Error;
        return false;
    }
    // Fusion is set only when leaving the native look. The palette is always rebuilt from the
    // native palette, so entries of an earlier style do not carry over.
    if (!m_styled)
        QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(PaletteOf(sheet, m_nativePalette));
    qApp->setStyleSheet(sheet.Sheet);
    m_styled = true;
    return true;
}

// The event is always passed on, so the window still shows normally.
bool TAppStyle::eventFilter(QObject *watched, QEvent *event)
{
    // A window takes the colours whenever it shows: a style sheet polishes a window's controls
    // when it first shows, and the about window wants them again each time.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow() &&
            (qobject_cast<QDialog *>(widget) || qobject_cast<QMainWindow *>(widget)))
            ApplyStyleColors(widget, m_colorsName);
    }
    return QObject::eventFilter(watched, event);
}

// A null window is ignored. Calling this again replaces colours rather than adding to them, so
// each show of a window can call it again.
void ApplyStyleColors(QWidget *window, const QString &styleName)
{
    if (!window)
        return;
    const TAppStyle &app = TAppStyle::Instance();
    const TStyleColors colors = GetStyleColors(styleName);
    const bool dark = IsDarkStyle(styleName);
    const bool native = IsWindowsStyle(styleName);

    const QList<TFileGrid *> fileGrids = window->findChildren<TFileGrid *>();
    for (TFileGrid *grid : fileGrids)
        grid->SetStyleColors(colors, dark, app.NativeInactiveText());
    // The other grids: tables and trees (not the lists inside drop-down boxes).
    for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
        // Views whose parent is a TFileGrid are skipped and left to the grid's own SetStyleColors
        // call above.
        if ((qobject_cast<QTableView *>(view) || qobject_cast<QTreeView *>(view)) &&
            !qobject_cast<TFileGrid *>(view->parentWidget()))
            SetGridColors(view, colors);
    }
    // The second argument is false only for the native style.
    for (TCollapsiblePanel *panel : window->findChildren<TCollapsiblePanel *>())
        panel->SetStyleColors(colors, !native);
    for (TStyledSplitter *splitter : window->findChildren<TStyledSplitter *>())
        splitter->SetStyleColors(colors);
    // The native look keeps the platform's progress bar.
    for (TProgressBar *bar : window->findChildren<TProgressBar *>())
        bar->SetStyleColors(native ? std::nullopt : std::optional<TStyleColors>(colors));
    for (TProfileCombo *combo : window->findChildren<TProfileCombo *>())
        combo->SetStyleName(styleName);
    // autoFill is needed for the label to paint its Window colour: scheme slot 36 behind slot 6
    // text.
    if (auto *streams = window->findChild<QLabel *>(QStringLiteral("lblDataStreams"))) {
        streams->setAutoFillBackground(true);
        QPalette palette = streams->palette();
        palette.setColor(QPalette::Window, ToQColor(colors.Color(36)));
        palette.setColor(QPalette::WindowText, ToQColor(colors.Color(6)));
        streams->setPalette(palette);
    }
    // Light icons where the window is dark: the dark styles, and any look whose palette is dark.
    const TColor windowColor = ToColor(QApplication::palette().color(QPalette::Window));
    // Reads the application palette, not the window's, so it follows the style Apply last set; the
    // window counts as dark when its contrast with 0 is lower than with 0xFFFFFF.
    const bool darkWindow = ContrastRatio(windowColor, 0) < ContrastRatio(windowColor, 0xFFFFFF);
    SetNavigationIcons(window, darkWindow);
    // The coloured values (the progress window's speed, the file information's codec and
    // language) read on a dark window only when light. A sheet of their own: the windows' code
    // sets these colours by palette too, and a style sheet's colour is the one that holds.
    const std::tuple<const char *, QColor, QColor> values[] = {
        {"lblSpeed", QColor(51, 140, 71), QColor(102, 255, 102)},
        {"lblAudioCodec", QColor(0, 128, 0), QColor(102, 255, 102)},
        {"lblAudioLanguage", QColor(0, 0, 255), QColor(141, 191, 245)}};
    // Labels this window lacks are skipped; each call replaces the label's sheet, so repeated
    // shows do not stack rules.
    for (const auto &[name, light, onDark] : values) {
        if (auto *label = window->findChild<QLabel *>(QLatin1String(name)))
            label->setStyleSheet(
                QStringLiteral("color: %1").arg((darkWindow ? onDark : light).name()));
    }
}
