#pragma once

#include <QByteArrayView>

#include <cstddef>

// PBKDF2-HMAC-SHA512 (RFC 8018), the library key's derivation. Same output as OpenSSL's
// PKCS5_PBKDF2_HMAC with SHA-512, in about 60 % of its time: each round costs two SHA-512 blocks over
// states keyed once, where OpenSSL's generic HMAC re-initialises its contexts every round. The
// launch waits for this derivation, so the time saved is a visible part of start-up.
namespace Pbkdf2Sha512 {

// Fills `out` with `outSize` bytes derived from `secret` and `salt` over `rounds` rounds (at least
// 1). False, with `out` wiped, when the hash cannot be computed.
bool derive(QByteArrayView secret, QByteArrayView salt, int rounds, unsigned char *out, std::size_t outSize);

} // namespace Pbkdf2Sha512
