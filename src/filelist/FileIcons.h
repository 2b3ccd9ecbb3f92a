#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>

// Source of icons for the file list's icon column. The core's provider has no icons and answers
// -1; the main window supplies one that asks the desktop for file-type icons and keeps an image
// list. Icons travel as QVariant so that the core needs no GUI types.
class TFileIconProvider
{
public:
    virtual ~TFileIconProvider() = default;
    // Adds the small icon of this very file to the image list; its index, or -1 when there is none.
    virtual int AddFileIcon(const QString &fileName)
    {
        Q_UNUSED(fileName);
        return -1;
    }
    // Adds the given icon to the image list; its index, or -1 when it cannot.
    virtual int AddIconToList(const QVariant &icon)
    {
        Q_UNUSED(icon);
        return -1;
    }
};

// Image indexes per file extension, fetched once and kept for the program's lifetime (failures
// included, so an extension without an icon is never asked again).
class TFileIcons
{
public:
    // Without a provider the core's one is used, which gives every file -1.
    explicit TFileIcons(std::shared_ptr<TFileIconProvider> provider = nullptr);

    // Key: the extension with its point, upper-cased and trimmed (".FLV").
    int GetFileIconIndex(const QString &fileName);
    // An absent (null) icon gives -1 and caches nothing.
    int AddIcon(const QString &extension, const QVariant &icon);

    // Image index of chapter rows; the main window registers the chapter picture under ".CHAPTER".
    int ChapterIconIndex() const { return m_chapterIconIndex; }
    void SetChapterIconIndex(int index) { m_chapterIconIndex = index; }
    int RegisterChapterIcon(const QVariant &icon); // AddIcon(".CHAPTER", icon), kept as the index

    int CachedCount() const { return int(m_iconList.size()); }

private:
    std::shared_ptr<TFileIconProvider> m_provider;
    QHash<QString, int> m_iconList; // FIconList
    int m_chapterIconIndex = -1;
};
