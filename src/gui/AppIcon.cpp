/*
 * Builds the application icon once: the theme's "quelvo" icon if there is one, else PNGs in six
 * sizes from the resources. It then installs that icon as the application-wide window icon.
 */
#include "gui/AppIcon.h"

#include <QApplication>

namespace {

QIcon BuiltInIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quelvo-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

QIcon QuelvoIcon()
{
    static const QIcon icon = QIcon::fromTheme(QStringLiteral("quelvo"), BuiltInIcon());
    return icon;
}

void ApplyQuelvoIcon()
{
    QApplication::setWindowIcon(QuelvoIcon());
}
