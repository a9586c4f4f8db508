/*
 * Each setter stores the id first and emits selectedIDChanged after, so a slot that reads
 * selectedID() sees the new value. Setting the id already held emits the signal again.
 */
#include "Views/Shell/PlaceholderViewModels.h"

void PlaceholderPromptsViewModel::setSelectedID(const std::optional<QUuid> &id)
{
    m_selectedID = id;
    Q_EMIT selectedIDChanged();
}

void PlaceholderRunHistoryViewModel::setSelectedID(const std::optional<QUuid> &id)
{
    m_selectedID = id;
    Q_EMIT selectedIDChanged();
}

void PlaceholderAIProfileViewModel::setSelectedID(const std::optional<QUuid> &id)
{
    m_selectedID = id;
    Q_EMIT selectedIDChanged();
}

void PlaceholderTriggerViewModel::setSelectedID(const std::optional<QUuid> &id)
{
    m_selectedID = id;
    Q_EMIT selectedIDChanged();
}
