#pragma once

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>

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

inline QLabel *NewLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// How wide a list of choices is: as wide as its longest item, or as wide as its row (the settings
// panels are narrow and resizable), still showing a few characters.
enum class TListWidth { Items, Row };

inline QComboBox *NewList(const char *name, QWidget *parent, TListWidth width = TListWidth::Row)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    if (width == TListWidth::Items) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return box;
    }
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

// A field and the label that names it, the label created first: the order of creation is the tab
// order. The label is the field's buddy, so its mnemonic moves the focus to the field.
template <typename TField>
std::pair<QLabel *, TField *> NewFieldRow(QWidget *parent, const char *labelName,
                                          const char *fieldName)
{
    QLabel *label = NewLabel(labelName, parent);
    auto *field = new TField(parent);
    field->setObjectName(QLatin1String(fieldName));
    label->setBuddy(field);
    return {label, field};
}

// A list of choices and the label that names it, as NewFieldRow makes a field's.
inline std::pair<QLabel *, QComboBox *> NewComboRow(QWidget *parent, const char *labelName,
                                                    const char *boxName,
                                                    TListWidth width = TListWidth::Row)
{
    QLabel *label = NewLabel(labelName, parent);
    QComboBox *box = NewList(boxName, parent, width);
    label->setBuddy(box);
    return {label, box};
}

// The caption on a field's label; without its colon (and with the suffix) it is the field's hint.
inline void SetFieldCaption(QLabel *label, QWidget *field, const QString &caption,
                            const QString &hintSuffix = {})
{
    label->setText(caption);
    SetHint(field, Bare(caption) + hintSuffix);
}

} // namespace PanelWidgets
