/*
 * Derives a code from the title and tells code changes that follow a title edit from those made by
 * hand, by a flag that stays up until the event loop reaches a queued call.
 */
#include "Views/PromptEditor/CodeFollowsTitle.h"

#include "Models/PromptChainCode.h"

#include <QMetaObject>
#include <QObject>

std::optional<QString> CodeFollowsTitle::followTitle(QObject *context, const QString &title,
                                                     const QString &code)
{
    m_updatingFromTitle = true;
    const quint64 update = ++m_update;
    // Only the latest title edit ends the title's turn; the call dies with its context.
    QMetaObject::invokeMethod(
        context,
        [this, update] {
            // Two title edits in one turn queue calls 1 and 2; call 1 finds m_update at 2 and
            // leaves the flag up for call 2.
            if (update == m_update)
                m_updatingFromTitle = false;
        },
        Qt::QueuedConnection);
    const QString slug = PromptChainCode::slug(title);
    if (slug == code)
        return std::nullopt;
    return slug;
}

bool CodeFollowsTitle::locksCode(const QString &normalizedCode, const QString &title,
                                 const QString &storedNormalizedCode) const
{
    return !m_updatingFromTitle && normalizedCode != PromptChainCode::slug(title) &&
           normalizedCode != storedNormalizedCode;
}
