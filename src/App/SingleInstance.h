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
        failed,     // neither; `reason` and `failure` say why
        stopped,    // a quit signal came while it waited; this one should quit without an alert
    };
    enum class Reason {
        none,
        lockFailed,   // the lock could not be taken for another reason than a live holder
        holderSilent, // a live copy holds the lock but did not answer within the bound
        linkTooLong,  // the link is over HandOverRequest::maximumLinkSize; refused before anything
    };
    Outcome outcome = Outcome::failed;
    Reason reason = Reason::none;
    std::unique_ptr<AppInstanceLock> lock; // set for primary
    QString failure;                       // set for failed: a sentence for the user
};

// How long a launch waits for the copy that holds the lock to answer. A held lock proves its holder
// alive, and the holder answers from a thread of its own from just after taking the lock, so only a
// copy that hangs (or quits very slowly) is this silent.
inline constexpr std::chrono::milliseconds holderSilenceLimit{60000};

// Takes the lock, or hands `request` over to the copy that holds it, retrying both while the lock is
// held, for at most `silence`. A quit signal caught meanwhile (QuitSignalHandler) ends the wait at once.
Claim claim(const Paths &paths, const HandOverRequest &request,
            std::chrono::milliseconds silence = holderSilenceLimit);

} // namespace SingleInstance
