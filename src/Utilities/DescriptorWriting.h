#pragma once

#include <QByteArrayView>

namespace DescriptorWriting {

// Writes every byte to the open descriptor, going on after a short or interrupted write. False,
// with errno set, when a write fails.
bool writeAll(int fd, QByteArrayView bytes);

} // namespace DescriptorWriting
