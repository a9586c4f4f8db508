#pragma once

#include "Models/DecodingError.h"
#include "Models/TriggerType.h"
#include "Models/WatchedFolderConfig.h"
#include "Utilities/Expected.h"
#include "Utilities/JsonDate.h"
#include "Utilities/JsonWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// A folder trigger: watches one folder and runs its prompts, in order, on the files that pass its
// rules. `promptID` is kept equal to the first entry of `promptIDs` whenever that list is not
// empty; the list holds no repeats.
struct Trigger {
    QUuid id;
    QString name;
    QString description;
    QUuid promptID;
    QList<QUuid> promptIDs;
    TriggerType type = TriggerType::watchedFolder;
    // A disabled trigger does not watch.
    bool enabled = true;
    // A trigger without rules does not watch.
    std::optional<WatchedFolderConfig> watchedFolder{};
    QDateTime createdAt;

    // One prompt: promptIDs holds just promptID.
    Trigger(const QUuid &id, const QString &name, const QString &description, const QUuid &promptID,
            bool enabled, const std::optional<WatchedFolderConfig> &watchedFolder,
            const QDateTime &createdAt);
    // A prompt list, repeats dropped; promptID becomes its first entry, or stays the given one
    // when the list is empty.
    Trigger(const QUuid &id, const QString &name, const QString &description, const QUuid &promptID,
            const QList<QUuid> &promptIDs, bool enabled,
            const std::optional<WatchedFolderConfig> &watchedFolder, const QDateTime &createdAt);

    // The list without repeats, the first occurrence of each id kept, in order.
    static QList<QUuid> uniquePromptIDs(const QList<QUuid> &ids);

    // The prompts to run, without repeats.
    QList<QUuid> linkedPromptIDs() const;
    // Stores the list without repeats and makes its first entry promptID; an empty list leaves
    // promptID as it was.
    void setLinkedPromptIDs(const QList<QUuid> &ids);

    // id, name, description, promptID, promptIDs (without repeats), type, enabled, watchedFolder
    // (left out when absent), createdAt.
    void writeJson(JsonWriter &writer, JsonDateForm dateForm) const;
    QByteArray toJson(JsonDateForm dateForm, JsonWriteOptions options = {}) const;
    // Only promptID is required. A missing or null key takes its default (a new id, "New Trigger",
    // empty description, enabled, now), and a trigger without watchedFolder gets a configuration
    // that allows no event, so it stays idle until edited. A present value of the wrong type fails.
    static Expected<Trigger, DecodingError> fromJson(const QJsonObject &object, JsonDateForm dateForm);

    bool operator==(const Trigger &) const = default;
};

size_t qHash(const Trigger &trigger, size_t seed = 0);
