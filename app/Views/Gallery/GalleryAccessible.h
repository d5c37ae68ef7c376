#pragma once

#include <QAccessible>

namespace velto {

class GalleryView;

// The gallery's painted page as assistive technologies walk it: in reading
// order, each section's title as a heading and its cards as a list, each
// note's card an item of it named by its spoken text, selected while picked
// or chosen with the keys, pressed to open it (or, while picking, to toggle
// its pick), with its context menu's rows as further actions; then the views
// laid on the page. Reading never deletes an element: those of cards that
// left the page go on a later turn of the event loop.
namespace GalleryAccessible {

// Puts the page's interface in place; safe to call more than once.
void install();
// Follows a gallery's selection and picks for assistive technologies; the
// gallery calls it once its page exists.
void attach(GalleryView& gallery);

// The page of a gallery: the interface that holds the cards.
QAccessibleInterface* page(const GalleryView& gallery);
// The card of a listed note; none for a note not listed.
QAccessibleInterface* card(const GalleryView& gallery, const QString& id);

} // namespace GalleryAccessible

} // namespace velto
