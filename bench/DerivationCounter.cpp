// Preloaded into a launched application by bench_Startup: counts the process's key derivations
// (ours and any SQLCipher runs itself from a passphrase) by appending one byte per derivation to the
// file named in VC_BENCH_DERIVATION_LOG, then derives as asked.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <atomic>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace {

// The application's own derivation runs two SHA-512 blocks per round: this many for one key.
constexpr long transformsPerDerivation = 2L * (256000 - 1);

void countDerivation()
{
    const char *log = getenv("VC_BENCH_DERIVATION_LOG");
    if (!log)
        return;
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)!write(fd, "d", 1);
        close(fd);
    }
}

} // namespace

extern "C" int PKCS5_PBKDF2_HMAC(const char *pass, int passlen, const unsigned char *salt, int saltlen,
                                 int iter, const EVP_MD *digest, int keylen, unsigned char *out)
{
    using Derive =
        int (*)(const char *, int, const unsigned char *, int, int, const EVP_MD *, int, unsigned char *);
    static const auto next = reinterpret_cast<Derive>(dlsym(RTLD_NEXT, "PKCS5_PBKDF2_HMAC"));
    // SQLCipher also runs PBKDF2 with 2 rounds for each connection's HMAC key: not a key derivation.
    if (iter >= 1000)
        countDerivation();
    return next ? next(pass, passlen, salt, saltlen, iter, digest, keylen, out) : 0;
}

// Only the application's derivation calls the single-block transform (OpenSSL's own hashing uses
// its internal one): every full derivation's worth of blocks is one derivation.
extern "C" void SHA512_Transform(SHA512_CTX *context, const unsigned char *data)
{
    using Transform = void (*)(SHA512_CTX *, const unsigned char *);
    static const auto next = reinterpret_cast<Transform>(dlsym(RTLD_NEXT, "SHA512_Transform"));
    static std::atomic<long> transforms{0};
    if (transforms.fetch_add(1, std::memory_order_relaxed) % transformsPerDerivation ==
        transformsPerDerivation - 1)
        countDerivation();
    if (next)
        next(context, data);
}
