#include "gui/CollapsiblePanel.h"

#include <QToolButton>
#include <QVBoxLayout>

TCollapsiblePanel::TCollapsiblePanel(const QString &objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    m_header = new QToolButton(this);
    m_header->setObjectName(objectName + QStringLiteral("Header"));
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setArrowType(Qt::DownArrow);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setFixedHeight(24);
    m_header->setAutoRaise(false);
    QFont bold = m_header->font();
    bold.setBold(true);
    m_header->setFont(bold);
    m_content = new QWidget(this);
    m_content->setObjectName(objectName + QStringLiteral("Content"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_header);
    layout->addWidget(m_content);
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
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    m_header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_content->setVisible(expanded);
    Q_EMIT ExpandedChanged(expanded);
}
