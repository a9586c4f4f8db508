#pragma once

#include "Models/Trigger.h"
#include "Storage/RecordCodingError.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/Row.h"
#include "Storage/Sql/SqlValue.h"
#include "Utilities/Expected.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// One row of `triggers`. The prompt list is a JSON array of identifiers without repeats; promptID
// holds its first entry (the only one the database enforces). config holds the watched-folder
// rules as JSON, "{}" when the trigger has none.
struct TriggerRecord {
    QString id;
    QString name;
    QString description;
    QString promptID;
    QString promptIDs;
    QString type;
    bool enabled = true;
    QString config;
    QDateTime createdAt;

    TriggerRecord() = default;
    // Non-finite size bounds are written as their defaults (1 and 10 MB), so every configuration
    // encodes and a save never drops a trigger's rules.
    explicit TriggerRecord(const Trigger &trigger);

    // Back to the value. "{}" reads as the default configuration (an empty folder path), not as
    // none; a config that does not decode reads as none and a prompt list that does not decode as
    // the row's promptID alone, each with one log line. Texts in the list that are not identifiers
    // are dropped. An id that is not UUID text is reported, and so is a promptID that is not UUID
    // text when the list leaves it to name the trigger's prompt.
    Expected<Trigger, InvalidRecordIdentifier> makeTrigger() const;

    static QString tableName() { return QStringLiteral("triggers"); }
    static const QStringList &columnNames();
    SqlArguments columnValues() const;
    static Expected<TriggerRecord, DatabaseError> decode(const Row &row);
};
