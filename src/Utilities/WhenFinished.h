#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <utility>

// Hands the result of `future` to `handler` on `context`'s thread once the future has finished,
// or calls `canceled` when it was canceled (or ended without a result). Nothing is called once
// `context` is gone: the watcher is its child.
//
// Used in place of QFuture::then(context, …): with Qt 6.4, chains of pool tasks continued that way
// crash now and then inside the continuation (QFutureInterfaceBase::reportStarted), seen about once
// in tens of thousands of run-pipeline steps. A watcher takes Qt's ordinary queued delivery.
template <typename T, typename Handler, typename Canceled>
void whenFinished(QObject *context, QFuture<T> future, Handler handler, Canceled canceled)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, handler = std::move(handler), canceled = std::move(canceled)]() mutable {
                         // Taken out first: a handler may delete the context, and the watcher with it.
                         auto onResult = std::move(handler);
                         auto onCanceled = std::move(canceled);
                         const QFuture<T> done = watcher->future();
                         watcher->deleteLater();
                         if (done.isCanceled() || done.resultCount() == 0)
                             onCanceled();
                         else
                             onResult(done.result());
                     });
    watcher->setFuture(std::move(future));
}

template <typename T, typename Handler>
void whenFinished(QObject *context, QFuture<T> future, Handler handler)
{
    whenFinished(context, std::move(future), std::move(handler), [] {});
}
