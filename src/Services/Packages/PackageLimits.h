#pragma once

#include <QtGlobal>

#include <algorithm>

// What an imported package may hold at most. The archive's own figures are checked before anything
// is written, and the bytes actually unpacked are counted again: a declared size can lie.
struct PackageLimits {
    // Entries, folder entries included, and the files and folders the unpacking makes (a folder
    // an entry's name implies counts even without an entry of its own). A project package holds its
    // documents and one file per attachment, each in two folders of its own: a library of 10,000
    // attachments, each of a prompt of its own, is about 30,000 of either. Unpacking and removing
    // that many takes seconds, and the import can be cancelled at any entry.
    qint64 maximumEntries = 40'000;
    // Distinct folders (the folders that entry names imply count, not only folder entries): no more
    // than a package's files need, at most two per file (the prompt's and the attachment's, a
    // project's own and its "attachments"), and never more than maximumFolders. Without this a
    // package of small entries nested deep takes minutes to unpack and to remove again.
    qint64 maximumFolders = 30'000;
    qint64 foldersPerFile = 2;
    qint64 foldersPerPackage = 8;
    qint64 maximumTotalBytes = qint64(2) * 1024 * 1024 * 1024;
    // One JSON document (the answer limit of the HTTP client: a document is read whole into memory).
    qint64 maximumDocumentBytes = qint64(128) * 1024 * 1024;
    // One entry name: folders nested in it and its length. A real package nests five deep with
    // names well under these; the check runs before anything is unpacked, so a few-kilobyte
    // archive cannot make the extraction and the tree check build and walk thousands of levels.
    qint64 maximumNameDepth = 32;
    qint64 maximumNameBytes = 1024;

    // The folders a package of `files` files (entries that are not folders) may imply.
    qint64 folderLimit(qint64 files) const
    {
        return std::min(maximumFolders, foldersPerPackage + foldersPerFile * files);
    }
};
