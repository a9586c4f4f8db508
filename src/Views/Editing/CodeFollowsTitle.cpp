/*
 * Decides when a code mirrors its title: followTitle raises a flag before it returns the new slug,
 * and locksCode refuses to lock while that flag is up.
 */
#include "Views/Editing/CodeFollowsTitle.h"

#include "Models/PromptChainCode.h"

std::optional<QString> CodeFollowsTitle::followTitle(QObject *context, const QString &title,
                                                     const QString &code)
{
    // Raised even when the slug equals the code.
    m_updatingFromTitle.raise(context);
    const QString slug = PromptChainCode::slug(title);
    if (slug == code)
        return std::nullopt;
    return slug;
}

bool CodeFollowsTitle::locksCode(const QString &normalizedCode, const QString &title,
                                 const QString &storedNormalizedCode) const
{
    return !m_updatingFromTitle.isRaised() && normalizedCode != PromptChainCode::slug(title) &&
           normalizedCode != storedNormalizedCode;
}
