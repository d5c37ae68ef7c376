/*
 * Keeps named secrets in files or the keyring, behind a cache that answers repeated reads. A read
 * looks in m_known under the lock and, on a miss, goes to the queue, where load() asks the
 * backend. A write changes the cache first and queues the backend call, so readers see the new
 * value before it is stored. Absence and failure stay apart all the way up: absence is cached,
 * failure is not. The functions at the end turn hosted secrets and joined links into JSON and
 * back.
 */
#include "app/Live/SecretStore.h"

#include "core/Invite.h"
#include "platform/FileIO.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace velto {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Item names are ours, but a name is never allowed to leave the folder.
bool isItemName(const QString& item)
{
    // An empty name would mean the folder itself, a leading dot covers "..", and a null character
    // would cut the path short in the system calls.
    return !item.isEmpty() && !item.startsWith(u'.') && !item.contains(u'/') && !item.contains(QChar(0));
}

} // namespace

// MARK: Files

FileSecretBackend::FileSecretBackend(QString folder)
    : m_folder(std::move(folder))
{
}

SecretRead FileSecretBackend::read(const QString& item)
{
    if (!isItemName(item))
        return SecretRead::failed(u"not an item name"_s);
    const QByteArray path = QFile::encodeName(QDir(m_folder).filePath(item));
    // With O_NOFOLLOW a symbolic link at the item's name makes the open fail, which is reported as
    // a failure and not as absence.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // ENOENT also covers a folder that was never made, so a first run reads as absent; a
        // denied permission is a failed read.
        if (errno == ENOENT)
            return SecretRead::absent();
        return SecretRead::failed(systemError(errno));
    }
    QFile file;
    // Once this succeeds the QFile closes the descriptor on each return below; when it fails the
    // descriptor is still ours to close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return SecretRead::failed(file.errorString());
    }
    QByteArray bytes = file.readAll();
    // readAll() returns what it got even after an error, so this check keeps a cut-off key from
    // passing for a whole one.
    if (file.error() != QFileDevice::NoError)
        return SecretRead::failed(file.errorString());
    return SecretRead::present(std::move(bytes));
}

std::optional<QString> FileSecretBackend::write(const QString& item, const std::optional<QByteArray>& bytes)
{
    if (!isItemName(item))
        return u"not an item name"_s;
    const QString path = QDir(m_folder).filePath(item);
    if (!bytes) {
        // Deleting an item that is already gone counts as success.
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            return systemError(errno);
        return std::nullopt;
    }
    FileIO::Failure failure;
    if (!FileIO::makeFolders(m_folder, &failure))
        return failure.message;
    // A folder that was already there is made private too: it holds keys.
    if (::chmod(QFile::encodeName(m_folder).constData(), FileIO::privateFolderMode) != 0)
        return systemError(errno);
    if (!FileIO::writeAtomically(path, *bytes, &failure))
        return failure.message;
    return std::nullopt;
}

// MARK: Store

const QString SecretStore::service = u"app.velto.mac.live"_s;
const QStringList SecretStore::items = {u"shared"_s, u"joined"_s, u"endpointKey"_s, u"endpointID"_s};

std::unique_ptr<SecretBackend> SecretStore::systemBackend(const std::optional<QString>& dataFolder)
{
    if (dataFolder)
        return std::make_unique<FileSecretBackend>(QDir(*dataFolder).filePath(u"secrets"_s));
    // Reached only without a data folder, so a run with its own folder neither asks the bus nor
    // uses the keyring.
    if (KeyringSecretBackend::isAvailable())
        return std::make_unique<KeyringSecretBackend>();
    return std::make_unique<FileSecretBackend>(
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
            .filePath(u"velto/secrets"_s));
}

SecretStore::SecretStore(std::unique_ptr<SecretBackend> backend)
    : m_backend(std::move(backend))
{
}

SecretStore::SecretStore(std::function<std::unique_ptr<SecretBackend>()> makeBackend)
{
    m_queue.async([this, make = std::move(makeBackend)] { m_backend = make(); });
}

SecretStore::~SecretStore()
{
    // Queued jobs use this object and its backend, so they must finish while the members still
    // exist.
    flush();
}

void SecretStore::preload(const QStringList& names, std::function<void()> done)
{
    m_queue.async([this, names, done = std::move(done)] {
        for (const QString& name : names)
            load(name);
        if (done)
            done();
    });
}

SecretRead SecretStore::data(const QString& item)
{
    {
        MutexLock lock(m_lock);
        // Two levels: no entry means not asked yet, an entry holding none means known to be
        // absent.
        if (const auto found = m_known.constFind(item); found != m_known.cend())
            return *found ? SecretRead::present(**found) : SecretRead::absent();
    }
    // The reference to item stays valid because sync() returns only after load() has run.
    return m_queue.sync([this, &item] { return load(item); });
}

// On the queue. The lock is not held while the backend is asked, so that
// cached reads never wait for a slow keyring.
SecretRead SecretStore::load(const QString& item)
{
    {
        MutexLock lock(m_lock);
        // Looked up again because an earlier job, such as a preload, may have filled the entry
        // while this one waited.
        if (const auto found = m_known.constFind(item); found != m_known.cend())
            return *found ? SecretRead::present(**found) : SecretRead::absent();
    }
    SecretRead read = m_backend->read(item);
    if (read.isFailed())
        return read;
    MutexLock lock(m_lock);
    // A write made meanwhile is newer than what was read.
    if (!m_known.contains(item))
        m_known.insert(item, read.value());
    return read;
}

void SecretStore::set(const std::optional<QByteArray>& bytes, const QString& item)
{
    quint64 generation = 0;
    {
        MutexLock lock(m_lock);
        if (const auto found = m_known.constFind(item); found != m_known.cend() && *found == bytes)
            return;
        m_known.insert(item, bytes);
        // Say set A takes number 1 and set B number 2. If A's write fails, 1 is not 2 and B stays
        // cached; if B's write fails, the entry is removed.
        generation = ++m_writes[item];
    }
    m_queue.async([this, bytes, item, generation] {
        const std::optional<QString> failure = m_backend->write(item, bytes);
        if (!failure)
            return;
        {
            MutexLock lock(m_lock);
            if (m_writes.value(item) == generation)
                m_known.remove(item);
        }
        // Called with the lock released, so the handler may call set(), which takes it again.
        if (onWriteFailed)
            onWriteFailed(item, *failure);
    });
}

void SecretStore::flush()
{
    m_queue.sync([] {});
}

// MARK: Items

std::optional<QByteArray> bytesFromHex(QStringView hex)
{
    const auto digit = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return u - u'0';
        if (u >= u'a' && u <= u'f')
            return u - u'a' + 10;
        if (u >= u'A' && u <= u'F')
            return u - u'A' + 10;
        return -1;
    };
    // An empty text passes and yields empty bytes, not none.
    if (hex.size() % 2 != 0)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For "a5" the digits are 10 and 5, and 10 << 4 | 5 is 165, the byte 0xa5.
        bytes.append(char(high << 4 | low));
    }
    return bytes;
}

namespace SecretItems {

QByteArray encodeShared(const QMap<QString, QByteArray>& secrets)
{
    QJsonObject object;
    for (auto it = secrets.cbegin(); it != secrets.cend(); ++it)
        object.insert(it.key(), QJsonObject {{u"secret"_s, QString::fromLatin1(it.value().toHex())}});
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QMap<QString, QByteArray>> decodeShared(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    QMap<QString, QByteArray> secrets;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue secret = it.value().toObject().value(u"secret"_s);
        if (!it.value().isObject() || !secret.isString())
            return std::nullopt;
        const auto bytes = bytesFromHex(secret.toString());
        // Bad hexadecimal or a wrong length loses just this entry, while a wrong JSON type above
        // rejects the whole item.
        if (bytes && bytes->size() == Invite::secretBytes)
            secrets.insert(it.key(), *bytes);
    }
    return secrets;
}

QByteArray encodeJoined(const QList<JoinedLink>& links)
{
    QJsonArray array;
    for (const JoinedLink& link : links) {
        QJsonObject object {{u"code"_s, link.code}, {u"title"_s, link.title}};
        if (link.owner)
            object.insert(u"owner"_s, *link.owner);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<JoinedLink>> decodeJoined(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isArray())
        return std::nullopt;
    QList<JoinedLink> links;
    for (const QJsonValue& element : document.array()) {
        const QJsonObject object = element.toObject();
        const QJsonValue code = object.value(u"code"_s);
        const QJsonValue owner = object.value(u"owner"_s);
        const QJsonValue title = object.value(u"title"_s);
        const auto optionalText
            = [](const QJsonValue& v) { return v.isUndefined() || v.isNull() || v.isString(); };
        if (!element.isObject() || !code.isString() || !optionalText(owner) || !optionalText(title))
            return std::nullopt;
        if (!Invite::parse(code.toString()))
            continue;
        // A null or missing title becomes an empty text, whereas a null or missing owner stays
        // none.
        links.append({code.toString(), owner.isString() ? std::optional(owner.toString()) : std::nullopt,
            title.toString()});
    }
    return links;
}

} // namespace SecretItems

} // namespace velto
