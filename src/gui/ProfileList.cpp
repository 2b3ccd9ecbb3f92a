/*
 * Draws the profile items, both in the closed box and in the open list, from a TProfileItemLook
 * that ProfileItemColors derives from the combo's copy of the TProfileList, the item, its
 * selection, whether the list is open, the style name and the palette's text colour. The delegate
 * asks the combo for each row's look and height, so both kinds of drawing share one source.
 * m_filling marks index changes made from code.
 */
#include "gui/ProfileList.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

namespace {

// Only red, green and blue cross between TColor and QColor; alpha is not carried.
QColor ToQColor(TColor c)
{
    return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c));
}

TColor FromQColor(const QColor &c)
{
    return RgbToColor(c.red(), c.green(), c.blue());
}

// The items of the open list.
class TProfileItemDelegate : public QStyledItemDelegate
{
public:
    explicit TProfileItemDelegate(TProfileCombo *combo) : QStyledItemDelegate(combo), m_combo(combo)
    {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The open list passes droppedDown true and the closed box false, so ProfileItemColors can
        // colour them differently.
        const bool selected = option.state & QStyle::State_Selected;
        const TProfileItemLook look = m_combo->Look(index.row(), selected, true);
        QFont font = option.font;
        font.setBold(look.Bold);
        PaintProfileItem(*painter, option.rect, look, font);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Every open row takes the combo's item height, whatever height the delegate would choose.
        size.setHeight(m_combo->ItemHeight());
        return size;
    }

private:
    TProfileCombo *m_combo;
};

} // namespace

void PaintProfileItem(QPainter &painter, const QRect &rect, const TProfileItemLook &look,
                      const QFont &font)
{
    painter.save();
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, ToQColor(look.GradientTop));
    gradient.setColorAt(1, ToQColor(look.GradientBottom));
    painter.fillRect(rect, gradient);
    if (look.TopLine) {
        painter.setPen(ToQColor(look.TopLineColor));
        painter.drawLine(rect.topLeft(), rect.topRight());
    }
    painter.setFont(font);
    painter.setPen(ToQColor(look.Font));
    // The text is inset by the look's left and top offsets, and by 2 pixels on the right and 1 at
    // the bottom.
    const QRect textRect = rect.adjusted(look.TextLeft, look.TextTop, -2, -1);
    QTextOption option;
    // Tab characters in the text step by three average character widths of the painting font.
    option.setTabStopDistance(3 * painter.fontMetrics().averageCharWidth());
    if (look.MultiLine) {
        option.setWrapMode(QTextOption::WordWrap);
        option.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    } else {
        option.setWrapMode(QTextOption::NoWrap);
        option.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    QString text = look.Text;
    // A CR LF pair is reduced to one LF, so it is drawn as a single line break.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    painter.drawText(textRect, text, option);
    painter.restore();
}

TProfileCombo::TProfileCombo(QWidget *parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("cbProfileNew"));
    setItemDelegate(new TProfileItemDelegate(this));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    setMinimumHeight(m_itemHeight);
    // activated comes only from the user; the m_filling test also drops it while SetProfiles or
    // SelectItem run.
    connect(this, &QComboBox::activated, this, [this](int item) {
        if (!m_filling)
            Q_EMIT ProfileChosen(item);
    });
}

void TProfileCombo::SetProfiles(const TProfileList &list)
{
    // The list is copied before the items change, because painting reads m_list through Look for
    // each item.
    m_filling = true;
    m_list = list;
    clear();
    addItems(list.Items);
    setCurrentIndex(list.ItemIndex);
    m_filling = false;
}

void TProfileCombo::SetFixedTexts(const QString &lastSession, const QString &defaults)
{
    // Items 0 and 1 are the last-session and defaults entries; both the copy and the shown texts
    // change, and the current index stays.
    if (m_list.Items.size() < 2)
        return;
    m_list.Items[0] = lastSession;
    m_list.Items[1] = defaults;
    setItemText(0, lastSession);
    setItemText(1, defaults);
}

void TProfileCombo::SetStyleName(const QString &styleName)
{
    m_styleName = styleName;
    update();
}

void TProfileCombo::SelectItem(int item)
{
    m_filling = true;
    setCurrentIndex(item);
    // The stored index is read back from the box, so it matches what the box actually shows.
    m_list.ItemIndex = currentIndex();
    m_filling = false;
}

void TProfileCombo::SetItemHeight(int height)
{
    m_itemHeight = height;
    setMinimumHeight(height);
    update();
}

TProfileItemLook TProfileCombo::Look(int item, bool selected, bool droppedDown) const
{
    // The palette's window text colour is converted to TColor and handed to ProfileItemColors
    // along with the rest.
    const TColor windowText = FromQColor(palette().color(QPalette::WindowText));
    return ProfileItemColors(m_list, item, selected, droppedDown, m_styleName, windowText);
}

void TProfileCombo::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style draws the frame and the arrow with an empty text, and the item is then painted
    // over the edit field.
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // With no current item only the empty frame is shown.
    if (currentIndex() < 0)
        return;
    const TProfileItemLook look = Look(currentIndex(), false, false);
    QFont font = this->font();
    font.setBold(look.Bold);
    PaintProfileItem(painter, field, look, font);
    // The focus frame is drawn last, one pixel inside the field, so the gradient does not cover
    // it.
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = field.adjusted(1, 1, -1, -1);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
