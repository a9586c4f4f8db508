#pragma once

#include <QtGlobal>

// What an imported package may hold at most. The archive's own figures are checked before anything
// is written, and the bytes actually unpacked are counted again: a declared size can lie.
struct PackageLimits {
    qint64 maximumEntries = 50'000;
    qint64 maximumTotalBytes = qint64(2) * 1024 * 1024 * 1024;
    // One JSON document (the answer limit of the HTTP client: a document is read whole into memory).
    qint64 maximumDocumentBytes = qint64(128) * 1024 * 1024;
};
