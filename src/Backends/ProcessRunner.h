#pragma once

#include "Utilities/CancellationToken.h"
#include "Utilities/Expected.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// Starting the command-line tools and the user's shells. Every operation is static, blocking and
// safe from any thread: call it on a worker thread (the backend pool), never on the GUI thread.
// Nothing is cached; every run reads the application's environment afresh.
namespace ProcessRunner {

// Variable name -> value.
using Environment = QMap<QString, QString>;

// A finished child: its outputs decoded as UTF-8 (bad bytes become U+FFFD), untrimmed, and its exit
// status, or the number of the signal that ended it.
struct Result {
    QString stdout;
    QString stderr;
    qint32 exitCode = 0;
};

struct Error {
    enum class Kind {
        timedOut,       // the time-out passed before the child ended; adapters report RunError.timeout
        cancelled,      // the token was cancelled (see CancellationError)
        startFailed,    // the child could not be started; `message` says why
        outputTooLarge, // one output stream passed the limit and the child was stopped; `message` says so
    };

    Kind kind = Kind::startFailed;
    QString message;
    // Of a time-out: what the child had printed on standard error by then (decoded as UTF-8), which
    // often says what it was waiting for.
    QString stderrSoFar;

    static Error timedOut(const QString &stderrSoFar = {}) { return {Kind::timedOut, {}, stderrSoFar}; }
    static Error cancelled() { return {Kind::cancelled, {}, {}}; }
    static Error startFailed(const QString &message) { return {Kind::startFailed, message, {}}; }
    // "Output exceeded 128 MiB; the tool was stopped." for the default limit.
    static Error outputTooLarge(qint64 limitBytes);

    QString description() const;
    bool operator==(const Error &) const = default;
};

// What one output stream of a child may hold. A tool that floods its output would otherwise hold
// the whole flood in memory until its time-out.
inline constexpr qint64 maximumOutputBytes = 128 * 1024 * 1024;

// Runs `executable` with `arguments` (argv[0] is the executable's path) and waits for it.
//  - environment: entries put over the application's environment; none inherits it unchanged.
//  - currentDirectory: the child's working folder; empty inherits the application's. A folder that
//    does not exist is a start failure.
//  - timeoutSeconds: the run fails with timedOut when the child is still running then; the stop
//    sequence then goes on in the background and the child is still reaped. 0 times out at once.
//  - token: a token cancelled before the call starts nothing. Cancelling during the run starts the
//    stop sequence and the run fails with cancelled once the child has ended, whatever its status.
//  - outputLimitBytes: standard output or error growing past this starts the stop sequence and the
//    run fails at once with outputTooLarge; nothing beyond the limit is kept.
// Whenever the runner stops a child (time-out, cancellation, output limit), both pipes are read
// and discarded until the child's process group is gone or SIGKILL was sent, so that a tool that
// prints while handling SIGINT or SIGTERM is not killed by SIGPIPE halfway through.
//  - standardInput: written whole to the child's standard input, from the same loop that reads its
//    outputs (a large input cannot deadlock against a child that prints first), then closed. A
//    child that stops reading ends the writing, without an error. Empty: closed at once, so the
//    child sees end of input.
// The child runs in a session (and process group) of its own, with default signal handling, an
// empty signal mask and no descriptors above 2. It dies with the application, and so does the rest
// of its group (SIGTERM, then SIGKILL after the stop sequence's grace), however the application
// ends. Its output is collected until it ends; what its own children write after that is not
// waited for: once it has ended, whatever the outcome, the rest of its group gets SIGTERM, then
// SIGKILL 2.0 s later. A non-zero exit status is not a failure.
Expected<Result, Error> run(const QString &executable, const QStringList &arguments,
                            const std::optional<Environment> &environment, const QString &currentDirectory,
                            double timeoutSeconds, const CancellationToken &token,
                            qint64 outputLimitBytes = maximumOutputBytes,
                            const QByteArray &standardInput = {});

// The stop sequence for a child's process group: SIGINT now, SIGTERM 0.25 s and SIGKILL 2.0 s from
// now, each step only while some process of the group is left. Returns at once. A group id of 0 or
// below does nothing.
void stopProcess(qint64 processGroup);

// Starts the small process that ends the tools' groups when the application dies, if it is not
// running yet. It is a copy of the application as it is then: call it first thing in main(), while
// the process is small. Without the call, the first tool start starts it.
void startToolGuard();

} // namespace ProcessRunner
