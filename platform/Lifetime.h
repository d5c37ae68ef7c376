#pragma once

#include <memory>
#include <utility>

namespace velto {

// Held by an object whose callbacks may outlive it: a scheduler call or a
// closure bound to it does nothing once the object is gone.
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    std::weak_ptr<const void> token() const { return m_token; }
    // Ends it before the owner's members go, for owners whose destructor
    // still runs code that could call back into them.
    void end() { m_token.reset(); }

    // Wraps f so that it runs only while the owner lives.
    template <typename F>
    auto bind(F f) const
    {
        return [token = token(), f = std::move(f)](auto&&... args) {
            if (!token.expired())
                f(std::forward<decltype(args)>(args)...);
        };
    }

private:
    std::shared_ptr<const char> m_token = std::make_shared<const char>(0);
};

} // namespace velto
