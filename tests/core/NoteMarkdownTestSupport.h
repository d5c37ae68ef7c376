#pragma once

#include "core/Document.h"
#include "support/TextLiterals.h"

#include <optional>
#include <string_view>
#include <vector>

namespace velto::test {

inline std::optional<QString> opt(const char16_t* text)
{
    return text ? std::optional(q(text)) : std::nullopt;
}

// A run: styles is any of "b", "i", "u", "s".
struct R {
    const char16_t* text;
    const char* styles = "";
    const char16_t* link = nullptr;
    const char16_t* color = nullptr;
    const char16_t* highlight = nullptr;
    const char16_t* typeface = nullptr;

    velto::Run run() const
    {
        const std::string_view s(styles);
        return velto::Run(q(text), s.find('b') != s.npos, s.find('i') != s.npos, s.find('u') != s.npos,
            s.find('s') != s.npos, opt(link), opt(color), opt(highlight), opt(typeface));
    }
};

inline QList<velto::Run> runs(const std::vector<R>& given)
{
    QList<velto::Run> out;
    for (const R& r : given)
        out.append(r.run());
    return out;
}

} // namespace velto::test
