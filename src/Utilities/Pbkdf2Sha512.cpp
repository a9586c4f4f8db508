// The rounds need SHA-512's single-block transform, which OpenSSL 3 still ships but marks as
// deprecated; without it (a library built with no deprecated functions) its own PBKDF2 is used.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "Utilities/Pbkdf2Sha512.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace Pbkdf2Sha512 {

namespace {

#ifndef OPENSSL_NO_DEPRECATED_3_0

constexpr std::size_t blockSize = SHA512_CBLOCK;         // 128
constexpr std::size_t digestSize = SHA512_DIGEST_LENGTH; // 64
constexpr std::size_t words = digestSize / sizeof(std::uint64_t);

// Wipes what it holds when it goes: every value here is derived from the secret.
template <typename T> struct Wiped {
    T value{};
    ~Wiped() { OPENSSL_cleanse(&value, sizeof value); }
};

// The hash state after the key block XOR `pad`: HMAC's inner (0x36) or outer (0x5c) start.
bool keyedState(const std::array<unsigned char, blockSize> &key, unsigned char pad, SHA512_CTX &state)
{
    Wiped<std::array<unsigned char, blockSize>> block;
    for (std::size_t i = 0; i < blockSize; ++i)
        block.value[i] = key[i] ^ pad;
    return SHA512_Init(&state) == 1 && SHA512_Update(&state, block.value.data(), blockSize) == 1;
}

// One block holding a 64-byte message after the keyed block: the message, the 0x80 end mark and
// the whole length in bits, (128 + 64) * 8, in the last 16 bytes.
void prepareMessageBlock(std::array<unsigned char, blockSize> &block)
{
    block.fill(0);
    block[digestSize] = 0x80;
    qToBigEndian<std::uint16_t>((blockSize + digestSize) * 8, block.data() + blockSize - 2);
}

// Hashes the message held in `block` from the keyed `start`, and writes the digest back into
// `block`'s message bytes.
void hashBlockInPlace(const SHA512_CTX &start, std::array<unsigned char, blockSize> &block, SHA512_CTX &work)
{
    std::memcpy(work.h, start.h, sizeof work.h);
    SHA512_Transform(&work, block.data());
    for (std::size_t i = 0; i < words; ++i)
        qToBigEndian<std::uint64_t>(work.h[i], block.data() + i * sizeof(std::uint64_t));
}

bool deriveFast(QByteArrayView secret, QByteArrayView salt, int rounds, unsigned char *out,
                std::size_t outSize)
{
    Wiped<std::array<unsigned char, blockSize>> key;
    if (std::size_t(secret.size()) > blockSize) {
        if (!SHA512(reinterpret_cast<const unsigned char *>(secret.data()), std::size_t(secret.size()),
                    key.value.data()))
            return false;
    } else if (!secret.isEmpty()) {
        std::memcpy(key.value.data(), secret.data(), std::size_t(secret.size()));
    }
    Wiped<SHA512_CTX> inner;
    Wiped<SHA512_CTX> outer;
    if (!keyedState(key.value, 0x36, inner.value) || !keyedState(key.value, 0x5c, outer.value))
        return false;

    Wiped<SHA512_CTX> work;
    Wiped<std::array<unsigned char, blockSize>> message;
    Wiped<std::array<std::uint64_t, words>> sum;
    prepareMessageBlock(message.value);
    for (std::uint32_t blockIndex = 1; outSize > 0; ++blockIndex) {
        // The first round hashes the salt and the block's index through the ordinary interface.
        unsigned char index[4];
        qToBigEndian(blockIndex, index);
        work.value = inner.value;
        if (SHA512_Update(&work.value, salt.data(), std::size_t(salt.size())) != 1 ||
            SHA512_Update(&work.value, index, sizeof index) != 1 ||
            SHA512_Final(message.value.data(), &work.value) != 1)
            return false;
        work.value = outer.value;
        if (SHA512_Update(&work.value, message.value.data(), digestSize) != 1 ||
            SHA512_Final(message.value.data(), &work.value) != 1)
            return false;
        for (std::size_t i = 0; i < words; ++i)
            sum.value[i] = qFromBigEndian<std::uint64_t>(message.value.data() + i * sizeof(std::uint64_t));
        // Every later round: two single blocks over the keyed states, the message kept in place.
        for (int round = 1; round < rounds; ++round) {
            hashBlockInPlace(inner.value, message.value, work.value);
            hashBlockInPlace(outer.value, message.value, work.value);
            for (std::size_t i = 0; i < words; ++i)
                sum.value[i] ^= work.value.h[i];
        }
        unsigned char result[digestSize];
        for (std::size_t i = 0; i < words; ++i)
            qToBigEndian<std::uint64_t>(sum.value[i], result + i * sizeof(std::uint64_t));
        const std::size_t taken = std::min(outSize, digestSize);
        std::memcpy(out, result, taken);
        OPENSSL_cleanse(result, sizeof result);
        out += taken;
        outSize -= taken;
    }
    return true;
}

#endif

} // namespace

bool derive(QByteArrayView secret, QByteArrayView salt, int rounds, unsigned char *out, std::size_t outSize)
{
    if (rounds < 1) {
        OPENSSL_cleanse(out, outSize);
        return false;
    }
#ifndef OPENSSL_NO_DEPRECATED_3_0
    const bool derived = deriveFast(secret, salt, rounds, out, outSize);
#else
    const bool derived = PKCS5_PBKDF2_HMAC(secret.data(), int(secret.size()),
                                           reinterpret_cast<const unsigned char *>(salt.data()),
                                           int(salt.size()), rounds, EVP_sha512(), int(outSize), out) == 1;
#endif
    if (!derived)
        OPENSSL_cleanse(out, outSize);
    return derived;
}

} // namespace Pbkdf2Sha512
