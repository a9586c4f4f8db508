#pragma once

#include <QtGlobal>

// What an imported package may hold at most. The archive's own figures are checked before anything
// is written, and the bytes actually unpacked are counted again: a declared size can lie.
struct PackageLimits {
    // Entries and distinct folders (the folders that entry names imply count, not only folder
    // entries). A project package holds its documents and one file per attachment, each in two
    // folders of its own; a few thousand entries is generous. Without these caps a package of small
    // entries nested deep takes minutes to unpack and to remove again.
    qint64 maximumEntries = 5'000;
    qint64 maximumFolders = 10'000;
    qint64 maximumTotalBytes = qint64(2) * 1024 * 1024 * 1024;
    // One JSON document (the answer limit of the HTTP client: a document is read whole into memory).
    qint64 maximumDocumentBytes = qint64(128) * 1024 * 1024;
    // One entry name: folders nested in it and its length. A real package nests five deep with
    // names well under these; the check runs before anything is unpacked, so a few-kilobyte
    // archive cannot make the extraction and the tree check build and walk thousands of levels.
    qint64 maximumNameDepth = 32;
    qint64 maximumNameBytes = 1024;
};
