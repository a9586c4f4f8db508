#pragma once

#include "Backends/AIBackendAdapter.h"

#include <QList>
#include <QMutex>
#include <QWaitCondition>

#include <functional>
#include <memory>

// A backend whose answers the test writes: a result, any RunError, a library's error, artifacts,
// or a wait that ends when the test releases it or the run's token is cancelled (as the real
// adapters end their work then). It records every request. Runs on the backend pool like a real
// adapter; everything here is safe from any thread. Header-only: tests that use it link vc_backends.
class ScriptedBackendAdapter final : public AIBackendAdapter {
public:
    using Reply = std::function<Expected<RunResult, BackendFailure>(const RunRequest &request)>;

    explicit ScriptedBackendAdapter(AIBackend backend = AIBackend::claudeCLI) : m_backend(backend) {}

    AIBackend backend() const override { return m_backend; }

    Expected<RunResult, BackendFailure> run(const RunRequest &request,
                                            const CancellationToken &token) const override
    {
        // Registered before the lock is taken: a token cancelled already runs the callback at once,
        // and the registration (destroyed last) waits for a callback that is running.
        bool cancelled = false;
        const CancellationToken::Registration registration = token.onCancel([this, &cancelled] {
            QMutexLocker wake(&m_mutex);
            cancelled = true;
            m_changed.wakeAll();
        });
        QMutexLocker lock(&m_mutex);
        m_requests.append(request);
        if (m_holding) {
            ++m_waiting;
            const quint64 generation = m_releases;
            while (!cancelled && m_releases == generation && m_holding)
                m_changed.wait(&m_mutex);
            --m_waiting;
            if (cancelled && !m_finishAfterCancel)
                return unexpected(BackendFailure(CancellationError{}));
        }
        const Reply reply = m_reply;
        lock.unlock();
        if (reply)
            return reply(request);
        RunResult result;
        result.output = QStringLiteral("ok");
        result.exitCode = 0;
        return result;
    }

    // What every later call answers.
    void answer(Reply reply)
    {
        QMutexLocker lock(&m_mutex);
        m_reply = std::move(reply);
    }
    void answerResult(const RunResult &result)
    {
        answer([result](const RunRequest &) { return Expected<RunResult, BackendFailure>(result); });
    }
    void answerFailure(const BackendFailure &failure)
    {
        answer([failure](const RunRequest &) {
            return Expected<RunResult, BackendFailure>(unexpected(failure));
        });
    }
    // Later calls wait for release() or their cancellation before they answer.
    void hold()
    {
        QMutexLocker lock(&m_mutex);
        m_holding = true;
    }
    // With this set, a cancelled wait still gives the scripted answer, as an adapter whose result
    // was already on its way when the stop came.
    void answerEvenWhenCancelled(bool value)
    {
        QMutexLocker lock(&m_mutex);
        m_finishAfterCancel = value;
    }
    // Lets every waiting call answer; later calls no longer wait.
    void release()
    {
        QMutexLocker lock(&m_mutex);
        m_holding = false;
        ++m_releases;
        m_changed.wakeAll();
    }

    int calls() const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_requests.size());
    }
    int waiting() const
    {
        QMutexLocker lock(&m_mutex);
        return m_waiting;
    }
    QList<RunRequest> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

    // A lookup for the execution service that gives this adapter for every backend.
    static std::function<std::shared_ptr<const AIBackendAdapter>(AIBackend)>
    lookup(const std::shared_ptr<ScriptedBackendAdapter> &adapter)
    {
        return [adapter](AIBackend) -> std::shared_ptr<const AIBackendAdapter> { return adapter; };
    }

private:
    const AIBackend m_backend;
    mutable QMutex m_mutex;
    mutable QWaitCondition m_changed;
    mutable QList<RunRequest> m_requests;
    mutable int m_waiting = 0;
    Reply m_reply;
    bool m_holding = false;
    bool m_finishAfterCancel = false;
    quint64 m_releases = 0;
};
