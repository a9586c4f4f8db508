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

// What a seeded library holds, as it was stored.
struct SeededContents {
    Project defaultProject;
    Project research;
    Project marketing;
    Project writing;
    QList<Prompt> researchPrompts;
    Prompt marketingPrompt;
    Snippet signature;
    Snippet toneGuide;
    QList<Run> runs;
};

// A small library for screen and view-model tests: a real SQLCipher file, keyed with a random
// passphrase, in a temporary folder, opened through the application's own opening sequence (so it
// holds the default project and the built-in snippets) and filled through the repositories:
//   Marketing 📣 orange, 1 prompt · Research 🔬 teal, 3 prompts · Writing ✍️ pink, no prompts
//   two snippets of our own, three runs (succeeded, failed, running).
// The library is seeded once per test program; each instance opens its own copy of that file under
// the same derived key, so only the first pays the key derivation (about 0.2 s). The copies share
// the seeded values, identifiers included.
// A failure to build it ends the test program: nothing after it would mean anything.
class SeededLibrary : public SeededContents {
public:
    SeededLibrary();
    // The library in `folder`, seeded there when the folder holds none: it outlives this object,
    // so that a child process can work on it and the test open it again after the child has died.
    explicit SeededLibrary(const QString &folder);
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

private:
    QTemporaryDir m_folder;
    std::unique_ptr<AppDatabase> m_database;
};
