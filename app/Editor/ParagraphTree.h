#pragma once

#include "app/Editor/ParagraphLayout.h"

#include <QtGlobal>

#include <memory>
#include <vector>

namespace velto {

// The paragraphs of a text in order, each with its length in UTF-16 units, its
// height and its layout (none until laid out); a long paragraph stands here
// as several pieces in a row. A balanced tree of running
// sums, so that finding a paragraph by character or by y, changing one
// paragraph's height and replacing a few paragraphs all cost O(log n) however
// long the text is.
class ParagraphTree {
public:
    struct Entry {
        qsizetype length = 0;
        qreal height = 0;
        // Set through setLayout and dropped through clearLayouts, so that the
        // tree knows where layouts are.
        std::unique_ptr<ParagraphLayout> layout;
        // A piece of a long paragraph whose text goes on in the next entry.
        bool continues = false;
    };

    // Where a paragraph is: its index, first character and top.
    struct Place {
        qsizetype index = 0;
        qsizetype start = 0;
        qreal top = 0;
        Entry* entry = nullptr;
    };

    ParagraphTree();
    ~ParagraphTree();
    ParagraphTree(const ParagraphTree&) = delete;
    ParagraphTree& operator=(const ParagraphTree&) = delete;

    qsizetype count() const;
    qsizetype length() const;
    qreal height() const;

    Place at(qsizetype index) const;
    // The paragraph holding the character; the last one for the end of the text.
    Place atCharacter(qsizetype position) const;
    // The paragraph whose vertical extent holds y; the first or last beyond them.
    Place atY(qreal y) const;
    // How many entries before `index` end their paragraph (do not continue).
    qsizetype endsBefore(qsizetype index) const;
    // The entry that ends the paragraph counted `rank` from 0; the last entry past them.
    Place atEnd(qsizetype rank) const;

    // Replaces `count` paragraphs from `first` by the given ones.
    void replace(qsizetype first, qsizetype count, std::vector<Entry> entries);
    void assign(std::vector<Entry> entries);
    void setHeight(qsizetype index, qreal height);
    // Gives the entry its layout, and the layout's height.
    void setLayout(qsizetype index, std::unique_ptr<ParagraphLayout> layout);
    // Drops the layouts of the entries from `first` to `last`, keeping their
    // heights as estimates. Costs what was laid out there, not the entries:
    // a new look in a million paragraphs drops the few on screen.
    void clearLayouts(qsizetype first, qsizetype last);
    // Drops every layout.
    void clearLayouts();
    // Entries laid out, all told.
    qsizetype layoutCount() const;

private:
    struct Node;
    template <typename Value, typename Sum, typename Own>
    Place descend(Value value, Sum sum, Own own) const;
    static Node* merge(Node* a, Node* b);
    static void split(Node* node, qsizetype index, Node*& left, Node*& right);
    static Node* build(std::vector<Entry>& entries);
    static void destroy(Node* node);
    static void clearLayouts(Node* node, qsizetype first, qsizetype last);
    Node* nodeAt(qsizetype index) const;

    Node* m_root = nullptr;
};

} // namespace velto
