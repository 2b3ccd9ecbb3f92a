/*
 * Maps file extensions to image-list indexes, asking the provider at most once per key in
 * GetFileIconIndex and caching the answer. GetFileIconIndex and AddIcon share one table, so an
 * icon registered under an extension by AddIcon is then also returned for files of that extension.
 */
#include "filelist/FileIcons.h"

#include <QFileInfo>

TFileIcons::TFileIcons(std::shared_ptr<TFileIconProvider> provider)
    : m_provider(provider ? std::move(provider) : std::make_shared<TFileIconProvider>())
{}

int TFileIcons::GetFileIconIndex(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    // A name without an extension gets the empty key, so all such files share one cache entry;
    // "song.flv" gives ".FLV".
    const QString key =
        suffix.isEmpty() ? QString() : (QLatin1Char('.') + suffix).toUpper().trimmed();
    const auto cached = m_iconList.constFind(key);
    if (cached != m_iconList.constEnd())
        return cached.value();
    // Stored first so that a failing lookup is not repeated for the next file of this type.
    m_iconList.insert(key, -1);
    const int index = m_provider->AddFileIcon(fileName);
    if (index >= 0)
        m_iconList.insert(key, index);
    // Any negative answer from the provider is returned as -1, matching the -1 already cached
    // above.
    return index >= 0 ? index : -1;
}

int TFileIcons::AddIcon(const QString &extension, const QVariant &icon)
{
    if (!icon.isValid() || icon.isNull())
        return -1;
    QString key = extension.toUpper().trimmed();
    // "flac" and ".flac" both become the key ".FLAC"; unlike GetFileIconIndex, a failed add caches
    // nothing.
    if (!key.startsWith(QLatin1Char('.')))
        key.prepend(QLatin1Char('.'));
    const auto cached = m_iconList.constFind(key);
    if (cached != m_iconList.constEnd())
        return cached.value();
    const int index = m_provider->AddIconToList(icon);
    if (index >= 0)
        m_iconList.insert(key, index);
    return index;
}

int TFileIcons::RegisterChapterIcon(const QVariant &icon)
{
    m_chapterIconIndex = AddIcon(QStringLiteral(".CHAPTER"), icon);
    return m_chapterIconIndex;
}
