#pragma once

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

} // namespace velto
