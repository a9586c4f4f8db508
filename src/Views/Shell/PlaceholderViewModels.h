/*
 * Gives four view model interfaces a minimal form whose only moving part is the selection: a
 * setter stores the id and emits selectedIDChanged, and the getter hands it back. The load, reload
 * and create calls return at once, change nothing and emit nothing. An id isn't checked against a
 * list, so the selection can name an item that the lists don't hold.
 */
#pragma once

#include "Views/Contracts/AIProfileViewModelInterface.h"
#include "Views/Contracts/PromptsViewModelInterface.h"
#include "Views/Contracts/RunHistoryViewModelInterface.h"
#include "Views/Contracts/TriggerViewModelInterface.h"

// Stand-ins for the screens' view models until those screens are built: empty lists, a selection
// that is kept as written, and loads that find nothing.

class PlaceholderPromptsViewModel final : public PromptsViewModelInterface {
    Q_OBJECT

public:
    using PromptsViewModelInterface::PromptsViewModelInterface;

    // This and allPrompts() return a reference to the same member, good only while this object
    // lives.
    const QList<Prompt> &prompts() const override { return m_prompts; }
    const QList<Prompt> &allPrompts() const override { return m_prompts; }
    std::optional<QUuid> selectedID() const override { return m_selectedID; }
    void setSelectedID(const std::optional<QUuid> &id) override;
    QString searchQuery() const override { return m_searchQuery; }
    // The query is kept for searchQuery() to return; it filters nothing and emits no signal.
    void setSearchQuery(const QString &query) override { m_searchQuery = query; }
    void loadPrompts() override {}

private:
    QList<Prompt> m_prompts;
    QString m_searchQuery;
    std::optional<QUuid> m_selectedID;
};

class PlaceholderRunHistoryViewModel final : public RunHistoryViewModelInterface {
    Q_OBJECT

public:
    using RunHistoryViewModelInterface::RunHistoryViewModelInterface;

    std::optional<QUuid> selectedID() const override { return m_selectedID; }
    void setSelectedID(const std::optional<QUuid> &id) override;
    // Stays empty even while selectedID() holds an id, so a set selection doesn't mean a run is at
    // hand.
    std::optional<Run> selectedRun() const override { return std::nullopt; }
    bool isLoadingSelectedRun() const override { return false; }
    void reload() override {}
    void scheduleReload(std::chrono::milliseconds) override {}
    // setSelectedID doesn't call this; it only stores the id and emits.
    void selectedIDDidChange(const std::optional<QUuid> &) override {}

private:
    std::optional<QUuid> m_selectedID;
};

class PlaceholderAIProfileViewModel final : public AIProfileViewModelInterface {
    Q_OBJECT

public:
    using AIProfileViewModelInterface::AIProfileViewModelInterface;

    const QList<AIProfile> &profiles() const override { return m_profiles; }
    std::optional<QUuid> selectedID() const override { return m_selectedID; }
    void setSelectedID(const std::optional<QUuid> &id) override;
    void reload() override {}
    void createProfile() override {}

private:
    QList<AIProfile> m_profiles;
    std::optional<QUuid> m_selectedID;
};

class PlaceholderTriggerViewModel final : public TriggerViewModelInterface {
    Q_OBJECT

public:
    using TriggerViewModelInterface::TriggerViewModelInterface;

    std::optional<QUuid> selectedID() const override { return m_selectedID; }
    void setSelectedID(const std::optional<QUuid> &id) override;
    void reload() override {}

private:
    std::optional<QUuid> m_selectedID;
};
