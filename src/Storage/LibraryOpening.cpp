#include "Storage/LibraryOpening.h"

#include "Storage/DatabaseRecovery.h"
#include "Utilities/AppLog.h"

#include <atomic>
#include <future>
#include <mutex>

namespace LibraryOpening {

SharedOpening openShared(const AppDatabaseEnvironment &environment)
{
    auto database = AppDatabase::open(std::nullopt, environment);
    if (database)
        return {std::move(*database), std::nullopt};
    AppLog::fault(AppLog::storage(), "Failed to open primary database: %1", database.error().description());

    // Recovery decides what to try; the library that an attempt opens is kept here.
    SharedOpening opening;
    const auto keep = [&opening](Expected<std::unique_ptr<AppDatabase>, AppDatabaseError> attempt)
        -> Expected<void, AppDatabaseError> {
        if (!attempt)
            return unexpected(std::move(attempt.error()));
        opening.database = std::move(*attempt);
        return {};
    };
    DatabaseRecovery::Resources resources;
    resources.databaseLocation = [&environment] { return environment.databaseLocation(); };
    resources.openLibrary = [&](const QString &path) {
        return keep(AppDatabase::openFresh(path, environment));
    };
    resources.openTemporaryLibrary = [&](const QString &path) {
        return keep(AppDatabase::openTemporary(path, environment));
    };
    resources.files = &environment.fileOperations();
    resources.temporaryFolder = environment.temporaryLocation();
    opening.issue = DatabaseRecovery::recoverDatabase(database.error(), resources);
    return opening;
}

namespace {

std::atomic<bool> updating = false;

const SharedOpening &sharedOpening()
{
    // A function-local static: opened once, on the first caller's thread; other callers wait.
    static const SharedOpening opening = [] {
        AppDatabaseEnvironment environment;
        environment.updatingLibrary = [] { updating = true; };
        SharedOpening opened = openShared(environment);
        updating = false;
        return opened;
    }();
    return opening;
}

// The opening startShared() began. Made before that opening completes, so destroyed after it at
// exit; it has long finished then.
std::mutex startedLock;
std::shared_future<void> started;

// A caller that came right after startShared() would otherwise often reach sharedOpening() before
// the worker does, and run the opening, key derivation included, on its own thread.
const SharedOpening &startedOrOwnOpening()
{
    std::shared_future<void> opening;
    {
        const std::lock_guard lock(startedLock);
        opening = started;
    }
    if (opening.valid())
        opening.wait();
    return sharedOpening();
}

} // namespace

AppDatabase *shared()
{
    return startedOrOwnOpening().database.get();
}

std::optional<SharedOpenIssue> sharedOpenIssue()
{
    return startedOrOwnOpening().issue;
}

void startShared()
{
    const std::lock_guard lock(startedLock);
    if (!started.valid())
        started = std::async(std::launch::async, [] { (void)sharedOpening(); }).share();
}

bool waitForShared(std::chrono::milliseconds wait)
{
    std::shared_future<void> opening;
    {
        const std::lock_guard lock(startedLock);
        opening = started;
    }
    return !opening.valid() || opening.wait_for(wait) == std::future_status::ready;
}

bool isUpdatingShared()
{
    return updating;
}

} // namespace LibraryOpening
