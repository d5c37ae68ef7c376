#pragma once

#include "platform/AttributedString.h"

#include <QString>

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

// Tells assistive technologies how the text and the caret of one view
// changed. Only while something listens; the text last told is kept then,
// so that a removal can say what it removed.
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
    // After the selection settled.
    void selectionChanged();

private:
    EditorTextView& m_view;
    // The text as last told; null while nothing listened.
    QString m_told;
    TextRange m_selection {0, 0};
    qsizetype m_caret = 0;
};

} // namespace EditorAccessible

} // namespace velto
