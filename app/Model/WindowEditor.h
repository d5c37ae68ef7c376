#pragma once

#include "app/Model/RemoteCursor.h"
#include "core/Attachments.h"
#include "core/Delta.h"
#include "core/Document.h"
#include "platform/AttributedString.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace velto {

class OpenNote;
class Preferences;

// What a window's model, and through it the application object, needs of the
// window's editor: which note it shows, whether it is seen and editable, where
// its requests go, and how it follows the preferences. The editor edits the
// open note's own text, which the note writes. The editor controller
// implements it; the model hears the rest.
class WindowEditor : public QObject {
    Q_OBJECT

public:
    ~WindowEditor() override = default;
    // The open note whose text the editor edits writes what it holds
    // unsaved now, a long note still being put in first.
    virtual void flush() = 0;
    // After a change of text scale or typeface: restyles without an edit,
    // redraws, refreshes the format state and the floating bar. Nothing
    // while the editor holds no text.
    virtual void applyTypography() = 0;
    // Spell checking, correction and smart punctuation from the preferences.
    virtual void applyOptions(const Preferences& preferences) = 0;
    // Theme colours and a quiet restyle.
    virtual void applyTheme() = 0;
    // Shows the open note, the last one's text left to it: the editor
    // edits the note's own text from now on. A note still arriving shows
    // what is in and the rest as it comes. Focus puts the keyboard into it.
    virtual void show(OpenNote& note, bool focus) = 0;
    // Back to an empty read-only text of its own.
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
    // The note shown goes on as `to` (its file was renamed, or it became a
    // note of its own), which took over its text: the text, its unsaved
    // edits, undo and selection stay, and saves go to the new note.
    virtual void follow(const QString& from, OpenNote& to) = 0;
    // No other participant's caret stays on screen.
    virtual void clearRemoteCursors() = 0;
    // Draws the attachments again, some of whose files may have arrived since.
    virtual void refreshAttachments() = 0;
    struct WordCounts {
        int words = 0;
        // Words in the selection; 0 for a caret.
        int selected = 0;
        // The note is too long to put in at once, and still arriving: there
        // is nothing to count, nor to type into, yet.
        bool arriving = false;
    };
    virtual WordCounts wordCounts() const { return {}; }

    // The live side of the open note (the editor controller does this; a
    // stand-in editor ignores it). Loading or unloading a note drops it.
    virtual void setOnLocalSelection(std::function<void(TextRange)> callback) { Q_UNUSED(callback); }
    // The note the editor shows; none while it is empty.
    virtual std::optional<QString> currentID() const = 0;
    // The selection in UTF-16 units of the text.
    virtual TextRange selectedRange() const = 0;
    // Other participants' carets, in the order given, laid out at once.
    virtual void setRemoteCursors(const QList<RemoteCursor>& cursors) = 0;

    // The attachment folder of a note.
    std::function<std::optional<AttachmentFiles>(const QString& id)> filesFor;

Q_SIGNALS:
    // Escape in the text, with nothing of the editor's own left to close.
    void escapePressed();
    void focusChanged(bool focused);
    // An image to show full size.
    void openImageRequested(const QUrl& file);
    // An object paragraph was deleted; the function puts it back.
    void objectRemoved(const std::function<void()>& undo);
    // A "velto://join/" link was clicked in the note; the invite code.
    void joinLinkClicked(const QString& code);
    // The word counts changed; the window's footer shows them.
    void wordCountsChanged();
};

// The editor of a window built without a note editor: it shows nothing.
class BlankEditor : public WindowEditor {
public:
    void flush() override { }
    void applyTypography() override { }
    void applyOptions(const Preferences&) override { }
    void applyTheme() override { }
    void show(OpenNote&, bool) override { }
    void unload() override { }
    void setVisible(bool, double) override { }
    void setEditable(bool) override { }
    void focus() override { }
    void resignFocus() override { }
    void forget(const QString&) override { }
    void follow(const QString&, OpenNote&) override { }
    void clearRemoteCursors() override { }
    void refreshAttachments() override { }
    std::optional<QString> currentID() const override { return std::nullopt; }
    TextRange selectedRange() const override { return {}; }
    void setRemoteCursors(const QList<RemoteCursor>&) override { }
};

} // namespace velto
