/*
 * Translates between the short-keyed attributes stored in deltas and the text attributes used by
 * the editor's storage, and builds and applies whole deltas on top of that. Going in, value()
 * checks and converts one entry, attributes() builds a complete set for inserted text, and apply()
 * changes existing text. Going out, full() writes every key and compact() strips it to what
 * differs from plain body text. Block kind, indent and checked have defaults and are reset to
 * them; the other attributes are simply absent when unset.
 */
#include "core/SemanticAttrs.h"

#include "core/Codec.h"
#include "platform/Keys.h"
#include "platform/Variants.h"
#include "platform/TextStorage.h"

#include <QUrl>

#include <cmath>

namespace velto {

namespace {

// A double holds 2^63 exactly but not the largest qint64, which would round up to it, so the limit
// itself has to be excluded.
constexpr double kInt64Limit = 9223372036854775808.0; // 2^63

using Variants::isNumber;
using Variants::isInt;

// A whole number of bytes, or none when the value has no 64-bit integer part.
std::optional<qint64> truncated(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::trunc(value);
    // The lower end is allowed, because -2^63 fits in a qint64. Fractions are cut towards zero:
    // -3.7 gives -3.
    if (whole >= kInt64Limit || whole < -kInt64Limit)
        return std::nullopt;
    return qint64(whole);
}

// Null in the resulting map stands for "not set": compact() drops it and apply() clears the
// attribute.
AttrValue stringOrNull(const QVariant& v)
{
    const auto text = Variants::stringOf(v);
    return text ? AttrValue::string(*text) : AttrValue::null();
}

// False and missing both become null, so an unchecked item and one without the attribute are
// stored alike.
AttrValue trueOrNull(const QVariant& v)
{
    return Variants::isTrue(v) ? AttrValue::boolean(true) : AttrValue::null();
}

// Any non-zero line style is stored as plain true; which style it was is not kept.
AttrValue nonZeroIntFlag(const QVariant& v)
{
    return isInt(v) && v.toLongLong() != 0 ? AttrValue::boolean(true) : AttrValue::null();
}

} // namespace

// The one table that pairs stored keys with text attributes. It is static, so the pointers
// textKeyFor() returns into it stay valid.
const std::array<SemanticAttrs::KeyPair, 18>& SemanticAttrs::keys()
{
    static const std::array<KeyPair, 18> table = {{
        {QStringLiteral("k"), Keys::block},
        {QStringLiteral("n"), Keys::indent},
        {QStringLiteral("c"), Keys::checked},
        {QStringLiteral("b"), Keys::bold},
        {QStringLiteral("i"), Keys::italic},
        {QStringLiteral("u"), Keys::underlineStyle},
        {QStringLiteral("s"), Keys::strikethroughStyle},
        {QStringLiteral("l"), Keys::link},
        {QStringLiteral("f"), Keys::color},
        {QStringLiteral("h"), Keys::highlight},
        {QStringLiteral("y"), Keys::typeface},
        {QStringLiteral("a"), Keys::mediaFile},
        {QStringLiteral("m"), Keys::mediaType},
        {QStringLiteral("w"), Keys::mediaWidth},
        {QStringLiteral("al"), Keys::mediaAlign},
        {QStringLiteral("ar"), Keys::mediaRatio},
        {QStringLiteral("nm"), Keys::mediaName},
        {QStringLiteral("sz"), Keys::mediaSize},
    }};
    return table;
}

// Attributes that text always carries. apply() puts these back where it would remove any other;
// attributes() starts from the same three values, so the two have to be kept in step.
const QMap<QString, QVariant>& SemanticAttrs::defaults()
{
    static const QMap<QString, QVariant> table = {
        {QStringLiteral("k"), QStringLiteral("body")},
        {QStringLiteral("n"), qint64(0)},
        {QStringLiteral("c"), false},
    };
    return table;
}

namespace {

// Null for a key not in the table; both callers then skip the entry, so unknown keys change
// nothing.
const QString* textKeyFor(const QString& shortKey)
{
    for (const auto& pair : SemanticAttrs::keys()) {
        if (pair.shortKey == shortKey)
            return &pair.textKey;
    }
    return nullptr;
}

} // namespace

// None means the key is unknown or the value is null, of the wrong type or not an accepted name.
// Callers can't tell these apart: attributes() leaves the default or nothing, and apply() clears.
std::optional<QVariant> SemanticAttrs::value(const QString& key, const AttrValue& v)
{
    if (key == u"k" || key == u"a" || key == u"m" || key == u"nm") {
        if (auto text = v.stringValue())
            return QVariant(*text);
    } else if (key == u"n") {
        if (auto number = v.intValue())
            return QVariant(*number);
    } else if (key == u"c" || key == u"b" || key == u"i") {
        if (auto flag = v.boolValue())
            return QVariant(*flag);
    } else if (key == u"u" || key == u"s") {
        if (v.boolValue())
            return QVariant(qint64(1));
    } else if (key == u"l") {
        if (auto text = v.stringValue())
            return Codec::linkValue(*text);
    } else if (key == u"f" || key == u"h") {
        // The parsed colour serves only as a check; the attribute keeps the string itself.
        auto text = v.stringValue();
        if (text && InkColors::fromString(*text))
            return QVariant(*text);
    } else if (key == u"y") {
        auto text = v.stringValue();
        if (text && Typefaces::fromString(*text))
            return QVariant(*text);
    } else if (key == u"al") {
        // Only these two alignments are stored. Any other text gives no value, so applying it
        // removes the alignment.
        auto text = v.stringValue();
        if (text && (*text == u"start" || *text == u"end"))
            return QVariant(*text);
    } else if (key == u"w" || key == u"ar") {
        if (auto number = v.number())
            return QVariant(*number);
    } else if (key == u"sz") {
        // Sizes pass through a double, as they always have; beyond 2^53 the low bits go.
        if (auto whole = truncated(v.number().value_or(NAN)))
            return QVariant(*whole);
    }
    return std::nullopt;
}

// Builds a complete set for new text, so the three defaults go in first and valid entries
// overwrite them. An entry that gives no value leaves what is there: a null "n" still means indent
// 0.
Attributes SemanticAttrs::attributes(const std::optional<AttrMap>& attrs)
{
    Attributes result{
        {Keys::block, QStringLiteral("body")},
        {Keys::indent, qint64(0)},
        {Keys::checked, false},
    };
    if (!attrs)
        return result;
    for (auto it = attrs->cbegin(); it != attrs->cend(); ++it) {
        const QString* textKey = textKeyFor(it.key());
        if (!textKey)
            continue;
        if (auto v = value(it.key(), it.value()))
            result.insert(*textKey, *v);
    }
    return result;
}

// A key missing from attrs leaves its attribute alone, while a key with a null or unusable value
// clears it. So a null "b" removes bold, a null "n" sets the indent to 0, and a map without either
// touches neither.
void SemanticAttrs::apply(const AttrMap& attrs, TextStorage::Edits storage, TextRange range)
{
    for (auto it = attrs.cbegin(); it != attrs.cend(); ++it) {
        const QString* textKey = textKeyFor(it.key());
        if (!textKey)
            continue;
        if (auto v = value(it.key(), it.value()))
            storage.addAttribute(range, *textKey, *v);
        else if (defaults().contains(it.key()))
            storage.addAttribute(range, *textKey, defaults().value(it.key()));
        else
            storage.removeAttribute(range, *textKey);
    }
}

// Writes all 18 keys, with null for what is unset. Applied to other text, the result therefore
// also clears attributes that this text lacks.
AttrMap SemanticAttrs::full(const Attributes& a)
{
    AttrMap map;
    const QVariant block = a.value(Keys::block);
    // The kind is always written out, never null; a missing or non-string block counts as body.
    map.insert(QStringLiteral("k"), block.typeId() == QMetaType::QString ? AttrValue::string(block.toString())
                                                                          : AttrValue::string(QStringLiteral("body")));
    // An indent of 0 is written as null, which reads back as 0 through the defaults.
    const QVariant indent = a.value(Keys::indent);
    map.insert(QStringLiteral("n"), isInt(indent) && indent.toLongLong() != 0
                                        ? AttrValue::integer(indent.toLongLong())
                                        : AttrValue::null());
    map.insert(QStringLiteral("c"), trueOrNull(a.value(Keys::checked)));
    map.insert(QStringLiteral("b"), trueOrNull(a.value(Keys::bold)));
    map.insert(QStringLiteral("i"), trueOrNull(a.value(Keys::italic)));
    map.insert(QStringLiteral("u"), nonZeroIntFlag(a.value(Keys::underlineStyle)));
    map.insert(QStringLiteral("s"), nonZeroIntFlag(a.value(Keys::strikethroughStyle)));

    const QVariant link = a.value(Keys::link);
    AttrValue linkValue = AttrValue::null();
    // A link that is set but has no text form becomes an empty string, not null, and so still
    // differs from no link at all.
    if (link.isValid())
        linkValue = AttrValue::string(Codec::linkText(link).value_or(QString()));
    map.insert(QStringLiteral("l"), linkValue);

    map.insert(QStringLiteral("f"), stringOrNull(a.value(Keys::color)));
    map.insert(QStringLiteral("h"), stringOrNull(a.value(Keys::highlight)));
    map.insert(QStringLiteral("y"), stringOrNull(a.value(Keys::typeface)));
    map.insert(QStringLiteral("a"), stringOrNull(a.value(Keys::mediaFile)));
    map.insert(QStringLiteral("m"), stringOrNull(a.value(Keys::mediaType)));
    for (const auto& [shortKey, textKey] : {std::pair{QStringLiteral("w"), Keys::mediaWidth},
                                            std::pair{QStringLiteral("ar"), Keys::mediaRatio}}) {
        const QVariant v = a.value(textKey);
        map.insert(shortKey, isNumber(v) ? AttrValue::real(v.toDouble()) : AttrValue::null());
    }
    map.insert(QStringLiteral("al"), stringOrNull(a.value(Keys::mediaAlign)));
    map.insert(QStringLiteral("nm"), stringOrNull(a.value(Keys::mediaName)));

    const QVariant size = a.value(Keys::mediaSize);
    AttrValue sizeValue = AttrValue::null();
    // An integer size is kept exactly. A floating one loses its fraction, 1024.9 becoming 1024,
    // and one that is not finite or too large gives null.
    if (isInt(size))
        sizeValue = AttrValue::integer(size.toLongLong());
    else if (isNumber(size))
        if (auto whole = truncated(size.toDouble()))
            sizeValue = AttrValue::integer(*whole);
    map.insert(QStringLiteral("sz"), sizeValue);
    return map;
}

// None when nothing is left, so plain body text carries no attributes at all. Bold body text keeps
// only "b", and a heading-like kind keeps its "k".
std::optional<AttrMap> SemanticAttrs::compact(const Attributes& attributes)
{
    AttrMap map = full(attributes);
    map.removeIf([](const auto& entry) { return entry.value().isNull(); });
    // full() never leaves the kind null, so the default one has to be taken out separately.
    const auto kind = map.constFind(QStringLiteral("k"));
    if (kind != map.cend() && kind->stringValue() == QStringLiteral("body"))
        map.erase(kind);
    if (map.isEmpty())
        return std::nullopt;
    return map;
}

// MARK: Delta and text

Delta Delta::document(const AttributedString& text)
{
    return document(text.string(), text.runs());
}

// Makes one insert for each run, in order. The runs must cover the text, since characters outside
// every run would not reach the delta.
Delta Delta::document(const QString& text, const QList<AttributedString::Run>& runs)
{
    Delta delta;
    for (const AttributedString::Run& run : runs)
        delta.push(DeltaOp::insert(text.mid(run.range.location, run.range.length),
                                   SemanticAttrs::compact(run.attributes)));
    return delta;
}

// Walks the operations with p as the position in the text as edited so far. Inserts and retains
// move p forward; a removal does not, because the following text moves up to it. On "abcd", retain
// 1, remove 2, insert "X" goes to "ad" and then "aXd", ending with p = 2.
void Delta::apply(TextStorage::Edits storage) const
{
    // Inside a batch it joins it; a plain copy takes it in as one.
    storage.beginEditing({TextStorage::Change::Kind::reloaded});
    qint64 p = 0;
    for (const DeltaOp& op : ops()) {
        // Read again for every operation, as the ones before may have changed it.
        const qint64 length = storage.length();
        if (op.isInsert()) {
            if (op.text().isEmpty())
                continue;
            storage.replaceCharacters({p, 0}, AttributedString(op.text(), SemanticAttrs::attributes(op.attrs())));
            p += op.text().size();
        } else if (op.count() < 1) {
            continue;
        } else if (op.isRemove()) {
            // A count that runs past the end is cut to what remains, so p never passes the end of
            // the text.
            storage.deleteCharacters({p, std::min(op.count(), length - p)});
        } else {
            const qint64 k = std::min(op.count(), length - p);
            // Without attributes a retain only moves on. At the end of the text k is 0 and there
            // is no range to change.
            if (op.attrs() && k > 0)
                SemanticAttrs::apply(*op.attrs(), storage, {p, k});
            p += k;
        }
    }
    // Pairs with beginEditing above; the loop has no early return, so the batch is closed once all
    // operations are through.
    storage.endEditing();
}

} // namespace velto
