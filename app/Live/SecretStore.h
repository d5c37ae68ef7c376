#pragma once

#include "platform/SerialQueue.h"
#include "platform/Threading.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velto {

// One read of an item: its bytes, its absence, or a failure to tell, which
// callers must never take for absence (an endpoint key read as absent would
// be replaced, and every link handed out with the old one would die).
struct SecretRead {
    enum class State { present, absent, failed };
    State state = State::absent;
    QByteArray bytes;
    // Why a read failed; never holds the secret.
    QString error;

    static SecretRead present(QByteArray bytes) { return {State::present, std::move(bytes), {}}; }
    static SecretRead absent() { return {}; }
    static SecretRead failed(QString error) { return {State::failed, {}, std::move(error)}; }

    bool isPresent() const { return state == State::present; }
    bool isAbsent() const { return state == State::absent; }
    bool isFailed() const { return state == State::failed; }
    // The bytes, none when absent or unreadable.
    std::optional<QByteArray> value() const { return isPresent() ? std::optional(bytes) : std::nullopt; }
    bool operator==(const SecretRead&) const = default;
};

// Where the items live. Calls may block (a keyring that hangs); the store
// makes them off the main thread, one at a time.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;
    virtual SecretRead read(const QString& item) = 0;
    // Stores the bytes, or deletes the item when there are none; the reason
    // when it failed.
    virtual std::optional<QString> write(const QString& item, const std::optional<QByteArray>& bytes) = 0;
};

// Files in a private folder: the folder 0700, each file 0600.
class FileSecretBackend final : public SecretBackend {
public:
    explicit FileSecretBackend(QString folder);
    const QString& folder() const { return m_folder; }
    SecretRead read(const QString& item) override;
    std::optional<QString> write(const QString& item, const std::optional<QByteArray>& bytes) override;

private:
    QString m_folder;
};

// The Secret Service: items of the service "app.velto.mac.live", one per
// account name, through the keyring module (libsecret), loaded at the first
// read or write. A module that cannot be loaded fails every read and write:
// items the keyring holds are never taken for absent.
class KeyringSecretBackend final : public SecretBackend {
public:
    static const QString busName;
    // Whether a Secret Service answers on the session bus, asked with a
    // short time-out so that a missing or hung bus costs little.
    static bool isAvailable(int timeoutMilliseconds = 500);

    KeyringSecretBackend();
    ~KeyringSecretBackend() override;

    SecretRead read(const QString& item) override;
    std::optional<QString> write(const QString& item, const std::optional<QByteArray>& bytes) override;

private:
    SecretBackend* keyring();

    std::unique_ptr<SecretBackend> m_keyring;
};

// The keyring module's interface object.
class KeyringModule {
public:
    // The items of `service` in the Secret Service, with no check that one answers.
    virtual std::unique_ptr<SecretBackend> make(const QString& service) const = 0;

protected:
    ~KeyringModule() = default;
};

// The few values live sharing keeps across launches: the secrets of hosted
// notes, the joined links and the endpoint's private key. A cache in front
// of the backend makes repeated reads free and lets the items be read once,
// off the main thread, at start-up; writes that change nothing cost nothing.
// Every backend call runs on the store's own queue, never on the caller's
// thread: the main thread reads only what preload() cached.
class SecretStore {
public:
    static const QString service;
    static const QStringList items;

    // The store for this run: files in the "secrets" folder of the run's data
    // folder when it names one, else the Secret Service when one answers, else files
    // in a private folder of the user's data. Asks the bus: call it off the
    // main thread.
    static std::unique_ptr<SecretBackend> systemBackend(const std::optional<QString>& dataFolder);

    explicit SecretStore(std::unique_ptr<SecretBackend> backend);
    // The backend is made on the store's queue, before anything else runs
    // there, so that choosing it (asking the bus) never holds the caller.
    explicit SecretStore(std::function<std::unique_ptr<SecretBackend>()> makeBackend);
    ~SecretStore();
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    // A write that failed, on the store's queue; the item is no longer
    // cached, so the next read asks the backend again. Set it before writing.
    std::function<void(const QString& item, const QString& error)> onWriteFailed;

    // Reads the items into the cache on the store's queue, then calls done there.
    void preload(const QStringList& names, std::function<void()> done);

    // Waits for the backend unless the item is cached. A failed read is not
    // cached: it is asked again next time.
    SecretRead data(const QString& item);
    // Caches the new value at once and writes it on the store's queue; an
    // unchanged value is not written again.
    void set(const std::optional<QByteArray>& bytes, const QString& item);
    // Waits until every write queued so far has been made.
    void flush();

private:
    SecretRead load(const QString& item);

    // Touched only on the queue.
    std::unique_ptr<SecretBackend> m_backend;
    Mutex m_lock;
    // Item to its bytes, or to none when absent.
    QHash<QString, std::optional<QByteArray>> m_known VELTO_GUARDED_BY(m_lock);
    // Bumped at every write, so a failed write forgets only its own value.
    QHash<QString, quint64> m_writes VELTO_GUARDED_BY(m_lock);
    SerialQueue m_queue {QStringLiteral("app.velto.secrets")};
};

// Bytes from hexadecimal digits of either case; none for an odd count or a
// pair that is not hexadecimal.
std::optional<QByteArray> bytesFromHex(QStringView hex);

// The two JSON items, written compact with sorted keys.
namespace SecretItems {

// "shared": note id to the note's 10-byte invite secret.
QByteArray encodeShared(const QMap<QString, QByteArray>& secrets);
// None when the item is not a JSON object of objects with a "secret" text;
// members whose secret is not 10 bytes of hexadecimal are skipped.
std::optional<QMap<QString, QByteArray>> decodeShared(const QByteArray& json);

struct JoinedLink {
    QString code;
    std::optional<QString> owner;
    QString title;
    bool operator==(const JoinedLink&) const = default;
};
// "joined": the links in order.
QByteArray encodeJoined(const QList<JoinedLink>& links);
// None when the item is not an array of objects each with a "code" text;
// links whose code is not an invite are skipped.
std::optional<QList<JoinedLink>> decodeJoined(const QByteArray& json);

} // namespace SecretItems

} // namespace velto
