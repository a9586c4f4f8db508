#pragma once

#include "Services/Watching/FolderEventStream.h"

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
// name. A configured path that is a link to a folder when the stream starts is watched through the
// link; a link that takes the place of a real folder later is not followed (told once as a problem).
// When the path stops naming the watched folder (the folder is deleted or moved, or the path names
// another folder), its nearest existing parent is watched until a folder is there again; then that
// folder is watched. What it holds is reported as created only when it was seen being made while
// its parent was watched: a folder moved back or in brings files that are not new.
class InotifyEventStream final : public QObject, public FolderEventStream {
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
    // Watches the folder at the path again; with `fresh` (made while watched for) its entries are new.
    bool rearm(bool fresh);
    // Whether the path names a folder this stream may watch (a link only when it started on one).
    bool namesFolder(const QString &path) const;
    // Whether the path still names the folder that was armed.
    bool stillNamesRoot() const;
    void rememberRootIdentity();
    void reportLink(const QString &target);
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
    // The name below the watched parent that leads to the folder.
    QString m_parentNext;
    // The latest change the parent saw to that name made a folder: everything below it is new.
    bool m_nextMade = false;
    // The parent saw something that may bring the folder back; looked at once the read is done.
    bool m_seekPending = false;
    // The configured path was a link to a folder when the stream started.
    bool m_followsLink = false;
    bool m_reportedLink = false;
    // Device and inode of the armed folder.
    quint64 m_rootDevice = 0;
    quint64 m_rootInode = 0;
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
