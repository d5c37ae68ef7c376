#include "app/Engine/EditingEngine.h"
#include "app/Engine/BlockShortcuts.h"
#include "app/Engine/LinkRules.h"

#include "core/Markdown.h"
#include "core/Theme.h"
#include "platform/Keys.h"
#include "platform/TextClasses.h"
#include "platform/Variants.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTextBoundaryFinder>

#include <cmath>

namespace velto {

namespace {

using TextClasses::isParagraphEnd;
using ChangeKind = TextStorage::Change::Kind;

TextRange spanning(qsizetype a, qsizetype b)
{
    return {std::min(a, b), std::abs(a - b)};
}

// A grapheme ends here whatever comes before or after: after a paragraph
// end (but CR before LF), before one, and between two ASCII characters.
bool surelyBreaks(const QString& text, qsizetype at)
{
    if (at <= 0 || at >= text.size())
        return true;
    const QChar before = text[at - 1];
    const QChar after = text[at];
    if (before == u'\r')
        return after != u'\n';
    if (isParagraphEnd(before) || isParagraphEnd(after))
        return true;
    return before.unicode() < 0x80 && after.unicode() < 0x80;
}

// Another block, keeping what still makes sense: the indent only between
// list kinds, the tick only from check to check, the media always.
BlockAttrs withKind(const BlockAttrs& old, BlockKind kind)
{
    BlockAttrs out = old;
    if (!(BlockKinds::isList(old.kind) && BlockKinds::isList(kind)))
        out.indent = 0;
    out.checked = kind == BlockKind::check && old.kind == BlockKind::check && old.checked;
    out.kind = kind;
    return out;
}

} // namespace

EditingEngine::EditingEngine(Text text)
{
    attach(std::move(text));
}

EditingEngine::~EditingEngine()
{
    if (!m_storage)
        return;
    for (TextStorage::Client* client : m_storageClients)
        m_storage->unregisterClient(*client);
    m_storage->unregisterClient(*this);
}

// MARK: The text

void EditingEngine::attach(Text text)
{
    Q_ASSERT(!m_group && text.storage && text.undo);
    if (text.storage == m_storage && text.undo == m_undo)
        return;
    if (m_storage) {
        for (TextStorage::Client* client : m_storageClients)
            m_storage->unregisterClient(*client);
        m_storage->unregisterClient(*this);
    }
    m_storage = std::move(text.storage);
    m_undo = std::move(text.undo);
    // First of the storage's clients: the selection has followed an edit
    // from elsewhere before any view lays it out.
    m_storage->registerClient(*this);
    for (TextStorage::Client* client : m_storageClients)
        m_storage->registerClient(*client);
    m_anchor = m_active = {};
    m_settledSelection = {0, 0};
    m_dashStep.reset();
    m_typingAttributes = m_storage->length() > 0 ? m_storage->attributes(0) : Attributes();
    Q_EMIT textAttached();
}

void EditingEngine::addStorageClient(TextStorage::Client& client)
{
    if (m_storage)
        m_storage->registerClient(client);
    if (std::find(m_storageClients.begin(), m_storageClients.end(), &client) == m_storageClients.end())
        m_storageClients.push_back(&client);
}

void EditingEngine::removeStorageClient(TextStorage::Client& client)
{
    if (m_storage)
        m_storage->unregisterClient(client);
    std::erase(m_storageClients, &client);
}

// MARK: Selection

TextRange EditingEngine::selectedRange() const
{
    return spanning(m_anchor.index, m_active.index);
}

void EditingEngine::select(TextPosition anchor, TextPosition active)
{
    placeSelection(anchor, active);
    settleSelection();
}

void EditingEngine::placeSelection(TextPosition anchor, TextPosition active)
{
    m_anchor = anchor;
    m_active = active;
}

void EditingEngine::settleSelection(bool keepTyping)
{
    if (m_aid)
        m_aid->selectionMoved();
    if (!keepTyping) {
        // Inside a group the typing it records still joins the run it continues.
        if (m_group && !m_group->edits.empty())
            m_group->breakCoalescing = true;
        else
            m_undo->breakCoalescing();
    }
    if (willChangeSelection) {
        const TextRange proposed = selectedRange();
        const TextRange chosen = willChangeSelection(m_settledSelection, proposed);
        if (chosen != proposed) {
            m_anchor = {chosen.location, Affinity::downstream};
            m_active = {chosen.location + chosen.length, Affinity::downstream};
        }
    }
    const TextRange selection = selectedRange();
    m_settledSelection = selection;
    const qsizetype from = selection.length > 0 ? selection.location : m_active.index;
    if (m_storage->length() > 0) {
        qsizetype at = from > 0 ? from - 1 : 0;
        // Typing at a paragraph start takes the paragraph's own attributes.
        if (from > 0 && isParagraphEnd(m_storage->string()[at]))
            at = std::min(from, m_storage->length() - 1);
        Attributes attrs = m_storage->attributes(at);
        attrs.remove(Keys::attachment);
        attrs.remove(Keys::lineEnd);
        m_typingAttributes = attrs;
    }
    announce(Pending::selectionChanged);
}

void EditingEngine::editsProcessed(const TextStorage& storage)
{
    if (!storage.editedMask().testFlag(TextStorage::Edit::characters))
        return;
    const TextStorage::Change& change = storage.change();
    const qsizetype length = storage.length();
    using Kind = TextStorage::Change::Kind;
    // This engine's own edit, or one made straight in its own text: the group
    // that made it places the selection.
    const bool elsewhere = (change.editor && change.editor != this) || change.kind == Kind::remote
        || change.kind == Kind::reloaded;
    if (!elsewhere) {
        m_anchor.index = std::min(m_anchor.index, length);
        m_active.index = std::min(m_active.index, length);
        return;
    }
    if (change.kind == Kind::remote) {
        const TextRange edited = storage.editedRange();
        const qsizetype delta = storage.changeInLength();
        m_undo->changedElsewhere({edited.location, edited.length - delta}, delta);
    }
    // Each end moves by the change itself, text put in at it going after it
    // (a move takes the words it sat on along); never past the paragraph end
    // the text ends with.
    const qsizetype last = std::max<qsizetype>(length - 1, 0);
    for (TextPosition* p : {&m_anchor, &m_active})
        p->index = std::clamp<qsizetype>(m_storage->transformed(p->index, true), 0, last);
    Q_EMIT changedElsewhere();
}

QString EditingEngine::typedText(TextRange range) const
{
    return m_aid ? m_aid->typedText(range) : m_storage->string().mid(range.location, range.length);
}

// MARK: Boundaries and paragraphs

void EditingEngine::setSelectedRange(TextRange range)
{
    const qsizetype length = m_storage->length();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.location + range.length, start, length);
    m_anchor = {graphemeBoundary(start + 1, false), Affinity::downstream};
    m_active = {end == start ? m_anchor.index : graphemeBoundary(end - 1, true), Affinity::downstream};
    if (start == length)
        m_anchor = m_active = {length, Affinity::downstream};
    settleSelection();
}

void EditingEngine::setCaret(TextPosition position, bool extend)
{
    position.index = std::clamp<qsizetype>(position.index, 0, m_storage->length());
    m_active = position;
    if (!extend)
        m_anchor = position;
    settleSelection();
}

qsizetype EditingEngine::graphemeBoundary(qsizetype index, bool forward) const
{
    const QString& text = m_storage->string();
    const qsizetype length = text.size();
    if (forward ? index >= length : index <= 0)
        return std::clamp<qsizetype>(index, 0, length);
    const qsizetype at = std::clamp<qsizetype>(index, 0, length);
    // A finder reads all it is given first: it is given the text between the
    // nearest places around where a grapheme surely ends, which it segments
    // as it would the whole text, and the whole text only when there are none.
    constexpr qsizetype reach = 1024;
    qsizetype from = std::max<qsizetype>(at - 1, 0);
    while (from > 0 && at - from < reach && !surelyBreaks(text, from))
        --from;
    qsizetype to = std::min(at + 1, length);
    while (to < length && to - at < reach && !surelyBreaks(text, to))
        ++to;
    if (!surelyBreaks(text, from))
        from = 0;
    if (!surelyBreaks(text, to))
        to = length;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + from, to - from);
    finder.setPosition(at - from);
    const qsizetype next = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
    return next < 0 ? (forward ? length : 0) : from + next;
}

qsizetype EditingEngine::wordBoundary(qsizetype index, bool forward) const
{
    const QString& text = m_storage->string();
    const qsizetype length = text.size();
    const qsizetype at = std::clamp<qsizetype>(index, 0, length);
    const auto lineStart = [&](qsizetype i) { return i <= 0 ? 0 : text.lastIndexOf(u'\n', i - 1) + 1; };
    const auto lineEnd = [&](qsizetype i) {
        const qsizetype feed = i >= length ? -1 : text.indexOf(u'\n', i);
        return feed < 0 ? length : feed + 1;
    };
    // A finder reads all it is given first. Words never reach over a line
    // feed, so whole lines around the index segment as the whole text does;
    // more of them only while no boundary of the kind is found inside.
    for (qsizetype reach = 4'096;; reach *= 4) {
        const qsizetype from = lineStart(forward ? at : at - reach);
        const qsizetype to = lineEnd(forward ? std::min(at + reach, length) : at);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text.constData() + from, to - from);
        finder.setPosition(at - from);
        while (true) {
            const qsizetype next = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
            const bool atEdge = next < 0 || (forward ? from + next == to : next == 0);
            if (atEdge && (forward ? to == length : from == 0))
                return forward ? length : 0;
            if (atEdge)
                break;
            const auto reasons = finder.boundaryReasons();
            if (forward ? reasons.testFlag(QTextBoundaryFinder::EndOfItem)
                        : reasons.testFlag(QTextBoundaryFinder::StartOfItem))
                return from + next;
        }
    }
}

bool EditingEngine::isRightToLeft(qsizetype index) const
{
    const TextRange paragraph = paragraphRange(index);
    const QString text = m_storage->string().mid(paragraph.location, paragraph.length);
    return text.isRightToLeft();
}

void EditingEngine::selectAll()
{
    m_anchor = {0, Affinity::downstream};
    m_active = {m_storage->length(), Affinity::downstream};
    settleSelection();
}

TextRange EditingEngine::paragraphRange(qsizetype index) const
{
    const qsizetype length = m_storage->length();
    if (length == 0)
        return {0, 0};
    return m_storage->paragraphRange(std::clamp<qsizetype>(index, 0, length - 1));
}

TextRange EditingEngine::paragraphText(qsizetype index) const
{
    TextRange paragraph = paragraphRange(index);
    if (paragraph.length > 0 && isParagraphEnd(m_storage->string()[paragraph.end() - 1]))
        --paragraph.length;
    return paragraph;
}

BlockAttrs EditingEngine::block(TextRange paragraph) const
{
    if (paragraph.length <= 0 || m_storage->length() == 0)
        return BlockAttrs();
    const qsizetype last = std::min(paragraph.location + paragraph.length, m_storage->length()) - 1;
    return BlockAttrs(m_storage->attributes(last));
}

QList<TextRange> EditingEngine::paragraphRanges(TextRange range) const
{
    QList<TextRange> ranges;
    const qsizetype length = m_storage->length();
    if (length == 0)
        return ranges;
    qsizetype start = paragraphRange(range.location).location;
    const qsizetype last = range.length > 0 ? range.location + range.length - 1 : range.location;
    while (start < length && start <= last) {
        const TextRange p = paragraphRange(start);
        const bool object = p.length == 2 && m_storage->string()[p.location] == QChar(Codec::objectUnit)
            && BlockKinds::isObject(block(p).kind);
        if (!object)
            ranges.append(p);
        start = p.location + p.length;
    }
    return ranges;
}

EditingEngine::EditGroup::EditGroup(
    EditingEngine& engine, TextStorage::Change::Kind kind, const QString& actionName)
    : m_engine(engine)
{
    if (std::optional<Group>& group = engine.m_group) {
        m_accepted = group->accepted;
        if (group->actionName.isEmpty())
            group->actionName = actionName;
        return;
    }
    m_outermost = true;
    m_accepted = engine.m_editable;
    Group& group = engine.m_group.emplace();
    group.accepted = m_accepted;
    group.recording = !engine.m_replaying;
    group.selectionBefore = engine.selectedRange();
    group.actionName = actionName;
    if (m_accepted)
        engine.m_batch = std::make_unique<NoteTextStorage::Batch>(engine.m_storage, kind, &engine);
}

EditingEngine::EditGroup::~EditGroup()
{
    if (m_outermost)
        m_engine.endGroup();
}

void EditingEngine::EditGroup::replace(TextRange range, const AttributedString& text)
{
    if (!m_accepted)
        return;
    EditingEngine& e = m_engine;
    Group& group = *e.m_group;
    group.changed = true;
    if (!group.recording) {
        e.m_batch->replace(range, text);
    } else {
        const TextRange recorded = e.recordedRange(range);
        AttributedString before;
        // What goes is moved into the undo step, not copied: deleting a whole
        // long note would otherwise copy all its runs and free them again.
        if (recorded == range) {
            e.m_batch->replace(range, text, before);
        } else {
            before = e.m_storage->substring(recorded);
            e.m_batch->replace(range, text);
        }
        if (group.edits.empty())
            group.typing = e.m_typing;
        group.edits.push_back({recorded.location, std::move(before),
            e.m_storage->substring({recorded.location, recorded.length - range.length + text.length()})});
    }
    // Kept after each change, so what follows in the group sees a whole text.
    e.keepTextEnd();
}

void EditingEngine::EditGroup::mutate(
    const QList<TextRange>& ranges, const std::function<void(NoteTextStorage::Batch&)>& body)
{
    if (!m_accepted)
        return;
    EditingEngine& e = m_engine;
    QList<TextRange> kept;
    QList<AttributedString> before;
    for (const TextRange& range : ranges) {
        if (range.length > 0) {
            kept.append(range);
            before.append(e.m_storage->substring(range));
        }
    }
    if (kept.isEmpty())
        return;
    Group& group = *e.m_group;
    body(*e.m_batch);
    if (!group.recording) {
        group.changed = true;
    } else {
        // Attributes set to what they were already change nothing, and make
        // no step of Undo: an outdent at the margin, a block the lines have.
        for (qsizetype i = 0; i < kept.size(); ++i) {
            AttributedString after = e.m_storage->substring(kept[i]);
            if (after == before[i])
                continue;
            if (group.edits.empty())
                group.typing = e.m_typing;
            group.changed = true;
            group.edits.push_back({kept[i].location, std::move(before[i]), std::move(after)});
        }
    }
    // A block given to the last line can make it an object's.
    e.keepTextEnd();
}

void EditingEngine::EditGroup::select(TextRange range)
{
    if (m_accepted)
        m_engine.m_group->selection = range;
}

void EditingEngine::EditGroup::setActionName(const QString& name)
{
    if (m_accepted)
        m_engine.m_group->actionName = name;
}

void EditingEngine::EditGroup::setKind(TextStorage::Change::Kind kind)
{
    if (m_accepted)
        m_engine.m_batch->setKind(kind);
}

void EditingEngine::endGroup()
{
    if (m_group->accepted) {
        Group& group = *m_group;
        if (group.changed)
            keepTextEnd();
        for (std::size_t i = 0; i < group.edits.size(); ++i) {
            EditUndoManager::Edit& edit = group.edits[i];
            if (i > 0)
                m_undo->appendToLast(std::move(edit));
            else if (group.typing)
                m_undo->recordTyping(std::move(edit), group.selectionBefore);
            else
                m_undo->record(std::move(edit), group.selectionBefore);
        }
        if (!group.edits.empty() && !group.actionName.isEmpty())
            m_undo->setActionName(group.actionName);
        // The one restyle and layout of everything the group did.
        m_batch.reset();
    }
    const Group group = std::move(*m_group);
    m_group.reset();
    if (group.changed) {
        ++m_edits;
        Q_EMIT textChanged();
    }
    if (group.pending & int(Pending::selectionTyped))
        Q_EMIT selectionTyped();
    if (group.pending & int(Pending::selectionChanged))
        Q_EMIT selectionChanged();
    if (group.selection)
        setSelectedRange(*group.selection);
    if (!group.edits.empty())
        m_undo->setSelectionAfter(selectedRange());
    if (group.breakCoalescing)
        m_undo->breakCoalescing();
    if (group.pending & int(Pending::formatChanged))
        Q_EMIT formatChanged();
}

void EditingEngine::announce(Pending signal)
{
    if (m_group) {
        m_group->pending |= int(signal);
        return;
    }
    switch (signal) {
    case Pending::selectionChanged:
        Q_EMIT selectionChanged();
        break;
    case Pending::selectionTyped:
        Q_EMIT selectionTyped();
        break;
    case Pending::formatChanged:
        Q_EMIT formatChanged();
        break;
    }
}

void EditingEngine::formatDidChange()
{
    announce(Pending::formatChanged);
}

void EditingEngine::keepTextEnd()
{
    // The invariants: the text ends with a paragraph end, and never with an object.
    // An append goes into the step that made it necessary, so undoing that
    // step takes the appended line away again instead of leaving it behind.
    auto append = [&](const BlockAttrs& attrs) {
        const AttributedString line(QStringLiteral("\n"), attrs.attributes());
        const qsizetype at = m_storage->length();
        m_batch->replace({at, 0}, line);
        if (m_group && m_group->recording)
            m_group->edits.push_back({at, AttributedString(), line});
    };
    const QString& text = m_storage->string();
    if (text.isEmpty() || text.back() != u'\n') {
        append(BlockAttrs(text.isEmpty() ? BlockKind::title : BlockKind::body, 0, false));
        setCaret({std::max<qsizetype>(m_storage->length() - 1, 0), Affinity::downstream});
    }
    const qsizetype length = m_storage->length();
    if (length >= 2) {
        const TextRange last = paragraphRange(length - 1);
        if (last.length == 2 && m_storage->string()[last.location] == QChar(Codec::objectUnit)
            && BlockKinds::isObject(block(last).kind))
            append(BlockAttrs());
    }
}

TextRange EditingEngine::recordedRange(TextRange range) const
{
    // An object's line is its character and a line break; looked at directly,
    // as this runs for every keystroke.
    const QString& text = m_storage->string();
    const auto objectLineAt = [&](qsizetype p) {
        return p >= 0 && p + 2 <= text.size() && (p == 0 || isParagraphEnd(text[p - 1]))
            && isParagraphEnd(text[p + 1]) && objectKind({p, 2});
    };
    qsizetype start = range.location;
    qsizetype end = range.end();
    if (start < text.size() && objectLineAt(start - 1))
        --start;
    if (end < text.size()) {
        if (objectLineAt(end))
            end += 2;
        else if (objectLineAt(end - 1))
            ++end;
    }
    return {start, end - start};
}

void EditingEngine::mutateAttributes(const QList<TextRange>& ranges, const QString& actionName,
    const std::function<void(NoteTextStorage::Batch&)>& body)
{
    EditGroup group(*this, ChangeKind::typed, actionName);
    group.mutate(ranges, body);
}

void EditingEngine::replace(TextRange range, const AttributedString& text, TextRange selection)
{
    EditGroup group(*this, ChangeKind::typed);
    group.replace(range, text);
    group.select(selection);
}

TextRange EditingEngine::keepingObjectLines(TextRange range, QStringView replacement) const
{
    // A selection that ends with the line break before an object's line would
    // run what stays of its own line into the object, which styling then turns
    // into text: the break stays, and with it the object's line. A line break
    // deleted on its own is left to the block rules.
    const QString& text = m_storage->string();
    const qsizetype end = range.end();
    if (range.length == 0 || (range.length == 1 && replacement.isEmpty()) || end >= text.size()
        || !isParagraphEnd(text[end - 1]) || !objectKind(paragraphRange(end)))
        return range;
    const QChar before = !replacement.isEmpty() ? replacement.back()
        : range.location > 0                    ? text[range.location - 1]
                                                : QChar(u'\n');
    if (isParagraphEnd(before))
        return range;
    return {range.location, range.length - 1};
}

bool EditingEngine::typed(TextRange range, const QString& text)
{
    return enter(range, text, true);
}

bool EditingEngine::enter(TextRange range, const QString& text, bool typing, const QString& actionName)
{
    range = keepingObjectLines(range, text);
    const Attributes attrs = m_typingAttributes;
    {
        EditGroup group(*this, ChangeKind::typed, actionName);
        if (!group)
            return false;
        const qsizetype caret = range.location + text.size();
        m_anchor = m_active = {caret, Affinity::downstream};
        m_typing = typing;
        // A face chosen on an empty line is the line's once typed into, in the same step.
        if (!text.isEmpty() && range.length == 0) {
            if (const std::optional<TextRange> empty = unstampedParagraph(range.location))
                group.mutate(
                    {*empty}, [&](NoteTextStorage::Batch& storage) { writeTypingFace(storage, *empty); });
        }
        group.replace(range, AttributedString(text, attrs));
        m_typing = false;
    }
    m_typingAttributes = attrs;
    m_settledSelection = selectedRange();
    if (m_aid)
        m_aid->typedAt(m_active.index);
    announce(Pending::selectionTyped);
    // A change can leave the caret on an object's line, as when the line
    // break after its character goes: the owner's caret rules apply there as
    // they do to a caret put there any other way.
    const QString& now = m_storage->string();
    const qsizetype at = m_active.index;
    if ((at < now.size() && now[at] == QChar(Codec::objectUnit))
        || (at > 0 && now[at - 1] == QChar(Codec::objectUnit)))
        settleSelection();
    return true;
}

void EditingEngine::insertText(const QString& text)
{
    QString clean = text;
    clean.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    clean.replace(u'\r', u'\n');
    clean.replace(QChar(0x2029), u'\n');
    typed(selectedRange(), clean);
}

bool EditingEngine::standardDeleteBackward()
{
    TextRange range = selectedRange();
    if (range.length == 0) {
        if (range.location == 0)
            return false;
        // Backspace takes one code point off a cluster but never half a surrogate pair.
        qsizetype from = range.location - 1;
        if (from > 0 && m_storage->string()[from].isLowSurrogate()
            && m_storage->string()[from - 1].isHighSurrogate())
            --from;
        range = spanning(from, range.location);
    }
    return typed(range, QString());
}

bool EditingEngine::standardDeleteForward()
{
    TextRange range = selectedRange();
    if (range.length == 0) {
        // The final paragraph end stays, and with it the last paragraph's block.
        if (range.location >= m_storage->length() - 1)
            return false;
        range = spanning(range.location, graphemeBoundary(range.location, true));
    }
    return typed(range, QString());
}

void EditingEngine::replaySteps(bool undoing)
{
    if (!m_editable)
        return;
    std::optional<EditUndoManager::Step> step = undoing ? m_undo->takeUndo() : m_undo->takeRedo();
    if (!step)
        return;
    m_replaying = true;
    {
        EditGroup group(*this, ChangeKind::typed);
        m_group->changed = true;
        // One side of each edit is moved into the text and what it replaces
        // into the step, for the way back: nothing long is copied. The side
        // in the text keeps its characters alone, as only its length is asked.
        const auto swapIn = [&](qsizetype location, AttributedString& in, AttributedString& out) {
            const qsizetype length = in.length();
            AttributedString taken;
            m_batch->replace({location, out.length()}, std::move(in), taken);
            out = std::move(taken);
            in = AttributedString(m_storage->string().mid(location, length));
        };
        if (undoing) {
            for (auto it = step->edits.rbegin(); it != step->edits.rend(); ++it)
                swapIn(it->location, it->before, it->after);
        } else {
            for (auto& edit : step->edits)
                swapIn(edit.location, edit.after, edit.before);
        }
    }
    m_replaying = false;
    setSelectedRange(undoing ? step->selectionBefore : step->selectionAfter);
    Q_EMIT revealRequested(selectedRange());
    if (undoing)
        m_undo->pushRedo(std::move(*step));
    else
        m_undo->pushUndo(std::move(*step));
    announce(Pending::formatChanged);
}

void EditingEngine::undo()
{
    const std::optional<quint64> serial = m_undo->undoSerial();
    replaySteps(true);
    if (m_aid)
        m_aid->undone(serial);
}

void EditingEngine::redo()
{
    replaySteps(false);
}

std::optional<TextRange> EditingEngine::findObject(const QString& file, qsizetype near) const
{
    const QString& text = m_storage->string();
    std::optional<TextRange> nearest;
    for (qsizetype at = text.indexOf(QChar(Codec::objectUnit)); at >= 0;
         at = text.indexOf(QChar(Codec::objectUnit), at + 1)) {
        const TextRange paragraph = paragraphRange(at);
        const std::optional<BlockAttrs> block = objectKind(paragraph);
        if (!block || !block->media || block->media->file != file)
            continue;
        if (!nearest || std::abs(paragraph.location - near) < std::abs(nearest->location - near))
            nearest = paragraph;
    }
    return nearest;
}

void EditingEngine::setLink(const std::optional<QString>& url, TextRange range)
{
    if (range.length < 1)
        return;
    mutateAttributes({range}, QCoreApplication::translate("velto::EditorTextView", "Link"),
        [&](NoteTextStorage::Batch& storage) {
            if (url && !url->isEmpty())
                storage.addAttribute(range, Keys::link, Codec::linkValue(*url));
            else
                storage.removeAttribute(range, Keys::link);
        });
    announce(Pending::formatChanged);
}

std::optional<QString> EditingEngine::link(qsizetype index) const
{
    if (index < 0 || index >= m_storage->length())
        return std::nullopt;
    return Codec::linkText(m_storage->attributes(index).value(Keys::link));
}

std::optional<BlockAttrs> EditingEngine::objectKind(TextRange paragraph) const
{
    if (paragraph.length != 2 || paragraph.end() > m_storage->length()
        || m_storage->string().at(paragraph.location) != QChar(Codec::objectUnit))
        return std::nullopt;
    const BlockAttrs attrs = block(paragraph);
    if (!BlockKinds::isObject(attrs.kind))
        return std::nullopt;
    return attrs;
}

std::optional<TextRange> EditingEngine::selectedObjectParagraph() const
{
    const TextRange selection = selectedRange();
    if (selection.length < 1 || m_storage->length() == 0 || selection.location >= m_storage->length())
        return std::nullopt;
    const TextRange paragraph = paragraphRange(selection.location);
    if (!objectKind(paragraph) || paragraph.location != selection.location
        || paragraph.length < selection.length)
        return std::nullopt;
    return paragraph;
}

void EditingEngine::removeObject(TextRange paragraph)
{
    EditGroup group(*this, ChangeKind::typed, QCoreApplication::translate("velto::EditorTextView", "Delete"));
    group.replace(paragraph, AttributedString());
    group.select({std::min(paragraph.location, std::max<qsizetype>(m_storage->length() - 1, 0)), 0});
}

void EditingEngine::moveCaretBelow(TextRange paragraph)
{
    const qsizetype end = paragraph.end();
    if (end < m_storage->length() && !objectKind(paragraphRange(end))) {
        setSelectedRange({end, 0});
    } else {
        EditGroup group(*this, ChangeKind::typed);
        if (!group)
            return;
        group.replace({end, 0}, AttributedString(QStringLiteral("\n"), BlockAttrs().attributes()));
        group.select({end, 0});
    }
    m_typingAttributes.insert(BlockAttrs().attributes());
}

bool EditingEngine::isRuleLine(qsizetype caret) const
{
    if (m_storage->length() == 0)
        return false;
    const TextRange paragraph = paragraphRange(caret);
    const BlockKind kind = block(paragraph).kind;
    if ((kind != BlockKind::body && kind != BlockKind::title) || paragraph.end() != caret + 1)
        return false;
    return Markdown::isRule(typedText({paragraph.location, paragraph.length - 1}));
}

bool EditingEngine::convertRuleLine()
{
    const TextRange selection = selectedRange();
    if (selection.length > 0 || !isRuleLine(selection.location))
        return false;
    const TextRange paragraph = paragraphRange(selection.location);
    AttributedString divider = Codec::attributed(RichDocument({Paragraph::rule()}));
    divider.append(AttributedString(QStringLiteral("\n"), BlockAttrs().attributes()));
    {
        EditGroup group(
            *this, ChangeKind::typed, QCoreApplication::translate("velto::EditorTextView", "Divider"));
        if (!group)
            return false;
        group.replace(paragraph, divider);
        group.select({paragraph.location + 2, 0});
    }
    m_typingAttributes.insert(BlockAttrs().attributes());
    announce(Pending::formatChanged);
    return true;
}

std::optional<TextRange> EditingEngine::unstampedParagraph(qsizetype location) const
{
    if (m_storage->length() == 0)
        return std::nullopt;
    const TextRange paragraph = paragraphRange(location);
    if (paragraph.length != 1)
        return std::nullopt;
    const auto typing = Variants::stringOf(m_typingAttributes.value(Keys::typeface));
    const auto stored = Variants::stringOf(m_storage->attributes(paragraph.location).value(Keys::typeface));
    if (typing == stored)
        return std::nullopt;
    return paragraph;
}

void EditingEngine::stampTypingFace(const QString& actionName)
{
    if (selectedRange().length > 0)
        return;
    const std::optional<TextRange> empty = unstampedParagraph(selectedRange().location);
    if (!empty)
        return;
    EditGroup group(*this, ChangeKind::typed, actionName);
    group.mutate({*empty}, [&](NoteTextStorage::Batch& storage) { writeTypingFace(storage, *empty); });
}

void EditingEngine::writeTypingFace(NoteTextStorage::Batch& storage, TextRange paragraph) const
{
    if (const auto typing = Variants::stringOf(m_typingAttributes.value(Keys::typeface)))
        storage.addAttribute(paragraph, Keys::typeface, *typing);
    else
        storage.removeAttribute(paragraph, Keys::typeface);
}

void EditingEngine::insertObjects(const QList<Paragraph>& objects)
{
    if (!m_editable || objects.isEmpty())
        return;
    const qsizetype length = m_storage->length();
    const TextRange current
        = paragraphRange(std::min(selectedRange().location, std::max<qsizetype>(length - 1, 0)));
    const BlockAttrs currentBlock = block(current);
    const bool emptyBody = current.length == 1 && currentBlock.kind == BlockKind::body && !currentBlock.media;
    const qsizetype at = emptyBody ? current.location : current.location + current.length;

    AttributedString inserted = Codec::attributed(RichDocument(objects));
    const qsizetype objectsLength = inserted.length();
    // The objects are always followed by a text paragraph.
    if (at >= length || (!emptyBody && objectKind(paragraphRange(at))))
        inserted.append(AttributedString(QStringLiteral("\n"), BlockAttrs().attributes()));
    qsizetype caret = 0;
    {
        EditGroup group(
            *this, ChangeKind::typed, QCoreApplication::translate("velto::EditorTextView", "Insert"));
        if (!group)
            return;
        group.replace({at, 0}, inserted);
        caret = std::min(std::max<qsizetype>(m_storage->length() - 1, 0), at + objectsLength);
        group.select({caret, 0});
    }
    // The objects are shown with the caret's line under them, not just the
    // caret; of objects taller than the window, the part above the caret.
    Q_EMIT revealRequested({at, std::min(caret + 1, m_storage->length()) - at});
    Q_EMIT revealRequested({caret, 0});
}

void EditingEngine::commitAlignment(std::optional<MediaAlign> align, TextRange paragraph)
{
    mutateAttributes({paragraph}, QCoreApplication::translate("velto::EditorTextView", "Align"),
        [&](NoteTextStorage::Batch& storage) {
            // Centred is stored as no alignment at all.
            if (align)
                storage.addAttribute(paragraph, Keys::mediaAlign, MediaAligns::toString(*align));
            else
                storage.removeAttribute(paragraph, Keys::mediaAlign);
        });
}

void EditingEngine::commitWidth(double fraction, TextRange paragraph)
{
    mutateAttributes({paragraph}, QCoreApplication::translate("velto::EditorTextView", "Resize"),
        [&](NoteTextStorage::Batch& storage) {
            if (fraction >= 0.995)
                storage.removeAttribute(paragraph, Keys::mediaWidth);
            else
                storage.addAttribute(paragraph, Keys::mediaWidth, std::round(fraction * 1000) / 1000);
        });
}

void EditingEngine::moveText(TextRange from, qsizetype to)
{
    // A place inside the text, or at its edges, moves nothing.
    if (!m_editable || from.length <= 0 || from.location < 0 || from.end() > m_storage->length()
        || (to >= from.location && to <= from.end()) || to < 0)
        return;
    // The text always ends with a line break. Taken from the middle of the
    // last line, the words move and the break stays as that line's end;
    // moved along, it would come back as a break the text never had.
    const QString& string = m_storage->string();
    if (from.end() == string.size() && from.location > 0 && !isParagraphEnd(string[from.location - 1])
        && isParagraphEnd(string.back()))
        --from.length;
    if (from.length == 0)
        return;
    const AttributedString moved = m_storage->substring(from);
    // Both halves are one step: undo puts the text back where it was. The
    // text may take a line back after the removal (never one ending in an
    // object), which is after any place the text moves to.
    EditGroup group(*this, ChangeKind::typed);
    group.replace(from, AttributedString());
    group.select({from.location, 0});
    const qsizetype at = std::min(
        to > from.location ? to - from.length : to, std::max<qsizetype>(m_storage->length() - 1, 0));
    group.replace({at, 0}, moved);
    group.select({at, moved.length()});
    group.setActionName(QCoreApplication::translate("velto::EditorTextView", "Move"));
    group.setKind(TextStorage::Change::Kind::moved);
}

void EditingEngine::toggleBlock(BlockKind kind)
{
    for (const TextRange& paragraph : paragraphRanges(selectedRange())) {
        if (block(paragraph).kind != kind) {
            setBlock(kind);
            return;
        }
    }
    setBlock(paragraphRanges(selectedRange()).isEmpty() ? kind : BlockKind::body);
}

void EditingEngine::setBlock(BlockKind kind)
{
    // Styling gives a whole paragraph the block of its line break, so the
    // lines whose break has the block already are left alone.
    QList<TextRange> paragraphs;
    for (const TextRange& paragraph : paragraphRanges(selectedRange()))
        if (withKind(block(paragraph), kind) != block(paragraph))
            paragraphs.append(paragraph);
    if (paragraphs.isEmpty())
        return;
    mutateAttributes(paragraphs, QCoreApplication::translate("velto::EditorTextView", "Style"),
        [&](NoteTextStorage::Batch& storage) {
            for (const TextRange& paragraph : paragraphs)
                storage.addAttributes(paragraph, withKind(block(paragraph), kind).attributes());
        });
    announce(Pending::formatChanged);
}

void EditingEngine::changeIndent(int delta)
{
    // Items at the margin or at the deepest level stay where they are.
    QList<TextRange> items;
    for (const TextRange& paragraph : paragraphRanges(selectedRange())) {
        const BlockAttrs attrs = block(paragraph);
        if (BlockKinds::isList(attrs.kind)
            && std::clamp<qint64>(attrs.indent + delta, 0, Theme::maxIndent) != attrs.indent)
            items.append(paragraph);
    }
    if (items.isEmpty())
        return;
    mutateAttributes(items,
        delta < 1 ? QCoreApplication::translate("velto::EditorTextView", "Outdent")
                  : QCoreApplication::translate("velto::EditorTextView", "Indent"),
        [&](NoteTextStorage::Batch& storage) {
            for (const TextRange& item : items) {
                BlockAttrs attrs = block(item);
                attrs.indent = std::clamp<qint64>(attrs.indent + delta, 0, Theme::maxIndent);
                storage.addAttributes(item, attrs.attributes());
            }
        });
    announce(Pending::formatChanged);
}

void EditingEngine::toggleCheck(TextRange paragraph)
{
    BlockAttrs attrs = block(paragraph);
    if (attrs.kind != BlockKind::check)
        return;
    const bool was = attrs.checked;
    attrs.checked = !was;
    mutateAttributes({paragraph},
        was ? QCoreApplication::translate("velto::EditorTextView", "Uncheck")
            : QCoreApplication::translate("velto::EditorTextView", "Check"),
        [&](NoteTextStorage::Batch& storage) { storage.addAttributes(paragraph, attrs.attributes()); });
    if (block(paragraph).checked != was)
        Q_EMIT checkToggled(paragraph, !was);
}

void EditingEngine::toggleChecks()
{
    QList<TextRange> items;
    bool allTicked = true;
    for (const TextRange& paragraph : paragraphRanges(selectedRange())) {
        const BlockAttrs attrs = block(paragraph);
        if (attrs.kind != BlockKind::check)
            continue;
        items.append(paragraph);
        allTicked = allTicked && attrs.checked;
    }
    if (items.isEmpty())
        return;
    const bool tick = !allTicked;
    QList<TextRange> changed;
    for (const TextRange& item : items)
        if (block(item).checked != tick)
            changed.append(item);
    mutateAttributes(changed,
        tick ? QCoreApplication::translate("velto::EditorTextView", "Check")
             : QCoreApplication::translate("velto::EditorTextView", "Uncheck"),
        [&](NoteTextStorage::Batch& storage) {
            for (const TextRange& item : changed) {
                BlockAttrs attrs = block(item);
                attrs.checked = tick;
                storage.addAttributes(item, attrs.attributes());
            }
        });
    for (const TextRange& item : changed)
        if (block(item).checked == tick)
            Q_EMIT checkToggled(item, tick);
}

void EditingEngine::insertTyped(const QString& text)
{
    if (const auto object = selectedObjectParagraph())
        moveCaretBelow(*object);
    if (text == u" " && selectedRange().length == 0) {
        const qsizetype caret = selectedRange().location;
        // The space is typed first and the line changes in a step of its
        // own, so one undo gives back the line as it was typed.
        if (isRuleLine(caret) || lineShortcut(caret)) {
            if (typed(selectedRange(), text) && !convertRuleLine())
                applyMarkdownShortcut();
            return;
        }
    }
    // Code is taken as typed: no correction, no curled quotes, no dashes.
    const bool code = m_aid && m_aid->isTypingCode();
    const TextRange selection = selectedRange();
    // A mark typed after a word ends it, unless letters follow: then it
    // splits a word still being written. A joiner or a non-joiner goes
    // inside a word, as a direction mark may.
    const QString& before = m_storage->string();
    const bool endsWord = !code && text.size() == 1 && !text[0].isLetterOrNumber() && !text[0].isMark()
        && text[0].category() != QChar::Other_Format && text != u"'" && text[0] != QChar(0x2019)
        && selection.length == 0
        && !(selection.location < before.size() && before[selection.location].isLetterOrNumber());
    if (m_aid && m_aid->isSmartPunctuation() && !code && text == u"-" && selection.length == 0
        && selection.location > 0 && !m_aid->isCode(selection.location - 1)) {
        const QString& s = m_storage->string();
        const qsizetype before = selection.location - 1;
        // Two hyphens make a dash; a third takes it back, so a line of
        // hyphens stays one, in any kind of paragraph.
        if (s[before] == QChar(0x2014) && m_aid->isSmartDash(before)) {
            takeBackDash(before);
            return;
        }
        if (s[before] == u'-' && !(before > 0 && s[before - 1] == u'-')) {
            if (typed(selection, text)
                && substitute({before, 2}, QStringLiteral("\u2014"),
                    QCoreApplication::translate("velto::EditorTextView", "Smart Dash"))) {
                m_aid->addSmartDash(before);
                m_dashStep = m_undo->undoSerial();
            }
            return;
        }
    }
    const std::optional<DetectedLink> found = text == u" " || text == u"\t" ? detectedLink() : std::nullopt;
    const QString curled = code || !m_aid ? text : m_aid->substituted(text);
    if (found) {
        // The link joins the step that typed the separator.
        EditGroup group(*this, ChangeKind::typed);
        insertText(text);
        linkDetected(found);
    } else {
        insertText(text);
    }
    if (curled != text && selectedRange() == TextRange {selection.location + text.size(), 0})
        substitute({selection.location, text.size()}, curled,
            QCoreApplication::translate("velto::EditorTextView", "Smart Quote"));
    // After the mark, so that one undo puts back exactly what was typed.
    if (endsWord && m_aid)
        m_aid->correctWordBefore(selection.location);
}

bool EditingEngine::substitute(TextRange range, const QString& text, const QString& actionName)
{
    return range.end() <= m_storage->length() && enter(range, text, false, actionName);
}

void EditingEngine::takeBackDash(qsizetype at)
{
    // Right after the dash was made, its step goes as if it had never been,
    // and the hyphen joins the typing before it: "---" is typed text.
    if (m_dashStep && m_undo->undoSerial() == m_dashStep && selectedRange() == TextRange {at + 1, 0}) {
        undo();
        m_undo->reopenTyping();
        m_dashStep.reset();
        typed(selectedRange(), QStringLiteral("-"));
        return;
    }
    typed({at, 1}, QStringLiteral("---"));
}

std::optional<EditingEngine::DetectedLink> EditingEngine::detectedLink() const
{
    const TextRange selection = selectedRange();
    if (!automaticLinkDetection || !m_editable || selection.length > 0)
        return std::nullopt;
    const qsizetype caret = selection.location;
    const qsizetype start = paragraphRange(caret).location;
    const QString& text = m_storage->string();
    qsizetype from = caret;
    while (from > start && !text[from - 1].isSpace() && text[from - 1] != QChar(Codec::objectUnit))
        --from;
    const std::optional<LinkRules::Detected> found
        = LinkRules::detected(QStringView(text).mid(from, caret - from));
    if (!found)
        return std::nullopt;
    const TextRange range {from + found->offset, found->length};
    // An address the user already linked, or left unlinked on purpose, is theirs.
    for (qsizetype i = range.location; i < range.end(); ++i)
        if (link(i))
            return std::nullopt;
    return DetectedLink {range, text.mid(range.location, range.length), found->url};
}

void EditingEngine::linkDetected(const std::optional<DetectedLink>& found)
{
    if (!found || found->range.end() > m_storage->length()
        || m_storage->string().mid(found->range.location, found->range.length) != found->text)
        return;
    // Joins the step that typed the separator, so one undo takes both back.
    EditGroup group(*this, ChangeKind::typed);
    group.mutate({found->range}, [&](NoteTextStorage::Batch& storage) {
        storage.addAttribute(found->range, Keys::link, Codec::linkValue(found->url));
    });
}

std::optional<BlockAttrs> EditingEngine::lineShortcut(qsizetype end) const
{
    if (!m_editable || end > m_storage->length())
        return std::nullopt;
    const TextRange paragraph = paragraphRange(end);
    const qsizetype start = paragraph.location;
    if (!(start < end && end - start <= BlockShortcuts::maxLength && end < paragraph.end()))
        return std::nullopt;
    const BlockAttrs current = block(paragraph);
    const bool inList = BlockKinds::isList(current.kind);
    if (!(inList || current.kind == BlockKind::body || current.kind == BlockKind::title))
        return std::nullopt;
    const auto result = BlockShortcuts::lookup(typedText({start, end - start}));
    // A list item only turns into another kind of list item.
    if (!result || (inList && !BlockKinds::isList(result->kind)))
        return std::nullopt;
    return BlockAttrs(result->kind, inList ? current.indent : 0, result->checked);
}

bool EditingEngine::applyMarkdownShortcut()
{
    // The space that asks for it is typed already, at the end of the prefix.
    const qsizetype caret = selectedRange().location;
    if (selectedRange().length > 0 || caret <= 0 || m_storage->string()[caret - 1] != u' ')
        return false;
    const std::optional<BlockAttrs> attrs = lineShortcut(caret - 1);
    if (!attrs)
        return false;
    const TextRange paragraph = paragraphRange(caret);
    AttributedString rest = m_storage->substring({caret, paragraph.end() - caret});
    rest.addAttributes({0, rest.length()}, attrs->attributes());
    {
        EditGroup group(
            *this, ChangeKind::typed, QCoreApplication::translate("velto::EditorTextView", "Style"));
        group.replace(paragraph, rest);
        group.select({paragraph.location, 0});
    }
    announce(Pending::formatChanged);
    return true;
}

void EditingEngine::insertNewline()
{
    if (const auto object = selectedObjectParagraph()) {
        moveCaretBelow(*object);
        return;
    }
    if (convertRuleLine())
        return;
    const std::optional<DetectedLink> found = detectedLink();
    // The break, the blocks it gives and a link it ends are one step.
    EditGroup group(*this, ChangeKind::typed);
    const auto detect = qScopeGuard([&] { linkDetected(found); });
    const TextRange selection = selectedRange();
    if (selection.length > 0 || m_storage->length() == 0) {
        insertText(QStringLiteral("\n"));
        return;
    }
    const qsizetype caret = selection.location;
    const TextRange paragraph = paragraphRange(caret);
    const BlockAttrs attrs = block(paragraph);
    // An empty item steps out: one level, then out of the list. An empty
    // line under code that ends its block leaves the block rather than stay in it.
    const bool endsCode = attrs.kind == BlockKind::mono && paragraph.location > 0
        && block(paragraphRange(paragraph.location - 1)).kind == BlockKind::mono
        && (paragraph.end() >= m_storage->length()
            || block(paragraphRange(paragraph.end())).kind != BlockKind::mono);
    if (paragraph.length == 1
        && (BlockKinds::isList(attrs.kind) || attrs.kind == BlockKind::quote || endsCode)) {
        if (attrs.indent < 1)
            setBlock(BlockKind::body);
        else
            changeIndent(-1);
        return;
    }
    Attributes typing = m_typingAttributes;
    typing.insert(attrs.attributes());
    m_typingAttributes = typing;
    if (!typed(selection, QStringLiteral("\n")))
        return;

    BlockAttrs next = attrs;
    if (BlockKinds::isHeading(attrs.kind) && caret >= paragraph.end() - 1) {
        next = BlockAttrs();
        m_typingAttributes.remove(Keys::typeface);
    } else if (attrs.kind == BlockKind::check) {
        next.checked = false;
    }
    // The item below counts on from the one that had its own number.
    next.start.reset();
    const TextRange below = paragraphRange(m_active.index);
    if (block(below) != next) {
        group.mutate({below}, [&](NoteTextStorage::Batch& storage) {
            storage.addAttributes(below, next.attributes());
            storage.removeAttribute(below, Keys::listStart);
        });
    }
    if (const std::optional<TextRange> empty = unstampedParagraph(m_active.index))
        group.mutate({*empty}, [&](NoteTextStorage::Batch& storage) { writeTypingFace(storage, *empty); });
    // A new line never starts bold, italic or linked.
    for (const QString& key : {Keys::bold, Keys::italic, Keys::link})
        m_typingAttributes.remove(key);
    announce(Pending::formatChanged);
}

void EditingEngine::insertTab()
{
    if (BlockKinds::isList(block(paragraphRange(selectedRange().location)).kind))
        changeIndent(+1);
    else
        insertText(QStringLiteral("\t"));
}

void EditingEngine::insertBacktab()
{
    if (BlockKinds::isList(block(paragraphRange(selectedRange().location)).kind))
        changeIndent(-1);
}

void EditingEngine::deleteBackward()
{
    // Right after a correction the key takes it back.
    if (m_aid && m_aid->revertCorrection())
        return;
    if (const auto object = selectedObjectParagraph()) {
        removeObject(*object);
        return;
    }
    const TextRange selection = selectedRange();
    const qsizetype caret = selection.location;
    if (selection.length > 0 || m_storage->length() == 0 || caret != paragraphRange(caret).location) {
        standardDeleteBackward();
        return;
    }
    const BlockAttrs attrs = block(paragraphRange(caret));
    if (BlockKinds::isList(attrs.kind) && attrs.indent > 0) {
        changeIndent(-1);
        return;
    }
    if (attrs.kind != BlockKind::body) {
        setBlock(BlockKind::body);
        return;
    }
    if (caret == 0)
        return;
    const TextRange above = paragraphRange(caret - 1);
    if (objectKind(above)) {
        setSelectedRange({above.location, 1});
        return;
    }
    // The joined paragraph takes the upper one's block, unless that one was empty.
    const BlockAttrs upper = block(above);
    EditGroup group(*this, ChangeKind::typed);
    if (!standardDeleteBackward() || above.length <= 1)
        return;
    const TextRange joined = paragraphRange(above.location);
    if (block(joined) != upper)
        group.mutate({joined},
            [&](NoteTextStorage::Batch& storage) { storage.addAttributes(joined, upper.attributes()); });
}

void EditingEngine::deleteForward()
{
    if (const auto object = selectedObjectParagraph()) {
        removeObject(*object);
        return;
    }
    const TextRange selection = selectedRange();
    if (selection.length > 0) {
        standardDeleteForward();
        return;
    }
    const qsizetype caret = selection.location;
    const qsizetype length = m_storage->length();
    if (caret < length) {
        const TextRange paragraph = paragraphRange(caret);
        const qsizetype end = paragraph.end();
        if (end == caret + 1 && end < length && objectKind(paragraphRange(end))) {
            setSelectedRange({end, 1});
            return;
        }
        if (caret < length - 1 && end == caret + 1) {
            const BlockAttrs attrs = block(paragraph);
            EditGroup group(*this, ChangeKind::typed);
            if (!standardDeleteForward() || paragraph.length <= 1)
                return;
            const TextRange joined = paragraphRange(paragraph.location);
            if (block(joined) != attrs)
                group.mutate({joined}, [&](NoteTextStorage::Batch& storage) {
                    storage.addAttributes(joined, attrs.attributes());
                });
            return;
        }
    }
    // The last paragraph end is never deleted, so the last block stays.
    standardDeleteForward();
}

void EditingEngine::deleteWordBackward()
{
    const TextRange selection = selectedRange();
    const qsizetype caret = selection.location;
    const TextRange paragraph = paragraphRange(caret);
    if (selection.length > 0 || caret == paragraph.location || objectKind(paragraph)) {
        deleteBackward();
        return;
    }
    const qsizetype from = std::max(wordBoundary(caret, false), paragraph.location);
    // A step of its own, so one undo brings back just this word.
    m_undo->breakCoalescing();
    typed({from, caret - from}, QString());
    m_undo->breakCoalescing();
}

void EditingEngine::deleteWordForward()
{
    const TextRange selection = selectedRange();
    const qsizetype caret = selection.location;
    const TextRange paragraph = paragraphRange(caret);
    if (selection.length > 0 || caret + 1 >= paragraph.end() || objectKind(paragraph)) {
        deleteForward();
        return;
    }
    const qsizetype to = std::min(wordBoundary(caret, true), paragraph.end() - 1);
    m_undo->breakCoalescing();
    typed({caret, to - caret}, QString());
    m_undo->breakCoalescing();
}

} // namespace velto
