/*
 * Converts a prompt to and from JSON, hashes it and derives its code from its name. Decoding is
 * lenient: most keys have a default, and two of these defaults come from fields read earlier, the
 * code from the name and the change date from the creation date. The order of those reads
 * therefore matters. Writing leaves out unset optionals, which decoding reads back as unset.
 */
#include "Models/Prompt.h"

#include "Models/HashSupport.h"
#include "Models/JsonRecordReader.h"
#include "Models/PromptChainCode.h"
#include "Utilities/UuidText.h"

Prompt Prompt::withCodeFromName(Prompt prompt)
{
    // Replaces whatever code the prompt already has, so a code chosen by hand is lost if it is
    // passed through here.
    prompt.chainCode = PromptChainCode::slug(prompt.name);
    return prompt;
}

void Prompt::writeJson(JsonWriter &writer, JsonDateForm dateForm) const
{
    writer.beginObject();
    writer.key(u"id").value(UuidText::format(id));
    writer.key(u"projectID").value(UuidText::format(projectID));
    writer.key(u"name").value(name);
    writer.key(u"chainCode").value(chainCode);
    writer.key(u"isCodeLocked").value(isCodeLocked);
    writer.key(u"description").value(description);
    writer.key(u"promptText").value(promptText);
    if (outputFilePath)
        writer.key(u"outputFilePath").value(*outputFilePath);
    writer.key(u"outputFileConflictPolicy").value(rawValue(outputFileConflictPolicy));
    if (artifactFolderPath)
        writer.key(u"artifactFolderPath").value(*artifactFolderPath);
    writer.key(u"iconEmoji").value(iconEmoji);
    writer.key(u"colorToken").value(rawValue(colorToken));
    writer.key(u"isPinned").value(isPinned);
    writer.key(u"aiProfileMode").value(rawValue(aiProfileMode));
    if (defaultAIProfileID)
        writer.key(u"defaultAIProfileID").value(UuidText::format(*defaultAIProfileID));
    writer.key(u"requiresInput").value(requiresInput);
    writer.key(u"runOncePerFile").value(runOncePerFile);
    writer.key(u"createdAt").value(JsonDate::format(createdAt, dateForm));
    writer.key(u"updatedAt").value(JsonDate::format(updatedAt, dateForm));
    writer.endObject();
}

QByteArray Prompt::toJson(JsonDateForm dateForm, JsonWriteOptions options) const
{
    JsonWriter writer(options);
    writeJson(writer, dateForm);
    return writer.take();
}

Expected<Prompt, DecodingError> Prompt::fromJson(const QJsonObject &object, JsonDateForm dateForm)
{
    JsonRecordReader in(object, dateForm);
    Prompt prompt;
    // A missing id gets a new random one, so decoding the same object twice gives two prompts that
    // differ. A malformed id also reaches the generated value, but the reader has recorded the
    // error and the prompt is discarded below.
    prompt.id = in.optionalUuid(u"id").value_or(UuidText::generate());
    prompt.projectID = in.uuid(u"projectID");
    prompt.name = in.string(u"name");
    const std::optional<QString> code = in.optionalString(u"chainCode");
    // Needs the name read above. A present code is taken even when it is empty; only a missing or
    // null one is derived, so the name "My Prompt" gives "my-prompt".
    prompt.chainCode = code ? *code : PromptChainCode::slug(prompt.name);
    // The fallbacks from here on repeat the member defaults in the struct. Change both together,
    // or a decoded prompt will differ from one built in code.
    prompt.isCodeLocked = in.boolean(u"isCodeLocked", false);
    prompt.description = in.string(u"description", QString());
    prompt.promptText = in.string(u"promptText", QString());
    prompt.outputFilePath = in.optionalString(u"outputFilePath");
    // A missing policy becomes skip, but a string that names no case fails the record instead of
    // falling back.
    prompt.outputFileConflictPolicy =
        in.enumeration<OutputFileConflictPolicy>(u"outputFileConflictPolicy", OutputFileConflictPolicy::skip);
    prompt.artifactFolderPath = in.optionalString(u"artifactFolderPath");
    prompt.iconEmoji = in.string(u"iconEmoji", defaultIconEmoji());
    prompt.colorToken = in.enumeration<PromptColorToken>(u"colorToken", PromptColorToken::blue);
    prompt.isPinned = in.boolean(u"isPinned", false);
    prompt.aiProfileMode = in.enumeration<AIProfileMode>(u"aiProfileMode", AIProfileMode::fixed);
    prompt.defaultAIProfileID = in.optionalUuid(u"defaultAIProfileID");
    prompt.requiresInput = in.boolean(u"requiresInput", false);
    prompt.runOncePerFile = in.boolean(u"runOncePerFile", false);
    prompt.createdAt = in.date(u"createdAt", QDateTime::currentDateTimeUtc());
    // Must follow the read of createdAt. When both dates are missing, they get the same instant,
    // because the clock is read once.
    prompt.updatedAt = in.date(u"updatedAt", prompt.createdAt);
    if (in.failed())
        return unexpected(in.error());
    return prompt;
}

size_t qHash(const Prompt &prompt, size_t seed)
{
    return qHashMulti(seed, prompt.id, prompt.projectID, prompt.name, prompt.chainCode, prompt.isCodeLocked,
                      prompt.description, prompt.promptText, optionalHash(prompt.outputFilePath),
                      prompt.outputFileConflictPolicy, optionalHash(prompt.artifactFolderPath),
                      prompt.iconEmoji, prompt.colorToken, prompt.isPinned, prompt.aiProfileMode,
                      optionalHash(prompt.defaultAIProfileID), prompt.requiresInput, prompt.runOncePerFile,
                      prompt.createdAt, prompt.updatedAt);
}
