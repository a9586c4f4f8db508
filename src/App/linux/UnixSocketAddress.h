#pragma once

#include <QByteArray>

#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>

// The address of a socket file at `path` (encoded as the file system wants it); none when the path
// does not fit the address with its terminator (108 bytes here).
inline std::optional<sockaddr_un> unixSocketAddress(const QByteArray &path)
{
    sockaddr_un address{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return address;
}
