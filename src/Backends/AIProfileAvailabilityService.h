#pragma once

#include "Backends/AIProfileAvailability.h"
#include "Models/AIProfile.h"
#include "Storage/AIProfileRepository.h"
#include "Utilities/CancellationToken.h"
#include "Utilities/KeychainStore.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>

class QThreadPool;

// The availability of every AI profile, kept in memory and published to the screens and the run
// job. Lives on the GUI thread, where its state is read and written; the checks, which may start
// the user's login shells for seconds, run on the backend pool and their results come back here.
class AIProfileAvailabilityService final : public QObject {
    Q_OBJECT

public:
    // Full refreshes read the profiles from `repository`; the API checks read stored keys from
    // `keychain`; the checks run on `pool`, which must outlive the service.
    AIProfileAvailabilityService(AIProfileRepository repository, KeychainStore &keychain, QThreadPool &pool,
                                 QObject *parent = nullptr);
    // Stops the checks under way and waits for them; their results are dropped.
    ~AIProfileAvailabilityService() override;

    const QHash<QUuid, AIProfileAvailability> &statuses() const { return m_statuses; }
    // The entry, or notChecked when this service never checked the profile.
    AIProfileAvailability status(const QUuid &profileID) const;
    void removeStatus(const QUuid &profileID);

    // Re-reads the profiles (an unreadable library counts as none), drops the entries of deleted
    // ones, marks every profile checking and checks them one after the other. A later full refresh stops this
    // one before its next profile; a check already under way still stores its result.
    void refreshAll();
    // Marks the profile checking and checks it; never stopped by a full refresh.
    void refresh(const AIProfile &profile);
    // The same as refresh, with the fresh result handed back once it is stored. For the run job,
    // which checks a profile again before it skips a run as unavailable. When the service goes
    // before the check ends, the future is cancelled and carries no result.
    QFuture<AIProfileAvailability> check(const AIProfile &profile);

    // The two checks; blocking, for the backend pool. They never show a key or a variable's value.
    static AIProfileAvailability checkAPI(const AIProfile &profile, KeychainStore &keychain,
                                          const CancellationToken &token);
    static AIProfileAvailability checkCLI(const AIProfile &profile, const CancellationToken &token);
    // checkAPI for the HTTP backend, checkCLI for the others.
    static AIProfileAvailability checkProfile(const AIProfile &profile, KeychainStore &keychain,
                                              const CancellationToken &token);

Q_SIGNALS:
    // `statuses` changed.
    void statusesChanged();

private:
    struct Refresh;
    void checkNext(const std::shared_ptr<Refresh> &refresh);
    // Runs the check on the pool and calls `done` here with the result, unless this service is
    // gone by then.
    void startCheck(const AIProfile &profile, std::function<void(const AIProfileAvailability &)> done);
    void store(const QUuid &profileID, const AIProfileAvailability &availability);

    // Every profile in name order with typed keys moved to the keychain; none on any failure.
    QList<AIProfile> loadProfiles() const;

    AIProfileRepository m_repository;
    KeychainStore &m_keychain;
    QThreadPool &m_pool;
    QHash<QUuid, AIProfileAvailability> m_statuses;
    std::shared_ptr<Refresh> m_refresh;
    // Cancelled when the service goes, so that checks under way end quickly.
    CancellationToken m_lifetime;
    QList<QFuture<AIProfileAvailability>> m_running;
};
