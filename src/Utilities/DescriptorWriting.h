#pragma once

#include "Utilities/Expected.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace DescriptorWriting {

// Writes every byte to the open descriptor, going on after a short or interrupted write. False,
// with errno set, when a write fails.
bool writeAll(int fd, QByteArrayView bytes);

// Where copyToNewFile stopped, with the errno of that step (ECANCELED when it was told to stop).
struct CopyFailure {
    enum class Step { create, read, write, stopped };
    Step step;
    int code;
};

// Copies what is left to read from `input` into a new file at `destination` (0600), in pieces. Never
// replaces: fails when something is at `destination`. `piece`, when given, sees each piece once it
// is written and stops the copy by returning false. A finished copy is recorded as the
// application's own write; a failed one leaves no file behind.
Expected<void, CopyFailure> copyToNewFile(int input, const QByteArray &destination,
                                          const std::function<bool(QByteArrayView)> &piece = {});

} // namespace DescriptorWriting
