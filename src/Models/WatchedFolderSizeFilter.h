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

    // Megabytes to bytes, rounded half away from zero; a negative or non-finite value counts as 0,
    // and a count beyond the 64-bit range gives the largest one (WatchedFolderFilters.cpp).
    static qint64 bytesFromMB(double megabytes);
    // Whether a file of `size` bytes passes; bounds are inclusive, and `between` takes its bounds
    // in either order.
    bool accepts(qint64 size) const;
};

size_t qHash(const WatchedFolderSizeFilter &filter, size_t seed = 0);
