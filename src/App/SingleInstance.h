#pragma once

#include "App/AppInstanceLock.h"
#include "App/HandOverRequest.h"
#include "Utilities/Expected.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// Keeps one copy of the application per library. The first copy takes the lock beside the library
// before the library opens; a later launch finds the lock held and hands its request to the running
// copy over a local socket, then quits.
namespace SingleInstance {

struct Paths {
    QString lockFile; // "Vellumcraft.lock" in the library's folder
    QString socket;   // in the user's runtime folder, named from a hash of lockFile; empty without one
};

// The paths for the library at its default location. Creates the library's folder, opens nothing.
Expected<Paths, QString> defaultPaths();
// The paths for a library folder, with the socket in `runtimeFolder`. Copies that work on different
// library folders never share a socket.
Paths pathsFor(const QString &libraryFolder, const QString &runtimeFolder);

struct Claim {
    enum class Outcome {
        primary,    // this copy holds the lock
        handedOver, // a running copy took the request; this one should quit
        failed,     // neither: the lock could not be taken and no running copy answered
    };
    Outcome outcome = Outcome::failed;
    std::unique_ptr<AppInstanceLock> lock; // set for primary
    QString failure;                       // set for failed: the lock file's path and the system's error
};

// How long a launch keeps trying while the lock is held but its holder does not answer (it may be
// starting or quitting).
inline constexpr std::chrono::milliseconds patience{2000};

// Takes the lock, or hands `request` over to the copy that holds it; retries both for `wait`.
Claim claim(const Paths &paths, const HandOverRequest &request, std::chrono::milliseconds wait = patience);

} // namespace SingleInstance
