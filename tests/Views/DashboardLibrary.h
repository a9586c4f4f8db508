/*
 * Puts profiles, triggers and runs with known values into a seeded test library, so that a test
 * can work out beforehand what the dashboard should show. Each add method fills a model object,
 * saves it through a repository on the shared pool and returns the object as built, not as read
 * back. A failed save ends the test process through qFatal, so callers get no error to check. Runs
 * are also kept in the `runs` list, which follows the table as long as they are added here.
 */
#pragma once

#include "Models/AIProfile.h"
#include "Models/Run.h"
#include "Models/Trigger.h"
#include "Storage/AIProfileKeyStorage.h"
#include "Storage/AIProfileRepository.h"
#include "Storage/TriggerRepository.h"
#include "Utilities/UuidText.h"
#include "support/SeededLibrary.h"

#include <QTest>

#include <optional>

// The seeded encrypted library with what the dashboard counts added through the repositories:
// profiles, triggers and runs. The seeded library's own runs are removed first, so every run a
// test sees is one it made.
class DashboardLibrary : public SeededLibrary {
public:
    // Profile reads through it keep typed keys where they are.
    class KeepingKeys final : public AIProfileKeyStorage {
    public:
        // Handing the profile back unchanged leaves a key in its config, so saving needs no
        // keychain.
        AIProfile storingAPIKeyInKeychain(const AIProfile &profile) override { return profile; }
        void deleteStoredAPIKey(const QUuid &) override {}
    };

    DashboardLibrary()
    {
        if (!exec(QStringLiteral("DELETE FROM runs")))
            qFatal("DashboardLibrary: could not clear the seeded runs");
        // Emptied along with the table, so the list doesn't name runs that are gone.
        runs.clear();
    }

    AIProfileRepository profileRepository() const
    {
        // A new repository each time is enough, since the rows live in the database behind the
        // pool.
        return AIProfileRepository(pool(), std::make_shared<KeepingKeys>());
    }
    TriggerRepository triggerRepository() const { return TriggerRepository(pool()); }

    // Removes everything the dashboard counts.
    void clear() const
    {
        // Only the tables are emptied: `runs` and `researchPrompts` keep their entries in memory.
        for (const char *table : {"runs", "triggers", "prompts", "ai_profiles", "projects"})
            exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    }

    AIProfile addProfile(const QString &name, AIBackend backend, const StringDictionary &config = {}) const
    {
        AIProfile profile;
        profile.id = UuidText::generate();
        profile.name = name;
        profile.backend = backend;
        profile.model = QStringLiteral("model");
        profile.config = config;
        profile.createdAt = profile.updatedAt = QDateTime(QDate(2026, 1, 2), QTime(8, 0), Qt::UTC);
        if (auto saved = profileRepository().saveProfile(profile); !saved)
            qFatal("DashboardLibrary: profile: %s", qPrintable(saved.error().description()));
        return profile;
    }

    Trigger addTrigger(const QString &name, bool enabled, const std::optional<QString> &folder) const
    {
        std::optional<WatchedFolderConfig> config;
        // No folder leaves the trigger without a config, while an empty string still gives it one,
        // with an empty path.
        if (folder) {
            config = WatchedFolderConfig();
            config->folderPath = *folder;
        }
        Trigger trigger(UuidText::generate(), name, QString(), researchPrompts.first().id, enabled, config,
                        QDateTime(QDate(2026, 1, 3), QTime(8, 0), Qt::UTC));
        if (auto saved = triggerRepository().saveTrigger(trigger); !saved)
            qFatal("DashboardLibrary: trigger: %s", qPrintable(saved.error().description()));
        return trigger;
    }

    // Setting only `startedAt` gives a successful manual run of 60000 ms (one minute) and 1000
    // tokens, with no prompt ID. Set an optional to nullopt to store a run lacking that figure.
    struct RunSpec {
        QDateTime startedAt;
        RunStatus status = RunStatus::succeeded;
        std::optional<qint64> durationMs = 60000;
        std::optional<qint64> totalTokens = 1000;
        RunOrigin origin = RunOrigin::manual;
        std::optional<QUuid> promptID;
        std::optional<QString> triggerName;
        QString title = QStringLiteral("Summarize paper");
        // Long outputs push the later columns onto overflow pages, as real runs do.
        QString output;
    };

    Run addRun(const RunSpec &spec)
    {
        Run run;
        run.id = UuidText::generate();
        run.promptID = spec.promptID;
        run.promptNameSnapshot = spec.title;
        run.model = QStringLiteral("model");
        run.status = spec.status;
        run.startedAt = spec.startedAt;
        run.durationMs = spec.durationMs;
        run.totalTokens = spec.totalTokens;
        run.triggerType = spec.origin;
        run.triggerNameSnapshot = spec.triggerName;
        run.output = spec.output;
        if (auto saved = runRepository().saveRun(run); !saved)
            qFatal("DashboardLibrary: run: %s", qPrintable(saved.error().description()));
        // Reached only once the save has succeeded, so a run that was not stored is never listed.
        runs.append(run);
        return run;
    }
};
