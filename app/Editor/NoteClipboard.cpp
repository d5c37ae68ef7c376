#include "app/Editor/NoteClipboard.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/Fragment.h"
#include "app/Engine/LinkRules.h"
#include "app/Model/Format.h"

#include "core/ExportHtml.h"
#include "core/Import.h"
#include "core/ImportHtml.h"
#include "core/ListNumbering.h"
#include "core/Markdown.h"
#include "platform/TextClasses.h"

#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>

#include <algorithm>
#include <filesystem>

namespace velto {

using NoteImport::HEl;

namespace {

void dropLastCharacter(AttributedString& text)
{
    if (text.length() > 0)
        text.replace({text.length() - 1, 1}, QString());
}

// The kind, indent, tick and own number a paste brings into an empty line:
// its last paragraph's.
BlockAttrs lastBlock(const RichDocument& doc)
{
    const Paragraph& last = doc.paragraphs.last();
    BlockAttrs block(last.kind, last.indent, last.checked);
    if (last.kind == BlockKind::number)
        block.start = last.start;
    return block;
}

// Pasted rich text keeps its inline styles, and its body text takes the block
// of the line it lands in; headings, quotes, code and list items keep their
// kinds, as importing the same HTML gives them.
RichDocument keepingKinds(const QList<Paragraph>& pasted, const BlockAttrs& block)
{
    QList<Paragraph> paragraphs;
    for (const Paragraph& paragraph : pasted) {
        if (BlockKinds::isObject(paragraph.kind))
            continue;
        if (paragraph.kind != BlockKind::body) {
            paragraphs.append(Paragraph(paragraph.kind, paragraph.indent, paragraph.checked, paragraph.runs));
            paragraphs.last().start = paragraph.start;
        } else {
            paragraphs.append(Paragraph(block.kind, block.indent, block.checked, paragraph.runs));
        }
    }
    return RichDocument::raw(1, paragraphs);
}

// HTML that holds more than its plain text (a link, a style, a block of
// another kind) is what was copied; the plain text beside it is a lesser copy,
// whatever its lines look like.
bool holdsMoreThanText(const QList<Paragraph>& paragraphs)
{
    return std::any_of(paragraphs.begin(), paragraphs.end(), [](const Paragraph& paragraph) {
        return paragraph.kind != BlockKind::body
            || std::any_of(paragraph.runs.begin(), paragraph.runs.end(), [](const Run& run) {
                   return run.bold || run.italic || run.underline || run.strike || run.link()
                       || run.highlight() || run.typeface();
               });
    });
}

// The text of HTML, one line per paragraph.
QString textOf(const QList<Paragraph>& paragraphs)
{
    QStringList lines;
    for (const Paragraph& paragraph : paragraphs) {
        if (!BlockKinds::isObject(paragraph.kind))
            lines.append(paragraph.text());
    }
    return lines.join(u'\n');
}

// Line ends of every kind as paragraph breaks, before anything reads the text:
// a CR left in a note would read back as another line after a restart.
RichDocument withLineFeeds(RichDocument doc)
{
    for (Paragraph& paragraph : doc.paragraphs) {
        for (Run& run : paragraph.runs) {
            if (run.text.contains(u'\r')) {
                run.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                run.text.replace(u'\r', u'\n');
            }
        }
    }
    return doc;
}

} // namespace

NoteClipboard::NoteClipboard(EditorTextView& view, EditingEngine& engine)
    : m_view(view)
    , m_engine(engine)
{
}

QStringList NoteClipboard::regularFiles(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        // Follows links, so a link to a folder or a device is left out with it.
        std::error_code error;
        const QString path = url.toLocalFile();
        if (std::filesystem::is_regular_file(std::filesystem::path(path.toStdString()), error))
            paths.append(path);
    }
    return paths;
}

bool NoteClipboard::pasteAttachments(const QMimeData& data, const QString& imageName)
{
    if (!m_view.attachments().files())
        return false;
    const std::optional<AttachmentInserter::Pasted> found = AttachmentInserter::onPasteboard(&data);
    if (!found)
        return false;
    if (!found->urls.isEmpty()) {
        const QStringList paths = regularFiles(found->urls);
        if (paths.isEmpty())
            return false;
        m_view.attachments().insert(paths);
        return true;
    }
    m_view.attachments().insertImage(found->image, imageName);
    return true;
}

bool NoteClipboard::canCutOrCopy() const
{
    return m_engine.textStorage().length() > 0;
}

void NoteClipboard::writeSelection(QMimeData& data) const
{
    const TextRange range = m_engine.selectedRange();
    const AttributedString text = m_engine.textStorage().substring(range);
    QString plain = text.string();
    plain.remove(QChar(Codec::objectUnit));
    data.setText(plain);
    if (range.length == 0)
        return;
    Fragment fragment;
    fragment.doc = Codec::document(text);
    data.setHtml(QStringLiteral("<meta charset=\"utf-8\">") + html(range, fragment.doc));
    fragment.endsWithNewline = text.string().endsWith(u'\n');
    fragment.note = m_view.noteID;
    const QByteArray json = fragment.encoded();
    if (!json.isEmpty())
        data.setData(Fragment::mimeType, json);
}

QString NoteClipboard::html(TextRange range, RichDocument doc) const
{
    // Words from within one line go into the line they are pasted in.
    const QString& string = m_engine.textStorage().string();
    if (doc.paragraphs.size() == 1
        && std::none_of(string.begin() + range.location, string.begin() + range.end(),
            [](QChar c) { return TextClasses::isParagraphEnd(c); }))
        return NoteExport::inlineHtml(doc.paragraphs.first().runs);
    // Numbered items show the numbers they have here, wherever the copy starts.
    ListNumbering numbering;
    qsizetype at = range.location;
    for (Paragraph& paragraph : doc.paragraphs) {
        if (at >= string.size())
            break;
        const TextRange here = m_engine.paragraphRange(at);
        if (paragraph.kind == BlockKind::number) {
            const int shown = m_view.layoutManager().number(here, m_engine.block(here));
            paragraph.start = numbering.startFor(paragraph.indent, shown);
        }
        numbering.next(paragraph);
        at = here.end();
    }
    return NoteExport::html(doc);
}

void NoteClipboard::copy()
{
    const TextRange selection = m_engine.selectedRange();
    std::optional<TextRange> whole = m_engine.selectedObjectParagraph();
    if (!whole && selection.length == 0 && m_engine.textStorage().length() > 0)
        whole = m_engine.paragraphRange(selection.location);
    if (whole)
        m_engine.setSelectedRange(*whole);
    if (m_engine.selectedRange().length > 0) {
        auto data = std::make_unique<QMimeData>();
        writeSelection(*data);
        QGuiApplication::clipboard()->setMimeData(data.release());
    }
    if (whole) {
        m_engine.setSelectedRange(selection);
    }
}

void NoteClipboard::cut()
{
    if (!m_engine.isEditable())
        return;
    const TextRange selection = m_engine.selectedRange();
    const bool wholeLine
        = !m_engine.selectedObjectParagraph() && selection.length == 0 && m_engine.textStorage().length() > 0;
    if (const auto object = m_engine.selectedObjectParagraph())
        m_engine.setSelectedRange(*object);
    else if (wholeLine)
        m_engine.setSelectedRange(m_engine.paragraphRange(selection.location));
    const TextRange range = m_engine.selectedRange();
    if (range.length == 0)
        return;
    auto data = std::make_unique<QMimeData>();
    writeSelection(*data);
    QGuiApplication::clipboard()->setMimeData(data.release());
    m_engine.undoManager().breakCoalescing();
    bool cut = false;
    {
        EditingEngine::EditGroup group(m_engine, TextStorage::Change::Kind::typed,
            wholeLine ? EditorTextView::tr("Cut Line") : EditorTextView::tr("Cut"));
        cut = m_engine.typed(range, QString());
        if (cut && wholeLine)
            group.select(
                {std::min(range.location, std::max<qsizetype>(m_engine.textStorage().length() - 1, 0)), 0});
    }
    if (!cut) {
        m_engine.setSelectedRange(selection);
        return;
    }
    m_engine.undoManager().breakCoalescing();
}

void NoteClipboard::paste()
{
    if (const QMimeData* data = QGuiApplication::clipboard()->mimeData())
        paste(*data, false);
}

void NoteClipboard::pasteAsPlainText()
{
    if (const QMimeData* data = QGuiApplication::clipboard()->mimeData())
        paste(*data, true);
}

void NoteClipboard::paste(const QMimeData& data, bool plain)
{
    const TextRange selection = m_engine.selectedRange();
    const BlockAttrs here = m_engine.block(m_engine.paragraphRange(selection.location));
    const bool emptyLine = selection.length == 0 && m_engine.paragraphRange(selection.location).length == 1;

    if (pasteAttachments(data, QStringLiteral("Pasted image.png")))
        return;
    if (!plain && pasteFragment(data))
        return;

    // Text from outside comes in one way whatever reads it: line ends as
    // paragraph breaks, no controls or object characters.
    const std::optional<QString> text
        = data.hasText() ? std::optional(NoteImport::cleanText(data.text(), false)) : std::nullopt;
    const std::optional<QString> html
        = data.hasHtml() ? std::optional(NoteImport::cleanText(data.html(), true)) : std::nullopt;
    if (text && selection.length >= 1 && LinkRules::looksLikeURL(*text)) {
        m_engine.setLink(text->trimmed(), selection);
        return;
    }
    // Text written as Markdown brings its blocks also when the style is
    // matched: what that leaves out is other programs' rich text and our own.
    const bool markdown = text && Markdown::looksLikeBlocks(*text);
    if (!plain && html) {
        const std::unique_ptr<HEl> page = NoteImport::parseHtml(*html);
        const QList<Paragraph> built = NoteImport::buildParagraphs(*page);
        if ((!markdown || holdsMoreThanText(built)) && pasteRich(built, here, emptyLine))
            return;
    }
    if (markdown) {
        const RichDocument doc = Markdown::parse(*text, false);
        AttributedString pasted = Codec::attributed(doc);
        const bool whole = text->endsWith(u'\n');
        if (!whole)
            dropLastCharacter(pasted);
        std::optional<BlockAttrs> override;
        if (!whole && emptyLine && !doc.paragraphs.isEmpty())
            override = lastBlock(doc);
        insertPasted(std::move(pasted), override);
        return;
    }
    // Matching the style, HTML alone still gives its text.
    if (plain && !text && html) {
        const std::unique_ptr<HEl> page = NoteImport::parseHtml(*html);
        insertPasted(Codec::semantic(AttributedString(textOf(NoteImport::buildParagraphs(*page))), here),
            std::nullopt);
        return;
    }
    if (text)
        insertPasted(Codec::semantic(AttributedString(*text), here), std::nullopt);
}

bool NoteClipboard::pasteRich(const QList<Paragraph>& built, const BlockAttrs& here, bool emptyLine)
{
    const RichDocument doc = keepingKinds(built, here);
    AttributedString rich = Codec::attributed(doc);
    // The codec ends every paragraph with a newline; the copied text need not have.
    dropLastCharacter(rich);
    if (rich.length() == 0)
        return false;
    // Pasted into an empty line, the last paragraph brings its kind, as Markdown does.
    std::optional<BlockAttrs> override;
    if (emptyLine && !doc.paragraphs.isEmpty())
        override = lastBlock(doc);
    insertPasted(std::move(rich), override);
    return true;
}

bool NoteClipboard::pasteFragment(const QMimeData& data)
{
    if (!data.hasFormat(Fragment::mimeType))
        return false;
    std::optional<Fragment> fragment = Fragment::decode(data.data(Fragment::mimeType));
    if (!fragment)
        return false;
    fragment->doc = withLineFeeds(std::move(fragment->doc));
    // The note id comes from whatever wrote the clipboard: the owner answers
    // only for notes it knows, and file names are checked by the store.
    if (fragment->note && fragment->note != m_view.noteID && m_view.attachments().files() && sourceFiles) {
        if (const std::shared_ptr<AttachmentFiles> source = sourceFiles(*fragment->note)) {
            for (const QString& name : fragment->doc.attachmentNames())
                m_view.attachments().files()->copy(name, *source);
        }
    }
    const TextRange selection = m_engine.selectedRange();
    AttributedString pasted = Codec::attributed(fragment->doc);
    std::optional<BlockAttrs> override;
    if (!fragment->endsWithNewline && pasted.length() > 0) {
        dropLastCharacter(pasted);
        if (selection.length == 0 && m_engine.paragraphRange(selection.location).length == 1
            && !fragment->doc.paragraphs.isEmpty())
            override = lastBlock(fragment->doc);
    }
    insertPasted(std::move(pasted), override);
    return true;
}

void NoteClipboard::insertPasted(AttributedString text, const std::optional<BlockAttrs>& override)
{
    if (text.length() == 0)
        return;
    const TextRange selection = m_engine.keepingObjectLines(m_engine.selectedRange(), text.string());
    m_engine.undoManager().breakCoalescing();
    {
        EditingEngine::EditGroup group(
            m_engine, TextStorage::Change::Kind::pasted, EditorTextView::tr("Paste"));
        if (!group)
            return;
        group.replace(selection, text);
        const qsizetype end = selection.location + text.length();
        if (override) {
            const TextRange landed = m_engine.paragraphRange(end);
            group.mutate({landed}, [&](NoteTextStorage::Batch& storage) {
                storage.addAttributes(landed, override->attributes());
            });
        }
        group.select({end, 0});
    }
    m_engine.undoManager().breakCoalescing();
    m_view.scrollRangeToVisible(m_engine.selectedRange());
}

bool NoteClipboard::acceptsDrop(const QMimeData* data) const
{
    if (!m_view.attachments().files() || !m_engine.isEditable() || !data)
        return false;
    const std::optional<AttachmentInserter::Pasted> found = AttachmentInserter::onPasteboard(data);
    return found && (found->urls.isEmpty() || !regularFiles(found->urls).isEmpty());
}

void NoteClipboard::dragMove(QDragMoveEvent* event)
{
    if (!acceptsDrop(event->mimeData()) && !(m_engine.isEditable() && event->mimeData()->hasText()))
        return;
    // Within the note a drag moves the text; Ctrl keeps the original.
    if (event->source() == m_view.viewport() && m_dragOut != TextRange::none() && m_engine.isEditable()) {
        event->setDropAction(
            event->modifiers().testFlag(Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
        event->accept();
        return;
    }
    event->acceptProposedAction();
}

void NoteClipboard::drop(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!acceptsDrop(data) && !(m_engine.isEditable() && data->hasText()))
        return;
    // Never after the final newline.
    const qsizetype at
        = std::min(m_view.layoutManager().positionAt(event->position() - m_view.containerOrigin()).index,
            std::max<qsizetype>(m_engine.textStorage().length() - 1, 0));
    // Text dragged from here moves, unless Ctrl asks for a copy. The drop's
    // own action is the drag's default, copy, whatever the last move said.
    if (event->source() == m_view.viewport() && m_dragOut != TextRange::none() && m_engine.isEditable()
        && !event->modifiers().testFlag(Qt::ControlModifier)) {
        const TextRange from = m_dragOut;
        m_dragOut = TextRange::none();
        if (at < from.location || at > from.end())
            m_engine.moveText(from, at);
        else
            m_engine.setSelectedRange(from);
        event->setDropAction(Qt::CopyAction); // the source has nothing left to remove
        event->accept();
        return;
    }
    m_engine.setSelectedRange({at, 0});
    if (acceptsDrop(data))
        pasteAttachments(*data, QStringLiteral("Dropped image.png"));
    else
        paste(*data, false);
    event->acceptProposedAction();
}

void NoteClipboard::dragOut()
{
    const TextRange selection = m_engine.selectedRange();
    if (selection.length == 0)
        return;
    auto* data = new QMimeData;
    writeSelection(*data);
    // Owned by the view, so it goes with it.
    auto* drag = new QDrag(m_view.viewport());
    drag->setMimeData(data);
    m_dragOut = selection;
    drag->exec(m_engine.isEditable() ? Qt::CopyAction | Qt::MoveAction : Qt::CopyAction, Qt::CopyAction);
    m_dragOut = TextRange::none();
}

} // namespace velto
