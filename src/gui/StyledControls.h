#pragma once

#include "settings/StyleColors.h"

#include <QProgressBar>
#include <QSplitter>
#include <QSplitterHandle>

#include <optional>

class QIcon;

// A splitter whose handle is drawn in a scheme's colours: the splitter colour, another under the
// mouse, and a grip of three dots. Without colours it is the platform's own.
class TStyledSplitter : public QSplitter
{
    Q_OBJECT
public:
    explicit TStyledSplitter(Qt::Orientation orientation, QWidget *parent = nullptr);
    void SetStyleColors(const std::optional<TStyleColors> &colors);
    const std::optional<TStyleColors> &StyleColors() const { return m_colors; }

protected:
    QSplitterHandle *createHandle() override;

private:
    std::optional<TStyleColors> m_colors;
};

// A progress bar drawn in a scheme's colours: background, border, the filled part in three
// levels (up to 70 %, up to 90 %, beyond, each a vertical gradient) and the percentage on top.
// Without colours it is the platform's own.
class TProgressBar : public QProgressBar
{
    Q_OBJECT
public:
    explicit TProgressBar(QWidget *parent = nullptr);
    void SetStyleColors(const std::optional<TStyleColors> &colors);
    bool HasStyleColors() const { return m_colors.has_value(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<TStyleColors> m_colors;
};

QColor ToQColor(TColor color);
TColor ToColor(const QColor &color);

// The icons of the settings panel's strip, drawn as lines in one colour: "arrow-down" (expand
// all), "arrow-up" (collapse all), "navOutput", "navProfile", "navAdditionalSettings". The light
// set (light lines) is for dark styles, the dark set for light ones. A null icon for another name.
QIcon NavigationIcon(const QString &name, bool light);
