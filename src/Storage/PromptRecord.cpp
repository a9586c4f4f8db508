/*
 * Carries a prompt between its model value and its row in the prompts table. The constructor
 * flattens identifiers and enumerations to text and normalizes the code; columnValues then
 * supplies the fields for writing. Reading goes the other way in two steps, decode for the columns
 * and makePrompt for the typed value. The split lets a caller treat an unreadable column as a
 * failed read and a malformed identifier as a fault of that one row.
 */
#include "Storage/PromptRecord.h"

#include "Models/PromptChainCode.h"
#include "Storage/RowRecordSupport.h"

using namespace RowRecordSupport;

// chainCodeKey is copied from the member chainCode, not from the prompt, so it gets the normalized
// text. This relies on chainCode being declared before chainCodeKey in the struct, since members
// are initialized in declaration order; swapping the two fields would copy a string that is not
// yet constructed.
PromptRecord::PromptRecord(const Prompt &prompt)
    : id(idText(prompt.id)), projectID(idText(prompt.projectID)), name(prompt.name),
      chainCode(PromptChainCode::normalized(prompt.chainCode)), chainCodeKey(chainCode),
      isCodeLocked(prompt.isCodeLocked), description(prompt.description), promptText(prompt.promptText),
      outputFilePath(prompt.outputFilePath),
      outputFileConflictPolicy(rawValue(prompt.outputFileConflictPolicy)),
      artifactFolderPath(prompt.artifactFolderPath), iconEmoji(prompt.iconEmoji),
      colorToken(rawValue(prompt.colorToken)), isPinned(prompt.isPinned),
      aiProfileMode(rawValue(prompt.aiProfileMode)), defaultAIProfileID(idText(prompt.defaultAIProfileID)),
      requiresInput(prompt.requiresInput), runOncePerFile(prompt.runOncePerFile), createdAt(prompt.createdAt),
      updatedAt(prompt.updatedAt)
{
}

// Only the two identifiers can make this fail, and the first bad one is reported, id before
// projectID. The other fields are copied or have a fallback.
Expected<Prompt, InvalidRecordIdentifier> PromptRecord::makePrompt() const
{
    auto promptID = requiredID(id, tableName(), QStringLiteral("id"));
    if (!promptID)
        return unexpected(promptID.error());
    auto project = requiredID(projectID, tableName(), QStringLiteral("projectID"));
    if (!project)
        return unexpected(project.error());
    // Stored text that matches no enumerator gives skip for the conflict policy, blue for the
    // color and fixed for the profile mode, so a row with an unknown setting still loads.
    return Prompt{
        .id = *promptID,
        .projectID = *project,
        .name = name,
        .chainCode = chainCode,
        .isCodeLocked = isCodeLocked,
        .description = description,
        .promptText = promptText,
        .outputFilePath = outputFilePath,
        .outputFileConflictPolicy = enumValue(outputFileConflictPolicy, OutputFileConflictPolicy::skip),
        .artifactFolderPath = artifactFolderPath,
        .iconEmoji = iconEmoji,
        .colorToken = enumValue(colorToken, PromptColorToken::blue),
        .isPinned = isPinned,
        .aiProfileMode = enumValue(aiProfileMode, AIProfileMode::fixed),
        .defaultAIProfileID = optionalID(defaultAIProfileID),
        .requiresInput = requiresInput,
        .runOncePerFile = runOncePerFile,
        .createdAt = createdAt,
        .updatedAt = updatedAt,
    };
}

// Column names in the order of the values in columnValues: chainCodeKey is fifth in both, for
// instance. A new column has to go at the same place in both and be read in decode. The listing
// query of PromptRepository also builds its SELECT from this list and looks up promptText in it by
// name.
const QStringList &PromptRecord::columnNames()
{
    // Built once, on the first call; the reference handed out stays valid afterwards.
    static const QStringList names = {
        QStringLiteral("id"),
        QStringLiteral("projectID"),
        QStringLiteral("name"),
        QStringLiteral("chainCode"),
        QStringLiteral("chainCodeKey"),
        QStringLiteral("isCodeLocked"),
        QStringLiteral("description"),
        QStringLiteral("promptText"),
        QStringLiteral("outputFilePath"),
        QStringLiteral("outputFileConflictPolicy"),
        QStringLiteral("artifactFolderPath"),
        QStringLiteral("iconEmoji"),
        QStringLiteral("colorToken"),
        QStringLiteral("isPinned"),
        QStringLiteral("aiProfileMode"),
        QStringLiteral("defaultAIProfileID"),
        QStringLiteral("requiresInput"),
        QStringLiteral("runOncePerFile"),
        QStringLiteral("createdAt"),
        QStringLiteral("updatedAt"),
    };
    return names;
}

SqlArguments PromptRecord::columnValues() const
{
    return {id,
            projectID,
            name,
            chainCode,
            chainCodeKey,
            isCodeLocked,
            description,
            promptText,
            outputFilePath,
            outputFileConflictPolicy,
            artifactFolderPath,
            iconEmoji,
            colorToken,
            isPinned,
            aiProfileMode,
            defaultAIProfileID,
            requiresInput,
            runOncePerFile,
            createdAt,
            updatedAt};
}

Expected<PromptRecord, DatabaseError> PromptRecord::decode(const Row &row)
{
    // Columns are read by name, so their order in the SELECT does not matter, but each one has to
    // be present under its name. Failures collect in the reader and are checked once after the
    // last column, before the record is handed out.
    RowReader r(row);
    PromptRecord record;
    record.id = r.text(QStringLiteral("id"));
    record.projectID = r.text(QStringLiteral("projectID"));
    record.name = r.text(QStringLiteral("name"));
    record.chainCode = r.text(QStringLiteral("chainCode"));
    record.chainCodeKey = r.text(QStringLiteral("chainCodeKey"));
    record.isCodeLocked = r.boolean(QStringLiteral("isCodeLocked"));
    record.description = r.text(QStringLiteral("description"));
    record.promptText = r.text(QStringLiteral("promptText"));
    // Read as optional because the field may be none, as with artifactFolderPath and
    // defaultAIProfileID; the other text columns are read as required.
    record.outputFilePath = r.optionalText(QStringLiteral("outputFilePath"));
    record.outputFileConflictPolicy = r.text(QStringLiteral("outputFileConflictPolicy"));
    record.artifactFolderPath = r.optionalText(QStringLiteral("artifactFolderPath"));
    record.iconEmoji = r.text(QStringLiteral("iconEmoji"));
    record.colorToken = r.text(QStringLiteral("colorToken"));
    record.isPinned = r.boolean(QStringLiteral("isPinned"));
    record.aiProfileMode = r.text(QStringLiteral("aiProfileMode"));
    record.defaultAIProfileID = r.optionalText(QStringLiteral("defaultAIProfileID"));
    record.requiresInput = r.boolean(QStringLiteral("requiresInput"));
    record.runOncePerFile = r.boolean(QStringLiteral("runOncePerFile"));
    record.createdAt = r.date(QStringLiteral("createdAt"));
    record.updatedAt = r.date(QStringLiteral("updatedAt"));
    if (r.hasError())
        return unexpected(rowFailure(r, tableName()));
    return record;
}
