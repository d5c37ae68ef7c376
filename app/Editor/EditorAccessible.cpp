/*
 * Presents a note to assistive technologies as one text in which each list paragraph is led by its
 * drawn marker, and tells them how that text changes. Spoken builds the text from the engine
 * whenever it is needed and maps offsets between it and the storage. TextElement answers Qt's text
 * queries with it, and turns spoken offsets back into storage ranges before it selects, scrolls or
 * edits. Echo remembers what was last told, compares it with a fresh Spoken after a change, and
 * sends removal and insertion events, at times followed by words. Qt creates a TextElement for an
 * EditorTextView once install() has run.
 */
#include "app/Editor/EditorAccessible.h"

#include "app/Editor/EditorTextView.h"
#include "app/Editor/ListMarkers.h"
#include "app/Kit/Accessible.h"
#include "app/Model/Format.h"
#include "core/ListNumbering.h"
#include "core/Styler.h"

#include <QAccessibleWidget>
#include <QScrollBar>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace velto {

namespace {

// The text as a reader hears it: each list paragraph led by its marker as it
// is drawn (a bullet, its number, a box ticked or not), so that a list is not
// read as bare lines. Offsets are mapped both ways around the markers.
class Spoken {
public:
    // Walks the storage paragraph by paragraph, putting a marker before each list paragraph and
    // noting where it went. Two bullets drawn as discs over the storage "Milk\nEggs\n" become "•
    // Milk\n• Eggs\n", with marks at storage indices 0 and 5, each 2 long.
    explicit Spoken(EditorTextView& view)
    {
        const EditingEngine& engine = view.engine();
        const QString& string = engine.textStorage().string();
        // Numbered as the layout, the note file and the export count.
        ListNumbering numbering;
        qsizetype position = 0;
        while (position < string.size()) {
            const TextRange paragraph = engine.paragraphRange(position);
            // An empty range would leave position where it is, and the loop would never end.
            if (paragraph.length <= 0)
                break;
            const BlockAttrs attrs = engine.block(paragraph);
            // Called for every paragraph, not just the numbered ones, because the counter carries
            // its state from one call to the next and takes the kind and indent into account.
            const qint64 number = numbering.next(attrs.kind, attrs.indent, attrs.start);
            QString mark;
            QString label;
            switch (attrs.kind) {
            case BlockKind::check:
                mark = attrs.checked ? u"\u2611 "_s : u"\u2610 "_s;
                break;
            case BlockKind::bullet:
                switch (ListMarkers::bullet(attrs.indent)) {
                case ListMarkers::Bullet::disc:
                    mark = u"\u2022 "_s;
                    break;
                case ListMarkers::Bullet::circle:
                    mark = u"\u25e6 "_s;
                    break;
                case ListMarkers::Bullet::square:
                    mark = u"\u25aa "_s;
                    break;
                }
                break;
            case BlockKind::number:
                // The label is kept apart from the mark, without the trailing space, so that a
                // later pass can compare numbers item by item.
                label = ListMarkers::label(number, attrs.indent, Styler::isRTL(string, paragraph));
                mark = label + u' ';
                break;
            default:
                break;
            }
            if (!mark.isEmpty()) {
                text += QStringView(string).mid(position, paragraph.location - position);
                text += mark;
                position = paragraph.location;
                // Marks are added in rising storage order; both offset mappings rely on that to
                // stop at the first mark beyond their target.
                m_marks.push_back({paragraph.location, qsizetype(mark.size())});
                items.push_back({paragraph.location, attrs.kind, attrs.checked, label});
            }
            // Copies the rest of the paragraph with its line end. Paragraphs without a marker come
            // through here unchanged.
            text += QStringView(string).mid(position, paragraph.end() - position);
            position = paragraph.end();
        }
    }

    QString text;
    std::vector<EditorAccessible::ListItem> items;

    // A storage index as spoken: past the marker at it, or before it where
    // the index starts a range the marker belongs to.
    int toSpoken(qsizetype index, bool beforeMark = false) const
    {
        // Adds up the markers that stand before the index. With marks at 0 and 5, each 2 long,
        // index 5 becomes 9, the first letter of the second item; with beforeMark it becomes 7,
        // where that item's marker starts.
        qsizetype added = 0;
        for (const Mark& mark : m_marks) {
            if (mark.at > index || (mark.at == index && beforeMark))
                break;
            added += mark.length;
        }
        return int(index + added);
    }
    // A spoken offset in the storage; inside a marker, its paragraph's start.
    qsizetype toStorage(int offset) const
    {
        // Here added is the length of the markers already passed, so mark.at + added is where a
        // marker starts in the spoken text. With marks at 0 and 5, each 2 long, offsets 7 and 8
        // lie in the second marker and give 5, 9 gives 5 as well, and 6 gives 4. The result has no
        // upper limit, so an offset past the spoken text comes back past the storage.
        qsizetype added = 0;
        for (const Mark& mark : m_marks) {
            if (offset < mark.at + added)
                break;
            if (offset < mark.at + added + mark.length)
                return mark.at;
            added += mark.length;
        }
        return std::max<qsizetype>(offset - added, 0);
    }

private:
    // The two fields count in different texts: at is an index into the storage, while length is
    // the marker's size in the spoken text, which the storage does not contain.
    struct Mark {
        qsizetype at;
        qsizetype length;
    };
    std::vector<Mark> m_marks;
};

// The note's text view: its text, caret and selection, its lines as laid
// out, and edits that go through the same gate as typing.
class TextElement final : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
public:
    explicit TextElement(EditorTextView* view)
        : QAccessibleWidget(view, QAccessible::EditableText)
    {
    }
    // The cast holds because the constructor takes nothing but an EditorTextView.
    EditorTextView* view() const { return static_cast<EditorTextView*>(widget()); }
    // Each call walks the whole note, so a method that maps several offsets should build one
    // Spoken and reuse it, which also keeps those offsets consistent with each other.
    Spoken spoken() const { return Spoken(*view()); }

    // Qt asks here for the extra interfaces, as it gets no more than a void pointer back. The
    // static_cast matters: with several base classes each interface sits at its own address inside
    // the object.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Read from the engine on each query, so a note that becomes read-only is reported as such
        // without rebuilding the element.
        s.editable = view()->engine().isEditable();
        s.readOnly = !s.editable;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? spoken().text : QAccessibleWidget::text(t);
    }
    // The count, the child lookup and the index lookup all go through the kit's tree helpers, so
    // that they agree on the same children in the same order.
    int childCount() const override { return int(Accessible::treeChildren(widget()).size()); }
    QAccessibleInterface* child(int index) const override { return Accessible::treeChild(widget(), index); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return Accessible::treeIndex(widget(), child);
    }

    // The context menu's rows, as every view of the kit offers them.
    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << Accessible::actionNames(view()->contextMenuEntries());
    }
    void doAction(const QString& name) override
    {
        // The widget's own actions are tried first, so a menu row that shares a name with one of
        // them does not run.
        if (QAccessibleWidget::actionNames().contains(name))
            QAccessibleWidget::doAction(name);
        else
            Accessible::runAction(view()->contextMenuEntries(), name);
    }

    // MARK: Text

    QString text(int startOffset, int endOffset) const override
    {
        const QString text = spoken().text;
        // Offsets may come reversed or out of range. For a text of 7 units, (9, 4) gives from 4
        // and to 7, hence the last three.
        const int from = std::clamp(std::min(startOffset, endOffset), 0, int(text.size()));
        const int to = std::clamp(std::max(startOffset, endOffset), from, int(text.size()));
        return text.mid(from, to - from);
    }
    int characterCount() const override { return int(spoken().text.size()); }
    // At the start of a list item the caret is reported past the marker, where typing would put
    // the next character.
    int cursorPosition() const override { return spoken().toSpoken(view()->engine().caretPosition().index); }
    // Sets an empty selection. A position inside a marker lands at the start of its paragraph,
    // since the storage has no place for it.
    void setCursorPosition(int position) override
    {
        view()->engine().setSelectedRange(clamped(position, position));
    }

    // The engine has a single selection; a bare caret counts as none.
    int selectionCount() const override { return view()->engine().selectedRange().length > 0 ? 1 : 0; }
    // The end is mapped to before a marker and the start to after one, so a selection that stops
    // where an item begins does not take in that item's marker. In the two-bullet example the
    // storage range 0 to 5 is told as 2 to 7. With no selection, or an index other than 0, both
    // offsets are 0.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        const TextRange range = view()->engine().selectedRange();
        const bool has = selectionIndex == 0 && range.length > 0;
        const Spoken now = spoken();
        *startOffset = has ? now.toSpoken(range.location) : 0;
        *endOffset = has ? now.toSpoken(range.end(), true) : 0;
    }
    // There is just one selection, so adding one replaces what was selected.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    // Drops the selection by placing an empty one at the caret.
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            setCursorPosition(cursorPosition());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            view()->engine().setSelectedRange(clamped(startOffset, endOffset));
    }

    // Lines are the laid-out lines of the text; the other units are Qt's,
    // over the plain text, where paragraphs end in "\n".
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        // Qt's own splitting works on text() and characterCount(), so it too sees the markers.
        if (type != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, type, start, end);
        return lineText(offset, start, end);
    }
    QString textBeforeOffset(
        int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        if (type != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textBeforeOffset(offset, type, start, end);
        int lineStart = 0;
        int lineEnd = 0;
        lineText(offset, &lineStart, &lineEnd);
        // Covers the first line, which starts at 0, and an invalid offset, for which lineText
        // gives -1.
        if (lineStart <= 0) {
            *start = *end = -1;
            return {};
        }
        // The unit just before a line belongs to the line above, so lineText is asked for that
        // one.
        return lineText(lineStart - 1, start, end);
    }
    QString textAfterOffset(
        int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        if (type != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAfterOffset(offset, type, start, end);
        int lineStart = 0;
        int lineEnd = 0;
        lineText(offset, &lineStart, &lineEnd);
        // A negative end means the offset was invalid; an end at the character count means this
        // was the last line.
        if (lineEnd < 0 || lineEnd >= characterCount()) {
            *start = *end = -1;
            return {};
        }
        // A line's end is where the next one begins. If that is a marker, lineText maps it to the
        // start of the marker's paragraph.
        return lineText(lineEnd, start, end);
    }

    // Derives the box from two caret positions, the one before the character and the one after it.
    // The next caret may lie to the left, as in right-to-left text, so the box takes the smaller
    // left edge and the absolute distance, at least 1 wide. An offset inside a marker gives the
    // box of the paragraph's first character.
    QRect characterRect(int spokenOffset) const override
    {
        const qsizetype offset = spoken().toStorage(spokenOffset);
        EditorTextView* v = view();
        const std::optional<QRectF> caret = v->caretRect(offset);
        if (!caret)
            return {};
        QRectF box = *caret;
        // As wide as the step to the next character when it stands on the same line.
        if (const std::optional<QRectF> next = v->caretRect(offset + 1); next
            && offset + 1 < v->engine().textStorage().string().size()
            && qFuzzyCompare(next->top(), caret->top()))
            box = QRectF(std::min(caret->left(), next->left()), caret->top(),
                std::max(std::abs(next->left() - caret->left()), 1.0), caret->height());
        // Rounded outwards to whole pixels, so the character is not cut. Mapping to the screen
        // only shifts the box, so its size is kept.
        const QRect local = box.toAlignedRect();
        return QRect(v->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        EditorTextView* v = view();
        const QPoint local = v->viewport()->mapFromGlobal(point);
        // Points outside the visible viewport have no character, even where scrolled-off text
        // would lie.
        if (!v->viewport()->rect().contains(local) || v->engine().textStorage().string().isEmpty())
            return -1;
        // Where the text container starts in viewport coordinates. With an inset of 20 and a
        // scroll of 300 that is y -280, so a point at y 50 is at 330 in the container.
        const QPointF origin(
            v->textContainerInset().x(), v->textContainerInset().y() - v->verticalScrollBar()->value());
        return spoken().toSpoken(v->layoutManager().characterAt(QPointF(local) - origin).index);
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        view()->scrollRangeToVisible(clamped(startIndex, endIndex));
    }
    // The run a character belongs to; its attributes are not told.
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        const QString& string = view()->engine().textStorage().string();
        // An empty storage has to leave here: the clamp below would otherwise get an upper limit
        // of -1, under its lower limit of 0, which std::clamp does not allow.
        if (string.isEmpty()) {
            *startOffset = *endOffset = 0;
            return {};
        }
        const Spoken now = spoken();
        TextRange run;
        // The lookup needs an existing character, so an offset at the end of the text is answered
        // for the last one. Both ends of the run are then mapped to before a marker, so a run that
        // begins with a list paragraph includes its marker.
        view()->engine().textStorage().attributes(
            std::clamp<qsizetype>(now.toStorage(offset), 0, string.size() - 1), &run);
        *startOffset = now.toSpoken(run.location, true);
        *endOffset = now.toSpoken(run.end(), true);
        return {};
    }

    // MARK: Editing, through the gate that refuses in a read-only note

    void deleteText(int startOffset, int endOffset) override
    {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        // Tested before the selection moves, so a refused edit leaves the caret and selection
        // alone.
        if (!view()->engine().isEditable())
            return;
        // The engine's insertText takes no range, so the range to replace has to be selected
        // first.
        view()->engine().setSelectedRange(clamped(startOffset, endOffset));
        view()->engine().insertText(text);
    }

private:
    // Spoken offsets as a storage range.
    TextRange clamped(int from, int to) const
    {
        // Puts the two offsets in order and keeps them within the storage; the start is the lower
        // limit for the end, so the length is never negative. A range that covers just a marker
        // comes out empty at its paragraph's start, since markers cannot be edited as text.
        const Spoken now = spoken();
        const qsizetype length = view()->engine().textStorage().string().size();
        const qsizetype start = std::clamp<qsizetype>(now.toStorage(std::min(from, to)), 0, length);
        const qsizetype end = std::clamp<qsizetype>(now.toStorage(std::max(from, to)), start, length);
        return {start, end - start};
    }
    // The laid-out line at a spoken offset, its first line led by its marker.
    QString lineText(int spokenOffset, int* start, int* end) const
    {
        const Spoken now = spoken();
        const qsizetype length = view()->engine().textStorage().string().size();
        // An offset equal to the text's size is valid, being the caret at the very end; the step
        // below moves it back to the last character.
        if (spokenOffset < 0 || spokenOffset > now.text.size() || length == 0) {
            *start = *end = -1;
            return {};
        }
        const qsizetype at = std::min<qsizetype>(now.toStorage(spokenOffset), length - 1);
        EditorTextView* v = view();
        // Layout is asked for before the fragment is looked up. If there is still no fragment, the
        // whole paragraph serves as the line.
        v->layoutManager().ensureLayout({at, 0});
        TextRange line = v->engine().textStorage().paragraphRange(at);
        if (const auto fragment = v->layoutManager().lineFragment(at))
            line = fragment->characters;
        *start = now.toSpoken(line.location, true);
        *end = now.toSpoken(line.end(), true);
        // Both ends were mapped to before a marker: an item's first line starts with its own
        // marker, and a line stops short of the marker of the item below.
        return now.text.mid(*start, *end - *start);
    }
};

// Returning null lets Qt go on to other factories. The name must match exactly, and the object
// returned passes to Qt.
QAccessibleInterface* editorFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String(EditorTextView::staticMetaObject.className()))
        return nullptr;
    auto* view = qobject_cast<EditorTextView*>(object);
    return view ? new TextElement(view) : nullptr;
}

} // namespace

void EditorAccessible::install()
{
    // After the kit's, so that this one is asked first.
    Accessible::install();
    // The static's initializer runs on the first call and not again. installFactory returns
    // nothing, so the comma supplies the value to store.
    static const bool installed = (QAccessible::installFactory(editorFactory), true);
    Q_UNUSED(installed);
}

void EditorAccessible::Echo::textChanged(TextRange edited, qsizetype delta)
{
    // The change in length is not needed, as tell() finds what changed by comparing the whole old
    // and new texts.
    Q_UNUSED(delta);
    tell(edited, true);
}

void EditorAccessible::Echo::attributesChanged(TextRange edited)
{
    // With nobody listening the remembered text would go stale, so it is dropped; null then marks
    // that there is nothing to compare with.
    if (!Accessible::listening(&m_view)) {
        m_told = QString();
        return;
    }
    // No characters came or went, so with nothing to compare with the present text is taken as the
    // starting point without an event. tell() would report the range as inserted.
    if (m_told.isNull()) {
        const Spoken spoken(m_view);
        m_told = spoken.text;
        m_items = spoken.items;
        return;
    }
    tell(edited, true);
}

void EditorAccessible::Echo::textReplaced()
{
    // The whole text counts as edited, and false keeps changes to its items from being announced
    // in words.
    tell({0, m_view.engine().textStorage().length()}, false);
}

void EditorAccessible::Echo::tell(TextRange edited, bool inBatch)
{
    if (!Accessible::listening(&m_view)) {
        m_told = QString();
        return;
    }
    const Spoken spoken(m_view);
    const QString& now = spoken.text;
    // Mapped to before the marker, so a marker that appeared or changed at the edit's start falls
    // inside the comparison.
    const int editedFrom = spoken.toSpoken(edited.location, true);
    if (m_told.isNull()) {
        // What went is not known; what came is.
        if (edited.length > 0) {
            const int editedTo = spoken.toSpoken(edited.end(), true);
            QAccessibleTextInsertEvent event(&m_view, editedFrom, now.mid(editedFrom, editedTo - editedFrom));
            Accessible::tell(&m_view, event);
            ++m_toldCount;
        }
        m_told = now;
        m_items = spoken.items;
        return;
    }
    // Past the edit only numbers below it may change, so the ends are
    // compared from the text's end.
    qsizetype from = std::clamp<qsizetype>(editedFrom, 0, std::min(m_told.size(), now.size()));
    // The comparison starts at the edit, on the premise that nothing before it changed, and that
    // start is held within both texts.
    qsizetype oldEnd = m_told.size();
    qsizetype newEnd = now.size();
    // Restyling widens a batch past the characters that changed; only those are told.
    while (from < oldEnd && from < newEnd && m_told[from] == now[from])
        ++from;
    // Stopping at from keeps repeated characters from being matched twice. If "x" is put between
    // "1. a" and "2. b", the scan forwards passes "2. " and the scan backwards passes "b\n", which
    // leaves "x\n3. " as inserted and nothing as removed.
    while (oldEnd > from && newEnd > from && m_told[oldEnd - 1] == now[newEnd - 1]) {
        --oldEnd;
        --newEnd;
    }
    // The removal goes out before the insertion, both at the same offset, so a listener that
    // applies them in turn ends up with the new text.
    if (oldEnd > from) {
        QAccessibleTextRemoveEvent event(&m_view, int(from), m_told.mid(from, oldEnd - from));
        Accessible::tell(&m_view, event);
        ++m_toldCount;
    }
    if (newEnd > from) {
        QAccessibleTextInsertEvent event(&m_view, int(from), now.mid(from, newEnd - from));
        Accessible::tell(&m_view, event);
        ++m_toldCount;
    }
    // The old items are moved out here because heardChange() needs them next to the new ones,
    // which it reads from m_items.
    std::vector<ListItem> before = std::exchange(m_items, spoken.items);
    m_told = now;
    const TextStorage::Change& change = m_view.engine().textStorage().change();
    // Only what the person did here, in this view: not another's edit, nor a paste.
    if (inBatch && change.kind == TextStorage::Change::Kind::typed && change.editor == &m_view.engine())
        if (const QString heard = heardChange(before); !heard.isEmpty()) {
            m_view.announce(heard);
            ++m_toldCount;
        }
}

QString EditorAccessible::Echo::heardChange(const std::vector<ListItem>& before) const
{
    // The items as they were, at the places they stand now.
    const NoteTextStorage& storage = m_view.engine().textStorage();
    // Keyed by paragraph start after the change, so old and new items can be matched. If two old
    // items end up at one place, emplace keeps the first. The pointers lead into before, which
    // outlives the map.
    std::map<qsizetype, const ListItem*> was;
    for (const ListItem& item : before)
        was.emplace(storage.transformed(item.at, true), &item);
    const QString& string = storage.string();
    // An item's words without its marker, line end or outer spaces. The range may be empty or lack
    // a line end, hence the test.
    const auto words = [&](const ListItem& item) {
        const TextRange paragraph = m_view.engine().paragraphRange(item.at);
        qsizetype end = paragraph.end();
        if (end > paragraph.location && string.at(end - 1) == u'\n')
            --end;
        return string.mid(paragraph.location, end - paragraph.location).trimmed();
    };
    // Items are known by their paragraph's start, so the caret is reduced to that too.
    const qsizetype caret = m_view.engine().paragraphRange(m_view.engine().caretPosition().index).location;
    QStringList heard;
    for (const ListItem& item : m_items) {
        // No entry means that the paragraph was not a list item before. A paragraph just made into
        // a check item is therefore not announced as ticked or unticked, while a new numbered item
        // at the caret is; if still empty, it is heard as just "3.".
        const auto old = was.find(item.at);
        const ListItem* then = old == was.end() ? nullptr : old->second;
        // A tick or an untick, whatever made it (a key, a click, Undo).
        if (item.kind == BlockKind::check && then && then->kind == BlockKind::check
            && then->checked != item.checked) {
            const QString text = words(item);
            if (text.isEmpty())
                heard << (item.checked ? EditorTextView::tr("Checked") : EditorTextView::tr("Not checked"));
            else
                heard << (item.checked ? EditorTextView::tr("%1, checked")
                                       : EditorTextView::tr("%1, not checked"))
                             .arg(text);
        }
        // The caret's item numbered anew: a new item, or one whose number changed.
        if (item.at == caret && item.kind == BlockKind::number && (!then || then->label != item.label))
            heard << QString(item.label + u' ' + words(item)).trimmed();
    }
    return Format::list(heard);
}

void EditorAccessible::Echo::selectionChanged()
{
    const TextRange selection = m_view.engine().selectedRange();
    const qsizetype caret = m_view.engine().caretPosition().index;
    if (Accessible::listening(&m_view)) {
        const Spoken spoken(m_view);
        // Gives the next edit something to be compared with when a reader starts listening and
        // moves the caret before anything is edited.
        if (m_told.isNull())
            m_told = spoken.text;
        if (caret != m_caret) {
            QAccessibleTextCursorEvent event(&m_view, spoken.toSpoken(caret));
            Accessible::tell(&m_view, event);
        }
        // A bare caret that moves gets the cursor event alone. The event is still sent when a
        // selection collapses, so that readers learn it is gone.
        if (selection != m_selection && (selection.length > 0 || m_selection.length > 0)) {
            QAccessibleTextSelectionEvent event(
                &m_view, spoken.toSpoken(selection.location), spoken.toSpoken(selection.end(), true));
            Accessible::tell(&m_view, event);
        }
    }
    // Kept up to date even while nothing listens, so a reader that arrives later is not told of
    // earlier moves.
    m_caret = caret;
    m_selection = selection;
}

} // namespace velto
