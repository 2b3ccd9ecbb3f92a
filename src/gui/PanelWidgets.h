#pragma once

#include <QComboBox>
#include <QSignalBlocker>
#include <QString>
#include <QStringList>
#include <QWidget>

// Small helpers the settings and metadata panels share.
namespace PanelWidgets {

// Replaces the items of a list, keeping the chosen index where it still exists; no signal.
inline void SetItems(QComboBox *box, const QStringList &items)
{
    const QSignalBlocker block(box);
    const int index = box->currentIndex();
    const QString text = box->isEditable() ? box->currentText() : QString();
    box->clear();
    box->addItems(items);
    if (box->isEditable())
        box->setEditText(text);
    else
        box->setCurrentIndex(index >= 0 && index < items.size() ? index : 0);
}

// Chooses the item, or nothing when the index is outside the list; no signal.
inline void SetIndex(QComboBox *box, int index)
{
    const QSignalBlocker block(box);
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

// A hint that stays long enough to be read.
inline void SetHint(QWidget *widget, const QString &hint)
{
    widget->setToolTip(hint);
    widget->setToolTipDuration(10000);
}

// A label's caption as a hint or a name: without the closing colon.
inline QString Bare(QString caption)
{
    caption = caption.trimmed();
    while (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    return caption.trimmed();
}

} // namespace PanelWidgets
