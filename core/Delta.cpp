#include "core/Delta.h"

#include "platform/JsonWriter.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QtNumeric>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace velto {

namespace {

constexpr qint64 unbounded = std::numeric_limits<qint64>::max();

// Counts reaching here are at least 1, so only the upper bound can be passed.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum;
    return qAddOverflow(a, b, &sum) ? unbounded : sum;
}

// No character below U+0300 composes, decomposes differently or follows a
// starter in a composition, so two such strings are equivalent only when equal.
bool isTriviallyNormal(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x300; });
}

bool canonicallyEqual(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    if (isTriviallyNormal(a) && isTriviallyNormal(b))
        return false;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool hasNull(const AttrMap& map)
{
    return std::any_of(map.cbegin(), map.cend(), [](const AttrValue& v) { return v.isNull(); });
}

// The keys of the editor's attributes as text that needs no counting: a map
// holding them is copied and dropped without touching each key's counter.
const QString& interned(const QString& key)
{
    static const QString keys[] = {u"a"_s, u"al"_s, u"ar"_s, u"b"_s, u"c"_s, u"f"_s, u"h"_s, u"i"_s, u"k"_s,
        u"l"_s, u"m"_s, u"n"_s, u"nm"_s, u"s"_s, u"sz"_s, u"u"_s, u"w"_s, u"y"_s};
    if (key.size() > 2)
        return key;
    for (const QString& known : keys) {
        if (known == key)
            return known;
    }
    return key;
}

std::optional<AttrMap> nonEmpty(AttrMap map)
{
    if (map.isEmpty())
        return std::nullopt;
    return map;
}

const std::optional<AttrMap> kNoAttrs;

// A stretch of one operation, looked at in place; past the end of a change it
// stands for the old text kept as it is (no operation, no attributes).
struct Piece {
    const DeltaOp* op = nullptr;
    qint64 offset = 0;
    qint64 length = 0;

    bool isInsert() const { return op && op->isInsert(); }
    bool isRemove() const { return op && op->isRemove(); }
    bool isWhole() const { return op && offset == 0 && length == op->length(); }
    const std::optional<AttrMap>& attrs() const { return op ? op->attrs() : kNoAttrs; }
    // Inserts split at UTF-16 units, even inside a surrogate pair; the writers repair such halves.
    QStringView text() const { return QStringView(op->text()).mid(offset, length); }
    // The operation's own string when the piece is all of it, to be shared rather than copied.
    const QString* wholeText() const { return isWhole() ? &op->text() : nullptr; }
};

bool hasNoAttrs(const std::optional<AttrMap>& attrs)
{
    return !attrs || attrs->isEmpty();
}

// compose and transform meet the same pairs of maps again and again: one
// change's style running under many pieces of the other, a note's few styles
// throughout. Maps are implicitly shared, so a pair met before is known by
// identity and the map made for it is shared, not made again; neighbours
// holding that one map then also merge without comparing entries. The maps
// given must stay alive and unchanged while the memo is in use, as those of
// the two changes being walked do, so that no other map takes their identity.
class AttrsMemo {
public:
    using Attrs = std::optional<AttrMap>;
    using Rule = Attrs (*)(const Attrs&, const Attrs&, bool);
    // Whether the rule may make a new map for this pair, the only case worth remembering.
    using Makes = bool (*)(const Attrs&, const Attrs&, bool);

    AttrsMemo(Rule rule, Makes makes)
        : m_rule(rule)
        , m_makes(makes)
    {
    }

    // Hands the rule's map for a and b to use, as a value of its own or as one remembered.
    template <typename Use> void operator()(const Attrs& a, const Attrs& b, bool flag, Use use)
    {
        if (m_remembering && m_makes(a, b, flag))
            use(remembered(a, b, flag));
        else
            use(m_rule(a, b, flag));
    }

private:
    static constexpr size_t slots = 256;
    static constexpr size_t maxEntries = slots / 2;

    const Attrs& remembered(const Attrs& a, const Attrs& b, bool flag)
    {
        const Key key {identity(a), identity(b), flag};
        size_t slot = key.hash() % slots;
        for (; m_index[slot] != 0; slot = (slot + 1) % slots) {
            const Entry& entry = m_entries[m_index[slot] - 1];
            if (entry.key == key) {
                ++m_hits;
                return entry.result;
            }
        }
        // Changes whose maps are all apart, as ones just read from a peer, gain nothing here.
        if (++m_misses >= 64 && m_hits < m_misses)
            m_remembering = false;
        if (m_entries.size() == maxEntries) {
            m_entries.clear();
            m_index.fill(0);
            slot = key.hash() % slots;
        }
        m_entries.push_back({key, m_rule(a, b, flag)});
        m_index[slot] = quint8(m_entries.size());
        return m_entries.back().result;
    }

    // A map's shared data, known by its first entry; an absent map and an empty one apart.
    static quintptr identity(const Attrs& map)
    {
        if (!map)
            return 0;
        return map->isEmpty() ? 1 : quintptr(&map->cbegin().key());
    }

    struct Key {
        quintptr a = 0;
        quintptr b = 0;
        bool flag = false;
        bool operator==(const Key&) const = default;
        size_t hash() const
        {
            const quint64 mixed
                = (quint64(a) * 0x9E3779B97F4A7C15ULL) ^ ((quint64(b) + flag) * 0xC2B2AE3D27D4EB4FULL);
            return size_t(mixed >> 56);
        }
    };

    struct Entry {
        Key key;
        Attrs result;
    };

    Rule m_rule;
    Makes m_makes;
    bool m_remembering = true;
    int m_hits = 0;
    int m_misses = 0;
    std::vector<Entry> m_entries;
    // Entry number plus one by slot; 0 for a free slot.
    std::array<quint8, slots> m_index {};
};

// Either side alone is kept as it is, unless nulls must go.
bool composeMakesMap(const std::optional<AttrMap>& a, const std::optional<AttrMap>& b, bool keepNull)
{
    if (!hasNoAttrs(a) && !hasNoAttrs(b))
        return true;
    return !keepNull && ((a && hasNull(*a)) || (b && hasNull(*b)));
}

bool transformMakesMap(const std::optional<AttrMap>& a, const std::optional<AttrMap>& b, bool priority)
{
    return priority && !hasNoAttrs(a) && !hasNoAttrs(b);
}

// Both stand for the same attributes; the stored map is never present and empty.
bool sameAttrs(const std::optional<AttrMap>& stored, const std::optional<AttrMap>& given)
{
    return hasNoAttrs(given) ? !stored : stored == given;
}

// A read position in an operation list. Operations of no length (a count
// below 1 from a peer, or an empty insert) are stepped over, so every take
// consumes at least one unit and the walk always ends.
class OpCursor {
public:
    explicit OpCursor(const QList<DeltaOp>& ops)
        : m_ops(ops)
    {
        skipEmpty();
    }

    bool hasMore() const { return m_index < m_ops.size(); }
    DeltaOp::Kind kind() const { return hasMore() ? current().kind() : DeltaOp::Kind::retain; }
    qint64 remaining() const { return hasMore() ? current().length() - m_offset : unbounded; }

    // Past the end the old text is kept: an endless retain without attributes.
    Piece take(qint64 n)
    {
        if (!hasMore())
            return Piece {nullptr, 0, n};
        const qint64 k = std::min(n, remaining());
        const Piece piece {&current(), m_offset, k};
        if (k == remaining())
            advance();
        else
            m_offset += k;
        return piece;
    }

    Piece takeWhole() { return take(remaining()); }

    // At the start of an operation, not part way through one.
    bool atOperationStart() const { return hasMore() && m_offset == 0; }
    const DeltaOp& current() const { return m_ops[m_index]; }
    // Past the end too: the old text kept as it is.
    bool isPlainRetain() const { return !hasMore() || (current().isRetain() && hasNoAttrs(current().attrs())); }
    void skipOperation() { advance(); }

private:
    void advance()
    {
        ++m_index;
        m_offset = 0;
        skipEmpty();
    }

    void skipEmpty()
    {
        while (hasMore() && current().length() < 1)
            ++m_index;
    }

    const QList<DeltaOp>& m_ops;
    qsizetype m_index = 0;
    qint64 m_offset = 0;
};

// Whether `op` can follow `last` in a canonical change exactly as it is: it
// is canonical on its own, would not merge with `last` and need not go
// before it. Inserted text keeps no null, so an insert holding one cannot.
bool followsAsIs(const DeltaOp* last, const DeltaOp& op)
{
    if (op.length() < 1 || (op.attrs() && op.attrs()->isEmpty()))
        return false;
    if (op.isInsert() && op.attrs() && hasNull(*op.attrs()))
        return false;
    if (!last)
        return true;
    if (last->kind() != op.kind())
        return !(last->isRemove() && op.isInsert());
    return !op.isRemove() && !sameAttrs(last->attrs(), op.attrs());
}

// True when every entry of `b` is already in `a` with a value that writes the same.
bool containsIdentically(const AttrMap& a, const AttrMap& b)
{
    for (auto it = b.cbegin(); it != b.cend(); ++it) {
        const auto found = a.constFind(it.key());
        if (found == a.cend() || !found->isIdentical(it.value()))
            return false;
    }
    return true;
}

// The same keys with values that write the same bytes.
bool isWrittenAlike(const AttrMap& a, const AttrMap& b)
{
    if (a.size() != b.size())
        return false;
    for (auto x = a.cbegin(), y = b.cbegin(); x != a.cend(); ++x, ++y) {
        if (x.key() != y.key() || !x.value().isIdentical(y.value()))
            return false;
    }
    return true;
}

[[noreturn]] void fail(const char* reason)
{
    throw DeltaDecodeError(reason);
}

bool isPresent(const QJsonValue& value)
{
    return !value.isUndefined() && !value.isNull();
}

std::optional<qint64> wholeNumber(const QJsonValue& json)
{
    if (!json.isDouble())
        return std::nullopt;
    // toInteger gives 0 both for zero and for a number that is not a whole
    // int64, so a 0 is trusted only when the number really is zero.
    const qint64 whole = json.toInteger();
    if (whole != 0 || json.toDouble() == 0.0)
        return whole;
    return std::nullopt;
}

qint64 readCount(const QJsonValue& json)
{
    const std::optional<qint64> count = wholeNumber(json);
    if (!count)
        fail("operation count is not an integer");
    return *count;
}

std::optional<AttrMap> readAttrs(const QJsonObject& op)
{
    const QJsonValue json = op.value("a"_L1);
    if (!isPresent(json))
        return std::nullopt;
    if (!json.isObject())
        fail("attributes are not an object");
    const QJsonObject object = json.toObject();
    AttrMap map;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        map.insert(it.key(), AttrValue::fromJson(it.value()));
    return map;
}

void writeAttrs(JsonWriter& out, const AttrMap& map)
{
    out.beginObject();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        out.key(it.key());
        it.value().write(out);
    }
    out.endObject();
}

} // namespace

// AttrMap

AttrMap::AttrMap(std::initializer_list<std::pair<QString, AttrValue>> entries)
{
    m_entries.reserve(qsizetype(entries.size()));
    for (const auto& [key, value] : entries)
        insert(key, value);
}

AttrMap::const_iterator AttrMap::constFind(const QString& key) const
{
    // A map holds a handful of short keys: looking along them beats a binary search.
    for (const Entry& entry : m_entries) {
        if (entry.key == key)
            return const_iterator(&entry);
    }
    return cend();
}

AttrValue AttrMap::value(const QString& key) const
{
    const const_iterator found = constFind(key);
    return found == cend() ? AttrValue() : found.value();
}

void AttrMap::insert(const QString& key, AttrValue value)
{
    const auto at = std::lower_bound(m_entries.cbegin(), m_entries.cend(), key,
        [](const Entry& entry, const QString& k) { return entry.key < k; });
    const qsizetype index = at - m_entries.cbegin();
    if (at != m_entries.cend() && at->key == key)
        m_entries[index].value = std::move(value);
    else
        m_entries.insert(index, Entry {interned(key), std::move(value)});
}

qsizetype AttrMap::remove(const QString& key)
{
    const const_iterator found = constFind(key);
    if (found == cend())
        return 0;
    erase(found);
    return 1;
}

AttrMap::const_iterator AttrMap::erase(const_iterator it)
{
    const qsizetype index = it.m_entry - m_entries.constData();
    m_entries.remove(index);
    return const_iterator(m_entries.constData() + index);
}

bool operator==(const AttrMap& a, const AttrMap& b)
{
    if (a.m_entries.size() != b.m_entries.size())
        return false;
    if (a.m_entries.constData() == b.m_entries.constData())
        return true;
    return std::equal(a.m_entries.cbegin(), a.m_entries.cend(), b.m_entries.cbegin(),
        [](const AttrMap::Entry& x, const AttrMap::Entry& y) {
            return x.key == y.key && x.value == y.value;
        });
}

// AttrValue

AttrValue AttrValue::string(QString text)
{
    AttrValue v;
    v.m_value = std::move(text);
    return v;
}

AttrValue AttrValue::integer(qint64 value)
{
    AttrValue v;
    v.m_value = value;
    return v;
}

AttrValue AttrValue::real(double value)
{
    AttrValue v;
    v.m_value = value;
    return v;
}

AttrValue AttrValue::boolean(bool value)
{
    AttrValue v;
    v.m_value = value;
    return v;
}

std::optional<QString> AttrValue::stringValue() const
{
    if (const auto* s = std::get_if<QString>(&m_value))
        return *s;
    return std::nullopt;
}

std::optional<qint64> AttrValue::intValue() const
{
    if (const auto* i = std::get_if<qint64>(&m_value))
        return *i;
    return std::nullopt;
}

std::optional<double> AttrValue::doubleValue() const
{
    if (const auto* d = std::get_if<double>(&m_value))
        return *d;
    return std::nullopt;
}

std::optional<bool> AttrValue::boolValue() const
{
    if (const auto* b = std::get_if<bool>(&m_value))
        return *b;
    return std::nullopt;
}

std::optional<double> AttrValue::number() const
{
    if (const auto* i = std::get_if<qint64>(&m_value))
        return double(*i);
    return doubleValue();
}

bool AttrValue::operator==(const AttrValue& other) const
{
    if (m_value.index() != other.m_value.index())
        return false;
    if (const auto* s = std::get_if<QString>(&m_value))
        return canonicallyEqual(*s, std::get<QString>(other.m_value));
    return m_value == other.m_value;
}

bool AttrValue::isIdentical(const AttrValue& other) const
{
    if (m_value.index() != other.m_value.index())
        return false;
    if (const auto* d = std::get_if<double>(&m_value))
        return std::bit_cast<quint64>(*d) == std::bit_cast<quint64>(std::get<double>(other.m_value));
    return m_value == other.m_value;
}

void AttrValue::write(JsonWriter& out) const
{
    switch (kind()) {
    case Kind::string:
        out.value(QStringView(std::get<QString>(m_value)));
        break;
    case Kind::integer:
        out.value(std::get<qint64>(m_value));
        break;
    case Kind::real:
        out.value(std::get<double>(m_value));
        break;
    case Kind::boolean:
        out.value(std::get<bool>(m_value));
        break;
    case Kind::null:
        out.null();
        break;
    }
}

AttrValue AttrValue::fromJson(const QJsonValue& json)
{
    switch (json.type()) {
    case QJsonValue::Null:
        return null();
    case QJsonValue::Bool:
        return boolean(json.toBool());
    case QJsonValue::Double:
        if (const std::optional<qint64> whole = wholeNumber(json))
            return integer(*whole);
        return real(json.toDouble());
    case QJsonValue::String:
        return string(json.toString());
    default:
        fail("attribute value is not a string, number, boolean or null");
    }
}

// DeltaOp

DeltaOp::DeltaOp(Kind kind, QString text, qint64 count, std::optional<AttrMap> attrs)
    : m_kind(kind)
    , m_text(std::move(text))
    , m_count(count)
    , m_attrs(std::move(attrs))
{
}

DeltaOp DeltaOp::insert(QString text, std::optional<AttrMap> attrs)
{
    return DeltaOp(Kind::insert, std::move(text), 0, std::move(attrs));
}

DeltaOp DeltaOp::remove(qint64 count)
{
    return DeltaOp(Kind::remove, {}, count, std::nullopt);
}

DeltaOp DeltaOp::retain(qint64 count, std::optional<AttrMap> attrs)
{
    return DeltaOp(Kind::retain, {}, count, std::move(attrs));
}

void DeltaOp::write(JsonWriter& out) const
{
    out.beginObject();
    switch (m_kind) {
    case Kind::insert:
        out.key("i"_L1);
        out.value(QStringView(m_text));
        break;
    case Kind::remove:
        out.key("d"_L1);
        out.value(m_count);
        break;
    case Kind::retain:
        out.key("r"_L1);
        out.value(m_count);
        break;
    }
    if (m_attrs) {
        out.key("a"_L1);
        writeAttrs(out, *m_attrs);
    }
    out.endObject();
}

DeltaOp DeltaOp::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        fail("operation is not an object");
    const QJsonObject object = json.toObject();
    std::optional<AttrMap> attrs = readAttrs(object);
    if (const QJsonValue text = object.value("i"_L1); isPresent(text)) {
        if (!text.isString())
            fail("inserted text is not a string");
        return insert(text.toString(), std::move(attrs));
    }
    if (const QJsonValue count = object.value("d"_L1); isPresent(count))
        return remove(readCount(count));
    if (const QJsonValue count = object.value("r"_L1); isPresent(count))
        return retain(readCount(count), std::move(attrs));
    fail("operation has none of \"i\", \"d\" and \"r\"");
}

// Delta

Delta::Delta(const QList<DeltaOp>& ops)
{
    m_ops.reserve(ops.size());
    for (const DeltaOp& op : ops)
        push(op);
}

Delta Delta::raw(QList<DeltaOp> ops)
{
    Delta delta;
    delta.m_ops = std::move(ops);
    return delta;
}

qint64 Delta::baseLength() const
{
    qint64 length = 0;
    for (const DeltaOp& op : m_ops) {
        if (!op.isInsert() && op.count() > 0)
            length = saturatingAdd(length, op.count());
    }
    return length;
}

void Delta::push(DeltaOp op)
{
    switch (op.m_kind) {
    case DeltaOp::Kind::insert:
        pushInsert(op.m_text, &op.m_text, std::move(op.m_attrs));
        return;
    case DeltaOp::Kind::remove:
        pushRemove(op.m_count);
        return;
    case DeltaOp::Kind::retain:
        pushRetain(op.m_count, std::move(op.m_attrs));
        return;
    }
}

// The steps of push, given an operation's parts: a merge with a neighbour
// builds no operation, and an insert's text is copied only when it is kept.

void Delta::pushRemove(qint64 count)
{
    if (count < 1)
        return;
    if (!m_ops.isEmpty() && m_ops.last().isRemove()) {
        DeltaOp& last = m_ops.last();
        last.m_count = saturatingAdd(last.m_count, count);
        return;
    }
    m_ops.append(DeltaOp(DeltaOp::Kind::remove, {}, count, std::nullopt));
}

template <typename Attrs> void Delta::pushRetain(qint64 count, Attrs&& attrs)
{
    if (count < 1)
        return;
    if (!m_ops.isEmpty()) {
        DeltaOp& last = m_ops.last();
        if (last.isRetain() && sameAttrs(last.m_attrs, attrs)) {
            last.m_count = saturatingAdd(last.m_count, count);
            return;
        }
    }
    m_ops.append(DeltaOp(DeltaOp::Kind::retain, {}, count,
        hasNoAttrs(attrs) ? std::nullopt : std::optional<AttrMap>(std::forward<Attrs>(attrs))));
}

// whole, when given, is text as a string of its own to share.
template <typename Attrs> void Delta::pushInsert(QStringView text, const QString* whole, Attrs&& attrs)
{
    if (text.isEmpty())
        return;
    // An insert and a remove at the same place are always stored insert first.
    qsizetype at = m_ops.size();
    if (at > 0 && m_ops.last().isRemove())
        --at;
    if (at > 0) {
        DeltaOp& neighbour = m_ops[at - 1];
        if (neighbour.isInsert() && sameAttrs(neighbour.m_attrs, attrs)) {
            neighbour.m_text += text;
            return;
        }
    }
    m_ops.insert(at,
        DeltaOp(DeltaOp::Kind::insert, whole ? *whole : text.toString(), 0,
            hasNoAttrs(attrs) ? std::nullopt : std::optional<AttrMap>(std::forward<Attrs>(attrs))));
}

Delta& Delta::retain(qint64 count, std::optional<AttrMap> attrs)
{
    push(DeltaOp::retain(count, std::move(attrs)));
    return *this;
}

Delta& Delta::insert(QString text, std::optional<AttrMap> attrs)
{
    push(DeltaOp::insert(std::move(text), std::move(attrs)));
    return *this;
}

Delta& Delta::remove(qint64 count)
{
    push(DeltaOp::remove(count));
    return *this;
}

void Delta::chop()
{
    if (!m_ops.isEmpty() && m_ops.last().isRetain() && !m_ops.last().attrs())
        m_ops.removeLast();
}

Delta Delta::chopped() const
{
    Delta result = *this;
    result.chop();
    return result;
}

Delta Delta::compose(const Delta& other) const
{
    Delta result;
    result.m_ops.reserve(m_ops.size() + other.m_ops.size());
    AttrsMemo attrsOf(&Delta::composeAttrs, &composeMakesMap);
    // An operation of this change that the other keeps as it is, under a
    // plain retain or past its end: appended whole, most often as it stands.
    const auto keep = [&result](const DeltaOp& op) {
        if (followsAsIs(result.m_ops.isEmpty() ? nullptr : &result.m_ops.last(), op)) {
            result.m_ops.append(op);
            return;
        }
        if (op.isRemove())
            result.pushRemove(op.count());
        else if (op.isRetain())
            result.pushRetain(op.count(), op.attrs());
        else
            result.pushInsert(op.text(), &op.text(), composeAttrs(op.attrs(), kNoAttrs, false));
    };
    OpCursor a(m_ops);
    OpCursor b(other.m_ops);
    while (a.hasMore() || b.hasMore()) {
        if (b.kind() == DeltaOp::Kind::insert) {
            const Piece piece = b.takeWhole();
            result.pushInsert(piece.text(), piece.wholeText(), piece.attrs());
            continue;
        }
        if (a.kind() == DeltaOp::Kind::remove) {
            result.pushRemove(a.takeWhole().length);
            continue;
        }
        if (b.isPlainRetain() && a.atOperationStart() && a.remaining() <= b.remaining()) {
            // Removes take no room; one at the retain's very end waits for
            // what the other change inserts there.
            const qint64 room = b.remaining();
            qint64 used = 0;
            while (a.atOperationStart()
                && (a.kind() == DeltaOp::Kind::remove ? used < room : a.remaining() <= room - used)) {
                if (a.kind() != DeltaOp::Kind::remove)
                    used += a.remaining();
                keep(a.current());
                a.skipOperation();
            }
            if (b.hasMore())
                b.take(used);
            continue;
        }
        const qint64 n = std::min(a.remaining(), b.remaining());
        const Piece first = a.take(n);
        const Piece second = b.take(n);
        if (!second.isRemove()) {
            if (!first.isInsert()) {
                attrsOf(first.attrs(), second.attrs(), true,
                    [&](auto&& attrs) { result.pushRetain(n, std::forward<decltype(attrs)>(attrs)); });
            } else {
                attrsOf(first.attrs(), second.attrs(), false, [&](auto&& attrs) {
                    result.pushInsert(first.text(), first.wholeText(), std::forward<decltype(attrs)>(attrs));
                });
            }
        } else if (!first.isInsert()) {
            result.pushRemove(n);
        }
        // Text inserted by this change and removed by the next leaves no trace.
    }
    result.chop();
    return result;
}

Delta Delta::transform(const Delta& other, bool priority) const
{
    Delta result;
    result.m_ops.reserve(m_ops.size() + other.m_ops.size());
    AttrsMemo attrsOf(&Delta::transformAttrs, &transformMakesMap);
    OpCursor a(m_ops);
    OpCursor b(other.m_ops);
    while (a.hasMore() || b.hasMore()) {
        if (a.kind() == DeltaOp::Kind::insert && (priority || b.kind() != DeltaOp::Kind::insert)) {
            result.pushRetain(a.takeWhole().length, kNoAttrs);
            continue;
        }
        if (b.kind() == DeltaOp::Kind::insert) {
            const Piece piece = b.takeWhole();
            result.pushInsert(piece.text(), piece.wholeText(), piece.attrs());
            continue;
        }
        const qint64 n = std::min(a.remaining(), b.remaining());
        const Piece first = a.take(n);
        const Piece second = b.take(n);
        // Units this change already removed leave nothing for other to act on.
        if (first.isRemove())
            continue;
        if (second.isRemove())
            result.pushRemove(n);
        else
            attrsOf(first.attrs(), second.attrs(), priority,
                [&](auto&& attrs) { result.pushRetain(n, std::forward<decltype(attrs)>(attrs)); });
    }
    result.chop();
    return result;
}

qint64 Delta::transformPosition(qint64 index, bool priority) const
{
    qint64 offset = 0;
    for (const DeltaOp& op : m_ops) {
        if (offset > index)
            break;
        const qint64 length = op.length();
        if (length < 1)
            continue;
        switch (op.kind()) {
        case DeltaOp::Kind::insert:
            if (offset < index || !priority)
                index = saturatingAdd(index, length);
            offset = saturatingAdd(offset, length);
            break;
        case DeltaOp::Kind::remove:
            index -= std::min(length, index - offset);
            break;
        case DeltaOp::Kind::retain:
            offset = saturatingAdd(offset, length);
            break;
        }
    }
    return index;
}

Delta Delta::invert(const Delta& base) const
{
    Delta result;
    OpCursor from(base.m_ops);
    for (const DeltaOp& op : m_ops) {
        if (op.isInsert()) {
            result.push(DeltaOp::remove(op.length()));
            continue;
        }
        qint64 left = op.count();
        if (op.isRetain() && !op.attrs()) {
            while (left > 0) {
                left -= from.take(left).length;
            }
            result.push(DeltaOp::retain(op.count()));
            continue;
        }
        while (left > 0) {
            const Piece piece = from.take(left);
            left -= piece.length;
            if (op.isRemove()) {
                if (piece.isInsert())
                    result.pushInsert(piece.text(), piece.wholeText(), piece.attrs());
                continue;
            }
            // Each attribute the change set goes back to the old value, or away.
            AttrMap back;
            for (auto it = op.attrs()->cbegin(); it != op.attrs()->cend(); ++it) {
                const std::optional<AttrMap>& old = piece.attrs();
                back.insert(it.key(), old && old->contains(it.key()) ? old->value(it.key()) : AttrValue::null());
            }
            result.push(DeltaOp::retain(piece.length, nonEmpty(back)));
        }
    }
    result.chop();
    return result;
}

std::optional<AttrMap> Delta::composeAttrs(
    const std::optional<AttrMap>& a, const std::optional<AttrMap>& b, bool keepNull)
{
    // Most pieces keep one side's map as it is; that map is shared, not copied.
    const bool aEmpty = !a || a->isEmpty();
    const bool bEmpty = !b || b->isEmpty();
    const AttrMap* kept = nullptr;
    if (bEmpty)
        kept = aEmpty ? nullptr : &*a;
    else if (aEmpty)
        kept = &*b;
    else if (containsIdentically(*a, *b))
        kept = &*a;
    else
        kept = nullptr;
    if (kept && (keepNull || !hasNull(*kept)))
        return *kept;
    if (aEmpty && bEmpty)
        return std::nullopt;

    // One pass over both sorted maps, each entry appended at the end.
    AttrMap map;
    const auto add = [&map, keepNull](const QString& key, const AttrValue& value) {
        if (keepNull || !value.isNull())
            map.append(key, value);
    };
    if (kept) {
        map.reserve(kept->size());
        for (auto it = kept->cbegin(); it != kept->cend(); ++it)
            add(it.key(), it.value());
        return nonEmpty(std::move(map));
    }
    map.reserve(a->size() + b->size());
    auto ai = a->cbegin();
    auto bi = b->cbegin();
    while (ai != a->cend() || bi != b->cend()) {
        if (bi == b->cend() || (ai != a->cend() && ai.key() < bi.key())) {
            add(ai.key(), ai.value());
            ++ai;
        } else {
            if (ai != a->cend() && !(bi.key() < ai.key()))
                ++ai;
            add(bi.key(), bi.value());
            ++bi;
        }
    }
    return nonEmpty(std::move(map));
}

std::optional<AttrMap> Delta::transformAttrs(
    const std::optional<AttrMap>& a, const std::optional<AttrMap>& b, bool priority)
{
    if (!b)
        return std::nullopt;
    if (!priority || !a)
        return b;
    const auto sharesAKey = [&a, &b] {
        for (auto it = b->cbegin(); it != b->cend(); ++it) {
            if (a->contains(it.key()))
                return true;
        }
        return false;
    };
    if (!sharesAKey())
        return nonEmpty(*b);
    AttrMap map;
    map.reserve(b->size());
    for (auto it = b->cbegin(); it != b->cend(); ++it) {
        if (!a->contains(it.key()))
            map.append(it.key(), it.value());
    }
    return nonEmpty(std::move(map));
}

void Delta::write(JsonWriter& out) const
{
    out.beginObject();
    out.key("ops"_L1);
    out.beginArray();
    for (const DeltaOp& op : m_ops)
        op.write(out);
    out.endArray();
    out.endObject();
}

QByteArray Delta::toJson(bool escapeSlashes) const
{
    JsonWriter out(escapeSlashes);
    write(out);
    return out.take();
}

Delta Delta::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        fail("change is not an object");
    const QJsonValue ops = json.toObject().value("ops"_L1);
    if (!ops.isArray())
        fail("change has no \"ops\" array");
    const QJsonArray array = ops.toArray();
    QList<DeltaOp> list;
    list.reserve(array.size());
    // A change names a note's few styles again and again: each is read into
    // one map that its operations share, which the algorithms then know by
    // identity. Only maps written with the same bytes are shared, so the
    // change still writes back as it was read.
    std::array<AttrMap, 8> recent;
    size_t next = 0;
    for (const QJsonValue& json : array) {
        DeltaOp& op = list.emplace_back(DeltaOp::fromJson(json));
        if (!op.m_attrs || op.m_attrs->isEmpty())
            continue;
        const auto seen = std::find_if(recent.begin(), recent.end(),
            [&op](const AttrMap& map) { return isWrittenAlike(map, *op.m_attrs); });
        if (seen != recent.end())
            op.m_attrs = *seen;
        else
            recent[next++ % recent.size()] = *op.m_attrs;
    }
    return raw(std::move(list));
}

Delta Delta::parse(QByteArrayView json)
{
    QJsonParseError error;
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), json.size()), &error);
    if (error.error != QJsonParseError::NoError)
        throw DeltaDecodeError(error.errorString().toStdString());
    if (!document.isObject())
        fail("change is not an object");
    return fromJson(document.object());
}

QDebug operator<<(QDebug debug, const AttrMap& map)
{
    JsonWriter out;
    writeAttrs(out, map);
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << "AttrMap(" << QString::fromUtf8(out.bytes()) << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const DeltaOp& op)
{
    JsonWriter out;
    op.write(out);
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << "DeltaOp(" << QString::fromUtf8(out.bytes()) << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const Delta& delta)
{
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << "Delta(" << QString::fromUtf8(delta.toJson()) << ')';
    return debug;
}

} // namespace velto
