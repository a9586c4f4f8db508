#pragma once

#include "Models/Project.h"
#include "Models/Prompt.h"
#include "Models/Run.h"
#include "Models/Snippet.h"
#include "Storage/AppDatabase.h"
#include "Storage/ProjectRepository.h"
#include "Storage/PromptRepository.h"
#include "Storage/RunRepository.h"
#include "Storage/SnippetRepository.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A small library for screen and view-model tests: a real SQLCipher file, keyed with a random
// passphrase, in a temporary folder, opened through the application's own opening sequence (so it
// holds the default project and the built-in snippets) and filled through the repositories:
//   Marketing 📣 orange, 1 prompt · Research 🔬 teal, 3 prompts · Writing ✍️ pink, no prompts
//   two snippets of our own, three runs (succeeded, failed, running).
// A failure to build it ends the test program: nothing after it would mean anything.
class SeededLibrary {
public:
    SeededLibrary();
    ~SeededLibrary();
    SeededLibrary(const SeededLibrary &) = delete;
    SeededLibrary &operator=(const SeededLibrary &) = delete;

    QString path() const;
    const std::shared_ptr<DatabasePool> &pool() const { return m_database->pool(); }
    AppDatabase &database() const { return *m_database; }

    ProjectRepository projectRepository() const { return ProjectRepository(pool()); }
    PromptRepository promptRepository() const { return PromptRepository(pool()); }
    SnippetRepository snippetRepository() const { return SnippetRepository(pool()); }
    RunRepository runRepository() const { return RunRepository(pool()); }

    // Runs one statement in a write of its own (to break a table on purpose, for instance).
    bool exec(const QString &sql) const;

    Project defaultProject;
    Project research;
    Project marketing;
    Project writing;
    QList<Prompt> researchPrompts;
    Prompt marketingPrompt;
    Snippet signature;
    Snippet toneGuide;
    QList<Run> runs;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<AppDatabase> m_database;
};
