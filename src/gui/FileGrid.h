#pragma once

#include "settings/StyleColors.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <optional>

class TFileList;
class TDesktopFileIconProvider;
struct TWindowState;
class QHeaderView;

// How the grid draws a row: the file-type icon, bold file names (chapter rows plain), and unchecked
// rows in grey on a shaded background. The colours follow the palette, so a dark style stays
// readable.
class TFileGridDelegate : public QStyledItemDelegate
{
public:
    TFileGridDelegate(const TFileList &list, const TDesktopFileIconProvider &icons,
                      QObject *parent = nullptr);

    // The rows in a scheme's colours: unchecked rows, the sorted column, the selection.
    void SetStyleColors(const std::optional<TStyleColors> &colors, bool dark, TColor uncheckedText);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    void SchemeColors(QStyleOptionViewItem *option, const QModelIndex &index) const;

    const TFileList &m_list;
    const TDesktopFileIconProvider &m_icons;
    std::optional<TStyleColors> m_colors;
    bool m_dark = false;
    TColor m_uncheckedText = 0;
};

// The footer under the grid: the counts and totals of the file list, each under its column, moving
// with the columns when they are resized, moved or scrolled.
class TFileGridFooter : public QWidget
{
    Q_OBJECT
public:
    TFileGridFooter(const TFileList &list, QTableView &view, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    void Refresh(); // the list's footer texts changed
    void SetStyleColors(const std::optional<TStyleColors> &colors);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const TFileList &m_list;
    QTableView &m_view;
    std::optional<TStyleColors> m_colors;
};

// The narrow column at the left of the rows: it marks the current row (the row indicator) and,
// where rows may be moved, is the handle that drags a row to another place.
class TFileGridRowHandle : public QHeaderView
{
    Q_OBJECT
public:
    explicit TFileGridRowHandle(QTableView &view);
    void SetIndicator(bool on);
    bool Indicator() const { return m_indicator; }
    QSize sizeHint() const override;
    void SetStyleColors(const std::optional<TStyleColors> &colors);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    QTableView &m_view;
    bool m_indicator = true;
    std::optional<TStyleColors> m_colors;
};

// The file list grid with its footer below it.
class TFileGrid : public QWidget
{
    Q_OBJECT
public:
    TFileGrid(TFileList &list, const TDesktopFileIconProvider &icons, QWidget *parent = nullptr);

    QTableView *View() const { return m_view; }
    QHeaderView *Header() const;
    TFileGridFooter *Footer() const { return m_footer; }

    // The look the options window sets: font, row height, lines, footer, row indicator, and
    // whether rows and columns may be moved.
    void ApplyLook(const TWindowState &look);
    TFileGridRowHandle *RowHandle() const { return m_rowHandle; }
    // The grid, its header, rows, footer and row indicator in a style's colour scheme;
    // uncheckedText: the text of unchecked rows in a light style.
    void SetStyleColors(const TStyleColors &colors, bool dark, TColor uncheckedText);

    QList<int> SelectedRows() const; // rows selected in the view, ascending
    int FocusedRow() const;          // the current row, or -1

    // While on, the columns follow their contents and the file name and folder columns share the
    // room that is left, so every column shows at once; it goes off for good when the user sizes
    // a column by hand.
    void SetAutoFitColumns(bool on);
    bool AutoFitColumns() const { return m_autoFit; }
    void FitColumns();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ScheduleFit();

    TFileList &m_list;
    QTimer m_fitTimer;
    bool m_autoFit = false;
    bool m_fitting = false;
    QTableView *m_view = nullptr;
    TFileGridDelegate *m_delegate = nullptr;
    TFileGridFooter *m_footer = nullptr;
    TFileGridRowHandle *m_rowHandle = nullptr;
};
