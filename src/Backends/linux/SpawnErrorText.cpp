/*
 * Turns a failed or impossible start into one sentence for the user. The errno path looks into the
 * request only for E2BIG, where the sizes tell which limit was hit; the folder and NUL texts need
 * no errno. All of them pass through one helper, so they share the same opening.
 */
#include "Backends/linux/SpawnErrorText.h"

#include <QFileInfo>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString couldNotStart(const QString &executable, const QString &reason)
{
    return QStringLiteral("Could not start %1: %2").arg(QFileInfo(executable).fileName(), reason);
}

// Sizes leave out the terminating zero, which callers add themselves. An empty list, or a start
// past its end, gives 0.
qsizetype longest(const QList<QByteArray> &items, qsizetype from = 0)
{
    qsizetype result = 0;
    for (qsizetype i = from; i < items.size(); ++i)
        result = std::max(result, items[i].size());
    return result;
}

// The per-string limit is tested before the total, since a single oversized string fails with
// E2BIG even when the total is small.
QString tooLongReason(const SpawnRequest &request)
{
    const qsizetype argument = longest(request.arguments);
    // The limit includes the terminating zero: 131071 bytes still fit, 131072 do not.
    if (argument + 1 > maximumArgumentBytes)
        return QStringLiteral(
                   "the command line is too long (an argument of %1 bytes; the limit is %2 bytes per "
                   "argument)")
            .arg(argument)
            .arg(maximumArgumentBytes);
    const qsizetype entry = longest(request.environment);
    if (entry + 1 > maximumArgumentBytes)
        return QStringLiteral(
                   "the environment is too large (a variable of %1 bytes; the limit is %2 bytes per "
                   "variable)")
            .arg(entry)
            .arg(maximumArgumentBytes);
    // What execve counts: every string with its zero and one pointer per string.
    qsizetype total = 0;
    for (const QList<QByteArray> *list : {&request.arguments, &request.environment}) {
        // With 8-byte pointers, the argument "ls" counts as 2 + 1 + 8 = 11 bytes.
        for (const QByteArray &item : *list)
            total += item.size() + 1 + qsizetype(sizeof(char *));
    }
    return QStringLiteral("the command line is too long (arguments and environment of %1 bytes; the limit is "
                          "about %2 bytes)")
        .arg(total)
        .arg(sysconf(_SC_ARG_MAX));
}

} // namespace

QString spawnErrorText(const QString &executable, int error, const SpawnRequest &request)
{
    // A caller without a request passes the empty default, so E2BIG then gets the general
    // description below.
    if (error == E2BIG && !request.arguments.isEmpty())
        return couldNotStart(executable, tooLongReason(request));
    // Gives a null pointer for an unknown error number, hence the fallback that prints the number
    // itself.
    const char *description = strerrordesc_np(error);
    return couldNotStart(executable, description ? QString::fromUtf8(description)
                                                 : QStringLiteral("error %1").arg(error));
}

QString missingFolderText(const QString &executable, const QString &folder)
{
    return couldNotStart(executable, QStringLiteral("the working folder %1 does not exist").arg(folder));
}

QString embeddedNulText(const QString &executable, const SpawnRequest &request)
{
    for (const QByteArray &argument : request.arguments) {
        if (argument.contains('\0'))
            return couldNotStart(
                executable, QStringLiteral("an argument holds a NUL character, which a command line cannot "
                                           "carry"));
    }
    for (const QByteArray &entry : request.environment) {
        if (entry.contains('\0')) {
            // The NUL may sit in the name itself, so it is removed before the name is shown. Only
            // the name is reported, never the value.
            const QString name = QString::fromUtf8(entry.left(entry.indexOf('='))).remove(QChar(0));
            return couldNotStart(
                executable,
                QStringLiteral("the variable %1 holds a NUL character, which an environment cannot carry")
                    .arg(name));
        }
    }
    return {};
}
