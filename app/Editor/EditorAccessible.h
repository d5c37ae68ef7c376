#pragma once

#include "core/Document.h"
#include "platform/AttributedString.h"

#include <QString>

#include <vector>

namespace velto {

class EditorTextView;

// The note's text as assistive technologies read and edit it: an editable
// text element over the view's text storage, each list paragraph led by its
// marker as drawn ("• ", "2. ", "☑ " ticked, "☐ " not), each object
// (picture, video, file, divider) the U+FFFC character that stands for it in
// the storage. Offsets are UTF-16 indices into that spoken text.
namespace EditorAccessible {

// Puts the text element in place; safe to call more than once.
void install();

// A list paragraph as told: where it starts in the storage and its marker.
struct ListItem {
    qsizetype at;
    BlockKind kind;
    bool checked;
    // The number as drawn ("3.", "c."), for a numbered item.
    QString label;
};

// Tells assistive technologies how the text and the caret of one view
// changed. Only while something listens; the text last told is kept then,
// so that a removal can say what it removed. What a marker alone would
// say badly is announced in words, through the view's onAnnounce: an item
// ticked or unticked ("Milk, checked"), and the caret's item numbered anew
// ("3. third").
class Echo {
public:
    explicit Echo(EditorTextView& view)
        : m_view(view)
    {
    }

    // After a batch that changed characters, with its edited range in the
    // new text and its change in length.
    void textChanged(TextRange edited, qsizetype delta);
    // After a batch that changed attributes only: a list's marker may have.
    void attributesChanged(TextRange edited);
    // After the view took another text, outside any batch.
    void textReplaced();
    // After the selection settled.
    void selectionChanged();
    // Counts what readers were told of the text, in events or in words: a
    // command that leaves it where it was changed nothing they could hear.
    quint64 toldCount() const { return m_toldCount; }

private:
    void tell(TextRange edited, bool inBatch);
    // What the batch being told did to the list items, in words; before:
    // the items as told before it.
    QString heardChange(const std::vector<ListItem>& before) const;

    EditorTextView& m_view;
    // The text as last told; null while nothing listened.
    QString m_told;
    std::vector<ListItem> m_items;
    TextRange m_selection {0, 0};
    qsizetype m_caret = 0;
    quint64 m_toldCount = 0;
};

} // namespace EditorAccessible

} // namespace velto
