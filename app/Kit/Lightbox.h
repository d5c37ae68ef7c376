#pragma once

#include "app/Kit/Motion.h"

#include <QColor>

#include <functional>

class QEvent;
class QKeyEvent;
class QObject;
class QWidget;

namespace velto {

class IconButton;

// The look of one attachment shown by itself over the whole window, shared by
// the image viewer and the file preview: a near-black backdrop that hides the
// note, and a light close button in the top trailing corner.
namespace Lightbox {

// The button stands this far in from the top and trailing edges.
inline constexpr int buttonInset = 16;
// How the whole overlay comes and goes.
inline const Motion::Curve fade = Motion::Curve::easeInOut(0.2);

// Fixed, whatever the appearance: a picture is judged against black.
QColor backdrop();
// A 32 point chip of faint white with a white ×, named "Close".
IconButton* makeCloseButton(std::function<void()> action, QWidget* parent);
// Puts the button into the top trailing corner of its parent.
void placeCloseButton(IconButton& button);
// Zooming reaches neither what is shown nor the note behind it: true, and
// accepted, for a gesture.
bool swallowsZoom(QEvent& event);
// Escape and Space put what is shown away.
bool isCloseKey(const QKeyEvent& event);
// From the overlay's filter on its parent: it covers the parent as it resizes.
void followParent(QWidget& overlay, const QObject* watched, const QEvent& event);

} // namespace Lightbox

} // namespace velto
