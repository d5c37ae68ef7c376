#pragma once

class QWidget;

namespace velto {

// What lays views over a window's content in a fixed order, so that a screen
// can put its sheets over a window it does not know.
class OverlayHost {
public:
    // The layers from bottom to top; the window's content lies under them all.
    enum class Layer {
        toast,
        dropHighlight,
        joinSheet,
        imageViewer,
        qrSheet,
        promptCard,
        exportSheet,
        dialog,
        menuHost
    };

    virtual ~OverlayHost() = default;
    // Puts a view into a layer's slot, replacing what was there; none empties it.
    virtual void setOverlay(Layer layer, QWidget* view) = 0;
    virtual QWidget* overlay(Layer layer) const = 0;
    // Empties a layer's slot and hands its view to the caller, to leave in its own time.
    virtual QWidget* takeOverlay(Layer layer) = 0;
};

} // namespace velto
