#pragma once

#include "Models/DecodingError.h"
#include "Models/InputAsset.h"
#include "Utilities/Expected.h"
#include "Utilities/JsonDate.h"
#include "Utilities/JsonWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// A file attached to a prompt. The application keeps its own copy at `storedPath`, and every run of
// the prompt receives that copy as a file input.
struct PromptAttachment {
    QUuid id;
    QUuid promptID;
    QString displayName;
    std::optional<QString> originalPath{};
    QString storedPath;
    std::optional<QString> contentType{};
    qint64 sizeBytes = 0;
    // SHA-256 of the stored copy, 64 lower-case hex digits.
    std::optional<QString> checksum{};
    QDateTime createdAt;

    // Metadata "source" of inputs made from attachments.
    static QString inputSource() { return QStringLiteral("prompt-attachment"); }

    // A new file input (new random id on every call) for the stored copy, annotated with the
    // attachment's source and display name.
    InputAsset asInputAsset() const;

    // One object with the field names as keys, in field order; absent optionals are left out.
    // `pathKey` names the stored copy's path: a package's record says where its file lies in the
    // archive ("relativePath") and is otherwise the same object.
    void writeJson(JsonWriter &writer, JsonDateForm dateForm, QStringView pathKey = storedPathKey()) const;
    QByteArray toJson(JsonDateForm dateForm, JsonWriteOptions options = {}) const;
    // Every key is required except originalPath, contentType and checksum.
    static Expected<PromptAttachment, DecodingError>
    fromJson(const QJsonObject &object, JsonDateForm dateForm, QStringView pathKey = storedPathKey());
    static QStringView storedPathKey() { return u"storedPath"; }

    // Whether `name` can be the stored copy's file name here and in a package: not empty, "." or
    // "..", and free of "/", a backslash, controls and half a surrogate pair. Format characters (joiners,
    // a soft hyphen, direction marks) are how many languages spell a name and are kept; whatever
    // shows a name escapes them.
    static bool isSafeFileName(QStringView name);

    bool operator==(const PromptAttachment &) const = default;
};

size_t qHash(const PromptAttachment &attachment, size_t seed = 0);
