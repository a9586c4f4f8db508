#include "Storage/LibraryOpening.h"

#include "Storage/DatabaseRecovery.h"
#include "Utilities/AppLog.h"

#include <future>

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
    resources.openLibrary = [&](const QString &path) { return keep(AppDatabase::open(path, environment)); };
    resources.openTemporaryLibrary = [&](const QString &path) {
        return keep(AppDatabase::openTemporary(path, environment));
    };
    resources.files = &environment.fileOperations();
    resources.temporaryFolder = environment.temporaryLocation();
    opening.issue = DatabaseRecovery::recoverDatabase(database.error(), resources);
    return opening;
}

namespace {

const SharedOpening &sharedOpening()
{
    // A function-local static: opened once, on the first caller's thread; other callers wait.
    static const SharedOpening opening = openShared();
    return opening;
}

} // namespace

AppDatabase *shared()
{
    return sharedOpening().database.get();
}

std::optional<SharedOpenIssue> sharedOpenIssue()
{
    return sharedOpening().issue;
}

void startShared()
{
    // Made before the opening completes, so destroyed after it at exit; it has long finished then.
    static const std::future<void> opening = std::async(std::launch::async, [] { (void)sharedOpening(); });
}

} // namespace LibraryOpening
