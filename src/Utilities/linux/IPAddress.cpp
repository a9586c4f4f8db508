/*
 * Parses IPv6 text into 16 bytes in network order: "::1" gives fifteen zeros, then 1.
 */
#include "Utilities/IPAddress.h"

#include <arpa/inet.h>

namespace IPAddress {

std::optional<std::array<unsigned char, 16>> parseIPv6(const QString &text)
{
    std::array<unsigned char, 16> bytes{};
    if (::inet_pton(AF_INET6, text.toLatin1().constData(), bytes.data()) != 1)
        return std::nullopt;
    return bytes;
}

} // namespace IPAddress
