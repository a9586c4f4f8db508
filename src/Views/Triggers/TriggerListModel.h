#pragma once

#include "Models/Trigger.h"
#include "Views/Controls/LibraryListModel.h"

class TriggerViewModel;

// The trigger list's rows: the new-trigger row (disabled, with the reason, while no prompt can be
// automated), the triggers the search keeps and the no-match line.
class TriggerListModel final : public LibraryListModel {
    Q_OBJECT

public:
    static QString rowHint() { return QStringLiteral("Opens the trigger editor"); }
    static QString newRowCaption(bool enabled);
    static QString newRowHint(bool enabled);

    // `triggers` must outlive the model.
    explicit TriggerListModel(TriggerViewModel &triggers, QObject *parent = nullptr);

    const Trigger &trigger(int item) const { return m_shown.at(item); }
    bool canCreate() const { return m_canCreate; }

protected:
    int readItems() override;
    NewRow newRow() const override;
    QUuid itemID(int item) const override { return m_shown.at(item).id; }
    QVariant itemData(int item, int role) const override;
    bool searchNarrows() const override;

private:
    TriggerViewModel &m_triggers;
    QList<Trigger> m_shown;
    bool m_canCreate = false;
};
