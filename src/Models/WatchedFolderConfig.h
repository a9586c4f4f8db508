#pragma once

#include "Models/DecodingError.h"
#include "Models/WatchedFolderCommonFileType.h"
#include "Models/WatchedFolderEvent.h"
#include "Models/WatchedFolderSizeFilter.h"
#include "Utilities/Expected.h"
#include "Utilities/JsonWriter.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The rules of a folder trigger: which folder, which files, which events, and how often it may
// fire. A default-constructed configuration holds the defaults that decoding gives for missing
// keys. The folder watcher applies its own floors to the three numbers.
struct WatchedFolderConfig {
    // A leading "~" stands for the user's home folder.
    QString folderPath;
    bool recursive = true;
    // When any is given, a file's path must match at least one.
    QStringList pathMatches;
    // When any is given, the file name must contain at least one.
    QStringList fileNameContains;
    // A file name containing any of them is skipped.
    QStringList fileNameExcludes;
    // Written with or without a dot, in any case.
    QStringList fileExtensions;
    // Added to fileExtensions.
    QList<WatchedFolderCommonFileType> commonFileTypes;
    // Ignored when blank.
    QString regexPattern;
    WatchedFolderSizeFilter sizeFilter;
    bool ignoreHidden = true;
    QList<WatchedFolderEvent> allowedEvents = allCases<WatchedFolderEvent>();
    qint64 debounceMs = 500;
    qint64 cooldownMs = 2000;
    qint64 maxRunsPerMinute = 20;

    // All fourteen keys in field order.
    void writeJson(JsonWriter &writer) const;
    QByteArray toJson(JsonWriteOptions options = {}) const;
    // A missing or null key takes its default. A bad value of pathMatches, fileNameContains,
    // fileNameExcludes, commonFileTypes, regexPattern or sizeFilter is replaced by the default;
    // a bad value of any other key fails the decode. Nothing is trimmed or bounded.
    static Expected<WatchedFolderConfig, DecodingError> fromJson(const QJsonObject &object);

    bool operator==(const WatchedFolderConfig &) const = default;
};

size_t qHash(const WatchedFolderConfig &config, size_t seed = 0);
