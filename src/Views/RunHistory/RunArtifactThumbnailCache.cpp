/*
 * Keeps thumbnails within a count and a cost limit, dropping the least recently used first. The
 * map holds the images, the list holds the keys with the newest in front, and each entry points at
 * its list node, so both must change together.
 */
#include "Views/RunHistory/RunArtifactThumbnailCache.h"

RunArtifactThumbnailCache &RunArtifactThumbnailCache::shared()
{
    static RunArtifactThumbnailCache cache;
    return cache;
}

std::optional<QImage> RunArtifactThumbnailCache::image(const QString &key)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return std::nullopt;
    // Splicing moves the node without invalidating the iterator stored in the entry.
    m_uses.splice(m_uses.begin(), m_uses, found->use);
    return found->image;
}

void RunArtifactThumbnailCache::insert(const QString &key, const QImage &image)
{
    // Runs before the size check, so an oversized replacement still drops the old image.
    remove(key);
    const qint64 imageCost = cost(image);
    if (imageCost > costLimit)
        return;
    m_uses.push_front(key);
    m_entries.insert(key, Entry{image, imageCost, m_uses.begin()});
    m_totalCost += imageCost;
    // The key is copied because remove erases the node that holds it.
    while (m_entries.size() > countLimit || m_totalCost > costLimit)
        remove(QString(m_uses.back()));
}

void RunArtifactThumbnailCache::clear()
{
    m_entries.clear();
    m_uses.clear();
    m_totalCost = 0;
}

void RunArtifactThumbnailCache::remove(const QString &key)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return;
    m_totalCost -= found->cost;
    m_uses.erase(found->use);
    m_entries.erase(found);
}
