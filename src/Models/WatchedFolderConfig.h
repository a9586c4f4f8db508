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
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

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

    // Written out, each field named (a new field needs its line): Qt compares lists of plain values
    // with memcmp, and an emptied list against one never filled hands it a null pointer, which is
    // undefined.
    bool operator==(const WatchedFolderConfig &other) const;

    // Filters of one file event (WatchedFolderFilters.cpp). The folder watcher checks
    // allowedEvents itself before it asks.

    // Whether an event for `path` with the kinds in `events` passes every filter, in order: hidden
    // name, path patterns, required and excluded words, extensions, regular expression, size.
    bool matches(const QString &path, const QSet<WatchedFolderEvent> &events) const;
    // The lower-case extensions admitted by fileExtensions and commonFileTypes; empty admits any.
    QSet<QString> allowedExtensions() const;
    // One pathMatches pattern against a normalised path: a substring ignoring case and diacritics
    // without wildcards, else a wildcard match ("*" crosses folders), anchored when it begins with "/".
    static bool pathMatchesPattern(const QString &normalizedPath, const QString &pattern);
    // A case-sensitive regular expression found in the file name or else in the normalised path;
    // one that does not compile matches nothing.
    static bool regexMatches(const QString &pattern, const QString &fileName, const QString &normalizedPath);
    // Whether a stored regexPattern can let files through: blank after trimming (no filter), or it
    // compiles the way regexMatches compiles it. The trigger editor reports exactly the invalid ones.
    static bool isRegexPatternValid(const QString &pattern);
    // The size of a regular file, without following a symbolic link; nothing for anything else.
    static std::optional<qint64> fileSizeInBytes(const QString &path);
    // Entries trimmed of white space, empty ones dropped, order kept.
    static QStringList cleanedTerms(const QStringList &terms);
};

size_t qHash(const WatchedFolderConfig &config, size_t seed = 0);
