#pragma once

#include "app/Engine/LinkRules.h"
#include "platform/AttributedString.h"

#include <QPointer>
#include <QSizeF>

namespace velto {

class EditingEngine;
class EditorTextView;
class LinkEditor;

// The link field over a view's text: opened for the selection or the word at
// the caret, it sets, changes or removes that text's link; opened where there
// is no word, it puts the address in as linked text. Cancelled, it leaves the
// text and the selection as they were before it opened. Its opening and what
// it did are announced to screen-reader users.
class LinkFieldPresenter final {
public:
    LinkFieldPresenter(EditorTextView& view, EditingEngine& engine);
    ~LinkFieldPresenter();
    LinkFieldPresenter(const LinkFieldPresenter&) = delete;
    LinkFieldPresenter& operator=(const LinkFieldPresenter&) = delete;

    // The field for the selection, the word at the caret, or the caret.
    void present();
    // Closes the field without applying it; its late actions do nothing.
    void close();
    // Closes it, giving the keyboard back to the text when nothing else takes it.
    void leave();
    LinkEditor* editor() const;
    // The text scrolled under the field, which goes with it.
    void scrolled(int dx, int dy);

private:
    void finish(const QString& text, TextRange range);
    // What a reader hears as the field opens for the range.
    QString opened(TextRange range) const;
    // Puts back the selection `before` the field chose `range` from.
    void restore(TextRange before, TextRange range);
    // The address as typed, linked, at the caret where nothing was there to link.
    void insert(const QString& shown, const QString& address, qsizetype at);
    // Scrolls the text first where the field would not show whole.
    LinkRules::FieldFrame place(TextRange range, QSizeF size);

    EditorTextView& m_view;
    EditingEngine& m_engine;
    // Deleted later, as it may be in its own key event.
    QPointer<LinkEditor> m_field;
    // Counts fields shown and closed, so an action of one closed knows it.
    quint64 m_generation = 0;
};

} // namespace velto
