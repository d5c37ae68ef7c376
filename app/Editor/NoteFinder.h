#pragma once

#include "platform/TextStorage.h"

class QKeyEvent;

namespace velto {

class EditingEngine;
class EditorTextView;
class FindBar;

// Finding in the note a view shows: the find bar over the text and the
// marks of what it found, which follow every edit of the text.
class NoteFinder final : private TextStorage::Client {
public:
    // Hears of the view's text after the view itself, so the selection the
    // marks start from is already in step.
    NoteFinder(EditorTextView& view, EditingEngine& engine);
    ~NoteFinder() override;
    NoteFinder(const NoteFinder&) = delete;
    NoteFinder& operator=(const NoteFinder&) = delete;

    // Opens the bar above the text, or puts the keyboard back into it.
    void show();
    // Closes it without moving the keyboard, as when another note comes in.
    void close();
    bool isOpen() const;
    // None until the bar is first shown.
    FindBar* bar() const { return m_bar; }

    // Escape in the text: closes an open bar, back into the text; true when it did.
    bool cancel();
    // F3 and Shift+F3 in the text while the bar is open; true when used.
    bool handleKey(QKeyEvent* event);
    // The view was resized or its margins changed.
    void placeBar();

private:
    void editsProcessed(const TextStorage& storage) override;

    EditorTextView& m_view;
    EditingEngine& m_engine;
    FindBar* m_bar = nullptr;
};

} // namespace velto
