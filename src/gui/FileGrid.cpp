/*
 * The file list's table and its helpers. TFileGrid owns a QTableView over the TFileList model, a
 * delegate that sets each cell's icon, font and colours, a vertical header used as a row handle,
 * and a footer that paints the list's totals under their columns. The list's change signals and
 * viewport resizes schedule one deferred column fit. ApplyLook and SetStyleColors pass the look
 * settings and a scheme down to the view, header, delegate, footer and handle. The delegate and
 * footer also read cells from the list directly by row and column.
 */
#include "gui/FileGrid.h"

#include "filelist/FileList.h"
#include "gui/DesktopFileIcons.h"
#include "gui/StyledControls.h"
#include "settings/WindowState.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QColor Mix(const QColor &a, const QColor &b, double shareOfB)
{
    // Blends each channel linearly, and alpha is dropped. Red 200 mixed toward 0 at 0.45 gives
    // int(200 - 90) = 110.
    const auto mix = [shareOfB](int x, int y) { return int(x + (y - x) * shareOfB); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

bool IsFileNameColumn(int column)
{
    return column == colFileName || column == colFullFileName;
}

// The footers that take the numeric columns' colour.
bool IsNumericColumn(int column)
{
    return column == colNo || column == colActive || column == colSize || column == colDuration ||
           column == colAudioStreamSize || column == colAudioBitrate;
}

void SetAllGroups(QPalette &palette, QPalette::ColorRole role, const QColor &color)
{
    // The Disabled group is left as it is, so disabled views keep the platform's colours.
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, role, color);
}

Qt::Alignment FooterAlignment(int column)
{
    // The check column's total is centred, and every other total is right-aligned like a number.
    return column == colActive ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace

// ---------------------------------------------------------------------------------------------

TFileGridDelegate::TFileGridDelegate(const TFileList &list, const TDesktopFileIconProvider &icons,
                                     QObject *parent)
    : QStyledItemDelegate(parent), m_list(list), m_icons(icons)
{}

void TFileGridDelegate::initStyleOption(QStyleOptionViewItem *option,
                                        const QModelIndex &index) const
{
    // The standard options come first, taken from the model's data. The icon, bold font and
    // colours below are laid over them.
    QStyledItemDelegate::initStyleOption(option, index);
    const int row = index.row();
    const int column = index.column();
    if (column == colIcon) {
        // The icon cell holds an index into the icon provider. -1 or an unknown index gives a null
        // icon, and the cell then stays without decoration.
        const QIcon icon = m_icons.Icon(m_list.CellInt(row, colIcon));
        if (!icon.isNull()) {
            option->icon = icon;
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->decorationSize = QSize(16, 16);
            option->decorationAlignment = Qt::AlignCenter;
            option->displayAlignment = Qt::AlignCenter;
        }
    }
    // Chapter rows are indented with blanks and drawn without bold, so they read as sub-rows.
    if (IsFileNameColumn(column) && !m_list.CellText(row, colFileName).startsWith(QLatin1Char(' ')))
        option->font.setBold(true);
    // With a scheme, SchemeColors decides all colours, and the plain dimming below is skipped.
    if (m_colors) {
        SchemeColors(option, index);
        return;
    }
    // Without a scheme an unchecked row fades: its text moves 45% toward the base colour and its
    // background 7% toward the text. Black on white becomes (114,114,114) on (237,237,237).
    if (!m_list.CellBool(row, colActive)) {
        const QPalette &pal = option->palette;
        const QColor text = pal.color(QPalette::Text);
        const QColor base = pal.color(QPalette::Base);
        option->palette.setColor(QPalette::Text, Mix(text, base, 0.45));
        option->backgroundBrush = Mix(base, text, 0.07);
    }
}

void TFileGridDelegate::SetStyleColors(const std::optional<TStyleColors> &colors, bool dark,
                                       TColor uncheckedText)
{
    // Only stored here. TFileGrid::SetStyleColors repaints the viewport after handing the scheme
    // to every part.
    m_colors = colors;
    m_dark = dark;
    m_uncheckedText = uncheckedText;
}

void TFileGridDelegate::SchemeColors(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    const TStyleColors &c = *m_colors;
    const auto *view = qobject_cast<const QAbstractItemView *>(option->widget);
    // Unselected cells take the scheme's background and text. Unchecked rows take their own
    // colours, and a checked row's cell in the sorted column takes the sort highlight.
    if (!(option->state & QStyle::State_Selected)) {
        TColor back = c.Color(4);
        TColor text = c.Color(6);
        if (!m_list.CellBool(index.row(), colActive)) {
            back = c.Color(12);
            text = UncheckedRowText(m_dark, m_uncheckedText);
        } else if (view && view->model() &&
                   static_cast<const QTableView *>(view)
                           ->horizontalHeader()
                           ->sortIndicatorSection() == index.column()) {
            back = c.Color(22);
        }
        option->backgroundBrush = ToQColor(back);
        SetAllGroups(option->palette, QPalette::Text, ToQColor(text));
        return;
    }
    // One selected row in the focused grid shows the grid's own selection colour; several rows,
    // or a grid without the focus, a darker one.
    const bool focused = view && view->hasFocus() && view->window()->isActiveWindow();
    int rows = 0;
    if (view && view->selectionModel()) {
        // With whole-row selection each range spans full rows, so summing the heights counts the
        // selected rows.
        for (const QItemSelectionRange &range : view->selectionModel()->selection())
            rows += range.height();
    }
    // A single selected row in a focused grid of the active window takes the same scheme entry as
    // the view's Highlight. Two or more rows, or a grid without focus, take SelectedRowBackground
    // instead.
    const TColor back =
        focused && rows < 2 ? c.Color(8) : SelectedRowBackground(c, m_dark, focused);
    SetAllGroups(option->palette, QPalette::Highlight, ToQColor(back));
    // The text colour is picked against the background just chosen, so it stays readable on either
    // one.
    SetAllGroups(option->palette, QPalette::HighlightedText, ToQColor(SelectedRowText(c, back)));
}

// ---------------------------------------------------------------------------------------------

TFileGridFooter::TFileGridFooter(const TFileList &list, QTableView &view, QWidget *parent)
    : QWidget(parent), m_list(list), m_view(view)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setForegroundRole(QPalette::ButtonText);
    QHeaderView *header = view.horizontalHeader();
    // Any change to the section widths, their order, the geometry or the horizontal scroll
    // repaints the footer, so the totals stay under their columns.
    connect(header, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::sectionMoved, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
    connect(view.horizontalScrollBar(), &QScrollBar::valueChanged, this,
            qOverload<>(&QWidget::update));
}

QSize TFileGridFooter::sizeHint() const
{
    // The width is nominal because the layout stretches it. The height is one text line plus 8
    // pixels.
    return {100, fontMetrics().height() + 8};
}

void TFileGridFooter::Refresh()
{
    // Builds the text a screen reader gives for the footer: "caption: total" pairs joined by "; ".
    // A column without a caption contributes its total alone.
    QStringList parts;
    for (int column = 0; column < NgColumnCount; ++column) {
        const QString text = m_list.FooterText(column);
        if (text.isEmpty())
            continue;
        const QString caption = m_list.headerData(column, Qt::Horizontal).toString();
        parts << (caption.isEmpty() ? text : caption + QStringLiteral(": ") + text);
    }
    setAccessibleDescription(parts.join(QStringLiteral("; ")));
    update();
}

void TFileGridFooter::SetStyleColors(const std::optional<TStyleColors> &colors)
{
    m_colors = colors;
    update();
}

void TFileGridFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QHeaderView *header = m_view.horizontalHeader();
    // Section positions are relative to the view's viewport. offset moves them into footer
    // coordinates, which also accounts for the row handle's width when it is shown.
    const int offset = m_view.viewport()->mapTo(parentWidget(), QPoint(0, 0)).x() - x();
    QColor textColor = palette().color(QPalette::ButtonText);
    if (m_colors) {
        const TStyleColors &c = *m_colors;
        // With a scheme the footer is filled, numeric columns are shaded, and a line is drawn
        // along the bottom edge.
        painter.fillRect(rect(), ToQColor(c.Color(13)));
        for (int column = 0; column < NgColumnCount; ++column) {
            if (!IsNumericColumn(column) || header->isSectionHidden(column))
                continue;
            const int left = offset + header->sectionViewportPosition(column);
            painter.fillRect(QRect(left, 0, header->sectionSize(column), height()),
                             ToQColor(c.Color(15)));
        }
        painter.setPen(ToQColor(c.Color(16)));
        painter.drawLine(0, height() - 1, width(), height() - 1);
        painter.setPen(ToQColor(c.Color(14)));
        textColor = ToQColor(c.Color(3));
    } else {
        painter.setPen(palette().color(QPalette::Mid));
    }
    // A top line separates the footer from the table in both modes.
    painter.drawLine(0, 0, width(), 0);
    painter.setPen(textColor);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    // Clipped to the viewport's span, so totals of columns scrolled past the left edge do not
    // spill over the row handle's area.
    painter.setClipRect(offset, 0, m_view.viewport()->width(), height());
    for (int column = 0; column < NgColumnCount; ++column) {
        const QString text = m_list.FooterText(column);
        if (text.isEmpty() || header->isSectionHidden(column))
            continue;
        int left = header->sectionViewportPosition(column);
        const int right = left + header->sectionSize(column);
        // A total wider than its column borrows room from the empty footer cells on its left.
        const int needed = painter.fontMetrics().horizontalAdvance(text) + 8;
        // Walks left in visual order, skipping hidden sections, and stops at the first neighbour
        // that has a total. left only moves as far as needed: a 60-pixel column needing 100 takes
        // 40 pixels from an empty neighbour. The check column never borrows.
        for (int visual = header->visualIndex(column) - 1;
             visual >= 0 && right - left < needed && column != colActive; --visual) {
            const int neighbour = header->logicalIndex(visual);
            if (header->isSectionHidden(neighbour))
                continue;
            if (!m_list.FooterText(neighbour).isEmpty())
                break;
            left = std::max(header->sectionViewportPosition(neighbour), right - needed);
        }
        // The box is inset 4 pixels on each side. Text that is still too wide is elided on the
        // right, and the width is clamped at zero.
        const QRect cell(offset + left + 4, 1, right - left - 8, height() - 1);
        painter.drawText(
            cell, int(FooterAlignment(column)),
            painter.fontMetrics().elidedText(text, Qt::ElideRight, std::max(cell.width(), 0)));
    }
}

// ---------------------------------------------------------------------------------------------

TFileGridRowHandle::TFileGridRowHandle(QTableView &view)
    : QHeaderView(Qt::Vertical, &view), m_view(view)
{
    setObjectName(QStringLiteral("ngFileListRowHandle"));
    // Fixed sections, so rows cannot be resized by dragging the handle. Highlighting is off
    // because the handle draws its own mark for the current row.
    setSectionResizeMode(QHeaderView::Fixed);
    setHighlightSections(false);
}

void TFileGridRowHandle::SetIndicator(bool on)
{
    m_indicator = on;
    viewport()->update();
}

QSize TFileGridRowHandle::sizeHint() const
{
    // A narrow 14-pixel strip, just wide enough for the arrow.
    return {14, QHeaderView::sizeHint().height()};
}

void TFileGridRowHandle::SetStyleColors(const std::optional<TStyleColors> &colors)
{
    m_colors = colors;
    viewport()->update();
}

void TFileGridRowHandle::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    const QModelIndex current = m_view.currentIndex();
    // Each section asks the view for its current row itself. TFileGrid therefore repaints the
    // handle whenever the current row changes.
    const bool isCurrent = current.isValid() && current.row() == logicalIndex;
    QColor back = palette().color(QPalette::Button);
    QColor lines = palette().color(QPalette::Mid);
    QColor arrowColor = palette().color(QPalette::ButtonText);
    if (m_colors) {
        back = ToQColor(m_colors->Color(17));
        lines = ToQColor(m_colors->Color(isCurrent ? 19 : 18));
        arrowColor = ToQColor(m_colors->Color(3));
    }
    painter->fillRect(rect, back);
    painter->setPen(lines);
    // Right and bottom lines separate the section from the cells and from the next row.
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    if (m_indicator && isCurrent) {
        // A small arrow pointing at the row, in the text colour so it reads on dark styles too.
        const QPointF centre = QRectF(rect).center();
        QPainterPath arrow;
        arrow.moveTo(centre.x() - 3, centre.y() - 4);
        arrow.lineTo(centre.x() + 3, centre.y());
        arrow.lineTo(centre.x() - 3, centre.y() + 4);
        arrow.closeSubpath();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(arrow, arrowColor);
    }
    painter->restore();
}

// ---------------------------------------------------------------------------------------------

TFileGrid::TFileGrid(TFileList &list, const TDesktopFileIconProvider &icons, QWidget *parent)
    : QWidget(parent), m_list(list)
{
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("ngFileList"));
    m_view->setModel(&list);
    m_delegate = new TFileGridDelegate(list, icons, m_view);
    m_view->setItemDelegate(m_delegate);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_view->setWordWrap(false);
    m_view->setTextElideMode(Qt::ElideMiddle);
    m_rowHandle = new TFileGridRowHandle(*m_view);
    m_view->setVerticalHeader(m_rowHandle);
    // Dragging a row's handle moves the row in the list; the handle itself keeps its order.
    connect(m_rowHandle, &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        {
            const QSignalBlocker block(m_rowHandle);
            m_rowHandle->moveSection(to, from);
        }
        // moveRows takes the row before which the moved row goes. Moving from 2 to 5 therefore
        // passes 6, and the row ends up at index 5.
        m_list.moveRows({}, from, 1, {}, to > from ? to + 1 : to);
        // The current index follows the moved row and keeps its column, using 0 when there is
        // none.
        m_view->setCurrentIndex(m_list.index(to, std::max(m_view->currentIndex().column(), 0)));
    });
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView *header = m_view->horizontalHeader();
    header->setObjectName(QStringLiteral("ngFileListHeader"));
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    header->setHighlightSections(false);
    // -1 shows no sort indicator until a column is first clicked.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
    header->setSectionsClickable(true);
    // Sorting is left to the list, in whatever order the header's indicator reports at the time of
    // the click.
    connect(header, &QHeaderView::sectionClicked, this,
            [this, header](int column) { m_list.sort(column, header->sortIndicatorOrder()); });

    m_footer = new TFileGridFooter(list, *m_view, this);
    m_footer->setObjectName(QStringLiteral("ngFileListFooter"));
    // Each FooterChanged refreshes the footer's accessible text and repaints it.
    connect(&list, &TFileList::FooterChanged, m_footer, &TFileGridFooter::Refresh);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
    // Focusing the grid focuses the table itself.
    setFocusProxy(m_view);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, m_rowHandle,
            [this] { m_rowHandle->viewport()->update(); });

    // A zero-interval single-shot timer merges many changes within one pass of the event loop into
    // one fit, and start() restarts a pending one.
    m_fitTimer.setSingleShot(true);
    m_fitTimer.setInterval(0);
    connect(&m_fitTimer, &QTimer::timeout, this, &TFileGrid::FitColumns);
    connect(&list, &TFileList::ListChanged, this, &TFileGrid::ScheduleFit);
    connect(&list, &QAbstractItemModel::dataChanged, this, &TFileGrid::ScheduleFit);
    connect(&list, &QAbstractItemModel::modelReset, this, &TFileGrid::ScheduleFit);
    // sectionResized also fires for the fit's own resizes and for programmatic ones. m_fitting and
    // the mouse-button check single out a user's drag, which turns auto-fit off until
    // SetAutoFitColumns turns it on again.
    connect(header, &QHeaderView::sectionResized, this, [this] {
        // A width set by hand: from a drag or a double click on a section's edge.
        if (!m_fitting && QApplication::mouseButtons() != Qt::NoButton)
            m_autoFit = false;
    });
    // Viewport resizes reach eventFilter, which refits the columns to the new width.
    m_view->viewport()->installEventFilter(this);
}

void TFileGrid::SetAutoFitColumns(bool on)
{
    m_autoFit = on;
    ScheduleFit();
}

void TFileGrid::ScheduleFit()
{
    if (m_autoFit)
        m_fitTimer.start();
}

bool TFileGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        ScheduleFit();
    // The event is never consumed and always goes on to the viewport.
    return QWidget::eventFilter(watched, event);
}

void TFileGrid::FitColumns()
{
    if (!m_autoFit)
        return;
    // Marks the resizes below as the fit's own, so the sectionResized handler leaves auto-fit on.
    m_fitting = true;
    QHeaderView *header = Header();
    // Headers longer than their column's contents are cut short (their hint tells the rest).
    const int headerShare = header->fontMetrics().horizontalAdvance(QStringLiteral("Size")) + 20;
    int fixed = 0;
    QList<int> shared;
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        // The name and folder columns share whatever width is left once every other column is
        // sized.
        if (column == colFileName || column == colDirectory || column == colFullFileName) {
            shared.append(column);
            continue;
        }
        int width = NgColumnDef(column).Width;
        // The check and icon columns keep their width from the column table.
        if (column != colActive && column != colIcon) {
            const QString title = m_list.headerData(column, Qt::Horizontal).toString();
            const int titleWidth = header->fontMetrics().horizontalAdvance(title) + 20;
            width =
                std::max(static_cast<const QAbstractItemView *>(m_view)->sizeHintForColumn(column),
                         std::min(titleWidth, std::max(headerShare, header->minimumSectionSize())));
        }
        header->resizeSection(column, width);
        // The width is read back because resizeSection may be raised to the header's minimum.
        fixed += header->sectionSize(column); // the header keeps to its minimum
    }
    // room is negative when the fixed columns overflow. Each shared column then gets twice the
    // minimum section size.
    const int room = m_view->viewport()->width() - fixed;
    // The file names get the larger parts; a folder reads well from its end.
    const auto weight = [](int column) { return column == colDirectory ? 2 : 3; };
    // With the file name and the folder shown and 500 pixels of room, the weights sum to 5, so the
    // name gets 300 and the folder 200.
    int weights = 0;
    for (const int column : std::as_const(shared))
        weights += weight(column);
    for (const int column : std::as_const(shared))
        header->resizeSection(column, std::max(room * weight(column) / std::max(weights, 1),
                                               header->minimumSectionSize() * 2));
    m_fitting = false;
}

void TFileGrid::ApplyLook(const TWindowState &look)
{
    // Without a font of its own the grid keeps the desktop's font and its size.
    QFont font = m_view->font();
    if (!look.ListFontName.isEmpty()) {
        font = QFont(look.ListFontName);
        // The point size is kept at 1 or more even for a stored size of 0.
        font.setPointSize(std::max(look.ListFontSize, 1));
    }
    m_view->setFont(font);
    QFont headerFont = Header()->font();
    // The header follows the list's point size but keeps its own family, and its height is set for
    // that size.
    headerFont.setPointSize(font.pointSize());
    Header()->setFont(headerFont);
    Header()->setMinimumHeight(HeaderHeightForFontSize(font.pointSize()));
    // The text line plus 6 pixels is the shortest row that still shows the font.
    const int textHeight = QFontMetrics(font).height() + 6;
    // The default section size is the larger of RowHeight and the text height, so rows never get
    // shorter than their text.
    m_rowHandle->setMinimumSectionSize(std::min(look.RowHeight, textHeight));
    // Also resizes every row there is.
    m_rowHandle->setDefaultSectionSize(std::max(look.RowHeight, textHeight));
    m_view->setShowGrid(look.GridLines);
    m_footer->setVisible(look.GridFooter);
    m_footer->updateGeometry();
    Header()->setSectionsMovable(look.AllowColumnMoving);
    m_rowHandle->SetIndicator(look.RowIndicator);
    m_rowHandle->setSectionsMovable(look.AllowRowMoving);
    // The handle is hidden only when it has nothing to do: no indicator and no row moving.
    m_rowHandle->setVisible(look.RowIndicator || look.AllowRowMoving);
}

void TFileGrid::SetStyleColors(const TStyleColors &c, bool dark, TColor uncheckedText)
{
    // The palette goes to both the view and its viewport, since the viewport paints the cell
    // background.
    QPalette view = m_view->palette();
    view.setColor(QPalette::Base, ToQColor(c.Color(0)));
    view.setColor(QPalette::Window, ToQColor(c.Color(0)));
    view.setColor(QPalette::Text, ToQColor(c.Color(6)));
    view.setColor(QPalette::Mid, ToQColor(c.Color(5)));
    view.setColor(QPalette::Highlight, ToQColor(c.Color(8)));
    view.setColor(QPalette::HighlightedText, ToQColor(SelectedRowText(c, c.Color(8))));
    m_view->setPalette(view);
    m_view->viewport()->setPalette(view);
    QPalette header = Header()->palette();
    header.setColor(QPalette::Button, ToQColor(c.Color(1)));
    header.setColor(QPalette::Window, ToQColor(c.Color(1)));
    header.setColor(QPalette::ButtonText, ToQColor(c.Color(3)));
    header.setColor(QPalette::Mid, ToQColor(c.Color(2)));
    Header()->setPalette(header);
    // The delegate, footer and handle get the scheme too. The viewport update then repaints the
    // cells in the new colours.
    m_delegate->SetStyleColors(c, dark, uncheckedText);
    m_footer->SetStyleColors(c);
    m_rowHandle->SetStyleColors(c);
    m_view->viewport()->update();
}

QHeaderView *TFileGrid::Header() const
{
    return m_view->horizontalHeader();
}

QList<int> TFileGrid::SelectedRows() const
{
    QList<int> rows;
    if (!m_view->selectionModel())
        return rows;
    // selectedRows reports the rows whose every column is selected, and they are returned in
    // ascending order.
    const QModelIndexList selected = m_view->selectionModel()->selectedRows();
    rows.reserve(selected.size());
    for (const QModelIndex &index : selected)
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int TFileGrid::FocusedRow() const
{
    const QModelIndex current = m_view->currentIndex();
    // -1 when the view has no current index.
    return current.isValid() ? current.row() : -1;
}
