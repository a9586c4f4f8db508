#pragma once

// The prompt editor's world for a test: the prompt screens' fixture over the seeded library, a
// run-history model that records what the editor asks of it, and the editor's controller.
#include "Models/PromptChainCode.h"
#include "Views/Contracts/RunHistoryViewModelInterface.h"
#include "Views/PromptEditor/PromptEditorController.h"
#include "Views/Style/Motion.h"
#include "support/RecordingAnnouncer.h"

#include "PromptLibraryFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <memory>

class RecordingRunHistory final : public RunHistoryViewModelInterface {
public:
    std::optional<QUuid> selectedID() const override { return m_selected; }
    void setSelectedID(const std::optional<QUuid> &id) override
    {
        calls.append(QStringLiteral("select ") + (id ? UuidText::format(*id) : QStringLiteral("-")));
        m_selected = id;
    }
    std::optional<Run> selectedRun() const override { return std::nullopt; }
    bool isLoadingSelectedRun() const override { return false; }
    void reload() override { calls.append(QStringLiteral("reload")); }
    void scheduleReload(std::chrono::milliseconds) override
    {
        calls.append(QStringLiteral("scheduleReload"));
    }
    void selectedIDDidChange(const std::optional<QUuid> &previous) override
    {
        calls.append(QStringLiteral("didChange ") +
                     (previous ? UuidText::format(*previous) : QStringLiteral("-")));
    }

    QStringList calls;
    std::optional<QUuid> m_selected;
};

struct PromptEditorFixture : PromptLibraryFixture {
    PromptEditorFixture() { prompts.loadPrompts(); }

    // On `clock` a test moves itself; on the real one for widget tests that wait for the autosave.
    std::unique_ptr<PromptEditorController>
    makeController(const MonotonicClock &clock = MonotonicClock::system())
    {
        return std::make_unique<PromptEditorController>(prompts, library.promptRepository(),
                                                        profileRepository, runs, appState, motion, clock);
    }

    // A stored prompt whose code still follows its name.
    Prompt createFollowingPrompt(const QString &name, const QString &text = QStringLiteral("Draft text"))
    {
        const auto id = prompts.createPrompt(library.research.id, name, text);
        Q_ASSERT(id);
        return *stored(*id);
    }

    // Stores `text` as the text of `prompt` (as saved elsewhere).
    void storeText(const Prompt &prompt, const QString &text)
    {
        Prompt changed = *stored(prompt.id);
        changed.promptText = text;
        auto saved = library.promptRepository().updatePrompt(changed);
        Q_ASSERT(saved);
    }

    // Loads the prompt as the host does and lets hydration end.
    static void load(PromptEditorController &controller, const Prompt &prompt)
    {
        controller.showPrompt(prompt);
        QCoreApplication::processEvents();
    }

    // How many saves of `id` the prompts model posted.
    int saves(const QUuid &id) const
    {
        return int(posted.count(notice(NotificationHub::promptsDidChange, id)));
    }

    RecordingRunHistory runs;
    Motion motion;
    RecordingAnnouncer announcer;
};
