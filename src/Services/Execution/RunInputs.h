#pragma once

#include "Backends/RunError.h"
#include "Models/AIProfile.h"
#include "Models/InputAsset.h"
#include "Models/Prompt.h"
#include "Models/PromptVariableResolver.h"
#include "Models/RunOrigin.h"
#include "Utilities/Expected.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

class ProjectRepository;
class RunPrompter;
class SnippetRepository;
struct AppSettings;
struct RunStartReads;

// What a run's inputs must be before it is recorded: the input requirement, the per-file split,
// the file check, the automatic-variable facts and the prompt with its variables resolved.
// A GUI-thread object for the variables (they may ask the user); the static checks are safe on any
// thread.
class RunInputs {
public:
    // The repositories and the prompter must outlive it.
    RunInputs(const SnippetRepository &snippets, const ProjectRepository &projects, RunPrompter &prompter);

    // The prompt with snippets expanded and variables resolved, and the custom values used. Given
    // `shared`, the snippets and project names come from it (read into it when missing).
    struct PreparedPrompt {
        Prompt prompt;
        PromptVariableResolver::Values userVariableValues;
    };
    Expected<PreparedPrompt, RunError>
    collectVariables(const Prompt &prompt, const QList<InputAsset> &inputs, RunOrigin origin,
                     const QDateTime &now, const std::optional<PromptVariableResolver::Values> &presetValues,
                     RunStartReads *shared = nullptr) const;
    // The name of the project with that id, or "" (the automatic variables' project name).
    QString projectName(const QUuid &projectID, RunStartReads *shared = nullptr) const;

    // The profile's "timeoutSeconds" when at least 1, else the larger of the backend's floor and the
    // settings' defaultTimeoutSeconds.
    static qint64 effectiveTimeout(const AIProfile &profile, const AppSettings &settings);
    // The prompt with the trimmed context appended under "Additional context for this run:";
    // unchanged when the context is blank.
    static Prompt appendingAdditionalContext(Prompt prompt, const QString &context);
    // Fails with "This prompt requires input before it can run." when the prompt requires input and
    // none of text, files, inputs with a label, context or variable values supplies any.
    static Expected<void, RunError>
    checkRequiredInput(const Prompt &prompt, const QString &textInput, const QList<QUrl> &fileURLs,
                       const QList<InputAsset> &inputs, const QString &additionalContext,
                       const std::optional<PromptVariableResolver::Values> &userValues,
                       bool variablesCountAsInput);
    // One input list per run to start: one per plain file (or per stored attachment) of a
    // runOncePerFile prompt, else the inputs as one list.
    static QList<QList<InputAsset>> perFileInputBatches(const Prompt &prompt,
                                                        const QList<InputAsset> &inputs);
    // Each file input must exist, a folder trigger's inside the trigger's folder (RunInputFiles::open),
    // and no input may exceed 52,428,800 bytes. Safe on any thread; blocks on the file system.
    static Expected<void, RunError> validateInputs(const QList<InputAsset> &inputs);
    static constexpr qint64 inputSizeLimit = 50LL * 1024 * 1024;

    // The facts the automatic variables are made from.
    static QString variableOutputFilePath(const Prompt &prompt);
    static QString variableOutputFileName(const Prompt &prompt);
    static QString variableInputFilePath(const QList<InputAsset> &inputs);
    static QString variableInputFileName(const QList<InputAsset> &inputs);
    static qint64 variableInputFileCount(const QList<InputAsset> &inputs);

private:
    const SnippetRepository &m_snippets;
    const ProjectRepository &m_projects;
    RunPrompter &m_prompter;
};
