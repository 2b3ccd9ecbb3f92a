/*
 * A dialog showing a file read-only in an unwrapped fixed-pitch editor. ShowFile loads it, sets
 * the captions, sizes the window to the text within limits and shows it without blocking.
 */
#include "gui/TextViewer.h"

#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

TTextViewer::TTextViewer(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormTextViewer"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("meText"));
    m_text->setReadOnly(true);
    // No wrapping, so columns of a table in the fixed font stay aligned.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    // As the default button, Close answers the Enter key.
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);
}

bool TTextViewer::ShowFile(const QString &fileName, const QString &caption,
                           const QString &closeCaption)
{
    QFile file(fileName);
    // On failure the earlier text, title and size stay as they were.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    m_text->setPlainText(QString::fromUtf8(file.readAll()));
    setWindowTitle(caption);
    m_text->setAccessibleName(caption);
    m_close->setText(closeCaption);
    // Wide enough for the table's longest line, within reason.
    const QFontMetrics metrics(m_text->font());
    int widest = 0;
    const QStringList lines = m_text->toPlainText().split(QLatin1Char('\n'));
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Example: the widest line is 500 pixels, with 30 lines and a spacing of 16. That gives 560 by
    // 570, and results are capped at 900 by 600.
    resize(std::min(widest + 60, 900),
           std::min<int>(int(lines.size()) * metrics.lineSpacing() + 90, 600));
    show();
    raise();
    activateWindow();
    return true;
}
