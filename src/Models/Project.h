#pragma once

#include "Models/DecodingError.h"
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

// A named group of prompts. Exactly one project of a library is the default one, which cannot be
// deleted. Equality and hashing cover every field.
struct Project {
    QUuid id;
    QString name;
    QString description;
    QString iconEmoji;
    PromptColorToken colorToken = PromptColorToken::blue;
    // Where this project's run artifacts go; nothing means the default folder.
    std::optional<QString> artifactFolderPath;
    bool isDefault = false;
    QDateTime createdAt;
    QDateTime updatedAt;

    // One object with the field names as keys, in field order; an absent folder is left out.
    void writeJson(JsonWriter &writer, JsonDateForm dateForm) const;
    QByteArray toJson(JsonDateForm dateForm, JsonWriteOptions options = {}) const;
    // Every key is required except artifactFolderPath, which may be missing or null.
    static Expected<Project, DecodingError> fromJson(const QJsonObject &object, JsonDateForm dateForm);

    bool operator==(const Project &) const = default;
};

size_t qHash(const Project &project, size_t seed = 0);
