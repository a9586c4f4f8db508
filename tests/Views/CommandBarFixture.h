#pragma once

// The command bar over the seeded encrypted library: a test navigation state, a run service, file
// chooser and clipboard the test scripts, and an announcer that records.
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Views/CommandBar/CommandBarModel.h"
#include "Views/RunInputs/ClipboardReader.h"

#include "support/FakeCommandBarPanelFactory.h"
#include "support/FakeFileSelectionPanel.h"
#include "support/FakeWindowSystem.h"
#include "support/FlagOnlyPromptSidebar.h"
#include "support/InMemorySettingsStore.h"
#include "support/RecordingAnnouncer.h"
#include "support/ScriptedPromptRunService.h"
#include "support/SeededLibrary.h"

#include <QMimeData>

#include <functional>
#include <memory>

// Clipboard contents the test sets; none until it does.
class TestClipboard final : public ClipboardReader {
public:
    const QMimeData *contents() const override { return data.get(); }
    void setText(const QString &text)
    {
        data = std::make_unique<QMimeData>();
        data->setText(text);
    }
    std::unique_ptr<QMimeData> data;
};

struct CommandBarFixture {
    // The library's own starter prompts are unpinned, so each test pins what it counts.
    CommandBarFixture()
    {
        if (!library.exec(QStringLiteral("UPDATE prompts SET isPinned = 0")))
            qFatal("the prompts were not unpinned");
    }

    CommandBarModel::Collaborators collaborators()
    {
        return {
            .appState = appState,
            .library = library.pool(),
            .runs = runs,
            .fileSelection = files,
            .announcer = announcer,
            .clipboard = clipboard,
            .pollInterval = std::chrono::milliseconds(1),
        };
    }

    std::unique_ptr<CommandBarModel> makeModel()
    {
        auto model = std::make_unique<CommandBarModel>(collaborators());
        model->loadPinned();
        return model;
    }

    // A prompt of the Research project, stored after `adjust`.
    Prompt addPrompt(const QString &name, const std::function<void(Prompt &)> &adjust = {})
    {
        Prompt prompt = library.researchPrompts.first();
        prompt.id = UuidText::generate();
        prompt.name = name;
        prompt.chainCode = name.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
        prompt.description = QStringLiteral("About ") + name;
        prompt.promptText = QStringLiteral("Do ") + name + QLatin1Char('.');
        prompt.updatedAt = prompt.createdAt = QDateTime::currentDateTimeUtc();
        if (adjust)
            adjust(prompt);
        if (!library.promptRepository().createPrompt(prompt))
            qFatal("the prompt was not stored");
        return prompt;
    }

    // Pins the first `count` seeded research prompts.
    void pinResearch(int count)
    {
        for (int i = 0; i < count; ++i) {
            Prompt prompt = library.researchPrompts.at(i);
            prompt.isPinned = true;
            if (!library.promptRepository().updatePrompt(prompt))
                qFatal("the prompt was not pinned");
        }
    }

    SeededLibrary library;
    InMemorySettingsStore defaults;
    SettingsService settings{defaults};
    FlagOnlyPromptSidebar sidebar{settings};
    FakeCommandBarPanelFactory panels;
    FakeWindowSystem windows;
    AppState appState{settings, sidebar, panels, windows};
    PromptSaveWriter promptSaves{library.promptRepository()};
    ScriptedPromptRunService runs{promptSaves};
    FakeFileSelectionPanel files;
    RecordingAnnouncer announcer;
    TestClipboard clipboard;
};
