// Preloaded into a launched application by bench_Startup: counts the process's key derivations
// (ours and any SQLCipher runs itself from a passphrase) by appending one byte per call to the file
// named in VC_BENCH_DERIVATION_LOG, then derives as asked.
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

extern "C" int PKCS5_PBKDF2_HMAC(const char *pass, int passlen, const unsigned char *salt, int saltlen,
                                 int iter, const EVP_MD *digest, int keylen, unsigned char *out)
{
    using Derive =
        int (*)(const char *, int, const unsigned char *, int, int, const EVP_MD *, int, unsigned char *);
    static const auto next = reinterpret_cast<Derive>(dlsym(RTLD_NEXT, "PKCS5_PBKDF2_HMAC"));
    // SQLCipher also runs PBKDF2 with 2 rounds for each connection's HMAC key: not a key derivation.
    const char *log = getenv("VC_BENCH_DERIVATION_LOG");
    if (log && iter >= 1000) {
        const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            (void)!write(fd, "d", 1);
            close(fd);
        }
    }
    return next ? next(pass, passlen, salt, saltlen, iter, digest, keylen, out) : 0;
}
