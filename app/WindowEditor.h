#pragma once

#include "app/Editor/RemoteCursors.h"
#include "app/WindowModel.h"
#include "core/Attachments.h"
#include "core/Delta.h"
#include "core/Document.h"
#include "platform/AttributedString.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace velto {

// What a window's model needs of its editor: which note it shows, whether it
// is seen and editable, and where its saves and requests go. The editor
// controller implements it; the model sets the callbacks.
class WindowEditor : public NoteEditor {
public:
    // Shows the note, flushing the previous one first; focus puts the
    // keyboard into its text.
    virtual void load(const QString& id, const RichDocument& doc, bool focus) = 0;
    // Back to the empty read-only document.
    virtual void unload() = 0;
    // Shows at once, or hides after the delay; each call cancels a pending hide.
    virtual void setVisible(bool visible, double after) = 0;
    // Turning editing off also hides the attachment toolbar and media chrome.
    virtual void setEditable(bool editable) = 0;
    // Gives the text view keyboard focus when it is in a window.
    virtual void focus() = 0;
    // Takes keyboard focus away from the text view when it has it.
    virtual void resignFocus() = 0;
    // Drops the remembered caret and scroll of a note.
    virtual void forget(const QString& id) = 0;
    // No other participant's caret stays on screen.
    virtual void clearRemoteCursors() = 0;
    // The note was changed elsewhere: shows `doc` when the editor shows that
    // note, holds no unsaved edits and its text differs, keeping the
    // selection and scroll as far as the new text allows. Not an edit.
    virtual void reloadIfClean(const QString& id, const RichDocument& doc) = 0;
    // Draws the attachments again, some of whose files may have arrived since.
    virtual void refreshAttachments() = 0;

    // Live sharing. The note the editor shows; none while it is empty.
    virtual std::optional<QString> currentID() const = 0;
    // A change another participant made, applied to the shown text at once,
    // outside the undo history and never reported as a local change, keeping
    // the selection in place over it.
    virtual void applyRemote(const Delta& change) = 0;
    // The selection in UTF-16 units of the text.
    virtual TextRange selectedRange() const = 0;
    // Other participants' carets, in the order given, laid out at once.
    virtual void setRemoteCursors(const QList<RemoteCursor>& cursors) = 0;
    // Every local edit as a change of the shown text, and every new
    // selection. Set while the note is live; load() and unload() drop both.
    std::function<void(const Delta& change)> onLocalChange;
    std::function<void(const TextRange& selection)> onLocalSelection;

    // A whole document to save, about half a second after the last edit.
    std::function<void(const QString& id, const RichDocument& doc)> onSave;
    std::function<void()> onEscape;
    // The attachment folder of a note.
    std::function<std::optional<AttachmentFiles>(const QString& id)> filesFor;
    // An image to show full size.
    std::function<void(const QUrl& file)> onOpenImage;
    // An object paragraph was deleted; the function puts it back.
    std::function<void(std::function<void()> undo)> onRemoved;
    std::function<void(bool focused)> onFocusChange;
};

} // namespace velto
