/*
 * Pairs each AI profile with a label and an id text for a chooser, and maps the chosen id text
 * back to its profile.
 */
#include "Views/RunDialogs/ProfileChoice.h"

#include "Utilities/UuidText.h"

ProfileChoice::ProfileChoice(QList<AIProfile> profiles, QString promptName)
    : m_profiles(std::move(profiles)), m_promptName(std::move(promptName))
{
    m_items.reserve(m_profiles.size());
    // The loop reads the member because the parameter has been moved from. Items are added in
    // profile order, so index i means the same profile in both lists.
    for (const AIProfile &profile : m_profiles)
        m_items.append(Item{profile.choiceLabel(), UuidText::format(profile.id)});
}

QString ProfileChoice::informativeText() const
{
    return QStringLiteral("Select the AI profile to use for \"") + m_promptName + QStringLiteral("\".");
}

std::optional<AIProfile> ProfileChoice::answer(bool run, const std::optional<QString> &selectedIdText) const
{
    if (!run || !selectedIdText)
        return std::nullopt;
    // Ids are compared as text, so the selection must be in the form `UuidText::format` gives. An
    // unknown id yields no profile, just like a cancelled choice.
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].idText == *selectedIdText)
            return m_profiles[i];
    }
    return std::nullopt;
}
