#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The key every connection of a library is given. Keyed with the passphrase, SQLCipher stretches it
// with 256,000 rounds of PBKDF2 for each connection (about 0.2 s each); the same derivation runs here
// once per opening, and each connection gets its result in SQLCipher's raw-key form together with
// the file's salt. The file stays exactly what the passphrase makes: one made before opens with
// this key, and one made with this key opens with the passphrase alone.
namespace LibraryKey {

inline constexpr int saltSize = 16;
inline constexpr int keySize = 32;
// SQLCipher 4's default key derivation: PBKDF2-HMAC-SHA512 over the passphrase's UTF-8 bytes.
inline constexpr int derivationRounds = 256000;

// The salt SQLCipher finds in the file: its first 16 bytes. Nothing when the file is missing or
// shorter (SQLCipher then makes a random one), or cannot be read.
std::optional<QByteArray> fileSalt(const QString &path);

// SQLCipher's raw-key text "x'<64 hex digits of the key><32 hex digits of the salt>'" for the
// passphrase and a 16-byte salt; nothing when the derivation fails. Secret: never log it.
std::optional<QString> rawKey(const QString &passphrase, const QByteArray &salt);

// What the connections of the library at `path` are keyed with: the raw key under the file's salt,
// or under a new salt when there is no file yet or a plaintext one (whose encrypted copy is a new
// file). A new salt reaches the file with its first write. When no salt can be had, the passphrase
// itself, which SQLCipher derives as before. A key already in SQLCipher's raw form is used as it is,
// as SQLCipher would (a test opens copies of one file under one key this way, without deriving).
QString connectionKey(const QString &path, const QString &passphrase);

// Derivations run by this process so far, and by the calling thread.
int derivationCount();
int derivationCountOnThisThread();

} // namespace LibraryKey
