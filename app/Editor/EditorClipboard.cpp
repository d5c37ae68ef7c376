/*
 * Moves note text and files in and out of the editor through the clipboard, drag and drop, and the
 * context menu. Copy, cut and drag-out share writeSelection, which offers plain text, HTML and a
 * fragment format of its own. Pastes and drops from outside share the paste overload that takes
 * mime data, which tries one format after another and hands text results to insertPasted for a
 * single named undo entry. A drag within the view is known by m_dragOut, set only while the drag
 * runs, and goes to moveText instead.
 */
#include "app/Editor/EditorTextView.h"
#include "app/Editor/Fragment.h"
#include "app/Editor/LinkRules.h"
#include "app/Model/Format.h"

#include "core/ImportHtml.h"
#include "core/Markdown.h"

#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>

#include <filesystem>

namespace velto {

using NoteImport::HEl;

namespace {

// Our own text, as other programs read it.
void writeStandard(QMimeData& data, const AttributedString& text)
{
    QString plain = text.string();
    // Objects have no plain text form, so their characters go but the newlines around them stay:
    // "a", an object and "b" on three lines become "a", an empty line and "b".
    plain.remove(QChar(Codec::objectUnit));
    data.setText(plain);
    QStringList lines = plain.split(u'\n');
    // Lines are escaped one by one before they are joined; escaping the joined text would turn the
    // line breaks into visible text.
    for (QString& line : lines)
        line = line.toHtmlEscaped();
    data.setHtml(QStringLiteral("<meta charset=\"utf-8\">") + lines.join(u"<br>"));
}

// Takes off the newline the codec puts after the last paragraph, so a paste does not split the
// line it lands in. Empty text is left alone.
void dropLastCharacter(AttributedString& text)
{
    if (text.length() > 0)
        text.replace({text.length() - 1, 1}, QString());
}

// The kind, indent and tick a paste brings into an empty line: its last paragraph's.
BlockAttrs lastBlock(const RichDocument& doc)
{
    // The list must not be empty; both callers check that first.
    const Paragraph& last = doc.paragraphs.last();
    return BlockAttrs(last.kind, last.indent, last.checked);
}

// Pasted rich text keeps its inline styles and takes the block of the line it lands in.
RichDocument inlineOnly(const QList<Paragraph>& pasted, const BlockAttrs& block)
{
    // Object paragraphs are dropped, so the result can be empty even when the page was not. The
    // paste then falls back to plain text.
    QList<Paragraph> paragraphs;
    for (const Paragraph& paragraph : pasted) {
        if (!BlockKinds::isObject(paragraph.kind))
            paragraphs.append(Paragraph(block.kind, block.indent, block.checked, paragraph.runs));
    }
    return RichDocument::raw(1, paragraphs);
}

} // namespace

QStringList EditorTextView::regularFiles(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        // Follows links, so a link to a folder or a device is left out with it.
        std::error_code error;
        // The overload with an error code reports an unreadable or missing path as false instead
        // of throwing.
        const QString path = url.toLocalFile();
        if (std::filesystem::is_regular_file(std::filesystem::path(path.toStdString()), error))
            paths.append(path);
    }
    return paths;
}

// True means the data was used up as files or an image; false lets the caller go on to text. With
// two files and a folder the two files go in; with a folder alone nothing does.
bool EditorTextView::pasteAttachments(const QMimeData& data, const QString& imageName)
{
    if (!m_attachments.files())
        return false;
    const std::optional<PastedAttachments> found = attachmentsOnPasteboard(&data);
    if (!found)
        return false;
    if (!found->urls.isEmpty()) {
        const QStringList paths = regularFiles(found->urls);
        if (paths.isEmpty())
            return false;
        insertAttachments(paths);
        return true;
    }
    insertImage(found->image, imageName);
    return true;
}

bool EditorTextView::canCutOrCopy() const
{
    return m_storage->length() > 0;
}

void EditorTextView::writeSelection(QMimeData& data) const
{
    const TextRange range = selectedRange();
    const AttributedString text = m_storage->substring(range);
    writeStandard(data, text);
    // The standard formats are set even for an empty selection, the fragment only for a real one.
    if (range.length == 0)
        return;
    Fragment fragment;
    fragment.doc = Codec::document(text);
    // The codec gives every paragraph a newline, so "abc" and "abc" with its newline would come
    // back alike. This flag lets pasteFragment tell them apart.
    fragment.endsWithNewline = text.string().endsWith(u'\n');
    fragment.note = noteID;
    const QByteArray json = fragment.encoded();
    if (!json.isEmpty())
        data.setData(Fragment::mimeType, json);
}

void EditorTextView::copy()
{
    // writeSelection reads the live selection, so copying an object or, with a bare caret, the
    // whole line selects it for a moment. The person's own selection is put back at the end.
    const TextRange selection = selectedRange();
    std::optional<TextRange> whole = selectedObjectParagraph();
    if (!whole && selection.length == 0 && m_storage->length() > 0)
        whole = paragraphRange(selection.location);
    if (whole)
        setSelectedRange(*whole);
    if (selectedRange().length > 0) {
        auto data = std::make_unique<QMimeData>();
        writeSelection(*data);
        QGuiApplication::clipboard()->setMimeData(data.release());
    }
    if (whole) {
        setSelectedRange(selection);
    }
}

void EditorTextView::cut()
{
    if (!m_editable)
        return;
    const TextRange selection = selectedRange();
    // Worked out before the selection is widened below; afterwards its length would no longer tell
    // a bare caret from a selection.
    const bool wholeLine = !selectedObjectParagraph() && selection.length == 0 && m_storage->length() > 0;
    if (const auto object = selectedObjectParagraph())
        setSelectedRange(*object);
    else if (wholeLine)
        setSelectedRange(paragraphRange(selection.location));
    const TextRange range = selectedRange();
    if (range.length == 0)
        return;
    auto data = std::make_unique<QMimeData>();
    writeSelection(*data);
    QGuiApplication::clipboard()->setMimeData(data.release());
    // Keeps the cut from merging with the typing before it; the call at the end does the same for
    // what follows.
    m_undo.breakCoalescing();
    if (!typed(range, QString())) {
        setSelectedRange(selection);
        return;
    }
    if (wholeLine) {
        // The caret goes to the start of the line that moved up. When the last line was cut there
        // is none: with 7 characters left and the cut at 7, it goes to 6, before the final
        // newline.
        setSelectedRange({std::min(range.location, std::max<qsizetype>(m_storage->length() - 1, 0)), 0});
        m_undo.setSelectionAfter(selectedRange());
    }
    m_undo.setActionName(wholeLine ? tr("Cut Line") : tr("Cut"));
    m_undo.breakCoalescing();
}

void EditorTextView::paste()
{
    if (const QMimeData* data = QGuiApplication::clipboard()->mimeData())
        paste(*data, false);
}

void EditorTextView::pasteAsPlainText()
{
    if (const QMimeData* data = QGuiApplication::clipboard()->mimeData())
        paste(*data, true);
}

// The order decides the result: files or an image, our own fragment, a link over selected text,
// Markdown blocks, HTML, then plain text. A plain paste skips the fragment and the HTML, but still
// takes attachments, links and Markdown.
void EditorTextView::paste(const QMimeData& data, bool plain)
{
    const TextRange selection = selectedRange();
    const BlockAttrs here = block(paragraphRange(selection.location));
    // A paragraph of length 1 holds nothing but its newline.
    const bool emptyLine = selection.length == 0 && paragraphRange(selection.location).length == 1;

    if (pasteAttachments(data, QStringLiteral("Pasted image.png")))
        return;
    if (!plain && pasteFragment(data))
        return;

    const std::optional<QString> text = data.hasText() ? std::optional(data.text()) : std::nullopt;
    // An address pasted over selected text links that text instead of replacing it.
    if (text && selection.length >= 1 && LinkRules::looksLikeURL(*text)) {
        setLink(text->trimmed(), selection);
        return;
    }
    if (text && Markdown::looksLikeBlocks(*text)) {
        const RichDocument doc = Markdown::parse(*text, false);
        AttributedString pasted = Codec::attributed(doc);
        // Without a closing newline the last pasted paragraph joins the line at the caret and
        // would take that line's block. Pasting "- a" and "- b" into an empty line therefore
        // passes on the block of "b" as the override.
        const bool whole = text->endsWith(u'\n');
        if (!whole)
            dropLastCharacter(pasted);
        std::optional<BlockAttrs> override;
        if (!whole && emptyLine && !doc.paragraphs.isEmpty())
            override = lastBlock(doc);
        insertPasted(std::move(pasted), override);
        return;
    }
    if (!plain && data.hasHtml()) {
        const std::unique_ptr<HEl> page = NoteImport::parseHtml(data.html());
        AttributedString rich = Codec::attributed(inlineOnly(NoteImport::buildParagraphs(*page), here));
        // The codec ends every paragraph with a newline; the copied text need not have.
        dropLastCharacter(rich);
        // HTML that yields no text, such as a page with only objects, falls through to the plain
        // text below.
        if (rich.length() > 0) {
            insertPasted(std::move(rich), std::nullopt);
            return;
        }
    }
    // Plain text takes the kind, indent and tick of the line it lands in, read before anything
    // changed.
    if (text)
        insertPasted(Codec::semantic(AttributedString(*text), here), std::nullopt);
}

// False means the format is absent or does not decode, and paste goes on to the other formats.
bool EditorTextView::pasteFragment(const QMimeData& data)
{
    if (!data.hasFormat(Fragment::mimeType))
        return false;
    const std::optional<Fragment> fragment = Fragment::decode(data.data(Fragment::mimeType));
    if (!fragment)
        return false;
    // The note id comes from whatever wrote the clipboard: the owner answers
    // only for notes it knows, and file names are checked by the store.
    if (fragment->note && fragment->note != noteID && m_attachments.files() && sourceFiles) {
        // Files are copied only from a different note, and before the text that names them goes
        // in.
        if (const std::shared_ptr<AttachmentFiles> source = sourceFiles(*fragment->note)) {
            for (const QString& name : fragment->doc.attachmentNames())
                m_attachments.files()->copy(name, *source);
        }
    }
    const TextRange selection = selectedRange();
    AttributedString pasted = Codec::attributed(fragment->doc);
    std::optional<BlockAttrs> override;
    // A fragment of "abc" loses the newline the codec added and joins the current line; one copied
    // with its newline keeps it and stays a whole paragraph.
    if (!fragment->endsWithNewline && pasted.length() > 0) {
        dropLastCharacter(pasted);
        if (selection.length == 0 && paragraphRange(selection.location).length == 1
            && !fragment->doc.paragraphs.isEmpty())
            override = lastBlock(fragment->doc);
    }
    insertPasted(std::move(pasted), override);
    return true;
}

void EditorTextView::insertPasted(AttributedString text, const std::optional<BlockAttrs>& override)
{
    if (text.length() == 0)
        return;
    // The range may differ from the selection, so everything below, the caret included, is
    // reckoned from this one.
    const TextRange selection = keepingObjectLines(selectedRange(), text.string());
    m_undo.breakCoalescing();
    if (!shouldChangeText(selection, text.string()))
        return;
    m_storage->replaceCharacters(selection, text);
    const qsizetype end = selection.location + text.length();
    didChangeText();
    // The end of the pasted text lies in its last paragraph, whose range exists only after the
    // replacement. That is why the block is applied here and not to the text beforehand.
    if (override) {
        const TextRange landed = paragraphRange(end);
        amendLastStep(landed, [&](TextStorage& storage) { storage.addAttributes(landed, override->attributes()); });
    }
    setSelectedRange({end, 0});
    m_undo.setSelectionAfter(selectedRange());
    m_undo.setActionName(tr("Paste"));
    m_undo.breakCoalescing();
    scrollRangeToVisible(selectedRange());
}

std::vector<MenuEntry> EditorTextView::contextMenuEntries()
{
    const bool hasSelection = selectedRange().length > 0;
    auto row = [](const QString& title, const QString& shortcut, bool enabled, std::function<void()> action) {
        MenuRow r;
        r.title = title;
        r.shortcut = shortcut;
        r.enabled = enabled;
        r.action = std::move(action);
        return MenuEntry::makeRow(std::move(r));
    };
    const auto keys = [](Command command) { return Format::shortcut(command); };
    std::vector<MenuEntry> entries = m_spelling->menuEntries();
    // Spelling entries come first, then these. Select All needs more than one character, as a note
    // with only its final newline has nothing to select, unless something is selected already.
    for (MenuEntry& entry : std::vector<MenuEntry> {
        row(tr("Cut"), keys(Command::cut), m_editable && canCutOrCopy(), [this] { cut(); }),
        row(tr("Copy"), keys(Command::copy), canCutOrCopy(), [this] { copy(); }),
        row(tr("Paste"), keys(Command::paste), m_editable, [this] { paste(); }),
        row(tr("Paste and Match Style"), keys(Command::pasteAndMatchStyle), m_editable,
            [this] { pasteAsPlainText(); }),
        MenuEntry::separator(),
        row(tr("Select All"), keys(Command::selectAll), m_storage->length() > 1 || hasSelection,
            [this] { selectAll(); }),
    })
        entries.push_back(std::move(entry));
    return entries;
}

} // namespace velto

namespace velto {

bool EditorTextView::acceptsDrop(const QMimeData* data) const
{
    if (!m_attachments.files() || !m_editable || !data)
        return false;
    const std::optional<PastedAttachments> found = attachmentsOnPasteboard(data);
    // An image without addresses is welcome; addresses need at least one regular file among them,
    // as pasteAttachments would insert nothing otherwise.
    return found && (found->urls.isEmpty() || !regularFiles(found->urls).isEmpty());
}

void EditorTextView::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void EditorTextView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!acceptsDrop(event->mimeData()) && !(m_editable && event->mimeData()->hasText()))
        return;
    // Within the note a drag moves the text; Ctrl keeps the original.
    if (event->source() == viewport() && m_dragOut != TextRange::none() && m_editable) {
        event->setDropAction(event->modifiers().testFlag(Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
        event->accept();
        return;
    }
    event->acceptProposedAction();
}

void EditorTextView::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!acceptsDrop(data) && !(m_editable && data->hasText()))
        return;
    // Never after the final newline.
    const qsizetype at = std::min(m_layout->positionAt(toContainer(event->position())).index,
                                  std::max<qsizetype>(m_storage->length() - 1, 0));
    // Text dragged from here moves, unless the drop asks for a copy.
    if (event->source() == viewport() && m_dragOut != TextRange::none() && event->dropAction() == Qt::MoveAction
        && m_editable) {
        // Taken and cleared before the text moves, as the range no longer fits afterwards. With 5
        // to 8 dragged, a drop at 5, 8 or between just selects it again; a drop at 9 moves it.
        const TextRange from = m_dragOut;
        m_dragOut = TextRange::none();
        if (at < from.location || at > from.end())
            moveText(from, at);
        else
            setSelectedRange(from);
        event->setDropAction(Qt::CopyAction); // the source has nothing left to remove
        event->accept();
        return;
    }
    // Paste works at the selection, so the caret goes to the drop point first.
    setSelectedRange({at, 0});
    if (acceptsDrop(data))
        pasteAttachments(*data, QStringLiteral("Dropped image.png"));
    else
        paste(*data, false);
    event->acceptProposedAction();
}

void EditorTextView::dragSelectionOut()
{
    const TextRange selection = selectedRange();
    if (selection.length == 0)
        return;
    auto* data = new QMimeData;
    writeSelection(*data);
    // Owned by the view, so it goes with it.
    auto* drag = new QDrag(viewport());
    drag->setMimeData(data);
    // The drag runs until the drop, so dropEvent sees this range while exec has not yet returned.
    // Clearing it afterwards keeps a later drag from being taken for this one.
    m_dragOut = selection;
    // Moving is offered only when the note can be edited; copying is the default either way.
    drag->exec(m_editable ? Qt::CopyAction | Qt::MoveAction : Qt::CopyAction, Qt::CopyAction);
    m_dragOut = TextRange::none();
}

void EditorTextView::moveText(TextRange from, qsizetype to)
{
    // A place inside the text, or at its edges, moves nothing.
    if (!m_editable || from.length <= 0 || from.location < 0 || from.end() > m_storage->length()
        || (to >= from.location && to <= from.end()) || to < 0)
        return;
    const AttributedString moved = m_storage->substring(from);
    const qsizetype before = m_storage->length();
    replace(from, AttributedString(), {from.location, 0});
    // The text goes in again only if exactly its length came out.
    if (m_storage->length() != before - from.length)
        return;
    // Removing text before the target shifts it back: 3 characters from 2 dropped at 9 land at 6,
    // while a drop at 1 stays at 1. The limit keeps it before the final newline.
    const qsizetype at = std::min(to > from.location ? to - from.length : to,
                                  std::max<qsizetype>(m_storage->length() - 1, 0));
    // Both halves are one step: undo puts the text back where it was.
    replaceInLastStep({at, 0}, moved);
    didChangeText();
    setSelectedRange({at, moved.length()});
    m_undo.setSelectionAfter(selectedRange());
    m_undo.setActionName(tr("Move"));
}

} // namespace velto
