// The spelling module: the system's Hunspell dictionaries through Enchant.
#include "app/Editor/SpellingModule.h"

#include <enchant.h>

#include <mutex>

namespace velto {

namespace {

// Enchant is safe for no threads: its dictionaries share the broker's tables
// and error state, and its providers their own. Every call into it, through
// any broker or dictionary, holds this one lock.
std::mutex& enchantLock()
{
    static std::mutex lock;
    return lock;
}

// One broker for every dictionary, freed after the last of them.
class Broker {
public:
    Broker()
    {
        const std::lock_guard guard(enchantLock());
        m_broker = enchant_broker_init();
    }
    ~Broker()
    {
        const std::lock_guard guard(enchantLock());
        // Null when enchant_broker_init() failed, a case dictionary() checks before using the
        // broker.
        if (m_broker)
            enchant_broker_free(m_broker);
    }
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    EnchantBroker* get() const { return m_broker; }

    // Keeps only a weak reference, so the broker dies with its last user and a later call makes a
    // new one. The local lock covers both the look and the creation, so two threads can't each
    // make one. Call it without enchantLock() held: Broker's constructor takes that lock, which is
    // not recursive.
    static std::shared_ptr<Broker> shared()
    {
        static std::mutex lock;
        static std::weak_ptr<Broker> kept;
        const std::lock_guard guard(lock);
        std::shared_ptr<Broker> broker = kept.lock();
        if (!broker) {
            broker = std::make_shared<Broker>();
            kept = broker;
        }
        return broker;
    }

private:
    EnchantBroker* m_broker = nullptr;
};

class Dictionary final : public SpellDictionary {
public:
    Dictionary(std::shared_ptr<Broker> broker, EnchantDict* dict)
        : m_broker(std::move(broker))
        , m_dict(dict)
    {
    }
    ~Dictionary() override
    {
        // The guard ends with this body, before m_broker is destroyed. If that drops the last
        // reference, ~Broker can then take the same lock without deadlock.
        const std::lock_guard guard(enchantLock());
        enchant_broker_free_dict(m_broker->get(), m_dict);
    }

    bool isCorrect(const QByteArray& word) override
    {
        const std::lock_guard guard(enchantLock());
        // Enchant returns 0 for a known word, a positive number for an unknown one and a negative
        // one on error, so a failed check counts as correct.
        return enchant_dict_check(m_dict, word.constData(), word.size()) <= 0;
    }

    QStringList suggestions(const QByteArray& word) override
    {
        const std::lock_guard guard(enchantLock());
        size_t count = 0;
        char** list = enchant_dict_suggest(m_dict, word.constData(), word.size(), &count);
        QStringList out;
        for (size_t i = 0; list && i < count; ++i)
            out << QString::fromUtf8(list[i]);
        // fromUtf8 has copied every suggestion, so the list can be freed here.
        if (list)
            enchant_dict_free_string_list(m_dict, list);
        return out;
    }

    void add(const QByteArray& word) override
    {
        const std::lock_guard guard(enchantLock());
        enchant_dict_add(m_dict, word.constData(), word.size());
    }

private:
    std::shared_ptr<Broker> m_broker;
    EnchantDict* m_dict;
};

class Module final : public SpellingModule {
public:
    std::unique_ptr<SpellDictionary> dictionary(const char* tag) const override
    {
        std::shared_ptr<Broker> broker = Broker::shared();
        if (!broker->get())
            return nullptr;
        EnchantDict* dict = nullptr;
        {
            // The lock covers the request alone. On a null result the local broker may be the last
            // reference, and its destructor needs this lock.
            const std::lock_guard guard(enchantLock());
            dict = enchant_broker_request_dict(broker->get(), tag);
        }
        if (!dict)
            return nullptr;
        return std::make_unique<Dictionary>(std::move(broker), dict);
    }
};

} // namespace

} // namespace velto

extern "C" Q_DECL_EXPORT const void* velto_module()
{
    static const velto::Module module;
    return static_cast<const velto::SpellingModule*>(&module);
}
