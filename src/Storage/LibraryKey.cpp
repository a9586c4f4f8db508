#include "Storage/LibraryKey.h"

#include "Storage/PlaintextDatabaseConversion.h"
#include "Storage/Sql/DatabaseConnection.h"
#include "Utilities/Pbkdf2Sha512.h"
#include "Utilities/SecureRandom.h"

#include <QFile>

#include <atomic>
#include <cctype>

namespace LibraryKey {

namespace {

std::atomic<int> derivations{0};
thread_local int derivationsOnThisThread = 0;

// SQLCipher takes a key written x'<64 hex digits>' or x'<96 hex digits>' (key, then salt) as the key
// itself, never as a passphrase to derive from.
bool isRawKey(const QString &key)
{
    if ((key.size() != 3 + 2 * keySize && key.size() != 3 + 2 * (keySize + saltSize)) ||
        !key.startsWith(QLatin1String("x'")) || !key.endsWith(QLatin1Char('\'')))
        return false;
    for (qsizetype i = 2; i < key.size() - 1; ++i) {
        if (!isxdigit(key.at(i).toLatin1()))
            return false;
    }
    return true;
}

} // namespace

std::optional<QByteArray> fileSalt(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(saltSize);
    if (head.size() != saltSize)
        return std::nullopt;
    return head;
}

std::optional<QString> rawKey(const QString &passphrase, const QByteArray &salt)
{
    if (salt.size() != saltSize)
        return std::nullopt;
    derivations.fetch_add(1, std::memory_order_relaxed);
    ++derivationsOnThisThread;
    const QByteArray secret = passphrase.toUtf8();
    QByteArray key(keySize, '\0');
    if (!Pbkdf2Sha512::derive(secret, salt, derivationRounds, reinterpret_cast<unsigned char *>(key.data()),
                              std::size_t(key.size())))
        return std::nullopt;
    return QStringLiteral("x'%1%2'").arg(QString::fromLatin1(key.toHex()), QString::fromLatin1(salt.toHex()));
}

QString connectionKey(const QString &path, const QString &passphrase)
{
    if (isRawKey(passphrase))
        return passphrase;
    // Its salt cannot be read while a connection of this process holds the file (see
    // DatabaseConnection::isFileOpenInProcess): each connection derives the key itself then.
    if (DatabaseConnection::isFileOpenInProcess(path))
        return passphrase;
    std::optional<QByteArray> salt;
    const auto plaintext = PlaintextDatabaseConversion::isPlaintextDatabase(path);
    if (!QFile::exists(path) || QFile(path).size() < saltSize || (plaintext && *plaintext)) {
        const SecureRandom::Result random = SecureRandom::bytes(saltSize);
        if (random.errorCode == 0)
            salt = random.bytes;
    } else {
        salt = fileSalt(path);
    }
    if (!salt)
        return passphrase;
    return rawKey(passphrase, *salt).value_or(passphrase);
}

int derivationCount()
{
    return derivations.load(std::memory_order_relaxed);
}

int derivationCountOnThisThread()
{
    return derivationsOnThisThread;
}

} // namespace LibraryKey
