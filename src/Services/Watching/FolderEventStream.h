#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// One file event as a stream delivers it: the path as built from the configured folder, and the
// event flags gathered for that path over the stream's latency window. A file renamed within the
// watched tree also names where it went (a replacing write renames its temporary onto the target).
struct WatchedFolderEventInfo {
    QString path;
    quint32 flags = 0;
    // Where a rename moved the item, when the stream knows; empty otherwise.
    QString renamedTo = {};

    bool operator==(const WatchedFolderEventInfo &) const = default;
};

// The event flags that folder events are classified by. Streams report only these.
namespace WatchedFolderEventFlags {
inline constexpr quint32 itemCreated = 0x100;
inline constexpr quint32 itemRemoved = 0x200;
// Mode, owner, times or extended attributes changed.
inline constexpr quint32 itemAttributesChanged = 0x400;
inline constexpr quint32 itemRenamed = 0x800;
inline constexpr quint32 itemModified = 0x1000;
} // namespace WatchedFolderEventFlags

// Why a stream sees less than it should. Watching goes on where it still can.
enum class FolderWatchProblem {
    queueOverflowed,   // the kernel dropped events; they are not replayed
    watchLimitReached, // a folder (or the whole tree) could not be watched: coverage is partial
    folderRemoved,     // the watched folder itself was deleted or moved away; watched again once back
    folderIsLink,      // a symbolic link took the watched folder's place; not followed, watched once a
                       // folder is back
};

// One file-system event stream on one folder. Events and problems are reported on the thread that
// created the stream (the GUI thread). Events never arrive from inside start() or stop(); problems
// may be reported from inside start() and from inside the stream's own event handling, so a
// listener that wants to reload must do so later. Destroying a stream stops it.
class FolderEventStream {
public:
    using Callback = std::function<void(const QList<WatchedFolderEventInfo> &events)>;
    // `message` is a log line naming the folder; `linkTarget` is where the link that took the
    // folder's place points (folderIsLink only, as read then).
    using ProblemCallback =
        std::function<void(FolderWatchProblem problem, const QString &message, const QString &linkTarget)>;

    // `path` as the trigger stores it (a leading "~" allowed). A non-recursive stream reports only
    // the folder's own entries.
    FolderEventStream(QString path, bool recursive, Callback callback, ProblemCallback problemCallback)
        : m_path(std::move(path)), m_recursive(recursive), m_callback(std::move(callback)),
          m_problemCallback(std::move(problemCallback))
    {
    }
    virtual ~FolderEventStream() = default;
    FolderEventStream(const FolderEventStream &) = delete;
    FolderEventStream &operator=(const FolderEventStream &) = delete;

    // Told when watching is whole again after a problem (the removed folder is back and watched).
    void setRecoveryCallback(std::function<void()> callback) { m_recoveryCallback = std::move(callback); }

    const QString &path() const { return m_path; }
    bool recursive() const { return m_recursive; }

    // True when the stream runs; false when nothing exists at the path or it cannot be watched.
    virtual bool start() = 0;
    virtual void stop() = 0;

protected:
    // Copies the callbacks first: a callback may destroy the stream.
    void deliver(const QList<WatchedFolderEventInfo> &events) const
    {
        const Callback callback = m_callback;
        if (callback)
            callback(events);
    }
    void report(FolderWatchProblem problem, const QString &message, const QString &linkTarget = {}) const
    {
        const ProblemCallback callback = m_problemCallback;
        if (callback)
            callback(problem, message, linkTarget);
    }
    void reportRecovered() const
    {
        const std::function<void()> callback = m_recoveryCallback;
        if (callback)
            callback();
    }

private:
    QString m_path;
    bool m_recursive;
    Callback m_callback;
    ProblemCallback m_problemCallback;
    std::function<void()> m_recoveryCallback;
};

// Makes a stream that has not started yet.
using FolderEventStreamFactory = std::function<std::unique_ptr<FolderEventStream>(
    const QString &path, bool recursive, FolderEventStream::Callback callback,
    FolderEventStream::ProblemCallback problemCallback)>;

// The platform's streams (inotify). Streams of one factory share one kernel instance; the factory
// and its streams belong to the thread that calls this.
FolderEventStreamFactory systemFolderEventStreamFactory();
