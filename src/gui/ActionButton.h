#pragma once

#include <QAction>
#include <QHash>
#include <QKeySequence>
#include <QPushButton>

// A push button that shows an action: its caption, hint and enabled state follow the action, and
// a click triggers it.
inline QPushButton *NewActionButton(QWidget *parent, const char *name, QAction *action)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    const auto follow = [button, action] {
        button->setText(action->text());
        button->setToolTip(action->toolTip());
        button->setAccessibleName(action->text().remove(QLatin1Char('&')));
        button->setEnabled(action->isEnabled());
    };
    follow();
    QObject::connect(action, &QAction::changed, button, follow);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    return button;
}

// A caption without the dots that promise a dialog ("Save..." -> "Save").
inline QString WithoutTrailingDots(QString caption)
{
    while (caption.endsWith(QLatin1Char('.')))
        caption.chop(1);
    return caption;
}

// An action of a window, kept by its name in actions; its shortcut works while the window (or a
// child) has the focus.
inline QAction *NewWindowAction(QWidget *window, QHash<QString, QAction *> &actions,
                                const char *name, const QKeySequence &keys = {})
{
    auto *action = new QAction(window);
    action->setObjectName(QLatin1String(name));
    if (!keys.isEmpty())
        action->setShortcut(keys);
    window->addAction(action);
    actions.insert(QLatin1String(name), action);
    return action;
}
