#pragma once

#include "Models/DecodingError.h"
#include "Models/WatchedFolderSizeComparison.h"
#include "Utilities/Expected.h"
#include "Utilities/JsonWriter.h"

#include <QByteArray>
#include <QJsonObject>

// The size condition of a folder trigger, in megabytes of 1,048,576 bytes. The default filter
// admits any size.
struct WatchedFolderSizeFilter {
    WatchedFolderSizeComparison comparison = WatchedFolderSizeComparison::any;
    double minimumMB = 1.0;
    double maximumMB = 10.0;

    // True unless the comparison is `any`.
    bool isActive() const;

    void writeJson(JsonWriter &writer) const;
    QByteArray toJson(JsonWriteOptions options = {}) const;
    // All three keys are required.
    static Expected<WatchedFolderSizeFilter, DecodingError> fromJson(const QJsonObject &object);

    bool operator==(const WatchedFolderSizeFilter &) const = default;
};

size_t qHash(const WatchedFolderSizeFilter &filter, size_t seed = 0);
