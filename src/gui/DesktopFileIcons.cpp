/*
 * Supplies the images of the file list's icon column. Each icon added is appended to a list and is
 * known afterwards by its position. A file's icon comes from the icon theme, by the MIME type its
 * name suggests, and otherwise from QFileIconProvider.
 */
#include "gui/DesktopFileIcons.h"

#include <QFileInfo>

QIcon TDesktopFileIconProvider::IconForFile(const QString &fileName) const
{
    // MatchExtension looks at the name only, so the file is not read.
    const QMimeType type = m_mime.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    // The default type, application/octet-stream, stands for "unknown" and goes straight to the
    // generic provider.
    if (type.isValid() && !type.isDefault()) {
        // The type's own icon name is tried first, then its generic icon name.
        const QIcon themed =
            QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        if (!themed.isNull())
            return themed;
    }
    return m_provider.icon(QFileInfo(fileName));
}

int TDesktopFileIconProvider::AddFileIcon(const QString &fileName)
{
    const QIcon icon = IconForFile(fileName);
    // -1 means no icon. Nothing is appended then, so the indexes of the list stay dense.
    if (icon.isNull())
        return -1;
    m_images.append(icon);
    return int(m_images.size()) - 1;
}

int TDesktopFileIconProvider::AddIconToList(const QVariant &icon)
{
    const QIcon value = icon.value<QIcon>();
    if (value.isNull())
        return -1;
    m_images.append(value);
    return int(m_images.size()) - 1;
}

QIcon TDesktopFileIconProvider::Icon(int index) const
{
    return index >= 0 && index < m_images.size() ? m_images[index] : QIcon();
}
