#pragma once

#include "settings/Profiles.h"

#include <QComboBox>

// The profile drop-down list: the two fixed items and the profile files, each item drawn in the
// colours its profile names (ProfileItemColors). It shows a TProfileList built by the core;
// choosing an item emits ProfileChosen, setting the list or the index from code does not.
class TProfileCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit TProfileCombo(QWidget *parent = nullptr);

    void SetProfiles(const TProfileList &list);
    const TProfileList &Profiles() const { return m_list; }
    // Re-translates the two fixed items, keeping the selection.
    void SetFixedTexts(const QString &lastSession, const QString &defaults);
    void SetStyleName(const QString &styleName);
    QString StyleName() const { return m_styleName; }
    // Selects an item without loading it.
    void SelectItem(int item);
    void SetItemHeight(int height);
    int ItemHeight() const { return m_itemHeight; }

    // How the closed box or an item of the open list is drawn.
    TProfileItemLook Look(int item, bool selected, bool droppedDown) const;

Q_SIGNALS:
    void ProfileChosen(int item);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TProfileList m_list;
    QString m_styleName;
    int m_itemHeight = 34;
    bool m_filling = false;
};

// Draws one item: the gradient, the optional top line and the text (one centred line, or wrapped
// from the top when it holds a line break).
void PaintProfileItem(QPainter &painter, const QRect &rect, const TProfileItemLook &look,
                      const QFont &font);
