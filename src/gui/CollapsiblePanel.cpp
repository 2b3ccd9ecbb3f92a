/*
 * Implements the collapsible panel: a header button that toggles it, and a body widget for the
 * content, stacked in a vertical layout. Without scheme colours both parts leave their painting to
 * the platform. SetStyleColors hands a scheme to the header, which then paints its own background,
 * triangle, caption and focus frame. It also fills the body and recolours the body's labels, check
 * boxes and radio buttons. SetExpanded keeps the arrow type, the body's visibility and the
 * ExpandedChanged signal in step, and the header draws its triangle from that arrow type.
 */
#include "gui/CollapsiblePanel.h"

#include "gui/StyledControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The header: the platform's button, or drawn in the scheme's colours.
class TPanelHeader : public QToolButton
{
public:
    using QToolButton::QToolButton;

    void SetStyleColors(const std::optional<TStyleColors> &colors, bool framed)
    {
        m_colors = colors;
        m_framed = framed;
        // Without WA_Hover, entering or leaving the header would not repaint it, and the hot
        // colours below would lag behind the mouse.
        setAttribute(Qt::WA_Hover);
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // With no colours the platform button paints everything, including its own arrow.
        if (!m_colors) {
            QToolButton::paintEvent(event);
            return;
        }
        // hot switches each scheme entry to its alternate while the mouse is over the header.
        const TStyleColors &c = *m_colors;
        const bool hot = underMouse();
        QPainter painter(this);
        const QRect all = rect();
        if (m_framed) {
            // Vertical gradient over the whole header. The border rect is shrunk by one pixel so
            // the right and bottom lines fall inside the widget.
            QLinearGradient gradient(0, 0, 0, height());
            gradient.setColorAt(0, ToQColor(c.Color(hot ? 30 : 24)));
            gradient.setColorAt(1, ToQColor(hot ? PanelHotEnd(c) : c.Color(25)));
            painter.fillRect(all, gradient);
            painter.setPen(ToQColor(c.Color(hot ? 27 : 26)));
            painter.drawRect(all.adjusted(0, 0, -1, -1));
        } else {
            // The unframed look is a flat fill with a 4-pixel gradient strip along the top edge.
            painter.fillRect(all, ToQColor(c.Color(hot ? 30 : 25)));
            QLinearGradient strip(0, 0, 0, 4);
            strip.setColorAt(0, ToQColor(c.Color(24)));
            strip.setColorAt(1, ToQColor(c.Color(hot ? 30 : 25)));
            painter.fillRect(QRect(0, 0, width(), 4), strip);
        }
        // The triangle points down when the panel is open, right when it is closed.
        painter.setRenderHint(QPainter::Antialiasing);
        // The triangle sits 12 pixels from the left, ahead of the caption, which starts at 24.
        const QPointF centre(12, height() / 2.0);
        QPainterPath triangle;
        // With the 24-pixel header the centre is (12, 12). The down triangle spans x 8 to 16 at y
        // 10 and has its tip at (12, 15).
        if (arrowType() == Qt::DownArrow) {
            triangle.moveTo(centre.x() - 4, centre.y() - 2);
            triangle.lineTo(centre.x() + 4, centre.y() - 2);
            triangle.lineTo(centre.x(), centre.y() + 3);
        } else {
            triangle.moveTo(centre.x() - 2, centre.y() - 4);
            triangle.lineTo(centre.x() + 3, centre.y());
            triangle.lineTo(centre.x() - 2, centre.y() + 4);
        }
        triangle.closeSubpath();
        painter.fillPath(triangle, ToQColor(c.Color(hot ? 32 : 31)));
        painter.setPen(ToQColor(c.Color(29)));
        painter.setFont(font());
        // The caption box leaves 24 pixels on the left for the triangle and 4 pixels on the right.
        painter.drawText(all.adjusted(24, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        if (hasFocus()) {
            painter.setPen(QPen(ToQColor(c.Color(29)), 1, Qt::DotLine));
            // Antialiasing is turned off again so the dotted focus frame stays on whole pixels.
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.drawRect(all.adjusted(2, 2, -3, -3));
        }
    }

private:
    std::optional<TStyleColors> m_colors;
    bool m_framed = false;
};

// The body: filled with the scheme's panel colour, or left to the platform.
class TPanelBody : public QWidget
{
public:
    using QWidget::QWidget;
    void SetFill(const std::optional<QColor> &fill)
    {
        m_fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // With no fill nothing is painted at all, and the body's look is left to the platform.
        if (m_fill)
            QPainter(this).fillRect(rect(), *m_fill);
    }

private:
    std::optional<QColor> m_fill;
};

} // namespace

TCollapsiblePanel::TCollapsiblePanel(const QString &objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    m_header = new TPanelHeader(this);
    m_header->setObjectName(objectName + QStringLiteral("Header"));
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setArrowType(Qt::DownArrow);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is fixed to match the panel's 24-pixel header. The triangle is centred vertically
    // within that height.
    m_header->setFixedHeight(24);
    m_header->setAutoRaise(false);
    QFont bold = m_header->font();
    bold.setBold(true);
    m_header->setFont(bold);
    m_content = new TPanelBody(this);
    m_content->setObjectName(objectName + QStringLiteral("Content"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_header);
    layout->addWidget(m_content);
    // A click goes through SetExpanded, so the arrow, the body's visibility and the signal always
    // change together.
    connect(m_header, &QToolButton::clicked, this, [this] { SetExpanded(!m_expanded); });
}

void TCollapsiblePanel::SetCaption(const QString &caption)
{
    m_header->setText(caption);
    m_header->setAccessibleName(caption);
}

QString TCollapsiblePanel::Caption() const
{
    return m_header->text();
}

void TCollapsiblePanel::SetExpanded(bool expanded)
{
    // ExpandedChanged fires only on a real change. A new panel starts expanded, so
    // SetExpanded(true) on it emits nothing.
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    m_header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_content->setVisible(expanded);
    Q_EMIT ExpandedChanged(expanded);
}

void TCollapsiblePanel::SetStyleColors(const std::optional<TStyleColors> &colors, bool framed)
{
    // These casts hold because the constructor created the header as TPanelHeader and the content
    // as TPanelBody.
    static_cast<TPanelHeader *>(m_header)->SetStyleColors(colors, framed);
    // The body in the panel colour, its labels in the cell text colour, which reads on it.
    static_cast<TPanelBody *>(m_content)->SetFill(
        colors ? std::optional<QColor>(ToQColor(colors->Color(23))) : std::nullopt);
    // The labels and check boxes of the body: with a style sheet they keep a palette of their
    // own, so each takes the colour itself.
    QList<QWidget *> texts = {m_content};
    // findChildren searches recursively, so controls inside inner containers are recoloured too.
    // Controls added after this call keep their old palette until it runs again.
    for (QWidget *child : m_content->findChildren<QWidget *>()) {
        if (qobject_cast<QLabel *>(child) || qobject_cast<QCheckBox *>(child) ||
            qobject_cast<QRadioButton *>(child))
            texts << child;
    }
    // Only the enabled groups: a control switched off by the rules must still look off.
    const QColor text =
        colors ? ToQColor(colors->Color(6)) : QApplication::palette().color(QPalette::WindowText);
    const QColor disabledText =
        QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
    // The Disabled group always takes the application's disabled text colour, whatever the scheme.
    for (QWidget *widget : std::as_const(texts)) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Active, QPalette::WindowText, text);
        palette.setColor(QPalette::Inactive, QPalette::WindowText, text);
        palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
        widget->setPalette(palette);
    }
}
