#pragma once

#include <QString>

#include <memory>

namespace velto {

// Something that can keep the machine from sleeping while the user is idle.
class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;
    // Takes the hold; false when nothing would take it.
    virtual bool hold(const QString& reason) = 0;
    virtual void release() = 0;
};

// The desktop's inhibitors over D-Bus: logind on the system bus, else the
// session's screen saver. Without either bus it takes nothing.
class DBusSleepInhibitor final : public SleepInhibitor {
public:
    DBusSleepInhibitor();
    ~DBusSleepInhibitor() override;
    bool hold(const QString& reason) override;
    void release() override;

private:
    struct Held;
    std::unique_ptr<Held> m_held;
};

// Keeps the machine awake while live notes are hosted. Main thread only.
class StayAwake {
public:
    static const QString reason;

    explicit StayAwake(std::unique_ptr<SleepInhibitor> inhibitor);
    ~StayAwake();

    // A hold that could not be taken is tried again at the next call.
    void set(bool on);
    bool isActive() const { return m_active; }

private:
    std::unique_ptr<SleepInhibitor> m_inhibitor;
    bool m_active = false;
};

} // namespace velto
