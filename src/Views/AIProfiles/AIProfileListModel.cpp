/*
 * Turns the view model's filtered profiles into list rows by taking a snapshot. readItems copies
 * the profiles, their statuses and their spoken labels in one pass, and the other methods answer
 * from those copies. A change in the view model therefore reaches the rows only when the items are
 * read again.
 */
#include "Views/AIProfiles/AIProfileListModel.h"

#include "Backends/AIProfileAvailabilityService.h"
#include "Views/AIProfiles/AIProfileViewModel.h"
#include "Views/AIProfiles/AIProfileWording.h"

AIProfileListModel::AIProfileListModel(AIProfileViewModel &profiles, QObject *parent)
    : LibraryListModel(noMatchLine(), parent), m_profiles(profiles)
{
}

int AIProfileListModel::readItems()
{
    m_shown = m_profiles.filteredProfiles();
    // Both lists are refilled in the order of m_shown, so one index means the same profile in all
    // three.
    m_statuses.clear();
    m_spoken.clear();
    for (const AIProfile &profile : m_shown) {
        m_statuses.append(m_profiles.availability().status(profile.id));
        m_spoken.append(profileRowAccessibilityLabel(profile, m_profiles.availability()));
    }
    return int(m_shown.size());
}

LibraryListModel::NewRow AIProfileListModel::newRow() const
{
    return {QStringLiteral("New AI profile"), QStringLiteral("Creates a reusable provider setup"),
            QStringLiteral("New AI profile (Alt+N)"), true};
}

QVariant AIProfileListModel::itemData(int item, int role) const
{
    switch (role) {
    case Qt::AccessibleTextRole:
        return m_spoken.at(item);
    case Qt::AccessibleDescriptionRole:
        return rowHint();
    default:
        return {};
    }
}

// A query of blanks alone does not count as a search.
bool AIProfileListModel::searchNarrows() const
{
    return !m_profiles.searchQuery().trimmed().isEmpty();
}
