#pragma once

#include <QList>
#include <QString>
#include <QVarLengthArray>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <limits>
#include <vector>

class QDebug;

namespace velto {

// A range of UTF-16 units. A location of notFound means "no range".
struct TextRange {
    static constexpr qsizetype notFound = std::numeric_limits<qsizetype>::max();

    qsizetype location = 0;
    qsizetype length = 0;

    static constexpr TextRange none() { return {notFound, 0}; }
    constexpr bool isFound() const { return location != notFound; }
    constexpr qsizetype end() const { return location + length; }
    // The part of this range inside a text of the given length: the location
    // is limited to 0...textLength (no range lands at the end), the length to
    // what remains after it.
    constexpr TextRange clampedTo(qsizetype textLength) const
    {
        const qsizetype start = location < 0 ? 0 : (location > textLength ? textLength : location);
        const qsizetype room = textLength - start;
        return {start, length < 0 ? 0 : (length > room ? room : length)};
    }

    bool operator==(const TextRange&) const = default;
};
// Prints as {location, length}.
QDebug operator<<(QDebug debug, const TextRange& range);

// The attributes of one UTF-16 unit: keys to values, kept sorted by key.
// Equality is strict: two values are equal only when they hold the same type
// and that type's operator== says so (QVariant alone would take the Int 1, the
// Double 1.0, the Bool true and the String "1" for one another). A value type
// without operator== never equals anything, so it never merges runs.
class Attributes {
public:
    struct Entry {
        QString key;
        QVariant value;
    };
    using const_iterator = QList<Entry>::const_iterator;

    Attributes() = default;
    Attributes(std::initializer_list<Entry> entries);

    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    bool contains(QStringView key) const;
    // An invalid QVariant when the key is absent.
    QVariant value(QStringView key) const;

    // An invalid value removes the key: a key always holds something.
    void insert(const QString& key, const QVariant& value);
    // Every entry of other, replacing values already here.
    void insert(const Attributes& other);
    void remove(QStringView key);

    const_iterator begin() const { return m_entries.cbegin(); }
    const_iterator end() const { return m_entries.cend(); }

    friend bool operator==(const Attributes& a, const Attributes& b);

private:
    const_iterator find(QStringView key) const;
    const Entry* entry(QStringView key) const;

    QList<Entry> m_entries;
};

} // namespace velto

Q_DECLARE_TYPEINFO(velto::Attributes, Q_RELOCATABLE_TYPE);

namespace velto {

// Attribute value equality as Attributes compares it.
bool sameValue(const QVariant& a, const QVariant& b);

// Equality under canonical equivalence (NFC forms compared), for the places
// where precomposed and decomposed spellings must count as one text.
bool canonicallyEqual(QStringView a, QStringView b);

// The paragraph that holds position (limited to 0...size): from just after the
// previous paragraph end, or the start, through its own end (LF, CR, CR LF or
// U+2029), or to the end of the text. At the end of a text that ends with a
// paragraph end this is the empty range there.
TextRange paragraphRange(QStringView text, qsizetype position);

namespace detail {
struct RunNode;
}

// UTF-16 text with attributes on every unit, kept as maximal runs of equal
// attributes in a balanced tree keyed by run length, so that finding a
// position costs O(log runs) and an edit touches only the runs it covers.
// Ranges given to any operation are clamped to the text.
class AttributedString {
public:
    struct Run {
        TextRange range;
        Attributes attributes;

        bool operator==(const Run&) const = default;
    };

    AttributedString();
    explicit AttributedString(const QString& text, const Attributes& attributes = {});
    AttributedString(const AttributedString& other);
    AttributedString(AttributedString&& other) noexcept;
    AttributedString& operator=(const AttributedString& other);
    AttributedString& operator=(AttributedString&& other) noexcept;
    ~AttributedString();

    qsizetype length() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }
    const QString& string() const { return m_text; }
    AttributedString substring(TextRange range) const;

    // The attributes of the unit at index and, when asked for, the range of
    // the whole run that shares them. An index outside the text has none, and
    // its range is TextRange::none().
    Attributes attributes(qsizetype index, TextRange* effectiveRange = nullptr) const;
    // The maximal runs of equal attributes over range, in order, cut to range.
    QList<Run> runs(TextRange range) const;
    QList<Run> runs() const;
    qsizetype runCount() const;
    // The runs of the whole text into `list`, replacing what it held. Room the
    // list already has is used: a list made ready on another thread spares
    // this one from touching fresh memory.
    void copyRuns(QList<Run>& list) const;
    // The same runs one at a time, without a list of them, until `visit`
    // answers false: a question about a long range can stop at its answer.
    void visitRuns(TextRange range, const std::function<bool(TextRange, const Attributes&)>& visit) const;

    // Steps through the runs in text order from the one holding a position,
    // holding no list of them. The text must outlive it unchanged (a copy
    // made for it stays as it is however the original changes).
    class RunCursor {
    public:
        RunCursor(const AttributedString& text, qsizetype position);
        bool atEnd() const { return m_pending.isEmpty(); }
        TextRange range() const;
        const Attributes& attributes() const;
        void next();
        // On to the run holding `position`, if it lies ahead.
        void seek(qsizetype position);

    private:
        // The current run on top, under it the ancestors still to be visited.
        QVarLengthArray<const detail::RunNode*, 64> m_pending;
        qsizetype m_start = 0;
    };
    TextRange paragraphRange(qsizetype position) const { return velto::paragraphRange(m_text, position); }

    // New plain text takes the attributes of the first unit it replaces; an
    // insertion takes those of the unit before it, or at the start of the
    // text those of the unit after it.
    void replace(TextRange range, const QString& text);
    void replace(TextRange range, const AttributedString& text);
    // The same, and what stood in `range` goes to `removed` (which it
    // replaces): its runs are moved there, not copied and freed, so taking
    // out a long text costs what is put in.
    void replace(TextRange range, const AttributedString& text, AttributedString& removed);
    // The same, and `text`'s runs are moved in too; it is left empty (unless
    // it is this text or `removed`).
    void replace(TextRange range, AttributedString&& text, AttributedString& removed);
    void append(const QString& text, const Attributes& attributes);
    void append(const AttributedString& text);

    void setAttributes(TextRange range, const Attributes& attributes);
    void addAttribute(TextRange range, const QString& key, const QVariant& value);
    void addAttributes(TextRange range, const Attributes& attributes);
    void removeAttribute(TextRange range, const QString& key);

    friend bool operator==(const AttributedString& a, const AttributedString& b);

private:
    detail::RunNode* makeNode(qsizetype length, const Attributes& attributes);
    void replaceWithRun(TextRange range, const QString& text, const Attributes& attributes);
    bool growRunInPlace(TextRange range, qsizetype newLength, const Attributes& attributes);
    void replaceRuns(TextRange range, detail::RunNode* runs);
    // Puts `runs` in place of those of `range`, which are returned.
    detail::RunNode* swapRuns(TextRange range, detail::RunNode* runs);
    // `added`, when the change adds those attributes, lets the change share
    // what earlier calls made of equal sets.
    template <typename Change>
    void changeAttributes(TextRange range, Change change, const Attributes* added = nullptr);

    QString m_text;
    // What the last few additions made of which sets: a text styled a run at
    // a time (every code span of a note, each its own call) holds one set per
    // distinct result, not one per run.
    struct Recent {
        Attributes before;
        Attributes added;
        Attributes after;
    };
    static constexpr std::size_t kRecent = 8;
    // Empty, and no room taken, in a string never styled.
    std::vector<Recent> m_recent;
    std::size_t m_oldestRecent = 0;
    detail::RunNode* m_root = nullptr;
    quint32 m_priorityState;
};

} // namespace velto

// Lists of runs grow by moving their memory, not run by run.
Q_DECLARE_TYPEINFO(velto::AttributedString::Run, Q_RELOCATABLE_TYPE);
