// The inputs of a run before it is recorded: the input requirement, the per-file split, the input
// check, the automatic-variable facts and the variables resolved into the prompt.
#include "Services/Execution/RunInputs.h"

#include "Backends/RunInputFiles.h"
#include "Models/AppSettings.h"
#include "Models/PromptAttachment.h"
#include "Models/SnippetRenderer.h"
#include "Services/Execution/RunPrompter.h"
#include "Services/Execution/RunStartReads.h"
#include "Storage/ProjectRepository.h"
#include "Storage/SnippetRepository.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Checks and shapes a run's inputs, then turns its prompt into the final text. The static checks
// and the per-file split work on their arguments alone, while collectVariables reads repositories
// and may ask the user. It expands snippets first, so that variables inside them are found too,
// then gathers custom values, builds the automatic facts from the inputs and the expanded prompt,
// and resolves both in one pass. A RunStartReads passed in keeps the snippets and project names
// read so far, so several starts can share one read.
bool isStoredAttachment(const InputAsset &input)
{
    return input.type == InputAssetType::file &&
           input.metadata.value(InputAsset::sourceKey()) == PromptAttachment::inputSource();
}

// Stored attachments count as well, since only the type is tested. The pointer refers into the
// given list and is valid only while that list lives unchanged.
const InputAsset *firstFileInput(const QList<InputAsset> &inputs)
{
    const auto found = std::find_if(inputs.begin(), inputs.end(), [](const InputAsset &input) {
        return input.type == InputAssetType::file;
    });
    return found == inputs.end() ? nullptr : &*found;
}

const QStringList &inputFileVariableNames()
{
    // Using one of these names makes collectVariables refuse a run that has no input file name to
    // put in.
    static const QStringList names{QStringLiteral("input-file-path"), QStringLiteral("input-file-name"),
                                   QStringLiteral("input-file-extension"),
                                   QStringLiteral("input-file-basename")};
    return names;
}

const QStringList &outputFileVariableNames()
{
    // Using one of these names makes collectVariables insist on an output path that is not blank
    // once resolved.
    static const QStringList names{QStringLiteral("output-file-path"), QStringLiteral("output-file-name"),
                                   QStringLiteral("output-file-extension"),
                                   QStringLiteral("output-file-basename")};
    return names;
}

bool usesAny(const QSet<QString> &used, const QStringList &names)
{
    return std::any_of(names.begin(), names.end(),
                       [&used](const QString &name) { return used.contains(name); });
}

// The names with no value, or only blanks, in `values`.
QStringList missingValues(const QStringList &names, const PromptVariableResolver::Values &values)
{
    // Keeps the order of `names`, so the error message lists the variables in the order the
    // resolver gave them.
    QStringList missing;
    for (const QString &name : names) {
        const auto value = values.constFind(name);
        if (value == values.constEnd() || UnicodeText::trimmed(*value).isEmpty())
            missing.append(name);
    }
    return missing;
}

RunError missingValuesError(const QStringList &missing)
{
    return RunError::other(QStringLiteral("Fill in all prompt variables before running: ") +
                           missing.join(QStringLiteral(", ")));
}

} // namespace

RunInputs::RunInputs(const SnippetRepository &snippets, const ProjectRepository &projects,
                     RunPrompter &prompter)
    : m_snippets(snippets), m_projects(projects), m_prompter(prompter)
{
}

Expected<void, RunError>
RunInputs::checkRequiredInput(const Prompt &prompt, const QString &textInput, const QList<QUrl> &fileURLs,
                              const QList<InputAsset> &inputs, const QString &additionalContext,
                              const std::optional<PromptVariableResolver::Values> &userValues,
                              bool variablesCountAsInput)
{
    if (!prompt.requiresInput)
        return {};
    if (!UnicodeText::trimmed(textInput).isEmpty() || !fileURLs.isEmpty())
        return {};
    // An input with a blank label does not count as input, so a list of such inputs alone still
    // fails.
    if (std::any_of(inputs.begin(), inputs.end(), [](const InputAsset &input) {
            return !UnicodeText::trimmed(input.summaryLabel()).isEmpty();
        }))
        return {};
    if (!UnicodeText::trimmed(additionalContext).isEmpty())
        return {};
    // The names come from the prompt as passed; no snippet is expanded here.
    const QStringList names = PromptVariableResolver::userVariableNames(prompt);
    // Known values decide by themselves: one custom variable with a value that is not blank is
    // enough, and variablesCountAsInput is then ignored. Without them, the flag lets the mere
    // presence of custom variables pass, before any value has been given.
    if (userValues) {
        if (std::any_of(names.begin(), names.end(), [&userValues](const QString &name) {
                return !UnicodeText::trimmed(userValues->value(name)).isEmpty();
            }))
            return {};
    } else if (variablesCountAsInput && !names.isEmpty()) {
        return {};
    }
    return unexpected(RunError::other(QStringLiteral("This prompt requires input before it can run.")));
}

QList<QList<InputAsset>> RunInputs::perFileInputBatches(const Prompt &prompt, const QList<InputAsset> &inputs)
{
    if (!prompt.runOncePerFile)
        return {inputs};
    // What every list shares is gathered once, so the work grows with the lists made, not with
    // the square of the number of files.
    QList<InputAsset> plainFiles;
    QList<InputAsset> attachments;
    // Holds both kinds in their incoming order, which joining the two separate lists would lose.
    QList<InputAsset> textsAndAttachments;
    QList<InputAsset> texts;
    for (const InputAsset &input : inputs) {
        if (input.type != InputAssetType::file) {
            texts.append(input);
            textsAndAttachments.append(input);
        } else if (isStoredAttachment(input)) {
            attachments.append(input);
            textsAndAttachments.append(input);
        } else {
            plainFiles.append(input);
        }
    }

    // With the shared inputs t and u and the files a and b, this gives {t, u, a} and {t, u, b}.
    // Each list starts as its own copy of the shared inputs, so appending a file to one leaves the
    // others alone.
    const auto oneListPer = [](const QList<InputAsset> &files, const QList<InputAsset> &shared) {
        QList<QList<InputAsset>> batches;
        batches.reserve(files.size());
        for (const InputAsset &file : files) {
            QList<InputAsset> batch = shared;
            batch.append(file);
            batches.append(std::move(batch));
        }
        return batches;
    };
    // Each list: the texts and attachments in their order, then one plain file.
    if (plainFiles.size() >= 2)
        return oneListPer(plainFiles, textsAndAttachments);
    // Each list: the texts in their order, then one attachment (not the others).
    if (plainFiles.isEmpty() && attachments.size() >= 2)
        return oneListPer(attachments, texts);
    // Nothing to split: one plain file with three attachments stays a single list in its original
    // order. No inputs at all still give one empty list, and so one run.
    return {inputs};
}

Expected<void, RunError> RunInputs::validateInputs(const QList<InputAsset> &inputs)
{
    for (const InputAsset &input : inputs) {
        // A file input without a path skips this test. QFileInfo::exists follows symbolic links,
        // so a link whose target is gone counts as missing.
        if (input.type == InputAssetType::file && input.path && !QFileInfo::exists(*input.path)) {
            // A name that is not UTF-8 comes with U+FFFD in place of its bytes: the file may well be
            // there, under a name no path here can give back.
            if (input.path->contains(QChar::ReplacementCharacter))
                return unexpected(RunError::invalidInput(
                    QStringLiteral("File name is not valid UTF-8, so the file cannot be opened: ") +
                    input.summaryLabel() + QStringLiteral(". Rename the file to run it.")));
            return unexpected(
                RunError::invalidInput(QStringLiteral("File is missing: ") + input.summaryLabel()));
        }
        // A folder trigger's input found outside its folder fails every backend alike, also one
        // that names the file without sending it.
        if (input.type == InputAssetType::file && input.path && RunInputFiles::confiningFolder(input)) {
            // Only whether the opening succeeds matters here; the result is dropped at the end of
            // this if.
            if (auto opened = RunInputFiles::open(input); !opened)
                return unexpected(opened.error());
        }
        // Applies to inputs of every type, not just files. An input of exactly 52,428,800 bytes
        // passes; one byte more fails.
        if (input.sizeBytes() > inputSizeLimit)
            return unexpected(
                RunError::invalidInput(QStringLiteral("File exceeds 50MB limit: ") + input.summaryLabel()));
    }
    return {};
}

QString RunInputs::variableOutputFilePath(const Prompt &prompt)
{
    // An unset path and a blank one both become "", which the callers read as no output file.
    return UnicodeText::trimmed(prompt.outputFilePath.value_or(QString()));
}

QString RunInputs::variableOutputFileName(const Prompt &prompt)
{
    const QString path = variableOutputFilePath(prompt);
    return path.isEmpty() ? QString() : UnicodeText::lastPathComponent(path);
}

QString RunInputs::variableInputFilePath(const QList<InputAsset> &inputs)
{
    // Only the first file supplies the path and name. If it has no path the result is empty, even
    // when a later file has one.
    const InputAsset *file = firstFileInput(inputs);
    return file ? file->path.value_or(QString()) : QString();
}

QString RunInputs::variableInputFileName(const QList<InputAsset> &inputs)
{
    const QString path = variableInputFilePath(inputs);
    return path.isEmpty() ? QString() : UnicodeText::lastPathComponent(path);
}

qint64 RunInputs::variableInputFileCount(const QList<InputAsset> &inputs)
{
    // Counts stored attachments too, so the count can be above one while the path and name
    // describe the first file alone.
    return std::count_if(inputs.begin(), inputs.end(),
                         [](const InputAsset &input) { return input.type == InputAssetType::file; });
}

Prompt RunInputs::appendingAdditionalContext(Prompt prompt, const QString &context)
{
    const QString trimmed = UnicodeText::trimmed(context);
    // Returning early keeps a blank context from leaving a heading with nothing under it.
    if (trimmed.isEmpty())
        return prompt;
    prompt.promptText += QStringLiteral("\n\nAdditional context for this run:\n") + trimmed;
    return prompt;
}

QString RunInputs::projectName(const QUuid &projectID, RunStartReads *shared) const
{
    if (shared) {
        if (const auto known = shared->projectNames.constFind(projectID);
            known != shared->projectNames.cend())
            return *known;
    }
    // A failed read returns "" without being remembered, so the next start tries again. A project
    // that was not found is remembered as "" and is not looked up twice.
    const auto read = m_projects.fetchProjectName(projectID);
    if (!read)
        return QString();
    const QString name = read->value_or(QString());
    if (shared)
        shared->projectNames.insert(projectID, name);
    return name;
}

qint64 RunInputs::effectiveTimeout(const AIProfile &profile, const AppSettings &settings)
{
    // A profile value of 1 or more wins outright, even below the backend's floor: with a floor of
    // 300 and a setting of 120, a profile value of 30 gives 30. Without a profile value, or with 0
    // or less, the same case gives 300.
    if (const std::optional<qint64> seconds = profile.configInteger(QStringLiteral("timeoutSeconds"));
        seconds && *seconds >= 1)
        return *seconds;
    return std::max<qint64>(defaultTimeoutSeconds(profile.backend), settings.defaultTimeoutSeconds);
}

Expected<RunInputs::PreparedPrompt, RunError> RunInputs::collectVariables(
    const Prompt &prompt, const QList<InputAsset> &inputs, RunOrigin origin, const QDateTime &now,
    const std::optional<PromptVariableResolver::Values> &presetValues, RunStartReads *shared) const
{
    // Without shared reads, this start reads for itself alone.
    RunStartReads own;
    // From here on the code uses `reads` alone and need not ask whether the caller shares it.
    RunStartReads &reads = shared ? *shared : own;
    // A prompt that names no snippet renders the same without them: no read.
    if (!reads.snippets && SnippetRenderer::hasReferences(prompt)) {
        auto snippets = m_snippets.fetchSnippets();
        if (!snippets)
            return unexpected(RunError::other(snippets.error().description()));
        // An empty list is kept as well, and differs from "not read yet", so later starts with the
        // same reads do not query again. A failed read leaves it unset.
        reads.snippets = std::move(*snippets);
    }
    const auto rendered = SnippetRenderer::renderPrompt(prompt, reads.snippets.value_or(QList<Snippet>()));
    if (!rendered)
        return unexpected(RunError::other(rendered.error().description()));
    const Prompt &expanded = *rendered;

    // Taken from the expanded prompt, so a variable that only a snippet brings in needs a value
    // too.
    const QStringList customNames = PromptVariableResolver::userVariableNames(expanded);
    PromptVariableResolver::Values values;
    if (!customNames.isEmpty()) {
        // Preset values are tested before the origin, so an automated run goes ahead when they
        // cover every custom name. They must be complete: the user is not asked for the rest, not
        // even in a manual run.
        if (presetValues) {
            if (const QStringList missing = missingValues(customNames, *presetValues); !missing.isEmpty())
                return unexpected(missingValuesError(missing));
            // Copies just the names this prompt uses; other preset values do not reach the
            // resolver or the returned values.
            for (const QString &name : customNames)
                values.insert(name, presetValues->value(name));
        } else if (origin != RunOrigin::manual) {
            // An automated run never opens the dialog; it fails with the names it lacks.
            return unexpected(RunError::other(
                QStringLiteral("Automated run skipped because this prompt needs values for: ") +
                customNames.join(QStringLiteral(", "))));
        } else {
            // A modal dialog: its nested event loop may run other work, so nothing here refers into
            // the service's maps across it.
            const std::optional<PromptVariableResolver::Values> answered =
                m_prompter.variableValues(customNames, prompt.name);
            if (!answered)
                return unexpected(
                    RunError::other(QStringLiteral("Run cancelled while waiting for prompt variables.")));
            // The answers get the same test as preset values, so a field left blank fails the run
            // instead of resolving to nothing.
            if (const QStringList missing = missingValues(customNames, *answered); !missing.isEmpty())
                return unexpected(missingValuesError(missing));
            values = *answered;
        }
    }

    // Read before resolving, because the checks at the end need to know what the prompt asked for
    // originally.
    const QSet<QString> used = PromptVariableResolver::automaticVariablesUsed(expanded);
    PromptVariableContext context;
    context.now = now;
    // The project name may cost a database read, so it is fetched only for a prompt that uses it.
    if (used.contains(QStringLiteral("project-name")))
        context.projectName = projectName(prompt.projectID, &reads);
    context.promptName = prompt.name;
    // This path comes from the expanded prompt, before its own variables are resolved.
    context.outputFilePath = variableOutputFilePath(expanded);
    context.outputFileName = variableOutputFileName(expanded);
    context.inputFilePath = variableInputFilePath(inputs);
    context.inputFileName = variableInputFileName(inputs);
    context.inputFileCount = variableInputFileCount(inputs);

    const Prompt resolved = PromptVariableResolver::resolvePrompt(expanded, context, values);
    // Tests the name and not the count, because the name is what these variables are made from.
    if (usesAny(used, inputFileVariableNames()) && UnicodeText::trimmed(context.inputFileName).isEmpty())
        return unexpected(RunError::other(
            QStringLiteral("This prompt uses an input file variable, but no input file was attached.")));
    // The path is judged after resolving, since a path made of variables may turn out blank. An
    // output variable still present in the resolved prompt is refused as well, so that its
    // placeholder does not go into the run.
    if (usesAny(used, outputFileVariableNames())) {
        const bool hasPath = !UnicodeText::trimmed(resolved.outputFilePath.value_or(QString())).isEmpty();
        if (!hasPath ||
            usesAny(PromptVariableResolver::automaticVariablesUsed(resolved), outputFileVariableNames()))
            return unexpected(RunError::other(QStringLiteral(
                "This prompt uses an output file variable, but no output file is configured.")));
    }
    // The values are empty when the prompt has no custom variables.
    return PreparedPrompt{resolved, values};
}
