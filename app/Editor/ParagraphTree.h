#pragma once

#include "app/Editor/ParagraphLayout.h"

#include <QString>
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
//
// Short paragraphs nobody has asked for yet may stand together as one entry
// (a run), so that a text of a million lines, or an edit that brings them
// back, costs a node per run rather than per line. A run is split up by the
// text where a paragraph in it is asked for: every lookup answers a single
// paragraph, counted and placed as if each had its own entry.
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
        // More than one for a run: that many paragraphs, each ending in a
        // paragraph end and none a piece or laid out, with their lengths and
        // estimated heights added up.
        qsizetype paragraphs = 1;
    };

    // Where a paragraph is: its index, first character and top.
    struct Place {
        qsizetype index = 0;
        qsizetype start = 0;
        qreal top = 0;
        Entry* entry = nullptr;
    };

    // What a run is split by: the text the tree's lengths count (none while
    // it is ahead of the tree, an edit not taken in yet: runs are then told
    // whole, as one entry at the index of their first paragraph) and the
    // height a paragraph of some length is guessed to have.
    class Reader {
    public:
        virtual ~Reader() = default;
        virtual const QString* text() const = 0;
        virtual qreal estimate(qsizetype length) const = 0;
    };

    // Runs hold at most this many paragraphs and units, so that splitting
    // one reads little of the text.
    static constexpr qsizetype runParagraphs = 1024;
    static constexpr qsizetype runLength = 16'384;

    ParagraphTree();
    ~ParagraphTree();
    ParagraphTree(const ParagraphTree&) = delete;
    ParagraphTree& operator=(const ParagraphTree&) = delete;

    // The reader must outlive the tree or be replaced first.
    void setReader(const Reader* reader) { m_reader = reader; }

    // Paragraphs (a long one counted once per piece), runs counted in full.
    qsizetype count() const;
    qsizetype length() const;
    qreal height() const;
    // Entries held: runs count once.
    qsizetype entryCount() const;

    // Lookups split the run they land in (the tree's shape changes, never
    // what it says), which is why they may be asked of a const tree.
    Place at(qsizetype index) const;
    // The paragraph holding the character; the last one for the end of the text.
    Place atCharacter(qsizetype position) const;
    // The paragraph whose vertical extent holds y; the first or last beyond them.
    Place atY(qreal y) const;
    // How many entries before `index` end their paragraph (do not continue).
    qsizetype endsBefore(qsizetype index) const;
    // The entry that ends the paragraph counted `rank` from 0; the last entry past them.
    Place atEnd(qsizetype rank) const;

    // Replaces `count` paragraphs from `first` by the given ones; neither end
    // may fall inside a run.
    void replace(qsizetype first, qsizetype count, std::vector<Entry> entries);
    void assign(std::vector<Entry> entries);
    // Splits the run that starts at paragraph `index` after its first
    // `paragraphs` ones, which are `length` units and `height` tall.
    void splitRun(qsizetype index, qsizetype paragraphs, qsizetype length, qreal height);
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
    enum class Key { index, character, y, end };
    Place find(Key key, qreal value) const;
    // Splits the run of `node`, whose first paragraph is `index`, `start`
    // units in and `top` down, around the paragraph the key names, which it
    // answers; none when the reader cannot read the text.
    Place resolve(Node* node, qsizetype index, qsizetype start, qreal top, Key key, qreal value) const;
    void replaceNode(Node* node, qsizetype index, std::vector<Entry> entries) const;
    static Node* merge(Node* a, Node* b);
    static void split(Node* node, qsizetype index, Node*& left, Node*& right);
    static Node* build(std::vector<Entry>& entries);
    static void destroy(Node* node);
    static void clearLayouts(Node* node, qsizetype first, qsizetype last);
    Node* nodeAt(qsizetype index) const;

    // Mutable for the lookups that split runs.
    mutable Node* m_root = nullptr;
    const Reader* m_reader = nullptr;
};

} // namespace velto
