/*
 * Agrees an AES-128 key with a peer and uses it to decrypt secrets into buffers that wipe
 * themselves. The calls have an order: create() makes the key pair, the public value goes to the
 * peer, agree() turns the peer's value into m_key, and decrypt() refuses to work until m_agreed is
 * set. OpenSSL failures come back as false or an empty optional. An object that was moved from has
 * neither private key nor agreed key, so both calls fail on it.
 */
#include "Utilities/linux/SecretServiceTransfer.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <memory>
#include <utility>

namespace {

// 1024 bits / 8 = 128 bytes: the longest peer value accepted and the fixed length of the padded
// shared value.
constexpr int primeBytes = 128;

struct BnCtxFree {
    void operator()(BN_CTX *context) const { BN_CTX_free(context); }
};
struct BnClearFree {
    void operator()(BIGNUM *number) const { BN_clear_free(number); }
};
using OwnedBn = std::unique_ptr<BIGNUM, BnClearFree>;

} // namespace

WipedBytes::~WipedBytes()
{
    if (!m_bytes.empty())
        OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
}

// A size equal to or above the current one is ignored, so the vector never reallocates and leaves
// an unwiped copy behind.
void WipedBytes::resize(std::size_t size)
{
    if (size < m_bytes.size()) {
        // The tail is wiped before the vector shrinks, because the destructor only reaches the
        // bytes still within size().
        OPENSSL_cleanse(m_bytes.data() + size, m_bytes.size() - size);
        m_bytes.resize(size);
    }
}

std::optional<SecretServiceTransfer> SecretServiceTransfer::create()
{
    std::unique_ptr<BN_CTX, BnCtxFree> context(BN_CTX_secure_new());
    OwnedBn prime(BN_get_rfc2409_prime_1024(nullptr));
    OwnedBn privateKey(BN_secure_new());
    OwnedBn publicKey(BN_new());
    OwnedBn generator(BN_new());
    if (!context || !prime || !privateKey || !publicKey || !generator || !BN_set_word(generator.get(), 2))
        return std::nullopt;
    // A private exponent in [2, p - 2].
    OwnedBn range(BN_dup(prime.get()));
    // The random number lies in [0, p - 4], as the range p - 3 is exclusive; adding 2 moves it to
    // [2, p - 2].
    if (!range || !BN_sub_word(range.get(), 3) || !BN_priv_rand_range(privateKey.get(), range.get()) ||
        !BN_add_word(privateKey.get(), 2))
        return std::nullopt;
    BN_set_flags(privateKey.get(), BN_FLG_CONSTTIME);
    if (!BN_mod_exp_mont_consttime(publicKey.get(), generator.get(), privateKey.get(), prime.get(),
                                   context.get(), nullptr))
        return std::nullopt;
    QByteArray encoded(BN_num_bytes(publicKey.get()), Qt::Uninitialized);
    BN_bn2bin(publicKey.get(), reinterpret_cast<unsigned char *>(encoded.data()));
    // release() hands both numbers to the new object, whose destructor frees them; until here the
    // smart pointers free them on each early return.
    return SecretServiceTransfer(prime.release(), privateKey.release(), std::move(encoded));
}

SecretServiceTransfer::SecretServiceTransfer(BIGNUM *prime, BIGNUM *privateKey, QByteArray publicKey)
    : m_prime(prime), m_privateKey(privateKey), m_publicKey(std::move(publicKey))
{
}

// The null pointers left in the source turn its destructor's frees into no-ops. The key array is
// copied, not moved, so the source's copy has to be wiped separately.
SecretServiceTransfer::SecretServiceTransfer(SecretServiceTransfer &&other) noexcept
    : m_prime(std::exchange(other.m_prime, nullptr)),
      m_privateKey(std::exchange(other.m_privateKey, nullptr)), m_publicKey(std::move(other.m_publicKey)),
      m_key(other.m_key), m_agreed(std::exchange(other.m_agreed, false))
{
    OPENSSL_cleanse(other.m_key.data(), other.m_key.size());
}

SecretServiceTransfer::~SecretServiceTransfer()
{
    BN_free(m_prime);
    BN_clear_free(m_privateKey);
    OPENSSL_cleanse(m_key.data(), m_key.size());
}

bool SecretServiceTransfer::agree(QByteArrayView servicePublicKey)
{
    // The private key is null after a move. The length limit also keeps the cast to int below in
    // range.
    if (!m_privateKey || servicePublicKey.isEmpty() || servicePublicKey.size() > primeBytes)
        return false;
    std::unique_ptr<BN_CTX, BnCtxFree> context(BN_CTX_secure_new());
    OwnedBn peer(BN_bin2bn(reinterpret_cast<const unsigned char *>(servicePublicKey.data()),
                           int(servicePublicKey.size()), nullptr));
    OwnedBn upper(BN_dup(m_prime));
    OwnedBn shared(BN_secure_new());
    if (!context || !peer || !upper || !shared || !BN_sub_word(upper.get(), 1))
        return false;
    // 0, 1 and p - 1 would give a shared value anyone could guess.
    if (BN_cmp(peer.get(), BN_value_one()) <= 0 || BN_cmp(peer.get(), upper.get()) >= 0)
        return false;
    if (!BN_mod_exp_mont_consttime(shared.get(), peer.get(), m_privateKey, m_prime, context.get(), nullptr))
        return false;
    // The service pads the shared value to the prime's length before deriving the key.
    WipedBytes secret(primeBytes);
    // Padding adds leading zeros: a shared value of 127 bytes becomes one zero byte and those 127.
    // Without it the derivation input would be shorter than the service's and the keys would
    // differ.
    if (BN_bn2binpad(shared.get(), secret.data(), primeBytes) != primeBytes)
        return false;

    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX *derivation = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
    // The derivation context keeps its own reference to the algorithm, so this one can go at once;
    // freeing null is allowed.
    EVP_KDF_free(kdf);
    if (!derivation)
        return false;
    // A writable array, since the parameter constructor takes a non-const char pointer; the length
    // 0 passed with it means "measure the string".
    char digest[] = "SHA256";
    const OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, secret.data(), secret.size()),
        OSSL_PARAM_construct_end(),
    };
    m_agreed = EVP_KDF_derive(derivation, m_key.data(), m_key.size(), parameters) == 1;
    EVP_KDF_CTX_free(derivation);
    if (!m_agreed)
        OPENSSL_cleanse(m_key.data(), m_key.size());
    return m_agreed;
}

std::optional<WipedBytes> SecretServiceTransfer::decrypt(QByteArrayView iv, QByteArrayView encrypted) const
{
    constexpr qsizetype block = 16;
    // PKCS#7 always adds at least one byte, so valid input is a whole, non-zero number of blocks;
    // even an empty secret takes 16 bytes.
    if (!m_agreed || iv.size() != block || encrypted.isEmpty() || encrypted.size() % block != 0)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(EVP_CIPHER_CTX_new(),
                                                                           &EVP_CIPHER_CTX_free);
    if (!cipher || EVP_DecryptInit_ex(cipher.get(), EVP_aes_128_cbc(), nullptr, m_key.data(),
                                      reinterpret_cast<const unsigned char *>(iv.data())) != 1)
        return std::nullopt;
    // The cipher may write up to a block more than it is given before the padding is taken off.
    WipedBytes plain(std::size_t(encrypted.size() + block));
    int written = 0;
    int last = 0;
    if (EVP_DecryptUpdate(cipher.get(), plain.data(), &written,
                          reinterpret_cast<const unsigned char *>(encrypted.data()),
                          int(encrypted.size())) != 1 ||
        EVP_DecryptFinal_ex(cipher.get(), plain.data() + written, &last) != 1)
        return std::nullopt;
    // For 32 encrypted bytes holding a 20-byte secret, the buffer has 48 bytes, the update writes
    // 16, the final step 4, and this cuts it to 20.
    plain.resize(std::size_t(written + last));
    return plain;
}
