#pragma once

#include "settings/StyleColors.h"

#include <QWidget>

#include <optional>

class QToolButton;
class QVBoxLayout;

// A panel with a 24-pixel header that expands or collapses its content. The header is a flat
// button spanning the width; its arrow tells the state.
class TCollapsiblePanel : public QWidget
{
    Q_OBJECT
public:
    explicit TCollapsiblePanel(const QString &objectName, QWidget *parent = nullptr);

    void SetCaption(const QString &caption);
    QString Caption() const;
    bool IsExpanded() const { return m_expanded; }
    void SetExpanded(bool expanded);
    QWidget *Content() const { return m_content; }
    QToolButton *Header() const { return m_header; }

    // Draws the header and the body in a scheme's colours; framed: the two-colour gradient with a
    // border (the styled looks), else a thin gradient strip on top (the native look).
    void SetStyleColors(const std::optional<TStyleColors> &colors, bool framed);

Q_SIGNALS:
    void ExpandedChanged(bool expanded);

private:
    QToolButton *m_header = nullptr;
    QWidget *m_content = nullptr;
    bool m_expanded = true;
};
