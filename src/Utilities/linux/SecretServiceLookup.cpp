#include "Utilities/linux/SecretServiceLookup.h"

#include "Utilities/linux/SecretServiceTransfer.h"

#include <QStringDecoder>

#include <dbus/dbus.h>

#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

const char *const serviceName = "org.freedesktop.secrets";
const char *const servicePath = "/org/freedesktop/secrets";
const char *const serviceInterface = "org.freedesktop.Secret.Service";
const char *const sessionInterface = "org.freedesktop.Secret.Session";
// What GDBus waits by default, so a slow keyring is given as long as before.
constexpr int callTimeoutMs = 25000;

// Maps a D-Bus error name to a fixed status:
//   no bus, no Secret Service, no such object or collection -> noSecretService
//   access denied, authentication failed                     -> accessDenied
//   locked collection or item                                -> keyringLocked
//   anything else                                            -> otherFailure
qint32 statusForErrorName(const char *name)
{
    if (!name)
        return KeychainStatus::otherFailure;
    static const char *const unavailable[] = {
        DBUS_ERROR_SERVICE_UNKNOWN, DBUS_ERROR_NAME_HAS_NO_OWNER, DBUS_ERROR_NO_SERVER,
        DBUS_ERROR_NO_REPLY, // the call timed out
        DBUS_ERROR_DISCONNECTED,    DBUS_ERROR_UNKNOWN_OBJECT,    "org.freedesktop.Secret.Error.NoSuchObject",
    };
    for (const char *candidate : unavailable) {
        if (std::strcmp(name, candidate) == 0)
            return KeychainStatus::noSecretService;
    }
    if (std::strncmp(name, "org.freedesktop.DBus.Error.Spawn.", 33) == 0)
        return KeychainStatus::noSecretService;
    if (std::strcmp(name, DBUS_ERROR_ACCESS_DENIED) == 0 || std::strcmp(name, DBUS_ERROR_AUTH_FAILED) == 0)
        return KeychainStatus::accessDenied;
    if (std::strcmp(name, "org.freedesktop.Secret.Error.IsLocked") == 0)
        return KeychainStatus::keyringLocked;
    return KeychainStatus::otherFailure;
}

KeychainStoreError failure(qint32 status)
{
    return KeychainStoreError::unexpectedStatus(status);
}

// A private connection: closed and released with its owner, never shared with Qt's.
class Connection {
public:
    explicit Connection(DBusConnection *connection) : m_connection(connection) {}
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection()
    {
        if (m_connection) {
            dbus_connection_close(m_connection);
            dbus_connection_unref(m_connection);
        }
    }
    DBusConnection *get() const { return m_connection; }

private:
    DBusConnection *m_connection;
};

class Message {
public:
    explicit Message(DBusMessage *message = nullptr) : m_message(message) {}
    Message(Message &&other) noexcept : m_message(std::exchange(other.m_message, nullptr)) {}
    Message(const Message &) = delete;
    Message &operator=(const Message &) = delete;
    Message &operator=(Message &&) = delete;
    ~Message()
    {
        if (m_message)
            dbus_message_unref(m_message);
    }
    DBusMessage *get() const { return m_message; }

private:
    DBusMessage *m_message;
};

// A call on its way: the reply is awaited once; a call never awaited is cancelled.
class PendingCall {
public:
    PendingCall() = default;
    PendingCall(const PendingCall &) = delete;
    PendingCall &operator=(const PendingCall &) = delete;
    ~PendingCall()
    {
        if (m_call) {
            dbus_pending_call_cancel(m_call);
            dbus_pending_call_unref(m_call);
        }
    }

    bool send(DBusConnection *connection, const Message &call)
    {
        return call.get() &&
               dbus_connection_send_with_reply(connection, call.get(), &m_call, callTimeoutMs) && m_call;
    }

    // The reply, or the status its error (or a lost connection) maps to.
    Expected<Message, KeychainStoreError> reply()
    {
        if (!m_call)
            return unexpected(failure(KeychainStatus::noSecretService));
        dbus_pending_call_block(m_call);
        Message answer(dbus_pending_call_steal_reply(m_call));
        dbus_pending_call_unref(std::exchange(m_call, nullptr));
        if (!answer.get())
            return unexpected(failure(KeychainStatus::otherFailure));
        if (dbus_message_get_type(answer.get()) == DBUS_MESSAGE_TYPE_ERROR)
            return unexpected(failure(statusForErrorName(dbus_message_get_error_name(answer.get()))));
        return answer;
    }

private:
    DBusPendingCall *m_call = nullptr;
};

Message serviceCall(const char *method)
{
    return Message(dbus_message_new_method_call(serviceName, servicePath, serviceInterface, method));
}

bool appendBytes(DBusMessageIter *into, const QByteArray &bytes)
{
    DBusMessageIter array;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    return dbus_message_iter_open_container(into, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE_AS_STRING, &array) &&
           dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_BYTE, &data, int(bytes.size())) &&
           dbus_message_iter_close_container(into, &array);
}

// OpenSession(s algorithm, v input) with our public key as "ay".
Message openSessionCall(const QByteArray &publicKey)
{
    Message call = serviceCall("OpenSession");
    if (!call.get())
        return call;
    DBusMessageIter arguments;
    DBusMessageIter variant;
    dbus_message_iter_init_append(call.get(), &arguments);
    const char *algorithm = SecretServiceTransfer::algorithm;
    if (!dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &algorithm) ||
        !dbus_message_iter_open_container(&arguments, DBUS_TYPE_VARIANT, "ay", &variant) ||
        !appendBytes(&variant, publicKey) || !dbus_message_iter_close_container(&arguments, &variant))
        return Message();
    return call;
}

// SearchItems(a{ss} attributes): only "service" and "account", whoever wrote the item.
Message searchItemsCall(const QByteArray &service, const QByteArray &account)
{
    Message call = serviceCall("SearchItems");
    if (!call.get())
        return call;
    DBusMessageIter arguments;
    DBusMessageIter dictionary;
    dbus_message_iter_init_append(call.get(), &arguments);
    if (!dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{ss}", &dictionary))
        return Message();
    const std::pair<const char *, const char *> attributes[] = {{"service", service.constData()},
                                                                {"account", account.constData()}};
    for (const auto &[name, value] : attributes) {
        DBusMessageIter entry;
        if (!dbus_message_iter_open_container(&dictionary, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) ||
            !dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name) ||
            !dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &value) ||
            !dbus_message_iter_close_container(&dictionary, &entry))
            return Message();
    }
    if (!dbus_message_iter_close_container(&arguments, &dictionary))
        return Message();
    return call;
}

// GetSecrets(ao items, o session).
Message getSecretsCall(const std::vector<const char *> &items, const char *session)
{
    Message call = serviceCall("GetSecrets");
    if (!call.get())
        return call;
    DBusMessageIter arguments;
    DBusMessageIter array;
    dbus_message_iter_init_append(call.get(), &arguments);
    if (!dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, DBUS_TYPE_OBJECT_PATH_AS_STRING,
                                          &array))
        return Message();
    for (const char *item : items) {
        if (!dbus_message_iter_append_basic(&array, DBUS_TYPE_OBJECT_PATH, &item))
            return Message();
    }
    if (!dbus_message_iter_close_container(&arguments, &array) ||
        !dbus_message_iter_append_basic(&arguments, DBUS_TYPE_OBJECT_PATH, &session))
        return Message();
    return call;
}

QByteArrayView byteArray(DBusMessageIter *at)
{
    if (dbus_message_iter_get_arg_type(at) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(at) != DBUS_TYPE_BYTE)
        return {};
    DBusMessageIter bytes;
    dbus_message_iter_recurse(at, &bytes);
    const unsigned char *data = nullptr;
    int length = 0;
    dbus_message_iter_get_fixed_array(&bytes, &data, &length);
    return QByteArrayView(reinterpret_cast<const char *>(data), length);
}

// The paths of an "ao" argument; they point into the message.
bool objectPaths(DBusMessageIter *at, std::vector<const char *> *paths)
{
    if (dbus_message_iter_get_arg_type(at) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(at) != DBUS_TYPE_OBJECT_PATH)
        return false;
    DBusMessageIter element;
    dbus_message_iter_recurse(at, &element);
    while (dbus_message_iter_get_arg_type(&element) == DBUS_TYPE_OBJECT_PATH) {
        const char *path = nullptr;
        dbus_message_iter_get_basic(&element, &path);
        paths->push_back(path);
        dbus_message_iter_next(&element);
    }
    return true;
}

struct OpenedSession {
    QByteArrayView servicePublicKey;
    const char *path = nullptr;
};

// OpenSession's reply: (v output = "ay" service public key, o session).
bool parseOpenSession(const Message &reply, OpenedSession *session)
{
    DBusMessageIter arguments;
    if (!dbus_message_iter_init(reply.get(), &arguments) ||
        dbus_message_iter_get_arg_type(&arguments) != DBUS_TYPE_VARIANT)
        return false;
    DBusMessageIter variant;
    dbus_message_iter_recurse(&arguments, &variant);
    session->servicePublicKey = byteArray(&variant);
    if (!dbus_message_iter_next(&arguments) ||
        dbus_message_iter_get_arg_type(&arguments) != DBUS_TYPE_OBJECT_PATH)
        return false;
    dbus_message_iter_get_basic(&arguments, &session->path);
    // The "plain" algorithm answers with an empty key and "/" as its session; this one never does.
    return !session->servicePublicKey.isEmpty() && std::strcmp(session->path, "/") != 0;
}

struct EncryptedSecret {
    QByteArrayView iv;
    QByteArrayView value;
};

// GetSecrets' reply, a{o(oayays)}: the secret of `item`, when it is there.
bool findSecret(const Message &reply, const char *item, EncryptedSecret *secret)
{
    DBusMessageIter arguments;
    if (!dbus_message_iter_init(reply.get(), &arguments) ||
        dbus_message_iter_get_arg_type(&arguments) != DBUS_TYPE_ARRAY)
        return false;
    DBusMessageIter entries;
    dbus_message_iter_recurse(&arguments, &entries);
    for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&entries)) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&entries, &entry);
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_OBJECT_PATH)
            continue;
        const char *path = nullptr;
        dbus_message_iter_get_basic(&entry, &path);
        if (std::strcmp(path, item) != 0 || !dbus_message_iter_next(&entry) ||
            dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRUCT)
            continue;
        DBusMessageIter fields;
        dbus_message_iter_recurse(&entry, &fields);
        // (o session, ay parameters, ay value, s content type); the content type is not used.
        if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_OBJECT_PATH ||
            !dbus_message_iter_next(&fields))
            return false;
        if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_ARRAY)
            return false;
        secret->iv = byteArray(&fields);
        if (!dbus_message_iter_next(&fields) || dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_ARRAY)
            return false;
        secret->value = byteArray(&fields);
        return true;
    }
    return false;
}

// Session.Close, not waited for: the service also drops the session when the connection closes.
void closeSession(DBusConnection *connection, const char *session)
{
    Message call(dbus_message_new_method_call(serviceName, session, sessionInterface, "Close"));
    if (!call.get())
        return;
    dbus_message_set_no_reply(call.get(), true);
    if (dbus_connection_send(connection, call.get(), nullptr))
        dbus_connection_flush(connection);
}

} // namespace

Expected<std::optional<QString>, KeychainStoreError> lookUpSecretServiceItem(const QString &service,
                                                                             const QString &account)
{
    // Making the key pair (the first use of libcrypto in the process pays for its set-up) takes
    // about as long as connecting: the two run side by side.
    std::optional<SecretServiceTransfer> transfer;
    auto makeKeyPair = [&transfer] {
        if (std::optional<SecretServiceTransfer> made = SecretServiceTransfer::create())
            transfer.emplace(std::move(*made));
    };
    std::thread keyPair;
    try {
        keyPair = std::thread(makeKeyPair);
    } catch (const std::system_error &) {
        makeKeyPair();
    }
    struct Joiner {
        std::thread &thread;
        ~Joiner()
        {
            if (thread.joinable())
                thread.join();
        }
    } joiner{keyPair};

    DBusError error;
    dbus_error_init(&error);
    Connection connection(dbus_bus_get_private(DBUS_BUS_SESSION, &error));
    dbus_error_free(&error);
    // Failing to reach the session bus at all.
    if (!connection.get())
        return unexpected(failure(KeychainStatus::noSecretService));
    // A bus that goes away must fail this call, not end the program.
    dbus_connection_set_exit_on_disconnect(connection.get(), false);

    // The search needs no session: it goes out first, and neither reply is awaited before both calls
    // are sent.
    PendingCall search;
    if (!search.send(connection.get(), searchItemsCall(service.toUtf8(), account.toUtf8())))
        return unexpected(failure(KeychainStatus::otherFailure));
    if (keyPair.joinable())
        keyPair.join();
    if (!transfer)
        return unexpected(failure(KeychainStatus::otherFailure));
    PendingCall openSession;
    if (!openSession.send(connection.get(), openSessionCall(transfer->publicKey())))
        return unexpected(failure(KeychainStatus::otherFailure));

    auto opened = openSession.reply();
    auto found = search.reply();
    OpenedSession session;
    const bool sessionParsed = opened && parseOpenSession(*opened, &session);
    // Whatever else fails, a session that was made is closed again.
    struct SessionCloser {
        DBusConnection *connection;
        const char *path;
        ~SessionCloser()
        {
            if (path)
                closeSession(connection, path);
        }
    } closer{connection.get(), sessionParsed ? session.path : nullptr};

    if (!found)
        return unexpected(std::move(found.error()));
    if (!opened)
        return unexpected(std::move(opened.error()));

    // SearchItems answers (ao unlocked, ao locked).
    std::vector<const char *> unlocked;
    std::vector<const char *> locked;
    DBusMessageIter arguments;
    if (!dbus_message_iter_init(found->get(), &arguments) || !objectPaths(&arguments, &unlocked) ||
        !dbus_message_iter_next(&arguments) || !objectPaths(&arguments, &locked))
        return unexpected(failure(KeychainStatus::otherFailure));
    if (unlocked.empty()) {
        // A locked item is there: say so rather than that there is none.
        if (!locked.empty())
            return unexpected(failure(KeychainStatus::keyringLocked));
        return std::optional<QString>();
    }

    // Secrets only ever travel encrypted: a session that cannot be agreed fails the read. The key
    // is derived while the service answers.
    if (!sessionParsed)
        return unexpected(failure(KeychainStatus::otherFailure));
    PendingCall getSecrets;
    if (!getSecrets.send(connection.get(), getSecretsCall(unlocked, session.path)))
        return unexpected(failure(KeychainStatus::otherFailure));
    if (!transfer->agree(session.servicePublicKey))
        return unexpected(failure(KeychainStatus::otherFailure));
    auto secrets = getSecrets.reply();
    if (!secrets)
        return unexpected(std::move(secrets.error()));

    for (const char *item : unlocked) {
        EncryptedSecret encrypted;
        if (!findSecret(*secrets, item, &encrypted))
            continue;
        const std::optional<WipedBytes> plain = transfer->decrypt(encrypted.iv, encrypted.value);
        if (!plain)
            return unexpected(failure(KeychainStatus::otherFailure));
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(
            QByteArrayView(reinterpret_cast<const char *>(plain->data()), qsizetype(plain->size())));
        if (decoder.hasError())
            return unexpected(KeychainStoreError::invalidData());
        return std::optional<QString>(std::move(text));
    }
    // The unlocked items' secrets did not arrive (locked in between): a failure, never "no such item".
    return unexpected(failure(locked.empty() ? KeychainStatus::otherFailure : KeychainStatus::keyringLocked));
}
