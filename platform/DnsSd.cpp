/*
 * Simulates service discovery inside one process. Announcements become entries and browsers become
 * watches in one shared State; adding, removing or altering an entry calls changed(), which posts
 * a delivery for matching browsers that have none waiting. The delivery later hands over the full
 * result list as it is then. Handles hold State weakly with an id, and destroying one removes its
 * entry or watch.
 */
#include "platform/DnsSd.h"

#include <algorithm>

namespace velto {

struct InMemoryDnsSd::State : std::enable_shared_from_this<State> {
    struct Entry {
        quint64 id;
        QString type;
        Result result;
    };
    struct Watch {
        quint64 id;
        QString type;
        ResultsHandler onResults;
        bool deliveryPosted = false;
    };

    State(Scheduler& scheduler, QHostAddress address)
        : scheduler(scheduler)
        , address(std::move(address))
    {
    }

    QList<Result> results(const QString& type) const
    {
        QList<Result> out;
        for (const Entry& entry : entries) {
            if (entry.type == type)
                out.append(entry.result);
        }
        return out;
    }

    // The pointer goes into a vector, so it holds only until a watch is added or removed.
    Watch* watch(quint64 id)
    {
        const auto it
            = std::find_if(watches.begin(), watches.end(), [id](const Watch& w) { return w.id == id; });
        return it == watches.end() ? nullptr : &*it;
    }

    // At most one delivery per browser is waiting; it carries the set as it
    // stands when it runs.
    void changed(const QString& type)
    {
        for (Watch& w : watches) {
            // Two announcements made before the scheduler runs give one delivery: the first sets
            // deliveryPosted, the second skips here, and the handler gets both results together.
            if (w.type != type || w.deliveryPosted)
                continue;
            w.deliveryPosted = true;
            // Captures the id, not the Watch: the vector may move its elements, and the browser
            // may be gone when this runs.
            scheduler.post(weak_from_this(), [weak = weak_from_this(), id = w.id] {
                const std::shared_ptr<State> self = weak.lock();
                Watch* w = self ? self->watch(id) : nullptr;
                if (!w)
                    return;
                // Cleared before the handler runs, so a change the handler itself makes posts a
                // new delivery.
                w->deliveryPosted = false;
                // Copied because the handler may destroy its own browser, which erases the Watch
                // holding the original.
                const ResultsHandler handler = w->onResults;
                handler(self->results(w->type));
            });
        }
    }

    quint64 add(const QString& type, const Result& result)
    {
        entries.append({++lastID, type, result});
        changed(type);
        return lastID;
    }

    void remove(quint64 id)
    {
        const auto it
            = std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
        if (it == entries.end())
            return;
        const QString type = it->type;
        entries.erase(it);
        changed(type);
    }

    Scheduler& scheduler;
    QHostAddress address;
    QList<Entry> entries;
    std::vector<Watch> watches;
    // Shared by entries and watches; counts up from 1 without reuse, so a stale id finds nothing.
    quint64 lastID = 0;
};

class InMemoryDnsSd::Registration final : public Announcement {
public:
    Registration(std::weak_ptr<State> state, quint64 id)
        : m_state(std::move(state))
        , m_id(id)
    {
    }
    ~Registration() override
    {
        if (const auto state = m_state.lock())
            state->remove(m_id);
    }

    void setTxt(const Txt& txt) override
    {
        const auto state = m_state.lock();
        if (!state)
            return;
        for (auto& entry : state->entries) {
            // An equal record posts nothing. An entry added without TXT differs even from an empty
            // map, so it gains a record.
            if (entry.id == m_id && entry.result.txt != txt) {
                entry.result.txt = txt;
                state->changed(entry.type);
            }
        }
    }

private:
    std::weak_ptr<State> m_state;
    quint64 m_id;
};

class InMemoryDnsSd::Watcher final : public Browser {
public:
    Watcher(std::weak_ptr<State> state, quint64 id)
        : m_state(std::move(state))
        , m_id(id)
    {
    }
    ~Watcher() override
    {
        if (const auto state = m_state.lock())
            std::erase_if(state->watches, [this](const auto& w) { return w.id == m_id; });
    }

private:
    std::weak_ptr<State> m_state;
    quint64 m_id;
};

InMemoryDnsSd::InMemoryDnsSd(Scheduler& scheduler, QHostAddress address)
    : m_state(std::make_shared<State>(scheduler, std::move(address)))
{
}

InMemoryDnsSd::~InMemoryDnsSd() = default;

std::unique_ptr<DnsSd::Announcement> InMemoryDnsSd::announce(
    const QString& name, const QString& type, quint16 port, const Txt& txt)
{
    return add(type, Result {name, txt, {m_state->address, port}});
}

std::unique_ptr<DnsSd::Announcement> InMemoryDnsSd::add(const QString& type, const Result& result)
{
    return std::make_unique<Registration>(m_state, m_state->add(type, result));
}

std::unique_ptr<DnsSd::Browser> InMemoryDnsSd::browse(const QString& type, ResultsHandler onResults)
{
    const quint64 id = ++m_state->lastID;
    m_state->watches.push_back({id, type, std::move(onResults)});
    // Gives the new browser a first delivery, even of an empty list; it comes after push_back so
    // that the watch is found.
    m_state->changed(type);
    return std::make_unique<Watcher>(m_state, id);
}

} // namespace velto
