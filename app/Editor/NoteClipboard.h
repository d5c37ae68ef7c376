#pragma once

#include "core/Attachments.h"
#include "core/Codec.h"
#include "platform/AttributedString.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QDragMoveEvent;
class QDropEvent;
class QMimeData;

namespace velto {

class EditingEngine;
class EditorTextView;

// Cut, copy and paste on a view's text, and what is dragged out of it or
// dropped on it: our own fragments keep blocks and objects, other text
// comes in as Markdown, HTML or plain text, files and pictures as objects.
class NoteClipboard final {
public:
    NoteClipboard(EditorTextView& view, EditingEngine& engine);
    NoteClipboard(const NoteClipboard&) = delete;
    NoteClipboard& operator=(const NoteClipboard&) = delete;

    // The attachment files of another note by its id, or none. The owner
    // answers only for notes it knows (the library's and open guest notes).
    std::function<std::shared_ptr<AttachmentFiles>(const QString&)> sourceFiles;

    // The selection as plain text, HTML and a fragment.
    void writeSelection(QMimeData& data) const;
    // Cut and Copy act on the caret's line without a selection.
    bool canCutOrCopy() const;
    void copy();
    void cut();
    void paste();
    void pasteAsPlainText();
    void paste(const QMimeData& data, bool plain);
    // The regular files among dropped or pasted addresses; folders, devices
    // and links to them are left out.
    static QStringList regularFiles(const QList<QUrl>& urls);

    void dragMove(QDragMoveEvent* event);
    void drop(QDropEvent* event);
    // Drags the selection out of the view, as a move within it.
    void dragOut();

private:
    // Puts a paste's result in place of the selection; an override gives the
    // paragraph where the paste ends the kind the pasted text ended with.
    void insertPasted(AttributedString text, const std::optional<BlockAttrs>& override);
    bool pasteFragment(const QMimeData& data);
    // HTML's paragraphs; false when they hold no text.
    bool pasteRich(const QList<Paragraph>& built, const BlockAttrs& here, bool emptyLine);
    bool pasteAttachments(const QMimeData& data, const QString& imageName);
    bool acceptsDrop(const QMimeData* data) const;
    // The selection as HTML for other programs, from its document.
    QString html(TextRange range, RichDocument doc) const;

    EditorTextView& m_view;
    EditingEngine& m_engine;
    // The text being dragged out of the view, while the drag runs.
    TextRange m_dragOut = TextRange::none();
};

} // namespace velto
