/*
 * Wraps a std::unique_ptr so that it can stand in for std::optional as a member. Null means
 * absent; every non-null pointer is owned by one Boxed alone, so copies allocate and moves only
 * hand the pointer over. The assignments from a value or a std::optional build a temporary Boxed
 * and move it in, which leaves the allocation rules to the constructors.
 */
#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace velto {

// An optional value kept on the heap: one pointer wide, and no allocation while
// absent. For members most values never set, so a document of many paragraphs
// and runs stays small. Reads, writes and compares like std::optional; a copy
// copies the value.
template <typename T> class Boxed {
public:
    Boxed() = default;
    Boxed(std::nullopt_t) { }
    Boxed(const T& value) : m_value(std::make_unique<T>(value)) { }
    Boxed(T&& value) : m_value(std::make_unique<T>(std::move(value))) { }
    Boxed(const std::optional<T>& value) : m_value(value ? std::make_unique<T>(*value) : nullptr) { }
    // Moves the value out but leaves the source optional engaged, holding a moved-from T.
    Boxed(std::optional<T>&& value) : m_value(value ? std::make_unique<T>(std::move(*value)) : nullptr) { }
    Boxed(const Boxed& other) : m_value(other ? std::make_unique<T>(*other) : nullptr) { }
    // Unlike a moved-from std::optional, the source is empty afterwards.
    Boxed(Boxed&&) noexcept = default;
    ~Boxed() = default;

    Boxed& operator=(const Boxed& other)
    {
        // The copy is made before the old value is freed, so a throwing copy leaves this one as it
        // was.
        if (this != &other)
            m_value = other ? std::make_unique<T>(*other) : nullptr;
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    Boxed& operator=(std::nullopt_t)
    {
        reset();
        return *this;
    }
    Boxed& operator=(const T& value) { return *this = Boxed(value); }
    Boxed& operator=(T&& value) { return *this = Boxed(std::move(value)); }
    Boxed& operator=(const std::optional<T>& value) { return *this = Boxed(value); }
    Boxed& operator=(std::optional<T>&& value) { return *this = Boxed(std::move(value)); }

    bool has_value() const { return m_value != nullptr; }
    explicit operator bool() const { return has_value(); }
    // Needs a value: on an empty Boxed this dereferences null. Only value() checks and throws.
    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    T* operator->() { return m_value.get(); }
    const T* operator->() const { return m_value.get(); }
    const T& value() const
    {
        if (!m_value)
            throw std::bad_optional_access();
        return *m_value;
    }
    template <typename U> T value_or(U&& fallback) const
    {
        return m_value ? *m_value : T(std::forward<U>(fallback));
    }
    void reset() { m_value.reset(); }
    template <typename... Args> T& emplace(Args&&... args)
    {
        // The new value is built before the old one goes, so the arguments may refer to the old
        // one.
        m_value = std::make_unique<T>(std::forward<Args>(args)...);
        return *m_value;
    }

    operator std::optional<T>() const { return m_value ? std::optional<T>(*m_value) : std::nullopt; }

    friend bool operator==(const Boxed& a, const Boxed& b)
    {
        return a && b ? *a == *b : !a && !b;
    }
    friend bool operator==(const Boxed& a, std::nullopt_t) { return !a; }
    friend bool operator==(const Boxed& a, const T& b) { return a && *a == b; }
    friend bool operator==(const Boxed& a, const std::optional<T>& b) { return a ? b && *a == *b : !b; }

private:
    std::unique_ptr<T> m_value;
};

} // namespace velto
