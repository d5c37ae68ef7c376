/*
 * Turns the characters typed at the start of a line into the block they ask for. A hash table,
 * built on first use, answers the fixed spellings, and a digit scan after it handles numbered
 * items, which are too many to list. Nothing here touches the text: the caller passes the prefix
 * without the space that ended it.
 */
#include "app/Engine/BlockShortcuts.h"

#include <QHash>
#include <QString>

namespace velto::BlockShortcuts {

namespace {

const QHash<QString, Result>& table()
{
    static const QHash<QString, Result> shortcuts = [] {
        QHash<QString, Result> t;
        for (const char16_t* bullet : {u"-", u"*", u"\u2022", u"+"})
            t.insert(QString::fromUtf16(bullet), {BlockKind::bullet, false});
        for (const char16_t* open : {u"[]", u"[ ]", u"-[]", u"-[ ]", u"- []", u"- [ ]", u"* []", u"* [ ]"})
            t.insert(QString::fromUtf16(open), {BlockKind::check, false});
        for (const char16_t* done : {u"[x]", u"[X]", u"- [x]", u"- [X]"})
            t.insert(QString::fromUtf16(done), {BlockKind::check, true});
        const BlockKind headings[] = {BlockKind::title, BlockKind::heading, BlockKind::subheading,
            BlockKind::h4, BlockKind::h5, BlockKind::h6};
        // The array's order is the number of hashes: level 0 stores "#" as title, level 5 stores
        // "######" as h6.
        for (int level = 0; level < 6; ++level)
            t.insert(QString(level + 1, u'#'), {headings[level], false});
        t.insert(QStringLiteral(">"), {BlockKind::quote, false});
        t.insert(QStringLiteral("```"), {BlockKind::mono, false});
        return t;
    }();
    return shortcuts;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

std::optional<Result> lookup(QStringView prefix)
{
    // The longest table entries have five units, so the limit matters for numbers: "123456." fits
    // in seven, "1234567." does not.
    if (prefix.isEmpty() || prefix.size() > maxLength)
        return std::nullopt;
    const auto found = table().constFind(prefix.toString());
    if (found != table().constEnd())
        return *found;
    // Digits then "." or ")": the number shown is counted, not typed.
    if (prefix.size() >= 2 && (prefix.back() == u'.' || prefix.back() == u')')
        && std::all_of(prefix.begin(), prefix.end() - 1, isAsciiDigit))
        return Result {BlockKind::number, false};
    return std::nullopt;
}

} // namespace velto::BlockShortcuts
