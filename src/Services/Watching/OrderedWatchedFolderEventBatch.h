#pragma once

#include "Models/WatchedFolderEvent.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// One file's events since its trigger last fired: the path of the first event seen for it, as
// delivered, and every kind of event seen since.
struct PendingWatchedFolderEvent {
    QString path;
    QSet<WatchedFolderEvent> matchedEvents;

    bool operator==(const PendingWatchedFolderEvent &) const = default;
};

// A trigger's collected events, one entry per file in the order each file was first seen. Two
// spellings of one path (with "." or ".." components) share an entry, which keeps the first.
struct OrderedWatchedFolderEventBatch {
    QList<PendingWatchedFolderEvent> events;
    // Standardized path -> index into events; covers every entry.
    QHash<QString, qsizetype> indexesByPath;

    void append(const QList<PendingWatchedFolderEvent> &newEvents);

    bool operator==(const OrderedWatchedFolderEventBatch &) const = default;
};
