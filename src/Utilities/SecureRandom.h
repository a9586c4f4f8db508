#pragma once

#include <QByteArray>

// Bytes from the kernel's cryptographically secure generator.
namespace SecureRandom {

// `count` random bytes, or the errno of the failure.
struct Result {
    QByteArray bytes;
    int errorCode = 0; // 0 on success
};
Result bytes(qsizetype count);

} // namespace SecureRandom
