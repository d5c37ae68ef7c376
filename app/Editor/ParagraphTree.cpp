#include "app/Editor/ParagraphTree.h"

#include <algorithm>

namespace velto {

namespace {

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
    qsizetype count = 1;
    qsizetype length = 0;
    qreal height = 0;
    // Entries that end a paragraph, and entries with a layout: halves of one
    // word, so that a million paragraphs take no more for counting layouts.
    qint32 ends = 0;
    qint32 laidOut = 0;

    void pull()
    {
        count = 1;
        length = entry.length;
        height = entry.height;
        ends = entry.continues ? 0 : 1;
        laidOut = entry.layout ? 1 : 0;
        for (Node* child : {left, right}) {
            if (!child)
                continue;
            child->parent = this;
            count += child->count;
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

qsizetype ParagraphTree::length() const
{
    return m_root ? m_root->length : 0;
}

qreal ParagraphTree::height() const
{
    return m_root ? m_root->height : 0;
}

ParagraphTree::Place ParagraphTree::at(qsizetype index) const
{
    Place place;
    Node* n = m_root;
    qsizetype skipped = 0;
    while (n) {
        const qsizetype leftCount = n->left ? n->left->count : 0;
        if (index < leftCount) {
            n = n->left;
            continue;
        }
        if (n->left) {
            place.start += n->left->length;
            place.top += n->left->height;
        }
        if (index == leftCount || !n->right) {
            place.index = skipped + leftCount;
            place.entry = &n->entry;
            return place;
        }
        place.start += n->entry.length;
        place.top += n->entry.height;
        skipped += leftCount + 1;
        index -= leftCount + 1;
        n = n->right;
    }
    return place;
}

// Walks down to the paragraph whose extent along one running sum (characters
// or height) holds `value`; the last one when none does.
template <typename Value, typename Sum, typename Own>
ParagraphTree::Place ParagraphTree::descend(Value value, Sum sum, Own own) const
{
    Place place;
    Node* n = m_root;
    qsizetype skipped = 0;
    while (n) {
        const Value leftSum = n->left ? sum(*n->left) : Value(0);
        if (n->left && value < leftSum) {
            n = n->left;
            continue;
        }
        value -= leftSum;
        if (n->left) {
            place.start += n->left->length;
            place.top += n->left->height;
        }
        const qsizetype leftCount = n->left ? n->left->count : 0;
        if (value < own(n->entry) || !n->right) {
            place.index = skipped + leftCount;
            place.entry = &n->entry;
            return place;
        }
        value -= own(n->entry);
        place.start += n->entry.length;
        place.top += n->entry.height;
        skipped += leftCount + 1;
        n = n->right;
    }
    return place;
}

ParagraphTree::Place ParagraphTree::atCharacter(qsizetype position) const
{
    return descend(position, [](const Node& n) { return n.length; }, [](const Entry& e) { return e.length; });
}

ParagraphTree::Place ParagraphTree::atY(qreal y) const
{
    return descend(y, [](const Node& n) { return n.height; }, [](const Entry& e) { return e.height; });
}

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
        ends += (n->left ? n->left->ends : 0) + (n->entry.continues ? 0 : 1);
        index -= leftCount + 1;
        n = n->right;
    }
    return ends;
}

ParagraphTree::Place ParagraphTree::atEnd(qsizetype rank) const
{
    return descend(
        rank, [](const Node& n) { return qsizetype(n.ends); },
        [](const Entry& e) { return e.continues ? qsizetype(0) : qsizetype(1); });
}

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

void ParagraphTree::split(Node* node, qsizetype index, Node*& left, Node*& right)
{
    if (!node) {
        left = right = nullptr;
        return;
    }
    const qsizetype leftCount = node->left ? node->left->count : 0;
    if (index <= leftCount) {
        split(node->left, index, left, node->left);
        node->pull();
        right = node;
    } else {
        split(node->right, index - leftCount - 1, node->right, right);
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

ParagraphTree::Node* ParagraphTree::nodeAt(qsizetype index) const
{
    Node* n = m_root;
    while (n) {
        const qsizetype leftCount = n->left ? n->left->count : 0;
        if (index < leftCount) {
            n = n->left;
        } else if (index == leftCount) {
            break;
        } else {
            index -= leftCount + 1;
            n = n->right;
        }
    }
    return n;
}

void ParagraphTree::setHeight(qsizetype index, qreal height)
{
    Node* n = nodeAt(index);
    if (!n || n->entry.height == height)
        return;
    n->entry.height = height;
    for (; n; n = n->parent)
        n->pull();
}

void ParagraphTree::setLayout(qsizetype index, std::unique_ptr<ParagraphLayout> layout)
{
    Node* n = nodeAt(index);
    if (!n)
        return;
    if (layout)
        n->entry.height = layout->height();
    n->entry.layout = std::move(layout);
    for (; n; n = n->parent)
        n->pull();
}

// Into the subtrees that hold a layout in the span only, indices counted
// from the subtree's first entry.
void ParagraphTree::clearLayouts(Node* node, qsizetype first, qsizetype last)
{
    if (!node || node->laidOut == 0 || last < 0 || first >= node->count)
        return;
    const qsizetype leftCount = node->left ? node->left->count : 0;
    clearLayouts(node->left, first, last);
    if (first <= leftCount && leftCount <= last)
        node->entry.layout.reset();
    clearLayouts(node->right, first - leftCount - 1, last - leftCount - 1);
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
