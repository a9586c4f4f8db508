#pragma once

#include <QMap>
#include <QString>
#include <QStringView>

class JsonRecordReader;
class JsonWriter;

// Text-to-text dictionaries of records (profile settings, input metadata). A QMap keeps its keys
// sorted, so two dictionaries with the same entries compare, hash and write alike whatever order
// they were filled in.
using StringDictionary = QMap<QString, QString>;

// One JSON object of strings.
void writeStringDictionary(JsonWriter &writer, const StringDictionary &dictionary);
// A required key holding an object whose values are all strings; anything else fails the reader.
StringDictionary readStringDictionary(JsonRecordReader &reader, QStringView key);
size_t qHashStringDictionary(const StringDictionary &dictionary, size_t seed = 0);
