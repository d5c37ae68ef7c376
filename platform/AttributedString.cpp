#include "platform/AttributedString.h"

#include <QDebug>
#include <QSysInfo>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace velto {

QDebug operator<<(QDebug debug, const TextRange& range)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << '{' << range.location << ", " << range.length << '}';
    return debug;
}

// ---------------------------------------------------------------------------
// Attributes

Attributes::Attributes(std::initializer_list<Entry> entries)
{
    for (const Entry& entry : entries)
        insert(entry.key, entry.value);
}

Attributes::const_iterator Attributes::find(QStringView key) const
{
    return std::lower_bound(m_entries.cbegin(), m_entries.cend(), key,
        [](const Entry& entry, QStringView k) { return QStringView(entry.key) < k; });
}

const Attributes::Entry* Attributes::entry(QStringView key) const
{
    // A run holds a handful of keys: looking along them by length first
    // beats ordered comparisons of names that mostly share their start.
    for (const Entry& e : m_entries) {
        if (e.key.size() == key.size() && e.key == key)
            return &e;
    }
    return nullptr;
}

bool Attributes::contains(QStringView key) const
{
    return entry(key) != nullptr;
}

QVariant Attributes::value(QStringView key) const
{
    const Entry* e = entry(key);
    return e ? e->value : QVariant();
}

void Attributes::insert(const QString& key, const QVariant& value)
{
    if (!value.isValid()) {
        remove(key);
        return;
    }
    const auto it = find(key);
    const qsizetype index = it - m_entries.cbegin();
    if (it != m_entries.cend() && it->key == key)
        m_entries[index].value = value;
    else
        m_entries.insert(index, Entry {key, value});
}

void Attributes::insert(const Attributes& other)
{
    for (const Entry& entry : other)
        insert(entry.key, entry.value);
}

void Attributes::remove(QStringView key)
{
    const auto it = find(key);
    if (it != m_entries.cend() && it->key == key)
        m_entries.remove(it - m_entries.cbegin());
}

bool operator==(const Attributes& a, const Attributes& b)
{
    if (a.m_entries.size() != b.m_entries.size())
        return false;
    // Halves of a split run share their list, which makes the common case free.
    if (a.m_entries.constData() == b.m_entries.constData())
        return true;
    for (qsizetype i = 0; i < a.m_entries.size(); ++i) {
        const Attributes::Entry& x = a.m_entries.at(i);
        const Attributes::Entry& y = b.m_entries.at(i);
        if (x.key != y.key || !sameValue(x.value, y.value))
            return false;
    }
    return true;
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    return a.metaType() == b.metaType() && a == b;
}

// ---------------------------------------------------------------------------
// Free text helpers

namespace {

// Below U+0300 every character is already in NFC and none composes with
// another, so two such texts that differ are not equivalent.
bool isTriviallyComposed(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
}

constexpr char16_t paragraphEnds[] = {u'\n', u'\r', u'\x2029'};

// Paragraphs may be megabytes long, so their ends are looked for with the
// library's vectorised searches rather than a unit at a time.

// The first paragraph end at or after `from`, or the text's end.
qsizetype firstParagraphEnd(QStringView text, qsizetype from)
{
    qsizetype end = text.size();
    for (const char16_t c : paragraphEnds) {
        const qsizetype at = text.sliced(from, end - from).indexOf(QChar(c));
        if (at >= 0)
            end = from + at;
    }
    return end;
}

// The last unit `c` before `to`, or -1: memrchr finds its low byte, and a
// byte that belongs to another unit is passed over.
qsizetype lastUnit(QStringView text, qsizetype from, qsizetype to, char16_t c)
{
    const char* base = reinterpret_cast<const char*>(text.utf16());
    constexpr qsizetype low = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 0 : 1;
    qsizetype limit = 2 * to;
    while (limit > 2 * from) {
        const void* hit = memrchr(base + 2 * from, c & 0xFF, size_t(limit - 2 * from));
        if (!hit)
            return -1;
        const qsizetype byte = static_cast<const char*>(hit) - base;
        if (byte % 2 == low && text[byte / 2] == QChar(c))
            return byte / 2;
        limit = byte;
    }
    return -1;
}

// The last paragraph end before `to`, or -1.
qsizetype lastParagraphEnd(QStringView text, qsizetype to)
{
    qsizetype last = -1;
    for (const char16_t c : paragraphEnds)
        last = std::max(last, lastUnit(text, last + 1, to, c));
    return last;
}

} // namespace

bool canonicallyEqual(QStringView a, QStringView b)
{
    if (a == b)
        return true;
    if (isTriviallyComposed(a) && isTriviallyComposed(b))
        return false;
    return a.toString().normalized(QString::NormalizationForm_C)
        == b.toString().normalized(QString::NormalizationForm_C);
}

TextRange paragraphRange(QStringView text, qsizetype position)
{
    const qsizetype n = text.size();
    const qsizetype p = std::clamp<qsizetype>(position, 0, n);
    // The CR of a CR LF whose LF is at p belongs to the paragraph of p.
    const bool crBeforeLfAtP = p > 0 && p < n && text[p] == u'\n' && text[p - 1] == u'\r';
    const qsizetype start = lastParagraphEnd(text, crBeforeLfAtP ? p - 1 : p) + 1;
    qsizetype end = firstParagraphEnd(text, p);
    if (end < n) {
        const bool crLf = text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n';
        end += crLf ? 2 : 1;
    }
    return {start, end - start};
}

// ---------------------------------------------------------------------------
// The run tree: a treap ordered by text position, each node one run, each
// subtree knowing how many units it covers. Invariants: every run has at least
// one unit, neighbouring runs have different attributes, and an empty text has
// no nodes.
//
// Copies share nodes: a copy of a text (a snapshot for a write on another
// thread, what an edit takes out for Undo) costs nothing, and an edit changes
// only nodes its text alone holds, copying each shared one on the path it
// walks instead. Every pointer to a node below stands for one reference to
// it: the functions that take a node and hand nodes back pass those on.

namespace detail {
struct RunNode {
    RunNode* left = nullptr;
    RunNode* right = nullptr;
    qsizetype length = 0;
    qsizetype total = 0;
    quint32 priority = 0;
    // Runs in this subtree, this one included.
    quint32 count = 1;
    Attributes attributes;
    // Parents and texts that hold the node; texts on other threads let go of theirs.
    std::atomic<quint32> references {1};
};
} // namespace detail

using detail::RunNode;

namespace {

// Room for the paths of trees of millions of runs; a longer path spills to the heap.
using NodeStack = QVarLengthArray<RunNode*, 64>;
using NodeList = QVarLengthArray<RunNode*, 32>;

quint32 nextPriority(quint32& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

quint32 seedFor(const void* address)
{
    quint64 x = quint64(quintptr(address));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return quint32(x) | 1u;
}

qsizetype totalOf(const RunNode* node)
{
    return node ? node->total : 0;
}

quint32 countOf(const RunNode* node)
{
    return node ? node->count : 0;
}

void updateTotal(RunNode* node)
{
    node->total = totalOf(node->left) + node->length + totalOf(node->right);
    node->count = countOf(node->left) + 1 + countOf(node->right);
}

RunNode* retain(RunNode* node)
{
    if (node)
        node->references.fetch_add(1, std::memory_order_relaxed);
    return node;
}

// Lets go of one reference; the nodes no one holds any more are freed.
void release(RunNode* node)
{
    NodeStack pending;
    if (node)
        pending.append(node);
    while (!pending.isEmpty()) {
        RunNode* n = pending.last();
        pending.removeLast();
        if (n->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
            continue;
        if (n->left)
            pending.append(n->left);
        if (n->right)
            pending.append(n->right);
        delete n;
    }
}

// The node to change in place of `node`: itself when nothing else holds it,
// else a copy that shares its children.
RunNode* own(RunNode* node)
{
    if (node->references.load(std::memory_order_acquire) == 1)
        return node;
    auto* copy = new RunNode {retain(node->left), retain(node->right), node->length, node->total, node->priority,
        node->count, node->attributes};
    release(node);
    return copy;
}

void copyOut(const RunNode* node, NodeList& out)
{
    if (!node)
        return;
    copyOut(node->left, out);
    out.append(new RunNode {nullptr, nullptr, node->length, node->length, node->priority, 1, node->attributes});
    copyOut(node->right, out);
}

// The runs of a subtree in order, as nodes to change: those only it held,
// and copies of those it shares.
void take(RunNode* node, NodeList& out)
{
    if (!node)
        return;
    if (node->references.load(std::memory_order_acquire) != 1) {
        copyOut(node, out);
        release(node);
        return;
    }
    take(std::exchange(node->left, nullptr), out);
    RunNode* right = std::exchange(node->right, nullptr);
    out.append(node);
    take(right, out);
}

void updateTotals(RunNode* node)
{
    if (!node)
        return;
    updateTotals(node->left);
    updateTotals(node->right);
    updateTotal(node);
}

// The treap of nodes already in text order, in linear time: a stack holds the
// right spine, and each node pops the spine nodes it outranks as its left subtree.
RunNode* build(const NodeList& nodes)
{
    NodeStack spine;
    for (RunNode* node : nodes) {
        node->left = node->right = nullptr;
        RunNode* popped = nullptr;
        while (!spine.isEmpty() && spine.last()->priority < node->priority) {
            popped = spine.last();
            spine.removeLast();
        }
        node->left = popped;
        if (!spine.isEmpty())
            spine.last()->right = node;
        spine.append(node);
    }
    if (spine.isEmpty())
        return nullptr;
    updateTotals(spine.first());
    return spine.first();
}

RunNode* merge(RunNode* a, RunNode* b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    if (a->priority > b->priority) {
        a = own(a);
        a->right = merge(a->right, b);
        updateTotal(a);
        return a;
    }
    b = own(b);
    b->left = merge(a, b->left);
    updateTotal(b);
    return b;
}

// Splits into the first `position` units and the rest, cutting a run in two
// when the position falls inside it.
void split(RunNode* node, qsizetype position, RunNode*& left, RunNode*& right, quint32& priorityState)
{
    if (!node || position <= 0) {
        left = nullptr;
        right = node;
        return;
    }
    if (position >= node->total) {
        left = node;
        right = nullptr;
        return;
    }
    node = own(node);
    const qsizetype before = totalOf(node->left);
    if (position <= before) {
        split(node->left, position, left, node->left, priorityState);
        updateTotal(node);
        right = node;
    } else if (position >= before + node->length) {
        split(node->right, position - before - node->length, node->right, right, priorityState);
        updateTotal(node);
        left = node;
    } else {
        const qsizetype head = position - before;
        auto* tail = new RunNode {nullptr, nullptr, node->length - head, node->length - head,
            nextPriority(priorityState), 1, node->attributes};
        RunNode* after = node->right;
        node->right = nullptr;
        node->length = head;
        updateTotal(node);
        left = node;
        right = merge(tail, after);
    }
}

RunNode* removeLeftmost(RunNode* node)
{
    node = own(node);
    if (!node->left) {
        RunNode* right = std::exchange(node->right, nullptr);
        release(node);
        return right;
    }
    node->left = removeLeftmost(node->left);
    updateTotal(node);
    return node;
}

RunNode* extendRightmost(RunNode* node, qsizetype extra)
{
    node = own(node);
    node->total += extra;
    if (node->right)
        node->right = extendRightmost(node->right, extra);
    else
        node->length += extra;
    return node;
}

// Concatenates, merging the runs at the seam when their attributes are equal.
RunNode* join(RunNode* a, RunNode* b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    const RunNode* last = a;
    while (last->right)
        last = last->right;
    const RunNode* first = b;
    while (first->left)
        first = first->left;
    if (last->attributes == first->attributes) {
        const qsizetype extra = first->length;
        b = removeLeftmost(b);
        a = extendRightmost(a, extra);
    }
    return merge(a, b);
}

// The run holding position (0 <= position < total), and its start.
RunNode* locate(RunNode* node, qsizetype position, qsizetype& start)
{
    qsizetype base = 0;
    while (node) {
        const qsizetype before = totalOf(node->left);
        if (position < base + before) {
            node = node->left;
        } else if (position < base + before + node->length) {
            start = base + before;
            return node;
        } else {
            base += before + node->length;
            node = node->right;
        }
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// AttributedString

AttributedString::AttributedString()
    : m_priorityState(seedFor(this))
{
}

AttributedString::AttributedString(const QString& text, const Attributes& attributes)
    : m_text(text)
    , m_priorityState(seedFor(this))
{
    if (!text.isEmpty())
        m_root = makeNode(text.size(), attributes);
}

AttributedString::AttributedString(const AttributedString& other)
    : m_text(other.m_text)
    , m_root(retain(other.m_root))
    , m_priorityState(seedFor(this))
{
}

AttributedString::AttributedString(AttributedString&& other) noexcept
    : m_text(std::move(other.m_text))
    , m_root(std::exchange(other.m_root, nullptr))
    , m_priorityState(seedFor(this))
{
    other.m_text.clear();
}

AttributedString& AttributedString::operator=(const AttributedString& other)
{
    if (this != &other) {
        AttributedString copy(other);
        *this = std::move(copy);
    }
    return *this;
}

AttributedString& AttributedString::operator=(AttributedString&& other) noexcept
{
    if (this != &other) {
        release(m_root);
        m_text = std::move(other.m_text);
        m_root = std::exchange(other.m_root, nullptr);
        other.m_text.clear();
    }
    return *this;
}

AttributedString::~AttributedString()
{
    release(m_root);
}

RunNode* AttributedString::makeNode(qsizetype length, const Attributes& attributes)
{
    return new RunNode {nullptr, nullptr, length, length, nextPriority(m_priorityState), 1, attributes};
}

AttributedString AttributedString::substring(TextRange range) const
{
    range = range.clampedTo(length());
    AttributedString result;
    if (range.length == 0)
        return result;
    result.m_text = m_text.mid(range.location, range.length);
    // The runs inside are shared; only the two paths to the cuts are copied.
    RunNode* left = nullptr;
    RunNode* rest = nullptr;
    RunNode* right = nullptr;
    split(retain(m_root), range.location, left, rest, result.m_priorityState);
    split(rest, range.length, result.m_root, right, result.m_priorityState);
    release(left);
    release(right);
    return result;
}

AttributedString::RunCursor::RunCursor(const AttributedString& text, qsizetype position)
{
    qsizetype base = 0;
    const RunNode* node = text.m_root;
    while (node) {
        const qsizetype before = totalOf(node->left);
        if (position < base + before) {
            m_pending.append(node);
            node = node->left;
        } else if (position < base + before + node->length) {
            m_pending.append(node);
            m_start = base + before;
            return;
        } else {
            base += before + node->length;
            node = node->right;
        }
    }
}

TextRange AttributedString::RunCursor::range() const
{
    return {m_start, m_pending.last()->length};
}

const Attributes& AttributedString::RunCursor::attributes() const
{
    return m_pending.last()->attributes;
}

void AttributedString::RunCursor::next()
{
    const RunNode* done = m_pending.last();
    m_pending.removeLast();
    m_start += done->length;
    for (const RunNode* node = done->right; node; node = node->left)
        m_pending.append(node);
}

void AttributedString::RunCursor::seek(qsizetype position)
{
    while (!atEnd() && m_start + m_pending.last()->length <= position)
        next();
}

Attributes AttributedString::attributes(qsizetype index, TextRange* effectiveRange) const
{
    qsizetype start = 0;
    const RunNode* node = index >= 0 && index < length() ? locate(m_root, index, start) : nullptr;
    if (!node) {
        if (effectiveRange)
            *effectiveRange = TextRange::none();
        return {};
    }
    if (effectiveRange)
        *effectiveRange = {start, node->length};
    return node->attributes;
}

QList<AttributedString::Run> AttributedString::runs() const
{
    QList<Run> result;
    copyRuns(result);
    return result;
}

qsizetype AttributedString::runCount() const
{
    return countOf(m_root);
}

void AttributedString::copyRuns(QList<Run>& list) const
{
    // A long text's runs go straight into a list of their number: growing it
    // instead would move them again and again. Walking the tree in order is
    // quicker than a cursor over it.
    list.clear();
    list.reserve(runCount());
    qsizetype start = 0;
    const auto walk = [&](const auto& self, const RunNode* node) -> void {
        if (!node)
            return;
        self(self, node->left);
        list.emplaceBack(Run {{start, node->length}, node->attributes});
        start += node->length;
        self(self, node->right);
    };
    walk(walk, m_root);
}

QList<AttributedString::Run> AttributedString::runs(TextRange range) const
{
    range = range.clampedTo(length());
    if (range.location == 0 && range.length == length())
        return runs();
    QList<Run> result;
    visitRuns(range, [&](TextRange run, const Attributes& attributes) {
        result.append(Run {run, attributes});
        return true;
    });
    return result;
}

void AttributedString::visitRuns(
    TextRange range, const std::function<bool(TextRange, const Attributes&)>& visit) const
{
    range = range.clampedTo(length());
    if (range.length == 0)
        return;
    for (RunCursor cursor(*this, range.location); !cursor.atEnd() && cursor.range().location < range.end();
         cursor.next()) {
        const TextRange run = cursor.range();
        const qsizetype start = std::max(run.location, range.location);
        const qsizetype end = std::min(run.end(), range.end());
        if (!visit({start, end - start}, cursor.attributes()))
            return;
    }
}

void AttributedString::replace(TextRange range, const QString& text)
{
    range = range.clampedTo(length());
    Attributes inherited;
    if (!isEmpty())
        inherited
            = attributes(range.length > 0 ? range.location : std::max<qsizetype>(range.location - 1, 0));
    replaceWithRun(range, text, inherited);
}

void AttributedString::replace(TextRange range, const AttributedString& text)
{
    if (&text == this) {
        const AttributedString copy(text);
        replace(range, copy);
        return;
    }
    range = range.clampedTo(length());
    const RunNode* root = text.m_root;
    if (!root || (!root->left && !root->right)) {
        replaceWithRun(range, text.m_text, root ? root->attributes : Attributes());
        return;
    }
    m_text.replace(range.location, range.length, text.m_text);
    replaceRuns(range, retain(text.m_root));
}

void AttributedString::replace(TextRange range, AttributedString&& text, AttributedString& removed)
{
    if (&text == this || &removed == this || &removed == &text) {
        replace(range, std::as_const(text), removed);
        return;
    }
    RunNode* root = text.m_root;
    // One run is made afresh as cheaply as it is moved.
    if (!root || (!root->left && !root->right)) {
        replace(range, std::as_const(text), removed);
        text = AttributedString();
        return;
    }
    range = range.clampedTo(length());
    AttributedString taken;
    taken.m_text = m_text.mid(range.location, range.length);
    taken.m_root = swapRuns(range, std::exchange(text.m_root, nullptr));
    m_text.replace(range.location, range.length, text.m_text);
    text.m_text.clear();
    removed = std::move(taken);
}

void AttributedString::replace(TextRange range, const AttributedString& text, AttributedString& removed)
{
    if (&text == this || &removed == this || &removed == &text) {
        AttributedString taken = substring(range);
        replace(range, AttributedString(text));
        removed = std::move(taken);
        return;
    }
    range = range.clampedTo(length());
    AttributedString taken;
    taken.m_text = m_text.mid(range.location, range.length);
    const RunNode* root = text.m_root;
    if (!root || (!root->left && !root->right)) {
        const Attributes attributes = root ? root->attributes : Attributes();
        if (range.length == 0 && text.isEmpty()) {
            removed = AttributedString();
            return;
        }
        if (growRunInPlace(range, text.length(), attributes)) {
            // Within one run, whose attributes were those of what comes.
            if (range.length > 0)
                taken.m_root = taken.makeNode(range.length, attributes);
        } else {
            taken.m_root = swapRuns(range, text.isEmpty() ? nullptr : makeNode(text.length(), attributes));
        }
    } else {
        taken.m_root = swapRuns(range, retain(text.m_root));
    }
    m_text.replace(range.location, range.length, text.m_text);
    removed = std::move(taken);
}

void AttributedString::append(const QString& text, const Attributes& attributes)
{
    replaceWithRun({length(), 0}, text, attributes);
}

void AttributedString::append(const AttributedString& text)
{
    replace({length(), 0}, text);
}

void AttributedString::replaceWithRun(TextRange range, const QString& text, const Attributes& attributes)
{
    if (range.length == 0 && text.isEmpty())
        return;
    if (!growRunInPlace(range, text.size(), attributes))
        replaceRuns(range, text.isEmpty() ? nullptr : makeNode(text.size(), attributes));
    m_text.replace(range.location, range.length, text);
}

// Typing and deleting inside one run only change that run's length: no node
// is made or freed, only the totals on its path change.
bool AttributedString::growRunInPlace(TextRange range, qsizetype newLength, const Attributes& attributes)
{
    const qsizetype delta = newLength - range.length;
    const auto tryRunAt = [&](qsizetype index) {
        if (index < 0 || index >= totalOf(m_root))
            return false;
        qsizetype start = 0;
        const RunNode* node = locate(m_root, index, start);
        if (range.location < start || range.end() > start + node->length || node->length + delta <= 0
            || !(node->attributes == attributes))
            return false;
        // Down the same path again, each node on it this text's own.
        RunNode** link = &m_root;
        qsizetype base = 0;
        for (;;) {
            RunNode* step = *link = own(*link);
            step->total += delta;
            const qsizetype before = totalOf(step->left);
            if (index < base + before) {
                link = &step->left;
            } else if (index < base + before + step->length) {
                step->length += delta;
                return true;
            } else {
                base += before + step->length;
                link = &step->right;
            }
        }
    };
    if (range.length > 0)
        return tryRunAt(range.location);
    return tryRunAt(range.location - 1) || tryRunAt(range.location);
}

void AttributedString::replaceRuns(TextRange range, RunNode* runs)
{
    release(swapRuns(range, runs));
}

RunNode* AttributedString::swapRuns(TextRange range, RunNode* runs)
{
    RunNode* left = nullptr;
    RunNode* rest = nullptr;
    RunNode* old = nullptr;
    RunNode* right = nullptr;
    split(m_root, range.location, left, rest, m_priorityState);
    split(rest, range.length, old, right, m_priorityState);
    m_root = join(join(left, runs), right);
    return old;
}

template <typename Change>
void AttributedString::changeAttributes(TextRange range, Change change, const Attributes* added)
{
    range = range.clampedTo(length());
    if (range.length == 0)
        return;
    RunNode* left = nullptr;
    RunNode* rest = nullptr;
    RunNode* middle = nullptr;
    RunNode* right = nullptr;
    split(m_root, range.location, left, rest, m_priorityState);
    split(rest, range.length, middle, right, m_priorityState);

    NodeList nodes;
    take(middle, nodes);
    NodeList kept;
    // A long range holds few distinct sets over many runs (every code span
    // of a paragraph, say): each is changed once, and the runs that held equal
    // sets share one afterwards instead of a copy each.
    QVarLengthArray<std::pair<Attributes, Attributes>, 8> changed;
    qsizetype oldest = 0;
    for (RunNode* node : nodes) {
        const auto done = std::find_if(changed.cbegin(), changed.cend(),
            [&](const auto& pair) { return pair.first == node->attributes; });
        if (done != changed.cend()) {
            node->attributes = done->second;
        } else {
            Attributes before = node->attributes;
            const auto recent = added ? std::find_if(m_recent.cbegin(), m_recent.cend(),
                                            [&](const Recent& r) { return r.added == *added && r.before == before; })
                                      : m_recent.cend();
            if (recent != m_recent.cend()) {
                node->attributes = recent->after;
            } else {
                change(node->attributes);
                const auto same = std::find_if(changed.cbegin(), changed.cend(),
                    [&](const auto& pair) { return pair.second == node->attributes; });
                if (same != changed.cend()) {
                    node->attributes = same->second;
                } else if (added) {
                    const auto sameRecent = std::find_if(m_recent.cbegin(), m_recent.cend(),
                        [&](const Recent& r) { return r.after == node->attributes; });
                    if (sameRecent != m_recent.cend())
                        node->attributes = sameRecent->after;
                }
                if (added) {
                    const Recent made {before, *added, node->attributes};
                    if (m_recent.size() < kRecent)
                        m_recent.push_back(made);
                    else
                        m_recent[std::exchange(m_oldestRecent, (m_oldestRecent + 1) % m_recent.size())] = made;
                }
            }
            if (changed.size() < changed.capacity())
                changed.append({std::move(before), node->attributes});
            else
                changed[std::exchange(oldest, (oldest + 1) % changed.size())]
                    = {std::move(before), node->attributes};
        }
        if (!kept.isEmpty() && kept.last()->attributes == node->attributes) {
            kept.last()->length += node->length;
            delete node;
        } else {
            kept.append(node);
        }
    }
    m_root = join(join(left, build(kept)), right);
}

void AttributedString::setAttributes(TextRange range, const Attributes& attributes)
{
    range = range.clampedTo(length());
    if (range.length > 0)
        replaceRuns(range, makeNode(range.length, attributes));
}

void AttributedString::addAttribute(TextRange range, const QString& key, const QVariant& value)
{
    changeAttributes(range, [&](Attributes& attributes) { attributes.insert(key, value); });
}

void AttributedString::addAttributes(TextRange range, const Attributes& added)
{
    changeAttributes(range, [&](Attributes& attributes) { attributes.insert(added); }, &added);
}

void AttributedString::removeAttribute(TextRange range, const QString& key)
{
    changeAttributes(range, [&](Attributes& attributes) { attributes.remove(key); });
}

bool operator==(const AttributedString& a, const AttributedString& b)
{
    if (a.m_text != b.m_text)
        return false;
    AttributedString::RunCursor x(a, 0);
    AttributedString::RunCursor y(b, 0);
    for (; !x.atEnd() && !y.atEnd(); x.next(), y.next()) {
        if (x.range() != y.range() || !(x.attributes() == y.attributes()))
            return false;
    }
    return x.atEnd() && y.atEnd();
}

} // namespace velto
