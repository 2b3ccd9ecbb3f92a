#pragma once

#include "filelist/FileIcons.h"

#include <QFileIconProvider>
#include <QIcon>
#include <QList>
#include <QMimeDatabase>

// The image list behind the file list's icon column: file-type icons of the desktop's icon theme
// (by the file's MIME type), else Qt's generic file icon. TFileIcons keeps one index per extension.
class TDesktopFileIconProvider : public TFileIconProvider
{
public:
    int AddFileIcon(const QString &fileName) override;
    int AddIconToList(const QVariant &icon) override;

    QIcon Icon(int index) const; // a null icon for -1 or an unknown index
    int Count() const { return int(m_images.size()); }

private:
    QIcon IconForFile(const QString &fileName) const;

    QList<QIcon> m_images;
    QMimeDatabase m_mime;
    QFileIconProvider m_provider;
};
