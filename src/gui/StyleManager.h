#pragma once

#include "settings/StyleColors.h"
#include "settings/VisualStyles.h"

#include <QObject>
#include <QPalette>
#include <QString>

class QWidget;

// The program's look: "Windows" is the platform's own style and palette; every other style is
// Qt's Fusion style with the palette and the style sheet of its file. One for the program; it
// keeps the platform's look to go back to, fills the WINDOWS scheme from the platform's palette,
// and gives every window that shows itself later the colours of the current style.
class TAppStyle : public QObject
{
    Q_OBJECT
public:
    static TAppStyle &Instance();

    // Switches the application to the style; false, with the cause, when its file cannot be used:
    // the look stays as it was.
    bool Apply(const TVisualStyle &style, QString *error = nullptr);
    // The style name whose colours the windows take (also for a name no file has).
    void SetColorsName(const QString &name) { m_colorsName = name; }
    QString ColorsName() const { return m_colorsName; }
    bool IsStyled() const { return m_styled; }

    const TNativeColors &Native() const { return m_native; }
    // The text of unchecked rows in the light styles: the platform's greyed text.
    TColor NativeInactiveText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TAppStyle();

    QString m_nativeStyle;
    QPalette m_nativePalette;
    TNativeColors m_native;
    QString m_colorsName = QLatin1String(NativeStyleName);
    bool m_styled = false;
};

// A window's SetStyleColors: its program-drawn controls (file grids and other grids, collapsible
// panels, splitter, progress bars, the profile list, the navigation icons) take the colours of
// the style's scheme.
void ApplyStyleColors(QWidget *window, const QString &styleName);
