/*
 * Keeps entries in a treap ordered by position: an entry's index, first character and top are not
 * stored but added up from subtree sums on the way down. Lookups that answer a place share one
 * descent; if it lands in a run, the run is cut up by the reader's text, so the tree changes even
 * under a const method. Edits split the tree at paragraph indices and merge the parts back around
 * freshly built nodes. Sums are pulled from the bottom up, and the root's parent has to be null.
 */
#include "app/Editor/ParagraphTree.h"

#include "platform/TextClasses.h"

#include <algorithm>

namespace velto {

namespace {

// The state is shared by the trees of a thread. Its step is odd and the mixing reversible, so no
// priority comes twice before the counter wraps.
quint64 nextPriority()
{
    // splitmix64: cheap, and the same tree shape from run to run. Per thread:
    // thumbnails are laid out off the main thread.
    thread_local quint64 state = 0x9E3779B97F4A7C15ull;
    quint64 z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

struct ParagraphTree::Node {
    Entry entry;
    quint64 priority = nextPriority();
    Node* left = nullptr;
    Node* right = nullptr;
    Node* parent = nullptr;
    // Paragraphs in the subtree, runs counted in full, and the entries that hold them.
    qsizetype count = 1;
    qsizetype nodes = 1;
    qsizetype length = 0;
    qreal height = 0;
    // Entries that end a paragraph, and entries with a layout.
    qsizetype ends = 0;
    qsizetype laidOut = 0;

    qsizetype ownEnds() const { return entry.continues ? 0 : entry.paragraphs; }

    // Recomputes the sums from the entry and the two children alone, so the children must be right
    // already. It points the children back here but leaves this node's own parent as it was.
    void pull()
    {
        count = entry.paragraphs;
        nodes = 1;
        length = entry.length;
        height = entry.height;
        ends = ownEnds();
        laidOut = entry.layout ? 1 : 0;
        for (Node* child : {left, right}) {
            if (!child)
                continue;
            child->parent = this;
            count += child->count;
            nodes += child->nodes;
            length += child->length;
            height += child->height;
            ends += child->ends;
            laidOut += child->laidOut;
        }
    }
};

ParagraphTree::ParagraphTree() = default;

ParagraphTree::~ParagraphTree()
{
    destroy(m_root);
}

void ParagraphTree::destroy(Node* node)
{
    std::vector<Node*> stack;
    if (node)
        stack.push_back(node);
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (n->left)
            stack.push_back(n->left);
        if (n->right)
            stack.push_back(n->right);
        delete n;
    }
}

qsizetype ParagraphTree::count() const
{
    return m_root ? m_root->count : 0;
}

qsizetype ParagraphTree::entryCount() const
{
    return m_root ? m_root->nodes : 0;
}

qsizetype ParagraphTree::length() const
{
    return m_root ? m_root->length : 0;
}

qreal ParagraphTree::height() const
{
    return m_root ? m_root->height : 0;
}

// Walks down to the entry whose extent along one running sum holds `value`
// (the last one when none does), and into the run there, if it is one.
ParagraphTree::Place ParagraphTree::find(Key key, qreal value) const
{
    const auto sum = [key](const Node* n) -> qreal {
        if (!n)
            return 0;
        switch (key) {
        case Key::index:
            return qreal(n->count);
        case Key::character:
            return qreal(n->length);
        case Key::y:
            return n->height;
        case Key::end:
            return qreal(n->ends);
        }
        return 0;
    };
    const auto own = [key](const Node* n) -> qreal {
        switch (key) {
        case Key::index:
            return qreal(n->entry.paragraphs);
        case Key::character:
            return qreal(n->entry.length);
        case Key::y:
            return n->entry.height;
        case Key::end:
            return qreal(n->ownEnds());
        }
        return 0;
    };
    Place place;
    Node* n = m_root;
    while (n) {
        const qreal leftSum = sum(n->left);
        // Strictly less, so a boundary belongs to the entry after it. With heights 10, 20, 30 and
        // the middle entry at the root, y = 25 leaves 15, under 20: index 1, top 10. y = 30 leaves
        // 20, goes right with 0 and answers index 2, top 30.
        if (n->left && value < leftSum) {
            n = n->left;
            continue;
        }
        value -= leftSum;
        if (n->left) {
            place.index += n->left->count;
            place.start += n->left->length;
            place.top += n->left->height;
        }
        // By end rank, a piece that continues adds 0 and is passed over, so the walk stops at the
        // piece that ends the paragraph. Without a right child this is the last entry, which also
        // takes values past the end.
        if (value < own(n) || !n->right) {
            if (n->entry.paragraphs > 1)
                return resolve(n, place.index, place.start, place.top, key, value);
            place.entry = &n->entry;
            return place;
        }
        value -= own(n);
        place.index += n->entry.paragraphs;
        place.start += n->entry.length;
        place.top += n->entry.height;
        n = n->right;
    }
    return place;
}

ParagraphTree::Place ParagraphTree::resolve(
    Node* node, qsizetype index, qsizetype start, qreal top, Key key, qreal value) const
{
    const Entry& run = node->entry;
    const Place whole {index, start, top, &node->entry};
    const QString* text = m_reader ? m_reader->text() : nullptr;
    if (!text || start + run.length > text->size())
        return whole;
    // Every paragraph of the run, with its guessed height.
    std::vector<std::pair<qsizetype, qreal>> paragraphs;
    paragraphs.reserve(size_t(run.paragraphs));
    qreal guessed = 0;
    const qsizetype end = start + run.length;
    for (qsizetype at = start; at < end;) {
        qsizetype i = at;
        while (i < end && !TextClasses::isParagraphEnd(text->at(i)))
            ++i;
        if (i == end)
            return whole;
        // A \r\n is one paragraph end of two units; taken as two ends, it would make the count
        // disagree with the run's below.
        i += text->at(i) == u'\r' && i + 1 < end && text->at(i + 1) == u'\n' ? 2 : 1;
        const qreal height = m_reader->estimate(i - at);
        paragraphs.emplace_back(i - at, height);
        guessed += height;
        at = i;
    }
    // The text must yield exactly the paragraphs the run claims, and the guesses must give
    // something to divide by.
    if (qsizetype(paragraphs.size()) != run.paragraphs || guessed <= 0)
        return whole;
    // The run keeps its height: its paragraphs share it as their guesses do.
    const qreal scale = run.height / guessed;
    // For example, a run 100 tall with guesses of 20 and 30 has a scale of 2, so its paragraphs
    // get 40 and 60.
    qsizetype k = 0;
    qsizetype offset = 0;
    qreal above = 0;
    for (; k + 1 < run.paragraphs; ++k) {
        const auto [length, height] = paragraphs[size_t(k)];
        // `value` is what find left over, counted from the run's start. Each paragraph of a run
        // ends itself, so an end rank in it is also an index. The last paragraph is not tested: it
        // takes what the others do not.
        const bool here = key == Key::index || key == Key::end ? qreal(k) >= value
            : key == Key::character                            ? value < qreal(offset + length)
                                                               : value < above + height * scale;
        if (here)
            break;
        offset += length;
        above += height * scale;
    }
    std::vector<Entry> parts;
    if (k > 0)
        parts.push_back({offset, above, nullptr, false, k});
    // The last paragraph takes the remainder instead of its scaled guess, so rounding does not
    // build up in the run's total.
    const qreal own = k + 1 < run.paragraphs ? paragraphs[size_t(k)].second * scale : run.height - above;
    parts.push_back({paragraphs[size_t(k)].first, own, nullptr, false, 1});
    if (k + 1 < run.paragraphs) {
        const qsizetype length = run.length - offset - paragraphs[size_t(k)].first;
        parts.push_back(
            {length, std::max<qreal>(run.height - above - own, 0), nullptr, false, run.paragraphs - k - 1});
    }
    // `run` refers into the node deleted here, so it must not be read afterwards, and the entry is
    // looked up again because its node is new.
    replaceNode(node, index, std::move(parts));
    return {index + k, start + offset, top + above, &nodeAt(index + k)->entry};
}

// Cutting before and after the entry leaves it alone in `middle`, which holds only when `index` is
// its first paragraph.
void ParagraphTree::replaceNode(Node* node, qsizetype index, std::vector<Entry> entries) const
{
    Node* left = nullptr;
    Node* middle = nullptr;
    Node* right = nullptr;
    split(m_root, index, left, right);
    split(right, node->entry.paragraphs, middle, right);
    Q_ASSERT(middle == node && !node->left && !node->right);
    destroy(middle);
    // A root that comes out of split and merge may still carry an old parent. setHeight and
    // setLayout climb until the parent is null, so it is cleared.
    m_root = merge(merge(left, build(entries)), right);
    if (m_root)
        m_root->parent = nullptr;
}

ParagraphTree::Place ParagraphTree::at(qsizetype index) const
{
    return find(Key::index, qreal(index));
}

ParagraphTree::Place ParagraphTree::atCharacter(qsizetype position) const
{
    return find(Key::character, qreal(position));
}

ParagraphTree::Place ParagraphTree::atY(qreal y) const
{
    return find(Key::y, y);
}

ParagraphTree::Place ParagraphTree::atEnd(qsizetype rank) const
{
    return find(Key::end, qreal(rank));
}

// Leaves runs whole: inside one, each paragraph before `index` is an end and is added directly.
// With a continuing piece, its ending piece and a run of 5, index 4 gives 1 + 2 = 3.
qsizetype ParagraphTree::endsBefore(qsizetype index) const
{
    qsizetype ends = 0;
    Node* n = m_root;
    while (n) {
        const qsizetype leftCount = n->left ? n->left->count : 0;
        if (index <= leftCount) {
            n = n->left;
            continue;
        }
        ends += n->left ? n->left->ends : 0;
        if (index < leftCount + n->entry.paragraphs)
            return ends + index - leftCount;
        ends += n->ownEnds();
        index -= leftCount + n->entry.paragraphs;
        n = n->right;
    }
    return ends;
}

// Everything in `a` comes before everything in `b`. The higher priority becomes the root, and a
// node is pulled only after the merge below it is done.
ParagraphTree::Node* ParagraphTree::merge(Node* a, Node* b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    if (a->priority > b->priority) {
        a->right = merge(a->right, b);
        a->pull();
        return a;
    }
    b->left = merge(a, b->left);
    b->pull();
    return b;
}

// Into the first `index` paragraphs and the rest; `index` never falls inside a run.
void ParagraphTree::split(Node* node, qsizetype index, Node*& left, Node*& right)
{
    if (!node) {
        left = right = nullptr;
        return;
    }
    const qsizetype leftCount = node->left ? node->left->count : 0;
    // The node and its right subtree lie after the cut, so only the left subtree is cut further,
    // and its later part becomes the node's new left child.
    if (index <= leftCount) {
        split(node->left, index, left, node->left);
        node->pull();
        right = node;
    } else {
        Q_ASSERT(index >= leftCount + node->entry.paragraphs);
        split(node->right, index - leftCount - node->entry.paragraphs, node->right, right);
        node->pull();
        left = node;
    }
}

ParagraphTree::Node* ParagraphTree::build(std::vector<Entry>& entries)
{
    // Cartesian tree over the sequence in one pass: the right spine on a stack.
    std::vector<Node*> spine;
    for (Entry& entry : entries) {
        Node* node = new Node;
        node->entry = std::move(entry);
        node->pull();
        Node* last = nullptr;
        // Lower priorities at the spine's end come before this node and belong under it; the last
        // one popped becomes its left child. Their right sides are final by now, so they can be
        // pulled. With priorities 5, 3, 8, the 3 hangs right of 5, then 8 pops both and takes 5 on
        // its left.
        while (!spine.empty() && spine.back()->priority < node->priority) {
            last = spine.back();
            spine.pop_back();
            last->pull();
        }
        node->left = last;
        if (!spine.empty())
            spine.back()->right = node;
        spine.push_back(node);
    }
    for (auto it = spine.rbegin(); it != spine.rend(); ++it)
        (*it)->pull();
    Node* root = spine.empty() ? nullptr : spine.front();
    if (root)
        root->parent = nullptr;
    return root;
}

// A `count` of 0 inserts before `first`, and empty `entries` only remove. The replaced entries are
// deleted with their layouts, so a Place that points at one must not be used afterwards.
void ParagraphTree::replace(qsizetype first, qsizetype count, std::vector<Entry> entries)
{
    Node* left = nullptr;
    Node* middle = nullptr;
    Node* right = nullptr;
    split(m_root, first, left, right);
    split(right, count, middle, right);
    destroy(middle);
    m_root = merge(merge(left, build(entries)), right);
    if (m_root)
        m_root->parent = nullptr;
}

void ParagraphTree::assign(std::vector<Entry> entries)
{
    destroy(m_root);
    m_root = build(entries);
}

void ParagraphTree::splitRun(qsizetype index, qsizetype paragraphs, qsizetype length, qreal height)
{
    Node* node = nodeAt(index);
    if (!node || paragraphs <= 0 || paragraphs >= node->entry.paragraphs)
        return;
    const Entry& run = node->entry;
    std::vector<Entry> parts;
    // Ten paragraphs of 200 units, 300 tall, cut after 4 with 80 and 120, become 4 with 80 and
    // 120, and 6 with 120 and 180. A `height` above the run's leaves 0 for the rest.
    parts.push_back({length, std::min(height, run.height), nullptr, false, paragraphs});
    parts.push_back({run.length - length, std::max<qreal>(run.height - height, 0), nullptr, false,
        run.paragraphs - paragraphs});
    replaceNode(node, index, std::move(parts));
}

// The entry that holds paragraph `index`.
ParagraphTree::Node* ParagraphTree::nodeAt(qsizetype index) const
{
    // Unlike find, this does not split a run, and an index outside the tree ends at null.
    Node* n = m_root;
    while (n) {
        const qsizetype leftCount = n->left ? n->left->count : 0;
        if (index < leftCount) {
            n = n->left;
        } else if (index < leftCount + n->entry.paragraphs) {
            break;
        } else {
            index -= leftCount + n->entry.paragraphs;
            n = n->right;
        }
    }
    return n;
}

void ParagraphTree::setHeight(qsizetype index, qreal height)
{
    Node* n = nodeAt(index);
    if (!n || n->entry.paragraphs > 1 || n->entry.height == height)
        return;
    n->entry.height = height;
    for (; n; n = n->parent)
        n->pull();
}

void ParagraphTree::setLayout(qsizetype index, std::unique_ptr<ParagraphLayout> layout)
{
    Node* n = nodeAt(index);
    if (!n || n->entry.paragraphs > 1)
        return;
    // A null layout drops the old one but keeps its height as an estimate.
    if (layout)
        n->entry.height = layout->height();
    n->entry.layout = std::move(layout);
    for (; n; n = n->parent)
        n->pull();
}

// Into the subtrees that hold a layout in the span only, indices counted
// from the subtree's first paragraph.
void ParagraphTree::clearLayouts(Node* node, qsizetype first, qsizetype last)
{
    // The bounds are shifted for each right child, so they may be negative or reach past the
    // subtree.
    if (!node || node->laidOut == 0 || last < 0 || first >= node->count)
        return;
    const qsizetype leftCount = node->left ? node->left->count : 0;
    clearLayouts(node->left, first, last);
    // `leftCount` is the node's own index in the subtree. A run holds no layout, so testing its
    // first paragraph is enough.
    if (first <= leftCount && leftCount <= last)
        node->entry.layout.reset();
    clearLayouts(
        node->right, first - leftCount - node->entry.paragraphs, last - leftCount - node->entry.paragraphs);
    node->pull();
}

void ParagraphTree::clearLayouts(qsizetype first, qsizetype last)
{
    clearLayouts(m_root, first, last);
}

void ParagraphTree::clearLayouts()
{
    clearLayouts(m_root, 0, count() - 1);
}

qsizetype ParagraphTree::layoutCount() const
{
    return m_root ? m_root->laidOut : 0;
}

} // namespace velto
