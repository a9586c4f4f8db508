#pragma once

#include "Models/DecodingError.h"
#include "Models/InputAssetType.h"
#include "Models/StringDictionary.h"
#include "Utilities/Expected.h"
#include "Utilities/JsonWriter.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One input of a run: a file (by path), or text typed, dropped or pasted (by content), with free
// text annotations in `metadata`.
struct InputAsset {
    QUuid id;
    InputAssetType type = InputAssetType::file;
    std::optional<QString> path{};
    std::optional<QString> content{};
    StringDictionary metadata;

    // Metadata key: a name to show instead of the file name.
    static QString displayNameKey() { return QStringLiteral("displayName"); }
    // Metadata key: where the input came from.
    static QString sourceKey() { return QStringLiteral("source"); }
    // Metadata key: the file events that made a folder trigger start the run.
    static QString triggeredByKey() { return QStringLiteral("triggeredBy"); }
    // Metadata key: the folder of the trigger whose event started the run (and its chain), the
    // folder the user chose: a relative output or artifact folder of the run goes no further than it
    // (OutputFileWriter::outputAnchor).
    static QString watchedFolderKey() { return QStringLiteral("watchedFolder"); }

    // The trimmed "displayName" annotation when it is not blank, else the path's last component,
    // else "file".
    QString displayName() const;
    // How the input is listed: a file by its display name, text by its first 60 characters
    // (user-perceived) followed by "…" when longer, clipboard contents as "clipboard".
    QString summaryLabel() const;
    // Text: its UTF-8 byte count. A file: the size the file system reports, 0 when it cannot be read.
    qint64 sizeBytes() const;

    // One object with the field names as keys, in field order; an absent path or content is left out.
    void writeJson(JsonWriter &writer) const;
    QByteArray toJson(JsonWriteOptions options = {}) const;
    // id, type and metadata are required; path and content may be missing or null.
    static Expected<InputAsset, DecodingError> fromJson(const QJsonObject &object);
    // The inputs of a run's stored input snapshot; none when it is not a JSON array of inputs.
    static std::optional<QList<InputAsset>> listFromSnapshot(const QByteArray &snapshot);

    bool operator==(const InputAsset &) const = default;
};

size_t qHash(const InputAsset &asset, size_t seed = 0);
