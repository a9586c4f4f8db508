#pragma once

#include <QtGlobal>

// The Unix file type and permission bits that a ZIP entry made on Unix carries in the upper half of
// its external attributes. The archive format fixes these numbers, whatever system reads it.
namespace ZipUnixMode {
constexpr quint32 typeMask = 0170000;
constexpr quint32 regularFile = 0100000;
constexpr quint32 folder = 0040000;
constexpr quint32 symbolicLink = 0120000;
constexpr quint32 fifo = 0010000;
constexpr quint32 characterDevice = 0020000;
constexpr quint32 blockDevice = 0060000;
} // namespace ZipUnixMode
