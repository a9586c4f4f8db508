#pragma once

#include "Models/AIProfileMode.h"
#include "Models/DecodingError.h"
#include "Models/OutputFileConflictPolicy.h"
#include "Models/PromptColorToken.h"
#include "Utilities/Expected.h"
#include "Utilities/JsonDate.h"
#include "Utilities/JsonWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// A saved prompt of one project. Equality and hashing cover every field.
//
// Built field by field with designated initializers; the member defaults are those a decode
// fills in. A prompt built without a code goes through withCodeFromName(), as in decoding.
struct Prompt {
    QUuid id;
    QUuid projectID;
    QString name;
    // Unique in the library under the normal form of PromptChainCode. Stored as given.
    QString chainCode;
    // Set once the code was chosen by hand; until then the editor derives it from the name.
    bool isCodeLocked = false;
    QString description;
    QString promptText;
    // The file that receives a run's output; nothing means no output file.
    std::optional<QString> outputFilePath;
    OutputFileConflictPolicy outputFileConflictPolicy = OutputFileConflictPolicy::skip;
    // Takes precedence over the project's artifact folder.
    std::optional<QString> artifactFolderPath;
    QString iconEmoji = defaultIconEmoji();
    PromptColorToken colorToken = PromptColorToken::blue;
    bool isPinned = false;
    AIProfileMode aiProfileMode = AIProfileMode::fixed;
    // The profile of `fixed` mode.
    std::optional<QUuid> defaultAIProfileID;
    bool requiresInput = false;
    // Several file inputs make one run per file.
    bool runOncePerFile = false;
    QDateTime createdAt;
    QDateTime updatedAt;

    // "✨"
    static QString defaultIconEmoji() { return QStringLiteral("\u2728"); }

    // The prompt with PromptChainCode::slug(name) as its code, for a prompt built without one.
    static Prompt withCodeFromName(Prompt prompt);

    // One object with the field names as keys, in field order; optionals holding nothing are left out.
    void writeJson(JsonWriter &writer, JsonDateForm dateForm) const;
    QByteArray toJson(JsonDateForm dateForm, JsonWriteOptions options = {}) const;
    // Only projectID and name are required; every other key that is missing or null takes its
    // default (a new id, the slug of the name as code, now as creation date, the creation date as
    // change date). A present code is kept as it is, valid or not.
    static Expected<Prompt, DecodingError> fromJson(const QJsonObject &object, JsonDateForm dateForm);

    bool operator==(const Prompt &) const = default;
};

size_t qHash(const Prompt &prompt, size_t seed = 0);
