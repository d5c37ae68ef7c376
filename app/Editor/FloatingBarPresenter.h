#pragma once

namespace velto {

class EditingEngine;
class EditorTextView;
class FloatingFormatBar;
class FormatModel;

// Shows the floating format bar over a view's selection, places it as the
// text moves and fades it out when the selection is gone.
class FloatingBarPresenter final {
public:
    FloatingBarPresenter(EditorTextView& view, EditingEngine& engine);
    FloatingBarPresenter(const FloatingBarPresenter&) = delete;
    FloatingBarPresenter& operator=(const FloatingBarPresenter&) = delete;

    // Shows and places the bar over the selection, or hides it.
    void update();
    // Closes the bar's rows and fades it out.
    void hide();
    // Places a showing bar again after the text moved under it.
    void follow();
    // None until the bar first shows.
    FloatingFormatBar* bar() const { return m_bar; }
    // The owner's format model; the bar shows it and keeps its rows there.
    FormatModel* formatModel = nullptr;

private:
    EditorTextView& m_view;
    EditingEngine& m_engine;
    // A child of the view's viewport.
    FloatingFormatBar* m_bar = nullptr;
    // The bar would show but for its selection being out of view.
    bool m_barOutOfView = false;
};

} // namespace velto
