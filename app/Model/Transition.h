#pragma once

#include <functional>
#include <optional>
#include <utility>

namespace velto {

// What a change a window model notifies is, so that views animate it along
// the matching curve.
enum class Transition {
    note, // a note opens or closes
    list, // the note list is rebuilt
    pick, // the picked notes change
    pickMode, // picking starts or ends
    toastIn,
    toastOut,
    fadeOut, // notes that vanished on disk leave
    sheetIn, // a dialog, a sheet or a panel shows
    sheetOut, // a dialog or a sheet hides
    joinSheet, // the join sheet shows or hides
    panelOut,
};

// The kind of the change being notified, shared by a window model and the
// parts it is made of, so that each change is animated as one.
class TransitionScope {
public:
    // None for a change at once.
    const std::optional<Transition>& current() const { return m_current; }
    // Runs the change with views told what kind of change to animate.
    void run(Transition kind, const std::function<void()>& change)
    {
        const std::optional<Transition> outer = std::exchange(m_current, kind);
        change();
        m_current = outer;
    }

private:
    std::optional<Transition> m_current;
};

} // namespace velto
