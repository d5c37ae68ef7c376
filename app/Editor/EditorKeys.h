#pragma once

#include <QtGlobal>

#include <optional>

class QKeyEvent;

namespace velto {

class EditingEngine;
class EditorTextView;

// What the keys do in a view's text: caret motions, the standard commands,
// the editing keys and typing. Keeps the column the caret goes back to when
// moving up and down through lines of different lengths.
class EditorKeys final {
public:
    EditorKeys(EditorTextView& view, EditingEngine& engine);
    EditorKeys(const EditorKeys&) = delete;
    EditorKeys& operator=(const EditorKeys&) = delete;

    // True when the key did something here.
    bool keyPressed(QKeyEvent* event);
    // The caret moved or the text changed other than by Up and Down: the next
    // one starts from where the caret stands.
    void forgetColumn() { m_goalX.reset(); }

private:
    void moveLine(bool up, bool extend);

    EditorTextView& m_view;
    EditingEngine& m_engine;
    // The visual x kept while moving up and down through lines, and where
    // that left the caret: placed anywhere else since, it starts afresh.
    std::optional<qreal> m_goalX;
    qsizetype m_goalAt = -1;
};

} // namespace velto
