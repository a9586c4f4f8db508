/*
 * Runs availability checks on a thread pool and keeps the latest result per profile in a hash on
 * the service's own thread. A full refresh walks a shared record one profile at a time, each
 * finished check starting the next, while single checks run beside it and report through a
 * promise. Both go through startCheck, whose watcher brings the result back to this object before
 * it is stored. The static check functions use no member and get profile, keychain and token as
 * arguments, so they can run on pool threads.
 */
#include "Backends/AIProfileAvailabilityService.h"

#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/ExecutableResolver.h"
#include "Backends/LoginShellEnvironment.h"
#include "Utilities/UnicodeText.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrentRun>

namespace {

// Stamps the current UTC time, which sets a finished check apart from the fixed values. The path
// stays empty unless passed, as only the ready CLI result does.
AIProfileAvailability result(AIProfileAvailability::State state, const QString &message,
                             const std::optional<QString> &path = std::nullopt)
{
    return AIProfileAvailability{state, message, path, QDateTime::currentDateTimeUtc()};
}

QString sourceLabel(ProcessRunner::ExecutableResolution::Source source)
{
    switch (source) {
    case ProcessRunner::ExecutableResolution::Source::explicitPath:
        return QStringLiteral("profile path");
    case ProcessRunner::ExecutableResolution::Source::processPath:
        return QStringLiteral("app PATH");
    case ProcessRunner::ExecutableResolution::Source::commonDirectory:
        return QStringLiteral("common directory");
    // Leaves the switch for the return below it, so the function ends in a return, while the
    // missing default lets the compiler warn about a source added later.
    case ProcessRunner::ExecutableResolution::Source::loginShell:
        break;
    }
    return QStringLiteral("login shell");
}

} // namespace

// One full refresh, shared by m_refresh and the callback of its running check. `next` is the index
// of the profile to start next, so it is already past the one being checked. The token stops the
// chain between profiles and is not given to the checks.
struct AIProfileAvailabilityService::Refresh {
    QList<AIProfile> profiles;
    qsizetype next = 0;
    CancellationToken token;
};

AIProfileAvailabilityService::AIProfileAvailabilityService(AIProfileRepository repository,
                                                           KeychainStore &keychain, QThreadPool &pool,
                                                           QObject *parent)
    : QObject(parent), m_repository(std::move(repository)), m_keychain(keychain), m_pool(pool)
{
}

QList<AIProfile> AIProfileAvailabilityService::loadProfiles() const
{
    const Expected<QList<AIProfile>, DatabaseError> profiles = m_repository.fetchAllAIProfiles();
    if (!profiles)
        return {};
    // A failed move gives an empty list even though the fetch succeeded, and refreshAll then drops
    // every entry.
    const Expected<QList<AIProfile>, DatabaseError> moved = m_repository.moveAPIKeysToKeychain(*profiles);
    if (!moved)
        return {};
    return *moved;
}

AIProfileAvailabilityService::~AIProfileAvailabilityService()
{
    // Cancelled before the waits so that they are short. Waiting delivers no results: the watchers
    // report through the event loop, which does not run here, and they are deleted with this
    // object.
    m_lifetime.cancel();
    if (m_refresh)
        m_refresh->token.cancel();
    // The checks hold the keychain; it must outlive them.
    for (QFuture<AIProfileAvailability> &future : m_running)
        future.waitForFinished();
}

AIProfileAvailability AIProfileAvailabilityService::status(const QUuid &profileID) const
{
    // Looking up an unknown id adds no entry to the hash.
    return m_statuses.value(profileID, AIProfileAvailability::notChecked());
}

void AIProfileAvailabilityService::removeStatus(const QUuid &profileID)
{
    // An id without an entry changes nothing, so no signal is sent.
    if (m_statuses.remove(profileID))
        Q_EMIT statusesChanged();
}

void AIProfileAvailabilityService::store(const QUuid &profileID, const AIProfileAvailability &availability)
{
    m_statuses.insert(profileID, availability);
    Q_EMIT statusesChanged();
}

void AIProfileAvailabilityService::refreshAll()
{
    const QList<AIProfile> profiles = loadProfiles();
    QSet<QUuid> ids;
    for (const AIProfile &profile : profiles)
        ids.insert(profile.id);
    m_statuses.removeIf([&ids](const QHash<QUuid, AIProfileAvailability>::iterator &entry) {
        return !ids.contains(entry.key());
    });
    // All profiles are marked first and announced by one signal, so those still waiting their turn
    // already show as checking.
    for (const AIProfile &profile : profiles)
        m_statuses.insert(profile.id, AIProfileAvailability::checking());
    Q_EMIT statusesChanged();

    // The earlier record keeps its own token and index. Its pending callback stores one last
    // result, then sees the cancelled token and stops.
    if (m_refresh)
        m_refresh->token.cancel();
    m_refresh = std::make_shared<Refresh>();
    m_refresh->profiles = profiles;
    checkNext(m_refresh);
}

void AIProfileAvailabilityService::checkNext(const std::shared_ptr<Refresh> &refresh)
{
    if (refresh->token.isCancelled() || refresh->next >= refresh->profiles.size()) {
        // Only the current refresh clears the member; a replaced one must leave its successor in
        // place.
        if (m_refresh == refresh)
            m_refresh.reset();
        return;
    }
    // The index moves on before the check starts. With two profiles, `next` is 0 and then 1, and
    // the third call finds 2 >= 2 and ends the chain.
    const AIProfile profile = refresh->profiles[refresh->next++];
    // The callback shares ownership of the record, so it survives m_refresh being replaced. It
    // runs later from the event loop, so a long list does not nest calls.
    startCheck(profile, [this, refresh, id = profile.id](const AIProfileAvailability &availability) {
        // Stored even when the refresh was stopped meanwhile; the next profile is not checked then.
        store(id, availability);
        checkNext(refresh);
    });
}

void AIProfileAvailabilityService::refresh(const AIProfile &profile)
{
    // Dropping the returned future does not cancel the check; its callback still stores the
    // result.
    check(profile);
}

QFuture<AIProfileAvailability> AIProfileAvailabilityService::check(const AIProfile &profile)
{
    store(profile.id, AIProfileAvailability::checking());
    // Shared because std::function needs a copyable callable and QPromise can only be moved. If
    // the callback is destroyed without running, the last reference goes and the unfinished
    // promise cancels its future.
    auto promise = std::make_shared<QPromise<AIProfileAvailability>>();
    promise->start();
    startCheck(profile, [this, promise, id = profile.id](const AIProfileAvailability &availability) {
        // Stored before the promise finishes, so whoever waits on the future finds the same result
        // in status().
        store(id, availability);
        promise->addResult(availability);
        promise->finish();
    });
    return promise->future();
}

void AIProfileAvailabilityService::startCheck(const AIProfile &profile,
                                              std::function<void(const AIProfileAvailability &)> done)
{
    KeychainStore *keychain = &m_keychain;
    const CancellationToken lifetime = m_lifetime;
    // The worker captures copies and the keychain pointer but not `this`, so it cannot touch state
    // that belongs to the service's thread.
    const QFuture<AIProfileAvailability> future = QtConcurrent::run(
        &m_pool, [profile, keychain, lifetime] { return checkProfile(profile, *keychain, lifetime); });
    // The destructor waits on this list, so a check must be in it for as long as it may use the
    // keychain.
    m_running.append(future);

    // A watcher owned by this service: its result is never delivered once the service is gone.
    auto *watcher = new QFutureWatcher<AIProfileAvailability>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, done = std::move(done)] {
        const QFuture<AIProfileAvailability> finished = watcher->future();
        m_running.removeIf(
            [](const QFuture<AIProfileAvailability> &running) { return running.isFinished(); });
        // Deferred, because this code runs inside the watcher's own signal and the connection
        // holds `done`.
        watcher->deleteLater();
        done(finished.result());
    });
    // Set after the connection, so that a check that has already finished is still reported.
    watcher->setFuture(future);
}

AIProfileAvailability AIProfileAvailabilityService::checkProfile(const AIProfile &profile,
                                                                 KeychainStore &keychain,
                                                                 const CancellationToken &token)
{
    if (profile.backend == AIBackend::openAICompatibleAPI)
        return checkAPI(profile, keychain, token);
    return checkCLI(profile, token);
}

AIProfileAvailability AIProfileAvailabilityService::checkAPI(const AIProfile &profile,
                                                             KeychainStore &keychain,
                                                             const CancellationToken &token)
{
    using State = AIProfileAvailability::State;
    const QString variable = UnicodeText::trimmed(profile.config.value(QStringLiteral("apiKeyEnv")));
    // A lambda, so the keychain is read only on the paths that need it: when no variable is named,
    // or when the variable gives no usable value.
    const auto storedKey = [&] { return AIProfileAPIKeyStore(keychain).storedAPIKey(profile).has_value(); };
    if (variable.isEmpty()) {
        if (storedKey())
            return result(State::ready, QStringLiteral("Ready with a stored API key."));
        return result(State::unavailable,
                      QStringLiteral("No API key is configured. Set API Key Env Var or API Key."));
    }
    const std::optional<QString> value = ProcessRunner::environmentValue(variable, token);
    // A value of only white space counts as missing. With MY_KEY set to two spaces and a key
    // stored, the result is ready with the stored key.
    if (value && !UnicodeText::trimmed(*value).isEmpty())
        return result(State::ready, QStringLiteral("Ready with API key from %1.").arg(variable));
    if (storedKey())
        return result(State::ready, QStringLiteral("Ready with a stored API key."));
    return result(
        State::unavailable,
        QStringLiteral("API key env var %1 is not available to the app, the systemd user environment, or "
                       "shell startup files.")
            .arg(variable));
}

AIProfileAvailability AIProfileAvailabilityService::checkCLI(const AIProfile &profile,
                                                             const CancellationToken &token)
{
    using State = AIProfileAvailability::State;
    const std::optional<QString> tool = executableName(profile.backend);
    if (!tool)
        return result(State::unavailable, QStringLiteral("No executable is associated with this backend."));
    const QString path = UnicodeText::trimmed(profile.config.value(QStringLiteral("executablePath")));
    // A blank path is passed as no path at all, so the tool is then looked up by name.
    const std::optional<ProcessRunner::ExecutableResolution> found = ProcessRunner::resolveExecutable(
        *tool, path.isEmpty() ? std::nullopt : std::optional<QString>(path), token);
    if (!found)
        return result(State::unavailable,
                      QStringLiteral("`%1` CLI could not be found. Set Executable Path or install it into a "
                                     "login-shell PATH.")
                          .arg(*tool));
    return result(State::ready,
                  QStringLiteral("Ready via %1: %2").arg(sourceLabel(found->source), found->path),
                  found->path);
}

#include "moc_AIProfileAvailabilityService.cpp"
