#pragma once

#include "Services/Watching/FSEventStreamWrapper.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

class InotifyInstance;

// A folder's event stream over inotify. Raw events are gathered per path for one latency window
// (flags OR-ed, paths in first-seen order) and then delivered as one list, so a file created and
// written within the window arrives as one event with both flags. A recursive stream watches
// every folder of the tree (links to folders are not followed), including folders created or moved
// in later, whose entries are reported as created when the folder is first watched. Paths are the
// configured folder with "~" expanded (not resolved further), the entry's folder below it and its
// name. When the folder itself goes, its nearest existing parent is watched until the folder is back;
// then the folder is watched again and its entries are reported as created.
class InotifyEventStream final : public QObject, public FSEventStreamWrapper {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds latency{200};

    InotifyEventStream(std::shared_ptr<InotifyInstance> instance, QString path, bool recursive,
                       Callback callback, ProblemCallback problemCallback);
    ~InotifyEventStream() override;

    bool start() override;
    void stop() override;

    // Called by the instance.
    void handleEvent(int descriptor, quint32 mask, quint32 cookie, const QString &name);
    void handleOverflow();
    void finishRead();

    // Folders this stream watches (tests, benchmarks).
    qsizetype watchedFolderCount() const { return m_folders.size(); }

private:
    QString absolutePath(const QString &relative) const;
    // Watches `relative` (unless it is watched already) and every folder below it; with
    // `reportEntries`, each entry found is reported as created.
    void watchTree(const QString &relative, bool reportEntries, bool watchTop);
    void renameTree(const QString &from, const QString &to);
    void dropTree(const QString &relative);
    void releaseAllWatches();
    void rootGone();
    // Watches the nearest existing parent of the missing folder, or the folder itself once it is
    // there again.
    void seekRoot();
    void releaseParentWatch();
    bool rearm();
    void add(const QString &path, quint32 flags);
    void flush();
    void reportWatchLimit(const QString &folder, int error);

    std::shared_ptr<InotifyInstance> m_instance;
    QString m_root;
    bool m_started = false;
    bool m_reportedLimit = false;
    int m_rootDescriptor = -1;
    // While the folder is gone: the watch on its nearest existing parent.
    int m_parentDescriptor = -1;
    bool m_rootMissing = false;
    // Descriptor -> folder relative to the root ("" for the root).
    QHash<int, QString> m_folders;
    // Folders moved away in the current read, by the cookie that pairs them with their new name.
    QHash<quint32, QString> m_movedFolders;
    // Files moved away in the current read, by cookie: absolute path.
    QHash<quint32, QString> m_movedFiles;
    QList<WatchedFolderEventInfo> m_pending;
    QHash<QString, qsizetype> m_pendingIndex;
    QTimer m_latencyTimer;
};
