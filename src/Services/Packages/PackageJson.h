#pragma once

#include "Models/DecodingError.h"
#include "Models/JsonRecordReader.h"
#include "Utilities/Expected.h"
#include "Utilities/JsonWriter.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

// The JSON form shared by every file of a package: one object, indented, keys sorted at every
// depth, "/" escaped, dates in whole seconds.
namespace PackageJson {

constexpr JsonDateForm dateForm = JsonDateForm::iso8601;

QByteArray write(const QJsonObject &object);
// The file's one object, or why it is not one.
Expected<QJsonObject, DecodingError> parse(const QByteArray &bytes);

// A record written by its own writer, as a value the whole file can sort.
template <class Record> QJsonObject recordObject(const Record &record)
{
    JsonWriter writer;
    record.writeJson(writer, dateForm);
    return QJsonDocument::fromJson(writer.take()).object();
}

template <class Record> QJsonArray recordArray(const QList<Record> &records)
{
    QJsonArray array;
    for (const Record &record : records)
        array.append(recordObject(record));
    return array;
}

// The error of an element, named by its place: "prompts[2].name".
DecodingError elementError(QStringView key, qsizetype index, DecodingError inner);

// An array of records read by the record's own decoder. Without `required`, a missing or null array
// reads as empty.
template <class Record> QList<Record> readRecords(JsonRecordReader &in, QStringView key, bool required)
{
    const QJsonArray array = required ? in.array(key) : in.array(key, QJsonArray());
    QList<Record> records;
    if (in.failed())
        return records;
    records.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject()) {
            in.fail(elementError(key, i, DecodingError::typeMismatch(QString())));
            return {};
        }
        auto record = Record::fromJson(array.at(i).toObject(), dateForm);
        if (!record) {
            in.fail(elementError(key, i, record.error()));
            return {};
        }
        records.append(std::move(*record));
    }
    return records;
}

} // namespace PackageJson
