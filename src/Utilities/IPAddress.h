#pragma once

#include <QString>

#include <array>
#include <optional>

namespace IPAddress {

// The 16 bytes of an IPv6 address written in any of its standard text forms; nothing for anything
// else (an IPv4 address, a zone suffix, a host name).
std::optional<std::array<unsigned char, 16>> parseIPv6(const QString &text);

} // namespace IPAddress
