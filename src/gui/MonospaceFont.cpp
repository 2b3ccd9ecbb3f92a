/*
 * Builds the text windows' fixed-pitch font on top of the system's fixed font: the configured
 * family, else the first installed of three named families.
 */
#include "gui/MonospaceFont.h"

#include "settings/AppParams.h"

#include <QFontDatabase>
#include <QStringList>

QFont MonospaceFont(const TFontParams &configured)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QString family = configured.Name;
    if (family.isEmpty()) {
        const QStringList present = QFontDatabase::families();
        for (const char *name : {"Fira Mono", "Consolas", "Courier New"}) {
            if (present.contains(QLatin1String(name))) {
                family = QLatin1String(name);
                break;
            }
        }
    }
    if (!family.isEmpty())
        font.setFamily(family);
    // A size of zero or less keeps the system fixed font's own size.
    if (configured.Size > 0)
        font.setPointSize(configured.Size);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}
