#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class InotifyEventStream;
class QSocketNotifier;

// One inotify instance shared by several streams. Adding a watch on a folder that is watched
// already gives the same descriptor back, and removing it would end it for every stream, so
// watches are shared here: each is removed when its last stream lets go, and each event goes to
// every stream that holds its descriptor. Every stream asks for the same event mask, so a second
// add never narrows what the first one receives. Read on the owning (GUI) thread until the kernel
// has nothing more, on each wake-up.
class InotifyInstance : public QObject {
    Q_OBJECT

public:
    InotifyInstance();
    ~InotifyInstance() override;

    // Opens the kernel instance on first use: 0 when open, else the errno of the failure (the next
    // call tries again).
    int open();

    // A stream that may hold watches and is told of lost events and of the end of each read.
    void attach(InotifyEventStream *stream);
    // Releases nothing: the stream lets go of its watches first.
    void detach(InotifyEventStream *stream);

    // Watches the folder at `path` for `stream`: the descriptor, or -errno. Without `followLink`, a
    // symbolic link is not followed (and fails, as it is not a folder).
    int addWatch(const QString &path, bool followLink, InotifyEventStream *stream);
    void releaseWatch(int descriptor, InotifyEventStream *stream);

    // Folders watched by the kernel for all streams together.
    qsizetype watchCount() const { return m_holders.size(); }

private:
    void readEvents();
    void dispatch(int descriptor, quint32 mask, quint32 cookie, const QString &name);

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QHash<int, QList<InotifyEventStream *>> m_holders;
    QSet<InotifyEventStream *> m_streams;
};
