#pragma once

#include "Backends/RunError.h"
#include "Backends/RunRequest.h"
#include "Models/AIProfile.h"
#include "Models/InputAsset.h"
#include "Models/Prompt.h"
#include "Models/Run.h"
#include "Services/Execution/ConfiguredRun.h"
#include "Services/Execution/RunInputs.h"
#include "Services/Execution/RunStartOptions.h"
#include "Services/Execution/RunStartReads.h"
#include "Services/Sound/TriggerSound.h"
#include "Storage/AIProfileRepository.h"
#include "Storage/ProjectRepository.h"
#include "Storage/PromptAttachmentRepository.h"
#include "Storage/PromptRepository.h"
#include "Storage/RepositoryFailure.h"
#include "Storage/SnippetRepository.h"
#include "Utilities/Expected.h"

#include <QList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class DatabasePool;
class MonotonicClock;
class RunLedger;
class RunPrompter;
class SettingsService;

// Why a re-run did not start: a refusal with its message, or the failed read of the default
// project that a re-run of a deleted prompt needs.
class RerunFailure {
public:
    RerunFailure(RunError error) : m_error(std::move(error)) {}
    RerunFailure(RepositoryFailure error) : m_error(std::move(error)) {}

    const RunError *runError() const { return std::get_if<RunError>(&m_error); }
    const RepositoryFailure *repositoryFailure() const { return std::get_if<RepositoryFailure>(&m_error); }
    QString description() const
    {
        return runError() ? runError()->description() : repositoryFailure()->description();
    }

private:
    std::variant<RunError, RepositoryFailure> m_error;
};

// The way into a prompt run for every caller: the inputs, the profile choice, the batch split and
// its confirmation, the recorded start, and the re-run of a stored run from its snapshots.
//
// A GUI-thread object; several steps may ask the user in a modal dialog.
class RunEntry {
public:
    // Hands a recorded run's job to the queue.
    using Enqueue = std::function<void(const QUuid &runID, const RunRequest &request)>;
    // Plays a sound in a later turn.
    using SoundLater = std::function<void(TriggerSound)>;

    struct Environment {
        std::shared_ptr<DatabasePool> pool;
        // Holds the API keys of the profile repository.
        std::shared_ptr<AIProfileKeyStorage> keys;
        RunLedger *ledger = nullptr;
        SettingsService *settings = nullptr;
        RunPrompter *prompter = nullptr;
        const MonotonicClock *clock = nullptr;
        Enqueue enqueue;
        SoundLater playSoundLater;
    };
    // Every pointer of the environment must be set and outlive the entry.
    explicit RunEntry(Environment environment);

    // See ExecutionService::runPrompt. Given `shared`, the prompt's attachments and fixed profile
    // come from it (read into it when missing).
    Expected<ConfiguredRun, RunError> runPrompt(const Prompt &prompt, const RunPromptOptions &options,
                                                RunStartReads *shared = nullptr);
    // The profile the user picks for the prompt among `profiles`; none when the question was
    // cancelled.
    std::optional<AIProfile> chooseProfileAlert(const QList<AIProfile> &profiles, const QString &promptName);
    // For a prompt with a fixed profile: its own profile, else the default profile, else the first
    // by name; a failed read falls through to the next. None for a prompt that chooses at run time
    // or when no profile exists.
    std::optional<AIProfile> resolveProfile(const Prompt &prompt) const;

    // See ExecutionService::runBatch and runBatchAll.
    Expected<QUuid, RunError> runBatch(const Prompt &prompt, const RunPromptOptions &options);
    Expected<QList<QUuid>, RunError> runBatchAll(const Prompt &prompt, const RunPromptOptions &options);
    // True below 100 runs; from 100 on, what the user answers.
    bool confirmBatch(qint64 count);
    static constexpr qint64 batchConfirmationThreshold = 100;

    // See ExecutionService::startRun. Given `shared`, the snippets and project names come from it.
    QUuid startRun(Prompt prompt, AIProfile profile, QList<InputAsset> inputs, RunStartOptions options,
                   RunStartReads *shared = nullptr);

    // See ExecutionService::rerun.
    Expected<QUuid, RerunFailure> rerun(const Run &run);
    // The run's prompt: its data snapshot; else the stored prompt with the run's name and text;
    // else a new, unsaved prompt of the default project with them. Fails only when the default
    // project cannot be read.
    Expected<Prompt, RepositoryFailure> rerunPrompt(const Run &run) const;
    // The run's profile: the stored profile with the snapshot's id; else the snapshot without its
    // redacted values; else the profile the prompt resolves to.
    Expected<AIProfile, RunError> rerunProfile(const Run &run, const Prompt &prompt) const;

private:
    // Records an automated run refused for its profile as skipped, and returns its id.
    QUuid recordSkippedAutomatedRun(const Prompt &prompt, const QList<InputAsset> &inputs,
                                    const RunStartOptions &options, const QString &reason);
    // The stored profiles by name; none when the read fails.
    QList<AIProfile> storedProfiles() const;
    struct BatchStart {
        QList<QUuid> runIDs;
        bool skipped = false;
    };
    Expected<BatchStart, RunError> startBatch(const Prompt &prompt, const RunPromptOptions &options);

    PromptRepository m_promptRepo;
    SnippetRepository m_snippetRepo;
    PromptAttachmentRepository m_attachmentRepo;
    ProjectRepository m_projectRepo;
    AIProfileRepository m_profileRepo;
    RunLedger &m_ledger;
    SettingsService &m_settings;
    RunPrompter &m_prompter;
    const MonotonicClock &m_clock;
    RunInputs m_inputs;
    Enqueue m_enqueue;
    SoundLater m_playSoundLater;
};
