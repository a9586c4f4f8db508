/*
 * Supplies a list with its trigger rows, its new-trigger row and their texts. readItems() takes a
 * snapshot of the filtered triggers, and row lookups go by index into that snapshot, so an index
 * keeps its meaning until the next read even if the view model changes in between.
 */
#include "Views/Triggers/TriggerListModel.h"

#include "Views/Triggers/TriggerViewModel.h"

TriggerListModel::TriggerListModel(TriggerViewModel &triggers, QObject *parent)
    : LibraryListModel(QStringLiteral("No triggers match your search."), parent), m_triggers(triggers)
{
}

QString TriggerListModel::newRowCaption(bool enabled)
{
    return enabled ? QStringLiteral("Create a folder automation")
                   : QStringLiteral("Choose-at-runtime prompts cannot be automated");
}

QString TriggerListModel::newRowHint(bool enabled)
{
    return enabled ? QStringLiteral("Creates a folder automation")
                   : QStringLiteral("Choose-at-runtime prompts cannot be automated");
}

int TriggerListModel::readItems()
{
    // Read together with the rows, so newRow() and canCreate() match the list as last read.
    m_canCreate = m_triggers.hasAutomatablePrompt();
    m_shown = m_triggers.filteredTriggers();
    return int(m_shown.size());
}

LibraryListModel::NewRow TriggerListModel::newRow() const
{
    return {QStringLiteral("New trigger"), newRowHint(m_canCreate), QStringLiteral("New trigger (Alt+N)"),
            m_canCreate};
}

QVariant TriggerListModel::itemData(int item, int role) const
{
    switch (role) {
    case Qt::AccessibleTextRole:
        return m_triggers.rowAccessibilityLabel(m_shown.at(item));
    case Qt::AccessibleDescriptionRole:
        return rowHint();
    default:
        return {};
    }
}

bool TriggerListModel::searchNarrows() const
{
    // Trimmed, so a query of spaces alone does not count as a search.
    return !m_triggers.searchQuery().trimmed().isEmpty();
}
