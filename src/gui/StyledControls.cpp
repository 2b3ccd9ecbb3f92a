/*
 * Converts between the scheme colour type and QColor, and paints a splitter handle and a progress
 * bar in a colour scheme when one is set, leaving Qt's own painting in place otherwise. The
 * splitter keeps the optional colours, and each handle reads them back through StyleColors()
 * whenever it paints. The progress bar fills in up to three bands, each a vertical gradient.
 * NavigationIcon draws line icons at 16 and 32 pixels into one QIcon.
 */
#include "gui/StyledControls.h"

#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

// The QColor is built opaque from red, green and blue alone, and ToColor reads only those
// channels, so alpha is lost both ways.
QColor ToQColor(TColor color)
{
    return QColor(ColorRed(color), ColorGreen(color), ColorBlue(color));
}

TColor ToColor(const QColor &color)
{
    return RgbToColor(color.red(), color.green(), color.blue());
}

namespace {

class TStyledSplitterHandle : public QSplitterHandle
{
public:
    TStyledSplitterHandle(Qt::Orientation orientation, TStyledSplitter *parent)
        : QSplitterHandle(orientation, parent), m_splitter(parent)
    {
        // Hover events make Qt repaint the handle as the mouse enters or leaves it; without them
        // the hover colour chosen in paintEvent would lag.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const std::optional<TStyleColors> &colors = m_splitter->StyleColors();
        if (!colors) {
            QSplitterHandle::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.fillRect(rect(), ToQColor(colors->Color(underMouse() ? 37 : 36)));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ToQColor(colors->Color(38)));
        // The three dots sit 5 units apart along the handle's length. A horizontal splitter's
        // handle is a vertical bar, so with centre (2.5, 100) the dots are at y 95, 100 and 105.
        const QPointF centre = QRectF(rect()).center();
        for (int dot = -1; dot <= 1; ++dot) {
            const QPointF at = orientation() == Qt::Horizontal
                                   ? QPointF(centre.x(), centre.y() + dot * 5)
                                   : QPointF(centre.x() + dot * 5, centre.y());
            painter.drawEllipse(at, 1.2, 1.2);
        }
    }

private:
    TStyledSplitter *m_splitter;
};

} // namespace

TStyledSplitter::TStyledSplitter(Qt::Orientation orientation, QWidget *parent)
    : QSplitter(orientation, parent)
{}

void TStyledSplitter::SetStyleColors(const std::optional<TStyleColors> &colors)
{
    // Handles read the colours from the splitter when they paint, so repainting the existing
    // handles is all a change needs.
    m_colors = colors;
    for (int i = 0; i < count(); ++i)
        handle(i)->update();
}

QSplitterHandle *TStyledSplitter::createHandle()
{
    return new TStyledSplitterHandle(orientation(), this);
}

// ---------------------------------------------------------------------------------------------

TProgressBar::TProgressBar(QWidget *parent) : QProgressBar(parent) {}

void TProgressBar::SetStyleColors(const std::optional<TStyleColors> &colors)
{
    m_colors = colors;
    update();
}

void TProgressBar::paintEvent(QPaintEvent *event)
{
    if (!m_colors) {
        QProgressBar::paintEvent(event);
        return;
    }
    const TStyleColors &c = *m_colors;
    QPainter painter(this);
    // A one-pixel pen on drawRect reaches one pixel past the right and bottom edges, so the border
    // rectangle is shrunk by one to stay inside.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(rect(), ToQColor(c.Color(44)));
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    // A span of at least 1 avoids dividing by zero when minimum equals maximum. Clamping keeps
    // values outside the range between 0 and 100 %.
    const int span = std::max(maximum() - minimum(), 1);
    const double done = std::clamp(double(value() - minimum()) / span, 0.0, 1.0);
    const int filled = int(inner.width() * done + 0.5);
    // The levels are parts of the bar: the first up to 70 %, the second up to 90 %.
    const double bounds[4] = {0.0, 0.7, 0.9, 1.0};
    // Each level covers its share of the width, cut off at the filled end. With an inner width of
    // 200 at 80 %, filled is 160. Level 0 covers 0 to 140 and level 1 covers 140 to 160. Level 2
    // would start at 180, past the end, so the loop stops.
    for (int level = 0; level < 3; ++level) {
        const int from = inner.left() + int(inner.width() * bounds[level] + 0.5);
        const int to = std::min(inner.left() + int(inner.width() * bounds[level + 1] + 0.5),
                                inner.left() + filled);
        if (to <= from)
            break;
        QLinearGradient gradient(0, inner.top(), 0, inner.bottom());
        gradient.setColorAt(0, ToQColor(c.Color(47 + 2 * level)));
        gradient.setColorAt(1, ToQColor(c.Color(48 + 2 * level)));
        painter.fillRect(QRect(from, inner.top(), to - from, inner.height()), gradient);
    }
    painter.setPen(ToQColor(c.Color(45)));
    painter.drawRect(frame);
    if (isTextVisible()) {
        painter.setPen(ToQColor(c.Color(46)));
        painter.drawText(inner, Qt::AlignCenter, text());
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

// One icon on a 16-unit square.
void DrawNavigationIcon(QPainter &p, const QString &name)
{
    if (name == QLatin1String("arrow-down") || name == QLatin1String("arrow-up")) {
        const bool down = name == QLatin1String("arrow-down");
        // Two chevrons, each 3.5 units tall, with bases at y 4 and 9. For "arrow-down" the tip
        // lies below the base, and for "arrow-up" above it.
        for (const double y : {4.0, 9.0}) {
            const double tip = down ? y + 3.5 : y;
            const double base = down ? y : y + 3.5;
            p.drawPolyline(QPolygonF({QPointF(3.5, base), QPointF(8, tip), QPointF(12.5, base)}));
        }
    } else if (name == QLatin1String("navOutput")) {
        QPainterPath folder;
        folder.moveTo(1.5, 13.5);
        folder.lineTo(1.5, 3.5);
        folder.lineTo(6, 3.5);
        folder.lineTo(7.5, 5.5);
        folder.lineTo(14.5, 5.5);
        folder.lineTo(14.5, 13.5);
        folder.closeSubpath();
        p.drawPath(folder);
        p.drawLine(QPointF(1.5, 7.5), QPointF(14.5, 7.5));
    } else if (name == QLatin1String("navProfile")) {
        QPainterPath page;
        page.moveTo(3.5, 1.5);
        page.lineTo(10, 1.5);
        page.lineTo(12.5, 4);
        page.lineTo(12.5, 14.5);
        page.lineTo(3.5, 14.5);
        page.closeSubpath();
        p.drawPath(page);
        for (const double y : {6.0, 8.5, 11.0})
            p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
    } else if (name == QLatin1String("navAdditionalSettings")) {
        const double knobs[3][2] = {{3.5, 10.5}, {8.0, 5.0}, {12.5, 9.0}};
        // Each row is {y, x}: a full-width line at y with a knob at x, so the first row is a line
        // at y 3.5 with its knob at x 10.5.
        for (const auto &[y, x] : knobs) {
            p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
            p.drawEllipse(QPointF(x, y), 1.6, 1.6);
        }
    }
}

} // namespace

QIcon NavigationIcon(const QString &name, bool light)
{
    static const QStringList names = {QStringLiteral("arrow-down"), QStringLiteral("arrow-up"),
                                      QStringLiteral("navOutput"), QStringLiteral("navProfile"),
                                      QStringLiteral("navAdditionalSettings")};
    if (!names.contains(name))
        return {};
    const QColor color = light ? QColor(232, 232, 232) : QColor(52, 52, 52);
    QIcon icon;
    // A 16 and a 32 pixel version let the icon pick a sharp pixmap at normal and doubled scale;
    // the scale maps the 16-unit drawing onto either.
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 16.0, size / 16.0);
        painter.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        DrawNavigationIcon(painter, name);
        // Painting is ended before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
