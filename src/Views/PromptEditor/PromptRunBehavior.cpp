/*
 * Reads and writes the run settings of the prompt being edited, without holding any values itself.
 * Getters look at the working copy's edited fields on each call, and setters hand it a small
 * change to apply. The working copy's editedChanged is passed on as changed, on which a view can
 * read the getters again. Paths are trimmed to decide whether they are blank, not when they are
 * stored.
 */
#include "Views/PromptEditor/PromptRunBehavior.h"

#include "Utilities/UnicodeText.h"
#include "Views/PromptEditor/PromptWorkingCopy.h"

PromptRunBehavior::PromptRunBehavior(PromptWorkingCopy &copy, FileSelectionPanel &panels, QObject *parent)
    : QObject(parent), m_copy(copy), m_panels(panels)
{
    connect(&m_copy, &PromptWorkingCopy::editedChanged, this, &PromptRunBehavior::changed);
}

bool PromptRunBehavior::requiresInput() const
{
    return m_copy.editedFields().requiresInput;
}

void PromptRunBehavior::setRequiresInput(bool required)
{
    m_copy.edit([&](Prompt &prompt) { prompt.requiresInput = required; });
}

bool PromptRunBehavior::runOncePerFile() const
{
    return m_copy.editedFields().runOncePerFile;
}

void PromptRunBehavior::setRunOncePerFile(bool perFile)
{
    m_copy.edit([&](Prompt &prompt) { prompt.runOncePerFile = perFile; });
}

QString PromptRunBehavior::outputPathText() const
{
    return m_copy.editedFields().outputFilePath.value_or(QString());
}

void PromptRunBehavior::setOutputPathText(const QString &text)
{
    // Trimming serves only the test: "  " becomes no path, while " out.md " keeps its spaces.
    const std::optional<QString> path =
        UnicodeText::trimmed(text).isEmpty() ? std::nullopt : std::optional<QString>(text);
    m_copy.edit([&](Prompt &prompt) { prompt.outputFilePath = path; });
}

// Trims again instead of testing for a missing value, since a stored path may be blank without
// having come through setOutputPathText.
bool PromptRunBehavior::hasOutputPath() const
{
    return !UnicodeText::trimmed(outputPathText()).isEmpty();
}

OutputFileConflictPolicy PromptRunBehavior::conflictPolicy() const
{
    return m_copy.editedFields().outputFileConflictPolicy;
}

void PromptRunBehavior::selectConflictPolicy(OutputFileConflictPolicy policy)
{
    m_copy.edit([&](Prompt &prompt) { prompt.outputFileConflictPolicy = policy; });
}

std::optional<QString> PromptRunBehavior::artifactFolder() const
{
    // A missing folder becomes "" first, so that missing and blank end in the same test.
    const QString trimmed =
        UnicodeText::trimmed(m_copy.editedFields().artifactFolderPath.value_or(QString()));
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

FileSelectionPanel::OpenConfiguration
PromptRunBehavior::artifactFolderPanel(const std::optional<QString> &currentFolder)
{
    FileSelectionPanel::OpenConfiguration configuration;
    configuration.title = tr("Choose Artifact Folder");
    configuration.allowsMultipleSelection = false;
    configuration.canChooseFiles = false;
    configuration.canChooseDirectories = true;
    configuration.canCreateDirectories = true;
    const QString trimmed = UnicodeText::trimmed(currentFolder.value_or(QString()));
    // For a blank folder the starting directory keeps the configuration's own default.
    if (!trimmed.isEmpty())
        configuration.startingDirectory = trimmed;
    return configuration;
}

void PromptRunBehavior::chooseArtifactFolder()
{
    m_panels.chooseURLs(artifactFolderPanel(m_copy.editedFields().artifactFolderPath), this,
                        [this](const QStringList &paths) {
                            if (paths.isEmpty())
                                return;
                            // artifactFolderPanel turns multiple selection off, so the first path
                            // is the whole choice.
                            const QString folder = paths.first();
                            m_copy.editAndSave([&](Prompt &prompt) { prompt.artifactFolderPath = folder; });
                        });
}

void PromptRunBehavior::clearArtifactFolder()
{
    m_copy.editAndSave([](Prompt &prompt) { prompt.artifactFolderPath = std::nullopt; });
}
