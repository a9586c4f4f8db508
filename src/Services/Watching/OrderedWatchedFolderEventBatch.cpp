#include "Services/Watching/OrderedWatchedFolderEventBatch.h"

#include "Storage/TriggerRepository.h"

void OrderedWatchedFolderEventBatch::append(const QList<PendingWatchedFolderEvent> &newEvents)
{
    for (const PendingWatchedFolderEvent &event : newEvents) {
        // The same key the fire lock uses, so one file is one entry and one lock.
        const QString key = TriggerRepository::standardizedPath(event.path);
        const auto found = indexesByPath.constFind(key);
        if (found != indexesByPath.cend()) {
            events[*found].matchedEvents.unite(event.matchedEvents);
        } else {
            indexesByPath.insert(key, events.size());
            events.append(event);
        }
    }
}
