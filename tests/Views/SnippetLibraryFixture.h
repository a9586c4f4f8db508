#pragma once

// The snippet screens' world for a test: the prompt screens' world (seeded library, navigation
// state, hub, prompts model) with the snippets model over the same library and a clock the test
// moves. Helpers store prompts that name snippets and read back what storage holds.
#include "PromptLibraryFixture.h"
#include "Utilities/UuidText.h"
#include "Views/LibraryModels/SnippetsViewModel.h"
#include "support/ManualClock.h"

struct SnippetLibraryFixture : PromptLibraryFixture {
    SnippetLibraryFixture() { snippets.reload(); }

    std::optional<Snippet> storedSnippet(const QUuid &id) const
    {
        auto read = library.snippetRepository().fetchSnippet(id);
        return read ? *read : std::nullopt;
    }

    // A prompt of the research project with this name and text, stored and listed.
    Prompt addPrompt(const QString &name, const QString &text, const std::optional<QString> &outputPath = {})
    {
        Prompt prompt;
        prompt.id = UuidText::generate();
        prompt.projectID = library.research.id;
        prompt.name = name;
        prompt.chainCode = QStringLiteral("usage-") + QString::number(++m_prompts);
        prompt.isCodeLocked = true;
        prompt.promptText = text;
        prompt.outputFilePath = outputPath;
        prompt.createdAt = QDateTime::currentDateTimeUtc();
        prompt.updatedAt = prompt.createdAt;
        if (!library.promptRepository().createPrompt(prompt))
            qFatal("the test prompt could not be stored");
        prompts.loadPrompts();
        return prompt;
    }

    // The stored snippet, selected, as the window hands it to the editor.
    Snippet select(const Snippet &snippet)
    {
        snippets.reload();
        snippets.setSelectedID(snippet.id);
        return *snippets.selectedSnippet();
    }

    SnippetsViewModel snippets{library.snippetRepository(), hub};
    ManualClock clock;

private:
    int m_prompts = 0;
};
