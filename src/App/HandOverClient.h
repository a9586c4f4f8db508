#pragma once

#include "App/HandOverRequest.h"

#include <QString>

#include <chrono>

// The later launch's end of the hand-over: sends one request to the running copy and waits for its
// acknowledgement. Blocks the calling thread for at most `timeout`, and gives up at once when
// `stopDescriptor` (if not -1) becomes readable, such as the quit signals' pipe.
namespace HandOverClient {

Expected<void, HandOverRequest::Error> send(const QString &socketPath, const HandOverRequest &request,
                                            std::chrono::milliseconds timeout, int stopDescriptor = -1);

} // namespace HandOverClient
