/*
 * Tests secrets from the caching SecretStore down to the backends that hold them and the text
 * formats they are stored in. The store tests put a FakeBackend behind SecretStore and look into
 * its shared State to see which calls got past the cache. Preloads and writes are queued, so a
 * test calls flush() before it checks what they did. The file tests work on real files in a
 * temporary folder, and the format tests compare exact bytes and decode them back.
 */
#include "app/Live/SecretStore.h"

#include "core/Invite.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace velto;
using velto::test::TempDir;
using namespace Qt::StringLiterals;

namespace {

// Items in memory, every call recorded, failures on demand.
class FakeBackend final : public SecretBackend {
public:
    // Shared between the test and the backend, because the store owns the backend and the test
    // could not reach it otherwise. It has no lock, so touch it only when the store has no work
    // pending, as after flush().
    struct State {
        QHash<QString, QByteArray> items;
        QStringList calls;
        QSet<QString> failReads;
        QSet<QString> failWrites;
    };

    explicit FakeBackend(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }

    SecretRead read(const QString& item) override
    {
        // Recorded before the failure check, so refused attempts count as calls too.
        m_state->calls.append(u"read "_s + item);
        if (m_state->failReads.contains(item))
            return SecretRead::failed(u"the keyring is locked"_s);
        const auto found = m_state->items.constFind(item);
        return found == m_state->items.cend() ? SecretRead::absent() : SecretRead::present(*found);
    }

    // The two optionals mean different things: no bytes asks for a deletion, while no returned
    // string means success.
    std::optional<QString> write(const QString& item, const std::optional<QByteArray>& bytes) override
    {
        m_state->calls.append((bytes ? u"write "_s : u"delete "_s) + item);
        // Returns before the items change, so a refused write leaves the old value in place.
        if (m_state->failWrites.contains(item))
            return u"the keyring refused"_s;
        if (bytes)
            m_state->items.insert(item, *bytes);
        else
            m_state->items.remove(item);
        return std::nullopt;
    }

private:
    std::shared_ptr<State> m_state;
};

class Store : public ::testing::Test {
protected:
    std::shared_ptr<FakeBackend::State> backend = std::make_shared<FakeBackend::State>();
    SecretStore store {std::make_unique<FakeBackend>(backend)};
};

TEST_F(Store, ReadsAndUnchangedWritesAreServedFromTheCache)
{
    backend->items.insert(u"endpointKey"_s, QByteArray(32, 'k'));
    EXPECT_TRUE(store.data(u"shared"_s).isAbsent());
    EXPECT_TRUE(store.data(u"shared"_s).isAbsent());
    EXPECT_EQ(store.data(u"endpointKey"_s).value(), QByteArray(32, 'k'));
    EXPECT_EQ(store.data(u"endpointKey"_s).value(), QByteArray(32, 'k'));
    // The store already knows that "shared" is absent and what "endpointKey" holds, so neither set
    // reaches the backend. "joined" was never read, so its first set is written and the second,
    // equal to it, is dropped. That leaves two reads and one write.
    store.set(std::nullopt, u"shared"_s);
    store.set(QByteArray(32, 'k'), u"endpointKey"_s);
    store.set("[]", u"joined"_s);
    store.set("[]", u"joined"_s);
    store.flush();
    EXPECT_EQ(backend->calls, QStringList({u"read shared"_s, u"read endpointKey"_s, u"write joined"_s}));
    EXPECT_EQ(store.data(u"joined"_s).value(), "[]");
}

TEST_F(Store, PreloadReadsEveryItemInOrderOffTheCallersThread)
{
    // Atomic because the completion may run on another thread.
    std::atomic<bool> done = false;
    store.preload(SecretStore::items, [&] { done = true; });
    store.flush();
    EXPECT_TRUE(done);
    EXPECT_EQ(backend->calls,
        QStringList({u"read shared"_s, u"read joined"_s, u"read endpointKey"_s, u"read endpointID"_s}));
    store.data(u"endpointID"_s);
    // Still four calls: the preload filled the cache, so this read did not go to the backend.
    EXPECT_EQ(backend->calls.size(), 4);
}

TEST(SecretStoreChoice, ChoosingTheBackendDoesNotHoldTheCaller)
{
    // The choice asks the bus, which may hang: it stays shut until let go.
    std::mutex lock;
    // The lock, the condition and the flag are declared before the store because its factory uses
    // them by reference, so they have to outlive it.
    std::condition_variable opened;
    bool open = false;
    const auto state = std::make_shared<FakeBackend::State>();
    state->items.insert(u"joined"_s, "[]");
    // The factory blocks until `open` is set further down. If the store called it on this thread,
    // the test would hang here rather than fail.
    SecretStore store([&]() -> std::unique_ptr<SecretBackend> {
        std::unique_lock guard(lock);
        opened.wait(guard, [&] { return open; });
        return std::make_unique<FakeBackend>(state);
    });
    std::atomic<bool> loaded = false;
    store.preload({u"joined"_s}, [&] { loaded = true; });
    store.set("{}", u"shared"_s);
    // Both requests were accepted with no backend yet, and neither can have finished.
    EXPECT_FALSE(loaded);
    {
        // Set under the lock so that the waiting thread cannot check the flag, miss the change and
        // then sleep through the notification.
        std::lock_guard guard(lock);
        open = true;
    }
    opened.notify_all();
    store.flush();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(store.data(u"joined"_s).value(), "[]");
    // The requests made while waiting are carried out in the order they were made.
    EXPECT_EQ(state->calls, QStringList({u"read joined"_s, u"write shared"_s}));
}

TEST_F(Store, AFailedReadIsNotAbsenceAndIsAskedAgain)
{
    backend->items.insert(u"endpointKey"_s, QByteArray(32, 'k'));
    backend->failReads.insert(u"endpointKey"_s);
    const SecretRead failed = store.data(u"endpointKey"_s);
    EXPECT_TRUE(failed.isFailed());
    EXPECT_FALSE(failed.isAbsent());
    // value() is empty for a failed read just as for an absent item. Callers must check isFailed()
    // before they take a missing value to mean that nothing is stored.
    EXPECT_EQ(failed.value(), std::nullopt);
    EXPECT_EQ(failed.error, u"the keyring is locked"_s);

    backend->failReads.clear();
    EXPECT_EQ(store.data(u"endpointKey"_s).value(), QByteArray(32, 'k'));
    // Two calls for the same item: a failure is not cached, whereas an absence is.
    EXPECT_EQ(backend->calls, QStringList({u"read endpointKey"_s, u"read endpointKey"_s}));
}

TEST_F(Store, AFailedWriteIsReportedAndNotKeptAsWritten)
{
    backend->items.insert(u"joined"_s, "[old]");
    QStringList failures;
    store.onWriteFailed
        = [&](const QString& item, const QString& error) { failures.append(item + u": "_s + error); };
    // Puts "[old]" in the cache first, so the later read shows whether the failed write left
    // anything behind.
    EXPECT_EQ(store.data(u"joined"_s).value(), "[old]");
    backend->failWrites.insert(u"joined"_s);
    store.set("[new]", u"joined"_s);
    store.flush();
    EXPECT_EQ(failures, QStringList {u"joined: the keyring refused"_s});
    EXPECT_EQ(store.data(u"joined"_s).value(), "[old]") << "the next read asks the backend again";

    // Writing the same value again is tried again, not skipped as unchanged.
    backend->failWrites.clear();
    // Had the failed value stayed cached, this set would count as unchanged and "[new]" would
    // never be stored.
    store.set("[new]", u"joined"_s);
    store.flush();
    EXPECT_EQ(backend->items.value(u"joined"_s), "[new]");
}

// MARK: Files

class Files : public ::testing::Test {
protected:
    TempDir temp;
    // Two levels that do not exist yet, so the first write has to make the parent as well.
    QString folder = QDir(temp.path()).filePath(u"data/secrets"_s);
    FileSecretBackend files {folder};
};

// Keeps the permission bits and drops the file type. A path that cannot be read gives 0, which
// matches none of the expected modes.
unsigned modeOf(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST_F(Files, ItemsArePrivateFilesInAPrivateFolderMadeAtTheFirstWrite)
{
    EXPECT_TRUE(files.read(u"endpointKey"_s).isAbsent());
    // Reading must not create the folder.
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Under this mask a folder made with default modes would be 0755 and a file 0644, so 0700 and
    // 0600 can only come from the backend itself. The mask belongs to the whole process and is put
    // back afterwards.
    const mode_t oldMask = ::umask(022);
    ASSERT_EQ(files.write(u"endpointKey"_s, QByteArray(32, '\xee')), std::nullopt);
    ::umask(oldMask);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(QDir(folder).filePath(u"endpointKey"_s)), 0600u);
    EXPECT_EQ(files.read(u"endpointKey"_s), SecretRead::present(QByteArray(32, '\xee')));

    ASSERT_EQ(files.write(u"endpointKey"_s, std::nullopt), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(u"endpointKey"_s)));
    EXPECT_TRUE(files.read(u"endpointKey"_s).isAbsent());
    EXPECT_EQ(files.write(u"endpointKey"_s, std::nullopt), std::nullopt)
        << "deleting an absent item is no failure";
}

TEST_F(Files, AnOpenFolderIsMadePrivateAndAnUnreadableItemIsAFailure)
{
    // The folder is already there and open to others, so the write has to tighten it rather than
    // rely on having created it.
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ASSERT_EQ(files.write(u"shared"_s, "{}"), std::nullopt);
    EXPECT_EQ(modeOf(folder), 0700u);

    // A folder in the item's place exists but cannot be read as a file, even by root, whom
    // permission bits would not stop.
    ASSERT_TRUE(QDir(folder).mkdir(u"joined"_s));
    const SecretRead read = files.read(u"joined"_s);
    EXPECT_TRUE(read.isFailed());
    EXPECT_FALSE(read.error.isEmpty());
    // An item name may not lead out of the folder. Nothing exists at that path, yet the answer is
    // a failure and not an absence.
    EXPECT_TRUE(files.read(u"../shared"_s).isFailed());
}

TEST(SecretStoreBackend, DevelopmentDataKeepsItemsInItsSecretsFolder)
{
    TempDir temp;
    const auto backend = SecretStore::systemBackend(temp.path());
    const auto* files = dynamic_cast<FileSecretBackend*>(backend.get());
    ASSERT_TRUE(files);
    EXPECT_EQ(files->folder(), QDir(temp.path()).filePath(u"secrets"_s));
}

TEST(SecretStoreBackend, WithoutASecretServiceTheKeyringFailsClearly)
{
    // With a real service present the test would read and write the user's own keyring, so it is
    // skipped.
    if (KeyringSecretBackend::isAvailable())
        GTEST_SKIP() << "a Secret Service answers here; its items are not touched";
    KeyringSecretBackend keyring;
    const SecretRead read = keyring.read(u"endpointKey"_s);
    EXPECT_TRUE(read.isFailed());
    EXPECT_EQ(read.error, u"no Secret Service answers on the session bus"_s);
    const auto failure = keyring.write(u"endpointKey"_s, QByteArray("secret-bytes"));
    ASSERT_TRUE(failure);
    // The error text may be shown or logged, so it must not carry the secret.
    EXPECT_FALSE(failure->contains(u"secret-bytes"_s));
}

// MARK: Formats

TEST(SecretItems, HexReadsPairsOfEitherCase)
{
    // An empty string is valid and gives empty bytes, while an odd length is refused. The sign,
    // the space and the Arabic-Indic digits are there because general number parsers may accept
    // them. "\xff\x00" needs its length, or it would end at the zero byte.
    const struct {
        QString hex;
        std::optional<QByteArray> bytes;
    } cases[] = {
        {u""_s, QByteArray()},
        {u"0a"_s, QByteArray("\x0a")},
        {u"0A"_s, QByteArray("\x0a")},
        {u"ff00"_s, QByteArray("\xff\x00", 2)},
        {u"abc"_s, std::nullopt},
        {u"0g"_s, std::nullopt},
        {u"+1"_s, std::nullopt},
        {u" 1"_s, std::nullopt},
        {u"\u0661\u0662"_s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytesFromHex(c.hex), c.bytes) << c.hex.toStdString();
}

// Decoding keeps only secrets that are good hex of the right length. Of the three bad-secret
// examples below, "a" survives in either case, "b" is only two bytes and "c" is not hex.
TEST(SecretItems, SharedIsACompactObjectOfHexSecretsInKeyOrder)
{
    // Listed with "note-b" first to show that the output follows the keys and not this order.
    const QMap<QString, QByteArray> secrets {
        {u"note-b"_s, QByteArray("\x00\x01\x02\x03\x04\x05\x06\x07\x08\xff", 10)},
        {u"note-a"_s, QByteArray(10, '\xab')},
    };
    const QByteArray json = SecretItems::encodeShared(secrets);
    EXPECT_EQ(
        json, R"({"note-a":{"secret":"abababababababababab"},"note-b":{"secret":"000102030405060708ff"}})");
    EXPECT_EQ(SecretItems::decodeShared(json), secrets);
    EXPECT_EQ(SecretItems::encodeShared({}), "{}");
    EXPECT_EQ(SecretItems::decodeShared("{}"), (QMap<QString, QByteArray> {}));

    // Bad secrets are skipped; a member without one spoils the whole item.
    EXPECT_EQ(SecretItems::decodeShared(
                  R"({"a":{"secret":"ABABABABABABABABABAB"},"b":{"secret":"abab"},"c":{"secret":"zz"}})"),
        (QMap<QString, QByteArray> {{u"a"_s, QByteArray(10, '\xab')}}));
    // std::nullopt means the item could not be read, which differs from the empty map that "{}"
    // gives.
    EXPECT_EQ(SecretItems::decodeShared(R"({"a":{}})"), std::nullopt);
    EXPECT_EQ(SecretItems::decodeShared("[]"), std::nullopt);
    EXPECT_EQ(SecretItems::decodeShared("not json"), std::nullopt);
}

TEST(SecretItems, JoinedIsACompactArrayInOrderWithTheOwnerOnlyWhenKnown)
{
    const QString first = Invite(QByteArray(32, '\x01'), QByteArray(10, '\x02')).code();
    const QString second = Invite(QByteArray(32, '\x03'), QByteArray(10, '\x04')).code();
    // `second` comes first on purpose, since the order of the list must survive. The unknown owner
    // is left out of the JSON, while the empty title is written as "".
    const QList<SecretItems::JoinedLink> links {
        {second, u"Hana"_s, u"Groceries"_s}, {first, std::nullopt, {}}};
    const QByteArray json = SecretItems::encodeJoined(links);
    EXPECT_EQ(json,
        (u"[{\"code\":\"%1\",\"owner\":\"Hana\",\"title\":\"Groceries\"},{\"code\":\"%2\",\"title\":\"\"}]"_s)
            .arg(second, first)
            .toUtf8());
    EXPECT_EQ(SecretItems::decodeJoined(json), links);
    EXPECT_EQ(SecretItems::encodeJoined({}), "[]");

    // Only the good code comes back. Its missing owner stays unknown and its missing title becomes
    // empty.
    EXPECT_EQ(SecretItems::decodeJoined((u"[{\"code\":\"nope\"},{\"code\":\"%1\"}]"_s).arg(first).toUtf8()),
        (QList<SecretItems::JoinedLink> {{first, std::nullopt, {}}}))
        << "a code that is no invite is skipped";
    EXPECT_EQ(SecretItems::decodeJoined((u"[{\"title\":\"x\"},{\"code\":\"%1\"}]"_s).arg(first).toUtf8()),
        std::nullopt)
        << "an element without a code spoils the whole item";
    EXPECT_EQ(SecretItems::decodeJoined("{}"), std::nullopt);
}

} // namespace
