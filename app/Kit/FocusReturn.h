#pragma once

#include <QPointer>
#include <QWidget>

namespace velto {

// Remembers what had the keyboard when a sheet or panel took it, and gives it
// back when the sheet goes, so that typing afterwards reaches what it reached
// before (the note's text) and not the window, where letters start a search.
class FocusReturn {
public:
    // As the sheet comes up, before it takes the keyboard.
    void take(QWidget* sheet);
    // As the sheet goes, before it hides: the keyboard goes back unless the
    // person moved it elsewhere meanwhile; with nothing to go back to, no
    // widget of the window keeps it.
    void giveBack(QWidget* sheet);

    QWidget* before() const { return m_before; }

private:
    QPointer<QWidget> m_before;
};

} // namespace velto
