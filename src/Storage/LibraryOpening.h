#pragma once

#include "Storage/AppDatabase.h"
#include "Storage/AppDatabaseEnvironment.h"
#include "Storage/SharedOpenIssue.h"

#include <chrono>
#include <memory>
#include <optional>

// The opening of the process's library: the normal opening at the default location, and recovery
// (DatabaseRecovery) when that fails.
struct SharedOpening {
    std::unique_ptr<AppDatabase> database; // null only when not even a temporary library opened
    std::optional<SharedOpenIssue> issue;  // none when the normal opening worked
};

namespace LibraryOpening {

// Opens the library at the default location, or recovers when that fails.
SharedOpening openShared(const AppDatabaseEnvironment &environment = {});

// The process's library and the issue of its opening, created together on the first call of
// either, on the calling thread; concurrent first callers wait for that one opening. shared() is
// null when not even a temporary library could be opened. Call only after the single-instance
// lock is held (never from a static initialiser).
AppDatabase *shared();
std::optional<SharedOpenIssue> sharedOpenIssue();

// Starts that opening on a worker thread, so that its key derivation (LibraryKey) never runs on the
// caller's thread; shared() then waits for it. Call once the single-instance lock is held.
void startShared();

// Whether nothing is left to wait for, waiting at most `wait`: the opening startShared() began has
// ended, or none was started.
bool waitForShared(std::chrono::milliseconds wait);
// Whether that opening is migrating the file to this version's schema: a first start after an
// update, which may take a while on a large library.
bool isUpdatingShared();

} // namespace LibraryOpening
