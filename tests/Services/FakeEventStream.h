#pragma once

#include "Services/Watching/FolderEventStream.h"
#include "Utilities/UserAccount.h"

#include <QFileInfo>
#include <QList>

#include <memory>

// A stream that starts when its folder exists (as the real one does) and delivers what the test
// pushes. It takes itself off its factory's list when destroyed.
class FakeEventStream final : public FolderEventStream {
public:
    FakeEventStream(std::shared_ptr<QList<FakeEventStream *>> alive, const QString &path, bool recursive,
                    Callback callback, ProblemCallback problemCallback)
        : FolderEventStream(path, recursive, std::move(callback), std::move(problemCallback)),
          m_alive(std::move(alive))
    {
        m_alive->append(this);
    }
    ~FakeEventStream() override { m_alive->removeOne(this); }

    bool start() override
    {
        running = QFileInfo::exists(UserAccount::expandTilde(path()));
        return running;
    }
    void stop() override { running = false; }

    void push(const QList<WatchedFolderEventInfo> &events) const { deliver(events); }
    void problem(FolderWatchProblem kind, const QString &message, const QString &linkTarget = {}) const
    {
        report(kind, message, linkTarget);
    }

    bool running = false;

private:
    std::shared_ptr<QList<FakeEventStream *>> m_alive;
};

class FakeEventStreamFactory {
public:
    FolderEventStreamFactory factory()
    {
        return [alive = m_alive](
                   const QString &path, bool recursive, FolderEventStream::Callback callback,
                   FolderEventStream::ProblemCallback problemCallback) -> std::unique_ptr<FolderEventStream> {
            return std::make_unique<FakeEventStream>(alive, path, recursive, std::move(callback),
                                                     std::move(problemCallback));
        };
    }

    // Streams that exist now, in the order they were made.
    const QList<FakeEventStream *> &alive() const { return *m_alive; }

    // The running stream on `path`; nullptr when there is none.
    FakeEventStream *running(const QString &path) const
    {
        for (FakeEventStream *stream : *m_alive) {
            if (stream->path() == path && stream->running)
                return stream;
        }
        return nullptr;
    }

private:
    std::shared_ptr<QList<FakeEventStream *>> m_alive = std::make_shared<QList<FakeEventStream *>>();
};
