#pragma once

#include "platform/AttributedString.h"
#include "platform/TextStorage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

class QJsonValue;

class QDebug;

namespace velto {

class JsonWriter;

// A change that cannot be read is refused whole; nothing partial is returned.
struct DeltaDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One attribute value of a change. Strings compare by canonical equivalence,
// so the same text typed through different input methods still merges.
class AttrValue {
public:
    enum class Kind { string, integer, real, boolean, null };

    AttrValue() = default;
    static AttrValue string(QString text);
    static AttrValue integer(qint64 value);
    static AttrValue real(double value);
    static AttrValue boolean(bool value);
    static AttrValue null() { return {}; }

    Kind kind() const { return Kind(m_value.index()); }
    bool isNull() const { return kind() == Kind::null; }
    std::optional<QString> stringValue() const;
    std::optional<qint64> intValue() const;
    std::optional<double> doubleValue() const;
    std::optional<bool> boolValue() const;
    // An integer converted to double, or a real; none for the other kinds.
    std::optional<double> number() const;

    // A non-finite real has no JSON form: it is written as null and fails the writer.
    void write(JsonWriter& out) const;
    // Whole numbers that fit 64 bits read as integers, other numbers as reals.
    static AttrValue fromJson(const QJsonValue& json);

    bool operator==(const AttrValue& other) const;
    // Equal and written with the same bytes: no canonical equivalence, -0 apart from 0.
    bool isIdentical(const AttrValue& other) const;

private:
    // Alternatives in the order of Kind.
    std::variant<QString, qint64, double, bool, std::monostate> m_value {std::monostate {}};
};

// The attributes a change sets: keys in order, each with one value. Absent
// and empty both mean "no attributes"; the builder stores absent. Changes
// copy, compare and lay maps over one another constantly, so the entries sit
// in one shared block rather than a node each, and the short keys the
// editor's attributes use are held as shared text that copies for nothing.
class AttrMap {
public:
    struct Entry {
        QString key;
        AttrValue value;
    };

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = AttrValue;
        using difference_type = qsizetype;
        using pointer = const AttrValue*;
        using reference = const AttrValue&;

        const_iterator() = default;
        const QString& key() const { return m_entry->key; }
        const AttrValue& value() const { return m_entry->value; }
        const AttrValue& operator*() const { return m_entry->value; }
        const AttrValue* operator->() const { return &m_entry->value; }
        const_iterator& operator++()
        {
            ++m_entry;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(m_entry++); }
        difference_type operator-(const_iterator other) const { return m_entry - other.m_entry; }
        bool operator==(const const_iterator&) const = default;

    private:
        friend class AttrMap;
        explicit const_iterator(const Entry* entry)
            : m_entry(entry)
        {
        }
        const Entry* m_entry = nullptr;
    };
    using iterator = const_iterator;

    AttrMap() = default;
    // A key given twice keeps its last value.
    AttrMap(std::initializer_list<std::pair<QString, AttrValue>> entries);

    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    bool contains(const QString& key) const { return constFind(key) != cend(); }
    // A null value when the key is absent.
    AttrValue value(const QString& key) const;
    const_iterator constFind(const QString& key) const;
    const_iterator find(const QString& key) const { return constFind(key); }

    const_iterator cbegin() const { return const_iterator(m_entries.constData()); }
    const_iterator cend() const { return const_iterator(m_entries.constData() + m_entries.size()); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }
    const_iterator constBegin() const { return cbegin(); }
    const_iterator constEnd() const { return cend(); }

    void insert(const QString& key, AttrValue value);
    // Removes the key; the number of entries removed.
    qsizetype remove(const QString& key);
    const_iterator erase(const_iterator it);
    // Removes every entry the predicate, given its iterator, answers true for.
    template <typename Predicate> qsizetype removeIf(Predicate predicate)
    {
        return m_entries.removeIf([&](const Entry& e) { return predicate(const_iterator(&e)); });
    }

    friend bool operator==(const AttrMap& a, const AttrMap& b);

private:
    friend class Delta;
    // Appends after the last key, which must sort before it.
    void append(const QString& key, const AttrValue& value) { m_entries.append(Entry {key, value}); }
    void reserve(qsizetype capacity) { m_entries.reserve(capacity); }

    QList<Entry> m_entries;
};

class DeltaOp {
public:
    enum class Kind { insert, remove, retain };

    // Built as given; only Delta::push normalises.
    static DeltaOp insert(QString text, std::optional<AttrMap> attrs = std::nullopt);
    static DeltaOp remove(qint64 count);
    static DeltaOp retain(qint64 count, std::optional<AttrMap> attrs = std::nullopt);

    Kind kind() const { return m_kind; }
    bool isInsert() const { return m_kind == Kind::insert; }
    bool isRemove() const { return m_kind == Kind::remove; }
    bool isRetain() const { return m_kind == Kind::retain; }
    // Empty unless an insert.
    const QString& text() const { return m_text; }
    // Zero for an insert; as written (possibly below 1) for one read from a peer.
    qint64 count() const { return m_count; }
    // UTF-16 units inserted, or units removed or retained.
    qint64 length() const { return m_kind == Kind::insert ? m_text.size() : m_count; }
    // Always absent on a remove.
    const std::optional<AttrMap>& attrs() const { return m_attrs; }

    void write(JsonWriter& out) const;
    static DeltaOp fromJson(const QJsonValue& json);

    bool operator==(const DeltaOp&) const = default;

private:
    friend class Delta;
    DeltaOp(Kind kind, QString text, qint64 count, std::optional<AttrMap> attrs);

    Kind m_kind;
    QString m_text;
    qint64 m_count;
    std::optional<AttrMap> m_attrs;
};

// A change to a rich text: operations walking the old text from its start in
// UTF-16 units; text past the last operation is kept. Changes read from a peer
// may hold counts below 1 or counts whose sums overflow: every algorithm here
// ignores such operations and saturates sums instead of failing.
class Delta {
public:
    Delta() = default;
    // Pushes each operation in turn, so the result is canonical.
    explicit Delta(const QList<DeltaOp>& ops);
    // Keeps the operations exactly as given (the reader's form).
    static Delta raw(QList<DeltaOp> ops);

    const QList<DeltaOp>& ops() const { return m_ops; }
    bool isEmpty() const { return m_ops.isEmpty(); }
    // Units of old text walked over by removes and retains.
    qint64 baseLength() const;

    // Appends one operation keeping the change canonical: empty operations are
    // dropped, neighbours merged, and an insert goes before a trailing remove.
    void push(DeltaOp op);
    Delta& retain(qint64 count, std::optional<AttrMap> attrs = std::nullopt);
    Delta& insert(QString text, std::optional<AttrMap> attrs = std::nullopt);
    Delta& remove(qint64 count);

    // Without a trailing retain that has no attributes.
    Delta chopped() const;
    // This change followed by other, as one change.
    Delta compose(const Delta& other) const;
    // other, made concurrently with this change on the same text, rewritten to
    // apply after it. With priority, this change's inserts go first at a tie.
    Delta transform(const Delta& other, bool priority) const;
    // Where a caret at index in the old text stands afterwards. With priority,
    // text inserted exactly at the caret stays after it.
    qint64 transformPosition(qint64 index, bool priority) const;
    // The change that takes this one back, given the text it was made on (a
    // change of inserts only, as document() gives).
    Delta invert(const Delta& base) const;

    static std::optional<AttrMap> composeAttrs(
        const std::optional<AttrMap>& a, const std::optional<AttrMap>& b, bool keepNull);
    static std::optional<AttrMap> transformAttrs(
        const std::optional<AttrMap>& a, const std::optional<AttrMap>& b, bool priority);

    // Text cut inside a surrogate pair is written with U+FFFD in its place.
    void write(JsonWriter& out) const;
    QByteArray toJson(bool escapeSlashes = true) const;

    // The whole text as one change of inserts, attributes under their short keys.
    static Delta document(const AttributedString& text);
    // The same from the text's string and its runs, taken while the text could
    // not change, for making the change on another thread.
    static Delta document(const QString& text, const QList<AttributedString::Run>& runs);
    // Performs the change on the storage in one editing batch. Counts past the
    // end are cut there; operations with counts below 1 are skipped.
    void apply(TextStorage::Edits storage) const;
    // Throw DeltaDecodeError on malformed input; the operations are kept as written.
    static Delta fromJson(const QJsonValue& json);
    static Delta parse(QByteArrayView json);

    bool operator==(const Delta&) const = default;

private:
    void pushRemove(qint64 count);
    template <typename Attrs> void pushRetain(qint64 count, Attrs&& attrs);
    template <typename Attrs> void pushInsert(QStringView text, const QString* whole, Attrs&& attrs);
    void chop();

    QList<DeltaOp> m_ops;
};

// As their JSON, for tests and logs.
QDebug operator<<(QDebug debug, const AttrMap& map);
QDebug operator<<(QDebug debug, const DeltaOp& op);
QDebug operator<<(QDebug debug, const Delta& delta);

} // namespace velto

Q_DECLARE_TYPEINFO(velto::AttrValue, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(velto::AttrMap, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(velto::DeltaOp, Q_RELOCATABLE_TYPE);
