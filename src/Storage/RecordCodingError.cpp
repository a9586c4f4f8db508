/*
 * Builds the texts for columns that could not be converted and sends them to the storage log
 * through one shared line format.
 */
#include "Storage/RecordCodingError.h"

#include "Utilities/AppLog.h"

QString RecordCodingError::description() const
{
    switch (kind) {
    case Kind::invalidUTF8:
        return QStringLiteral("Unable to encode ") + field + QStringLiteral(" as UTF-8.");
    case Kind::invalidStringDictionary:
        // Leaves the switch for the return below it, which also gives the function a result on
        // every path.
        break;
    }
    return QStringLiteral("Expected a JSON object with string keys and string values.");
}

void logRecordCodingFailure(const QString &description, const QString &operation, const QString &table,
                            const QString &column, const QString &recordID)
{
    // One multi-argument substitution: a "%1" inside a stored text is never read as a placeholder.
    AppLog::error(AppLog::storage(), "Failed to %1 %2.%3 for record %4: %5", operation, table, column,
                  recordID, description);
}

QString InvalidRecordIdentifier::description()
{
    return QStringLiteral("Not a valid identifier.");
}

void InvalidRecordIdentifier::log() const
{
    // The stored text takes the record id's place, so a bad runID is logged by that text and not
    // by its row's id.
    logRecordCodingFailure(description(), QStringLiteral("decode"), table, column, storedText);
}
