/*
 * Stands in for four view-model interfaces with objects that hold almost no state. The selection
 * is the one value that travels: a setter stores it and then emits selectedIDChanged, and the
 * getter hands it back. Nothing checks a selected id against a list, so a view can be given an id
 * that no list contains.
 */
#pragma once

#include "Views/Contracts/AIProfileViewModelInterface.h"
#include "Views/Contracts/PromptsViewModelInterface.h"
#include "Views/Contracts/RunHistoryViewModelInterface.h"
#include "Views/Contracts/TriggerViewModelInterface.h"

// View models for tests that build only part of the window: empty lists, a selection kept as
// written, and loads that find nothing. Header-only and without their own meta-object, so that a
// benchmark can use them without this folder's libraries.

class EmptyPromptsViewModel final : public PromptsViewModelInterface {
public:
    using PromptsViewModelInterface::PromptsViewModelInterface;

    // Both lists are the same member, which nothing here fills. The reference stays valid as long
    // as the view model lives.
    const QList<Prompt> &prompts() const override { return m_prompts; }
    const QList<Prompt> &allPrompts() const override { return m_prompts; }
    std::optional<QUuid> selectedID() const override { return m_selectedID; }
    void setSelectedID(const std::optional<QUuid> &id) override
    {
        // Stored before the signal, so a directly connected slot that calls selectedID() reads the
        // new id. There is no comparison with the old one: setting the same id twice emits twice,
        // and a slot that always writes the selection back would recurse.
        m_selectedID = id;
        Q_EMIT selectedIDChanged();
    }
    QString searchQuery() const override { return m_searchQuery; }
    // Kept for reading back only; it filters nothing and emits nothing here.
    void setSearchQuery(const QString &query) override { m_searchQuery = query; }
    void loadPrompts() override {}

private:
    QList<Prompt> m_prompts;
    QString m_searchQuery;
    std::optional<QUuid> m_selectedID;
};

class EmptyRunHistoryViewModel final : public RunHistoryViewModelInterface {
public:
    using RunHistoryViewModelInterface::RunHistoryViewModelInterface;

    std::optional<QUuid> selectedID() const override { return m_selectedID; }
    void setSelectedID(const std::optional<QUuid> &id) override
    {
        m_selectedID = id;
        Q_EMIT selectedIDChanged();
    }
    // Stays nullopt even while an id is selected, and no loading state is reported, so a view sees
    // a selection without a run behind it.
    std::optional<Run> selectedRun() const override { return std::nullopt; }
    bool isLoadingSelectedRun() const override { return false; }
    void reload() override {}
    // The delay is ignored and no timer starts, so nothing happens later either.
    void scheduleReload(std::chrono::milliseconds) override {}
    void selectedIDDidChange(const std::optional<QUuid> &) override {}

private:
    std::optional<QUuid> m_selectedID;
};

class EmptyAIProfileViewModel final : public AIProfileViewModelInterface {
public:
    using AIProfileViewModelInterface::AIProfileViewModelInterface;

    const QList<AIProfile> &profiles() const override { return m_profiles; }
    std::optional<QUuid> selectedID() const override { return m_selectedID; }
    void setSelectedID(const std::optional<QUuid> &id) override
    {
        m_selectedID = id;
        Q_EMIT selectedIDChanged();
    }
    void reload() override {}
    // Adds no profile and leaves the selection alone, so profiles() is still empty afterwards.
    void createProfile() override {}

private:
    QList<AIProfile> m_profiles;
    std::optional<QUuid> m_selectedID;
};

class EmptyTriggerViewModel final : public TriggerViewModelInterface {
public:
    using TriggerViewModelInterface::TriggerViewModelInterface;

    std::optional<QUuid> selectedID() const override { return m_selectedID; }
    void setSelectedID(const std::optional<QUuid> &id) override
    {
        m_selectedID = id;
        Q_EMIT selectedIDChanged();
    }
    void reload() override {}

private:
    std::optional<QUuid> m_selectedID;
};
