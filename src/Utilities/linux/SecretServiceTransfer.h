#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <openssl/bn.h>

#include <array>
#include <optional>
#include <vector>

// Plain bytes that are wiped before their memory is given back.
class WipedBytes {
public:
    WipedBytes() = default;
    explicit WipedBytes(std::size_t size) : m_bytes(size) {}
    WipedBytes(const WipedBytes &) = delete;
    WipedBytes &operator=(const WipedBytes &) = delete;
    WipedBytes(WipedBytes &&) = default;
    WipedBytes &operator=(WipedBytes &&) = delete;
    ~WipedBytes();

    unsigned char *data() { return m_bytes.data(); }
    const unsigned char *data() const { return m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }
    void resize(std::size_t size); // only ever shrinks the bytes in use; the memory is wiped at the end

private:
    std::vector<unsigned char> m_bytes;
};

// The client side of the Secret Service's "dh-ietf1024-sha256-aes128-cbc-pkcs7" transfer
// encryption: a Diffie-Hellman exchange over the 1024-bit MODP group of RFC 2409 (generator 2),
// HKDF-SHA256 without salt or info over the padded shared value giving an AES-128 key, and
// AES-128-CBC with PKCS#7 padding for each secret, its IV sent beside it.
class SecretServiceTransfer {
public:
    static constexpr const char *algorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";

    // A fresh key pair; nothing when it cannot be made.
    static std::optional<SecretServiceTransfer> create();

    SecretServiceTransfer(SecretServiceTransfer &&other) noexcept;
    SecretServiceTransfer(const SecretServiceTransfer &) = delete;
    SecretServiceTransfer &operator=(const SecretServiceTransfer &) = delete;
    SecretServiceTransfer &operator=(SecretServiceTransfer &&) = delete;
    ~SecretServiceTransfer();

    // Our public value, unsigned big-endian, for OpenSession.
    const QByteArray &publicKey() const { return m_publicKey; }
    // Derives the AES key from the service's public value. False when that value is out of range.
    bool agree(QByteArrayView servicePublicKey);
    // The plain secret, or nothing when the bytes do not decrypt under the agreed key.
    std::optional<WipedBytes> decrypt(QByteArrayView iv, QByteArrayView encrypted) const;

private:
    SecretServiceTransfer(BIGNUM *prime, BIGNUM *privateKey, QByteArray publicKey);

    BIGNUM *m_prime = nullptr;
    BIGNUM *m_privateKey = nullptr;
    QByteArray m_publicKey;
    std::array<unsigned char, 16> m_key{};
    bool m_agreed = false;
};
