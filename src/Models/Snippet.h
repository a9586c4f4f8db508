#pragma once

#include "Models/DecodingError.h"
#include "Utilities/Expected.h"
#include "Utilities/JsonDate.h"
#include "Utilities/JsonWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

// A named piece of reusable text that prompts pull in with "{{SNIPPET:identifier}}". Equality and
// hashing cover every field.
struct Snippet {
    QUuid id;
    QString title;
    // Unique in the library and valid under SnippetIdentifier. Stored as given.
    QString identifier;
    // Set once the code was chosen by hand; until then the editor derives it from the title.
    bool isCodeLocked = false;
    QString description;
    QString content;
    QDateTime createdAt;
    QDateTime updatedAt;
    // One of the snippets the application seeds.
    bool isBuiltIn = false;

    // A snippet titled with its own code, the code not locked.
    static Snippet withIdentifier(const QUuid &id, const QString &identifier, const QString &description,
                                  const QString &content, const QDateTime &createdAt,
                                  const QDateTime &updatedAt, bool isBuiltIn);

    // One object with all nine field names as keys, in field order.
    void writeJson(JsonWriter &writer, JsonDateForm dateForm) const;
    QByteArray toJson(JsonDateForm dateForm, JsonWriteOptions options = {}) const;
    // Only identifier is required; every other key that is missing or null takes its default (a new
    // id, the identifier as title, now as creation date, the creation date as change date). The
    // identifier is kept as it is, valid or not.
    static Expected<Snippet, DecodingError> fromJson(const QJsonObject &object, JsonDateForm dateForm);

    bool operator==(const Snippet &) const = default;
};

size_t qHash(const Snippet &snippet, size_t seed = 0);
