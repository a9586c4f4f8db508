#pragma once

#include "Models/AIProfile.h"
#include "Storage/RecordCodingError.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/Row.h"
#include "Storage/Sql/SqlValue.h"
#include "Utilities/Expected.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// One row of `ai_profiles`. The settings dictionary is stored as one compact JSON object with
// sorted keys and "/" written "\/".
struct AIProfileRecord {
    QString id;
    QString name;
    QString description;
    QString backend;
    QString model;
    std::optional<QString> systemPrompt;
    QString config;
    bool isDefault = false;
    QDateTime createdAt;
    QDateTime updatedAt;

    AIProfileRecord() = default;
    explicit AIProfileRecord(const AIProfile &profile);

    // Back to the value: an unknown backend reads as openAICompatibleAPI; a config that is not a JSON
    // object of strings reads as an empty dictionary, with one log line; an id that is not UUID text
    // is reported.
    Expected<AIProfile, InvalidRecordIdentifier> makeProfile() const;

    static QString tableName() { return QStringLiteral("ai_profiles"); }
    static const QStringList &columnNames();
    SqlArguments columnValues() const;
    static Expected<AIProfileRecord, DatabaseError> decode(const Row &row);
};

// The config column's JSON text of a dictionary.
QString encodeStringDictionary(const StringDictionary &dictionary);
// A JSON object whose keys and values are all strings; otherwise the description of what is wrong.
Expected<StringDictionary, QString> decodeStringDictionary(const QString &text);
