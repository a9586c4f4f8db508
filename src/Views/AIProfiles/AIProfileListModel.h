#pragma once

#include "Backends/AIProfileAvailability.h"
#include "Models/AIProfile.h"
#include "Views/Controls/LibraryListModel.h"

class AIProfileViewModel;

// The profile list's rows: the new-profile row, the profiles the search keeps with whether each
// can run (as last checked), and the no-match line.
class AIProfileListModel final : public LibraryListModel {
    Q_OBJECT

public:
    static QString noMatchLine() { return QStringLiteral("No AI profiles match your search."); }
    static QString rowHint() { return QStringLiteral("Opens the AI profile editor"); }

    // `profiles` must outlive the model.
    explicit AIProfileListModel(AIProfileViewModel &profiles, QObject *parent = nullptr);

    const AIProfile &profile(int item) const { return m_shown.at(item); }
    const AIProfileAvailability &status(int item) const { return m_statuses.at(item); }

protected:
    int readItems() override;
    NewRow newRow() const override;
    QUuid itemID(int item) const override { return m_shown.at(item).id; }
    QVariant itemData(int item, int role) const override;
    bool searchNarrows() const override;

private:
    AIProfileViewModel &m_profiles;
    QList<AIProfile> m_shown;
    QList<AIProfileAvailability> m_statuses;
    QStringList m_spoken;
};
