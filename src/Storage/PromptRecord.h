#pragma once

#include "Models/Prompt.h"
#include "Storage/RecordCodingError.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/Row.h"
#include "Storage/Sql/SqlValue.h"
#include "Utilities/Expected.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// One row of `prompts`. The code is stored in its normal form (trimmed, lower-cased) in both
// chainCode and chainCodeKey, the column of the unique code index.
struct PromptRecord {
    QString id;
    QString projectID;
    QString name;
    QString chainCode;
    QString chainCodeKey;
    bool isCodeLocked = false;
    QString description;
    QString promptText;
    std::optional<QString> outputFilePath;
    QString outputFileConflictPolicy;
    std::optional<QString> artifactFolderPath;
    QString iconEmoji;
    QString colorToken;
    bool isPinned = false;
    QString aiProfileMode;
    std::optional<QString> defaultAIProfileID;
    bool requiresInput = false;
    bool runOncePerFile = false;
    QDateTime createdAt;
    QDateTime updatedAt;

    PromptRecord() = default;
    explicit PromptRecord(const Prompt &prompt);

    // Back to the value. chainCode is read as stored, chainCodeKey is not read; unknown enumeration
    // strings take their fallbacks; a default profile id that is not UUID text reads as none; an id
    // or project id that is not UUID text is reported.
    Expected<Prompt, InvalidRecordIdentifier> makePrompt() const;

    static QString tableName() { return QStringLiteral("prompts"); }
    static const QStringList &columnNames();
    SqlArguments columnValues() const;
    static Expected<PromptRecord, DatabaseError> decode(const Row &row);
};
