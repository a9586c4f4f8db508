#pragma once

#include <QString>

// Why a JSON column of a row could not be encoded or decoded.
struct RecordCodingError {
    enum class Kind { invalidUTF8, invalidStringDictionary };

    Kind kind = Kind::invalidStringDictionary;
    QString field; // what could not be converted (invalidUTF8 only)

    static RecordCodingError invalidUTF8(const QString &field) { return {Kind::invalidUTF8, field}; }
    static RecordCodingError invalidStringDictionary() { return {Kind::invalidStringDictionary, {}}; }

    // "Unable to encode <field> as UTF-8." / "Expected a JSON object with string keys and string values."
    QString description() const;
};

// The one log line of a column that could not be converted (error level, "storage"):
// "Failed to <operation> <table>.<column> for record <recordID>: <description>".
void logRecordCodingFailure(const QString &description, const QString &operation, const QString &table,
                            const QString &column, const QString &recordID);

// A row whose required identifier (its id, or the id of the row it belongs to) is not UUID text.
// Such a row cannot become a value: inventing an id would give it a new identity on every read.
// Readers skip it and log it once.
struct InvalidRecordIdentifier {
    QString table;
    QString column;
    QString storedText;

    // "Not a valid identifier."
    static QString description();
    // "Failed to decode <table>.<column> for record <storedText>: Not a valid identifier."
    void log() const;
};
