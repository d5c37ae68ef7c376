/*
 * Lets test tables state expected documents briefly: a row of R values is turned into runs by
 * runs(), and para or plainPara wraps runs in a paragraph. R has no constructor, so rows can name
 * just the fields they set.
 */
#pragma once

#include "core/Document.h"
#include "support/TextLiterals.h"

#include <optional>
#include <string_view>
#include <vector>

namespace velto::test {

// Null means that the value is absent, while u"" gives a value that is present and empty.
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

    // Looks for each style letter separately, so "bi" and "ib" give the same run and other letters
    // have no effect.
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

inline Paragraph para(
    BlockKind kind, const std::vector<R>& given = {}, qint64 indent = 0, bool checked = false)
{
    return Paragraph(kind, indent, checked, runs(given));
}

// A paragraph of one unstyled run, or of none when the text is empty.
inline Paragraph plainPara(BlockKind kind, QStringView text = {}, qint64 indent = 0, bool checked = false)
{
    return Paragraph(kind, indent, checked,
        text.isEmpty() ? QList<velto::Run> {} : QList<velto::Run> {velto::Run(text.toString())});
}

} // namespace velto::test
