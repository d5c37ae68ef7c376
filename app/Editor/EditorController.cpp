/*
 * Shows one note at a time in a text view and keeps its caret, scroll position, format state and
 * word counts in step with it. A note's text belongs to the note: show leaves the old text through
 * beginLoad, lets the new note be edited by the view's engine, and ends in showLoaded, or waits
 * for slices when the text is still arriving. While m_loading is set, text and selection signals
 * are ignored, so the controller's own changes do not pass for the person's. Long counts run on a
 * one-thread worker and come back through the scheduler, where a generation number discards stale
 * ones.
 */
#include "app/Editor/EditorController.h"

#include "app/Editor/EditorTextView.h"
#include "app/Editor/NoteSpelling.h"
#include "app/Kit/VeltoScroller.h"
#include "app/Model/Format.h"
#include "app/Model/OpenNote.h"
#include "app/Model/Preferences.h"
#include "core/Codec.h"
#include "core/DocumentMerge.h"
#include "core/Invite.h"
#include "core/Styler.h"
#include "core/Theme.h"
#include "platform/Keys.h"
#include "platform/TextClasses.h"

#include <QDesktopServices>
#include <QLocale>
#include <QScrollBar>
#include <QUrl>

#include <unicode/ubrk.h>

#include <algorithm>
#include <cmath>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace velto {

namespace {

using TextClasses::isParagraphEnd;

} // namespace

EditorController::EditorController(
    Scheduler& scheduler, SpellChecker& checker, const Styler::AttachmentFactory& cells, QWidget* parent)
    : m_scheduler(scheduler)
    , m_textView(EditorTextView::make(scheduler, checker, parent))
    , m_format(m_textView->format())
    , m_cells(cells)
{
    EditorTextView& view = *m_textView;
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new VeltoScroller(view.verticalScrollBar(), Qt::Vertical, &view);
    view.setLayoutDirection(Format::isRTL() ? Qt::RightToLeft : Qt::LeftToRight);

    QObject::connect(&view, &EditorTextView::escapePressed, this, &WindowEditor::escapePressed);
    QObject::connect(&view.engine(), &EditingEngine::textChanged, this, [this] { textDidChange(); });
    for (const auto signal : {&EditingEngine::selectionChanged, &EditingEngine::selectionTyped})
        QObject::connect(&view.engine(), signal, this, [this] { selectionDidChange(); });
    // Lets adjustedSelection correct a proposed selection before it takes effect, so a caret does
    // not come to rest on an object.
    view.engine().willChangeSelection
        = [this](TextRange from, TextRange to) { return adjustedSelection(from, to); };
    // Another window, another participant or the note itself changed the
    // note's text, and the engine moved the selection over it: the selection
    // settles, and counts, format and carets catch up once the text has told
    // all its clients.
    QObject::connect(&view.engine(), &EditingEngine::changedElsewhere, this, [this] {
        if (m_loading)
            return;
        m_scheduler.post(m_lifetime.token(), [this] {
            EditorTextView& view = *m_textView;
            if (!m_waiting) {
                // Setting the selection to itself lets it settle, with m_loading up so that
                // selectionDidChange does not report it as a move by the person. The old value is
                // put back rather than false, as a load may be under way.
                const bool wasLoading = std::exchange(m_loading, true);
                view.engine().setSelectedRange(view.engine().selectedRange());
                m_loading = wasLoading;
            }
            scheduleWordCount();
            refreshFormat();
            view.remoteCarets().layOut();
            view.formatBar().update();
        });
    });
    view.onLinkClick = [this](const QString& link) { return openLink(link); };
    view.formatBar().formatModel = &m_format;
    QObject::connect(&m_format, &FormatModel::wordsChanged, this, &WindowEditor::wordCountsChanged);
    QObject::connect(&m_format, &FormatModel::selectedWordsChanged, this, &WindowEditor::wordCountsChanged);
    QObject::connect(
        &view.objects(), &ObjectChrome::openImageRequested, this, &WindowEditor::openImageRequested);
    QObject::connect(&view, &EditorTextView::focusChanged, this, &WindowEditor::focusChanged);
    QObject::connect(&view.objects(), &ObjectChrome::objectRemoved, this, &WindowEditor::objectRemoved);
    openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // One thread runs the jobs in the order they were queued, which giveBackMemory counts on.
    m_worker.setMaxThreadCount(1);

    // Nothing can be typed before a note is there: beginLoad makes the view editable and
    // setVisible shows it.
    view.setEditable(false);
    view.hide();
}

EditorController::~EditorController()
{
    // Ends first, so that work posted under this lifetime no longer reaches the controller while
    // the rest is taken down.
    m_lifetime.end();
    stopWaiting();
    // What has not started yet has nowhere to go; the pool waits for the rest.
    m_worker.clear();
    // The view is a member and still alive here, so its signals and the two hooks that capture
    // this are cut before the members go.
    EditorTextView& view = *m_textView;
    QObject::disconnect(&view, nullptr, this, nullptr);
    QObject::disconnect(&view.engine(), nullptr, this, nullptr);
    QObject::disconnect(&view.objects(), nullptr, this, nullptr);
    view.engine().willChangeSelection = {};
    view.onLinkClick = {};
}

// MARK: The note cycle

void EditorController::show(OpenNote& note, bool focus)
{
    // Showing the same note again keeps caret, scroll position and undo as they are; at most the
    // focus moves.
    if (m_note == &note && m_currentID == note.id()) {
        if (focus)
            this->focus();
        return;
    }
    // Must come before the new note is attached: it saves and remembers the old one, and clears
    // m_note on its way.
    const qsizetype dropped = beginLoad(note.id());
    EditorTextView& view = *m_textView;
    note.showWith(m_directory, m_cells);
    // Laid out once, as it is: a note another window shows is in already.
    note.edit(view.engine());
    m_note = &note;
    giveBackMemory(dropped);
    if (note.textState() == OpenNote::TextState::arriving) {
        // The remembered place is kept here until the text around it is in; the focus request
        // waits with it if there is no text yet.
        m_waiting = Waiting {remembered(note.id()), focus};
        Q_EMIT wordCountsChanged();
        m_noteSignals = {
            QObject::connect(&note, &OpenNote::sliceIn, this, [this](qsizetype end) { sliceArrived(end); }),
            QObject::connect(&note, &OpenNote::textIn, this, [this] { arrived(); }),
        };
        // Nothing to edit before the first slice is in.
        if (note.arrived() == 0) {
            // Loading ends here although the note is empty for now. sliceArrived does the rest of
            // the setup, and a setEditable call until then is only noted in m_waiting.
            view.engine().setSelectedRange({0, 0});
            view.setEditable(false);
            m_format.setHasNote(true);
            m_loading = false;
            scrollTo(0);
            refreshFormat();
            if (focus)
                this->focus();
            return;
        }
        // Part of the text is in already, so showLoaded sets the view up now and sliceArrived must
        // not do it again.
        m_waiting->started = true;
    }
    showLoaded(note.id(), focus, note.textState() != OpenNote::TextState::arriving);
}

void EditorController::showLoaded(const QString& id, bool focus, bool countAtOnce)
{
    EditorTextView& view = *m_textView;
    // A note comes back where it was left, but with a caret at the end of
    // what was selected, not the selection: the keys pressed right after
    // opening never replace words the person cannot see are selected.
    const std::optional<Remembered> memory = remembered(id);
    // Only the end of the old selection counts: one from 10 to 15 comes back as a caret at 15. A
    // note without a remembered place opens at 0.
    view.engine().setSelectedRange({memory ? restoredCaret(memory->selection) : 0, 0});
    view.engine().setTypingAttributes(BlockAttrs(BlockKind::title, 0, false).attributes());
    refreshFormat();
    m_format.setHasNote(true);
    // Lowered only after the caret is set, so restoring it does not count as a selection change.
    m_loading = false;
    updateWordCount(countAtOnce);
    scrollTo(memory ? memory->scroll : 0);
    if (focus)
        this->focus();
}

// Leaves the old note and prepares the view for the one with this id. Saving and remembering come
// first, while m_note, m_currentID and the view still belong to the old note. Returns the length
// of the text left behind, for giveBackMemory. m_loading stays set; show or showLoaded lowers it.
qsizetype EditorController::beginLoad(const QString& id)
{
    flush();
    rememberState();
    m_onLocalSelection = {};
    clearRemoteCursors();

    EditorTextView& view = *m_textView;
    // A search, or a link being entered, belongs to the note it was made in.
    view.finder().close();
    view.linkField().close();
    m_currentID = id;
    m_loading = true;
    view.setEditable(true);
    // Measured before leaveNoteText puts the scratch text in its place.
    const qsizetype dropped = view.engine().textStorage().length();
    // The last note's text stays with that note and whoever else shows it.
    leaveNoteText();
    // filesFor may be unset or know no files for the note; the view then has no attachment store
    // and m_directory is empty.
    const std::optional<AttachmentFiles> files = filesFor ? filesFor(id) : std::nullopt;
    view.attachments().setFiles(files ? std::make_shared<AttachmentFiles>(*files) : nullptr);
    m_directory = files ? std::optional(files->directory()) : std::nullopt;
    view.noteID = id;
    // Captures a copy of filesFor and not this, so the hook does not depend on the controller's
    // lifetime.
    view.clipboard().sourceFiles
        = [filesFor = filesFor](const QString& other) -> std::shared_ptr<AttachmentFiles> {
        const std::optional<AttachmentFiles> found = filesFor ? filesFor(other) : std::nullopt;
        return found ? std::make_shared<AttachmentFiles>(*found) : nullptr;
    };
    view.objects().stopVideo();
    return dropped;
}

// Only text longer than 50 times inlineLimit is worth the trim, which is a glibc call and does
// nothing elsewhere.
void EditorController::giveBackMemory(qsizetype dropped)
{
#ifdef __GLIBC__
    // The allocator keeps what a long text freed for itself; the system gets
    // it back. On the worker, after the frees queued before it.
    if (dropped > inlineLimit * 50)
        m_worker.start([] { malloc_trim(0); });
#else
    Q_UNUSED(dropped);
#endif
}

// MARK: A note still arriving

void EditorController::sliceArrived(qsizetype end)
{
    // Also called by arrived, and harmless once waiting is over.
    if (!m_waiting)
        return;
    EditorTextView& view = *m_textView;
    // The first slice makes up for what show left out: typing attributes, the editable state asked
    // for in the meantime, and focus.
    if (!m_waiting->started) {
        m_waiting->started = true;
        view.engine().setTypingAttributes(BlockAttrs(BlockKind::title, 0, false).attributes());
        view.setEditable(m_waiting->editable);
        refreshFormat();
        if (m_waiting->focus)
            focus();
    }
    // The caret goes back where it was once the text around it is in, unless the person moved it.
    if (m_waiting->memory && !m_waiting->moved && clamped(m_waiting->memory->selection).end() < end) {
        // m_loading is raised so that this move does not set the moved flag through
        // selectionDidChange. Clearing the memory makes it happen once, so later slices leave the
        // caret alone.
        const bool wasLoading = std::exchange(m_loading, true);
        view.engine().setSelectedRange({restoredCaret(m_waiting->memory->selection), 0});
        scrollTo(m_waiting->memory->scroll);
        m_waiting->memory.reset();
        m_loading = wasLoading;
    }
}

void EditorController::arrived()
{
    if (!m_waiting)
        return;
    EditorTextView& view = *m_textView;
    // Runs the first-slice setup even if no slice was ever announced.
    sliceArrived(view.engine().textStorage().length());
    // Catches what the strict comparison in sliceArrived leaves over: for an empty text the
    // clamped end is 0, which is not below 0, so the place is restored here.
    if (m_waiting->memory && !m_waiting->moved) {
        const bool wasLoading = std::exchange(m_loading, true);
        view.engine().setSelectedRange({restoredCaret(m_waiting->memory->selection), 0});
        scrollTo(m_waiting->memory->scroll);
        m_loading = wasLoading;
    }
    // Comes before the count, so listeners no longer find the note waiting when the final number
    // is worked out.
    stopWaiting();
    updateWordCount(false);
}

void EditorController::stopWaiting()
{
    // The state is emptied before the signal goes out, so whoever reacts to it sees a controller
    // that no longer waits.
    if (std::exchange(m_waiting, std::nullopt))
        Q_EMIT wordCountsChanged();
    for (const QMetaObject::Connection& connection : std::exchange(m_noteSignals, {}))
        QObject::disconnect(connection);
}

void EditorController::unload()
{
    EditorTextView& view = *m_textView;
    m_onLocalSelection = {};
    clearRemoteCursors();
    view.formatBar().hide();
    view.objects().hideAttachmentBar(true);
    view.finder().close();
    view.linkField().close();
    // Both need the note still in place: rememberState does nothing once m_currentID is reset, and
    // flush nothing once m_note is gone.
    flush();
    rememberState();
    m_currentID.reset();
    view.attachments().setFiles(nullptr);
    view.noteID.reset();
    view.objects().stopVideo();
    const qsizetype dropped = view.engine().textStorage().length();
    // Swapping in the scratch text and moving the caret to 0 are not edits, so their signals are
    // ignored.
    m_loading = true;
    // The note's text stays with the note.
    leaveNoteText();
    view.engine().setSelectedRange({0, 0});
    view.setEditable(false);
    m_loading = false;
    m_format.setHasNote(false);
    giveBackMemory(dropped);
}

void EditorController::flush()
{
    if (m_note)
        m_note->saveNow();
}

bool EditorController::isDirty() const
{
    return m_note && m_note->unsaved();
}

void EditorController::leaveNoteText()
{
    stopWaiting();
    m_note = nullptr;
    m_textView->showScratch();
}

bool EditorController::waitForWorker(int timeoutMs)
{
    // False if jobs are still running when the time is up.
    return m_worker.waitForDone(timeoutMs);
}

void EditorController::setVisible(bool visible, double after)
{
    // Each call makes earlier delayed hides stale. Hiding as call 1 and showing as call 2 before
    // the delay is over leaves the view shown, as 1 no longer matches.
    const int generation = ++m_visibilityGeneration;
    if (visible) {
        m_textView->show();
        return;
    }
    m_textView->formatBar().hide();
    m_textView->objects().hideAttachmentBar(true);
    m_scheduler.after(after, m_lifetime, [this, generation] {
        if (generation == m_visibilityGeneration)
            m_textView->hide();
    });
}

void EditorController::setEditable(bool editable)
{
    // Before the first slice the view stays read-only whatever is asked; the latest wish is kept
    // and applied by sliceArrived.
    if (m_waiting && !m_waiting->started) {
        m_waiting->editable = editable;
        return;
    }
    m_textView->setEditable(editable);
}

void EditorController::focus()
{
    if (m_textView->window() && m_textView->isVisible())
        m_textView->setFocus(Qt::OtherFocusReason);
}

void EditorController::resignFocus()
{
    if (m_textView->hasFocus())
        m_textView->clearFocus();
}

void EditorController::forget(const QString& id)
{
    m_remembered.remove(id);
}

// Switches to the note that took over the shown one, without a load: caret, scroll position and
// undo stay. Does nothing if another note is shown by now.
void EditorController::follow(const QString& from, OpenNote& note)
{
    if (m_currentID != from)
        return;
    const QString to = note.id();
    m_currentID = to;
    // It took over the text the engine edits, undo and all.
    m_note = &note;
    EditorTextView& view = *m_textView;
    view.noteID = to;
    // Its pictures and files went along with it.
    const std::optional<AttachmentFiles> files = filesFor ? filesFor(to) : std::nullopt;
    view.attachments().setFiles(files ? std::make_shared<AttachmentFiles>(*files) : nullptr);
    // The remembered place moves to the new id, together with its age.
    if (const auto memory = m_remembered.constFind(from); memory != m_remembered.cend()) {
        m_remembered.insert(to, *memory);
        m_remembered.remove(from);
    }
}

void EditorController::clearRemoteCursors()
{
    m_textView->remoteCarets().setCursors({});
}

void EditorController::refreshAttachments()
{
    if (m_textView->engine().textStorage().length() == 0)
        return;
    // The text is unchanged, so only its display is made anew; an empty note has nothing to
    // redraw.
    m_textView->layoutManager().invalidateDisplay({0, m_textView->engine().textStorage().length()});
    m_textView->viewport()->update();
}

std::optional<EditorController::Remembered> EditorController::remembered(const QString& id) const
{
    const auto found = m_remembered.constFind(id);
    if (found == m_remembered.cend())
        return std::nullopt;
    return found->first;
}

void EditorController::rememberState()
{
    // A note left before it was all in keeps the place it had.
    if (!m_currentID || m_waiting)
        return;
    // The counter only grows, so the smallest number belongs to the note left longest ago. Leaving
    // a note again gives it a fresh number.
    m_remembered.insert(*m_currentID,
        {Remembered {m_textView->engine().selectedRange(), m_textView->verticalScrollBar()->value()},
            ++m_rememberCounter});
    if (m_remembered.size() <= rememberedLimit)
        return;
    // One insertion adds at most one entry, so removing one is enough. Of entries numbered 4, 9
    // and 6, the one with 4 goes.
    auto oldest = m_remembered.begin();
    for (auto it = m_remembered.begin(); it != m_remembered.end(); ++it) {
        if (it->second < oldest->second)
            oldest = it;
    }
    m_remembered.erase(oldest);
}

void EditorController::scrollTo(int y)
{
    m_textView->verticalScrollBar()->setValue(y);
}

// Turns a remembered selection into a caret at its end, moved past object paragraphs. With a
// selection from 5 to 8 and an object paragraph from 8 to 10, the caret lands at 10. It stops at
// the last character's position, before the final newline.
qsizetype EditorController::restoredCaret(TextRange remembered) const
{
    const EditorTextView& view = *m_textView;
    const qsizetype last = std::max<qsizetype>(m_textView->engine().textStorage().length() - 1, 0);
    qsizetype caret = clamped(remembered).end();
    // Never onto an object, where the caret would pick it.
    while (caret < last) {
        const TextRange paragraph = view.engine().paragraphRange(caret);
        if (!view.engine().objectKind(paragraph))
            break;
        caret = paragraph.end();
    }
    return std::min(caret, last);
}

TextRange EditorController::clamped(TextRange range) const
{
    // The text may have become shorter since. With 10 characters, a range of 5 from 7 becomes 2
    // from 7, and one from 12 becomes an empty range at 9.
    const qsizetype last = std::max<qsizetype>(m_textView->engine().textStorage().length() - 1, 0);
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, last);
    const qsizetype length = std::clamp<qsizetype>(range.length, 0, last - location);
    return {location, length};
}

// MARK: Edits and saving

void EditorController::textDidChange()
{
    if (m_loading)
        return;
    // An edit counts as the person moving, so slices still to come do not pull the caret back to
    // the remembered place.
    if (m_waiting)
        m_waiting->moved = true;
    refreshFormat();
    scheduleWordCount();
}

void EditorController::refreshFormat()
{
    m_format.setState(m_textView->formatter().state());
}

// MARK: Selection

void EditorController::selectionDidChange()
{
    if (m_loading)
        return;
    if (m_waiting)
        m_waiting->moved = true;
    EditorTextView& view = *m_textView;
    const TextRange selection = view.engine().selectedRange();
    if (selection.length == 0) {
        // Typing attributes matter only with a bare caret. The link is looked up on the character
        // after it: with a link from 3 to 8, a caret at 5 keeps the link and one at 8 drops it.
        Attributes typing = view.engine().typingAttributes();
        if (typing.contains(Keys::link)) {
            // Text typed after leaving a link is not part of it.
            const bool insideLink = selection.location < view.engine().textStorage().length()
                && view.engine().link(selection.location).has_value();
            if (!insideLink) {
                typing.remove(Keys::link);
                view.engine().setTypingAttributes(typing);
                // The view's format model heard the move already, not this.
                refreshFormat();
            }
        }
    }
    updateSelectionWords();
    // A video plays only as long as its object stays selected.
    if (view.objects().video() && !view.engine().selectedObjectParagraph())
        view.objects().stopVideo();
    if (m_onLocalSelection)
        m_onLocalSelection(selection);
}

// Ranges pass unchanged. A caret past the end goes before the final newline, and one on an
// object's paragraph becomes a selection of the object or steps off it, depending on where it came
// from.
TextRange EditorController::adjustedSelection(TextRange from, TextRange to) const
{
    if (to.length > 0)
        return to;
    const EditorTextView& view = *m_textView;
    const qsizetype length = m_textView->engine().textStorage().length();
    if (length > 0 && to.location >= length)
        return {length - 1, 0};
    if (length == 0)
        return to;
    const TextRange paragraph = view.engine().paragraphRange(to.location);
    if (!view.engine().objectKind(paragraph))
        return to;
    // Where a step off an object lands: onto the next object, that object is selected.
    const auto landing = [&](qsizetype at) -> TextRange {
        const TextRange next = view.engine().paragraphRange(at);
        if (view.engine().objectKind(next))
            return {next.location, 1};
        return {at, 0};
    };
    // The object was selected and the caret moves within its paragraph, so this is a step away
    // from it. For a paragraph from 5 to 7 selected as one character at 5, a move to 6 lands at 7
    // and a move to 5 lands at 4. At either end of the note the object stays selected.
    if (from.length > 0 && from.location == paragraph.location) {
        if (from.location < to.location) {
            const qsizetype next = paragraph.location + paragraph.length;
            return next < length ? landing(next) : TextRange {from.location, 1};
        }
        return from.location > 0 ? landing(from.location - 1) : TextRange {0, 1};
    }
    // Coming from elsewhere, the caret selects the object by its one character.
    return {paragraph.location, 1};
}

// Returns whether the link was dealt with. A broken invite link is refused and not tried as an
// ordinary address.
bool EditorController::openLink(const QString& link)
{
    const QString text = link.trimmed();
    if (text.startsWith(Invite::appLinkPrefix, Qt::CaseInsensitive)) {
        const std::optional<Invite> invite = Invite::parse(text);
        if (!invite)
            return false;
        Q_EMIT joinLinkClicked(invite->code());
        return true;
    }
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Note text can hold an address of any scheme, so only web and mail ones are passed on. File
    // addresses and the like are refused.
    if (!url.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"mailto"))
        return false;
    if (openURL)
        openURL(url);
    return true;
}

// MARK: Live sharing

QWidget* EditorController::host()
{
    return m_textView.get();
}

TextRange EditorController::selectedRange() const
{
    return m_textView->engine().selectedRange();
}

void EditorController::setRemoteCursors(const QList<RemoteCursor>& cursors)
{
    m_textView->remoteCarets().setCursors(cursors);
}

void EditorController::setOnLocalSelection(std::function<void(TextRange)> callback)
{
    m_onLocalSelection = std::move(callback);
}

// MARK: Preferences

void EditorController::restyleQuietly()
{
    // The paragraph at the top of the view stays there, even when the caret's
    // paragraph above it grows or shrinks as it is laid out again.
    EditorTextView& view = *m_textView;
    TextLayoutManager& layout = view.layoutManager();
    // The viewport's top left corner in container coordinates gives the first paragraph in view,
    // whose start serves as the anchor.
    const qsizetype top = view.engine()
                              .paragraphRange(layout.positionAt(QPointF(0, 0) - view.containerOrigin()).index)
                              .location;
    const auto shownAt = [&] {
        return layout.caretRect({top, Affinity::downstream}).top() + view.containerOrigin().y();
    };
    // Measured before the restyle; the difference afterwards is how far the anchor has slid.
    const qreal before = shownAt();
    // The note restyles itself, once for each look, shown or not; a long one
    // what is in view first.
    if (m_note)
        m_note->restyle(
            layout.characterRange(QRectF(view.viewport()->rect()).translated(-view.containerOrigin())));
    const TextRange selected = view.engine().selectedRange();
    // Lays out both ends of the selection before measuring again, as a change in height there can
    // push the anchor down or up.
    layout.ensureLayout(TextRange {selected.location, 0});
    layout.ensureLayout(TextRange {selected.end(), 0});
    // An anchor that went from 4 to 22.6 moved 18.6, so the view scrolls on by 19. Less than half
    // a pixel is ignored, which avoids needless jitter.
    if (const qreal moved = shownAt() - before; std::abs(moved) >= 0.5)
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + int(std::lround(moved)));
}

void EditorController::applyTypography()
{
    restyleQuietly();
    m_textView->viewport()->update();
    refreshFormat();
    m_textView->formatBar().update();
}

void EditorController::applyOptions(const Preferences& preferences)
{
    NoteSpelling& spelling = m_textView->spelling();
    spelling.setSpellChecking(preferences.spellCheck());
    spelling.setAutoCorrect(preferences.autoCorrect());
    spelling.setSmartPunctuation(preferences.smartPunctuation());
}

void EditorController::applyTheme()
{
    restyleQuietly();
    m_textView->viewport()->update();
}

// MARK: Word counts

qint64 EditorController::words(const QString& text, TextRange range)
{
    // Limits the range to the text: with 10 characters, 5 from 8 counts only the last 2. The end
    // is never before the start.
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, text.size());
    const qsizetype end = std::clamp<qsizetype>(range.location + range.length, start, text.size());
    if (end == start)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray locale = QLocale().name().toUtf8();
    // ICU reads the string's UTF-16 units in place without a copy, so the text must stay alive and
    // unchanged until the iterator is closed.
    UBreakIterator* iterator = ubrk_open(UBRK_WORD, locale.constData(),
        reinterpret_cast<const UChar*>(text.utf16()) + start, int32_t(end - start), &status);
    if (U_FAILURE(status))
        return 0;
    qint64 count = 0;
    ubrk_first(iterator);
    // Each step passes one segment, and the rule status tells what kind it was. "Hi, 2 cats" has
    // six segments, of which "Hi", "2" and "cats" count.
    while (ubrk_next(iterator) != UBRK_DONE) {
        // Numbers, letters, kana and ideographs; spaces, punctuation and objects are none.
        if (ubrk_getRuleStatus(iterator) >= UBRK_WORD_NONE_LIMIT)
            ++count;
    }
    ubrk_close(iterator);
    return count;
}

void EditorController::scheduleWordCount()
{
    // Each edit replaces the pending count with a new one, so a run of quick edits does not cost a
    // count each. m_countWait works out the delay from countDelay and maxDelay.
    m_countTimer.cancel();
    m_countTimer = m_scheduler.after(m_countWait.next(countDelay, maxDelay, m_scheduler.now()), m_lifetime,
        [this] { updateWordCount(false); });
}

void EditorController::updateWordCount(bool atOnce)
{
    m_countTimer.cancel();
    m_countTimer = {};
    m_countWait.done(m_scheduler.now());
    // A count still being made is of older text.
    const quint64 generation = ++m_countGeneration;
    // The generation was raised above, so a count still running for the last note cannot overwrite
    // this 0.
    if (!m_currentID) {
        m_format.setWords(0);
        return;
    }
    const QString text = m_textView->engine().textStorage().string();
    if (atOnce || text.size() <= inlineLimit) {
        m_format.setWords(words(text, {0, text.size()}));
    } else {
        Scheduler& scheduler = m_scheduler;
        // The worker has its own copy of the string, so edits made meanwhile do not touch it. The
        // result is posted back, and the generation is compared there, where it is also changed.
        m_worker.start([this, text, generation, &scheduler, context = m_lifetime.token()] {
            const qint64 count = words(text, {0, text.size()});
            scheduler.post(context, [this, generation, count] {
                if (generation == m_countGeneration)
                    m_format.setWords(count);
            });
        });
    }
    // The text under the selection may have changed even if the selection has not.
    updateSelectionWords();
}

void EditorController::updateSelectionWords()
{
    const TextRange selection = m_textView->engine().selectedRange();
    // A count still being made is of an older selection.
    const quint64 generation = ++m_selectionCountGeneration;
    const QString& text = m_textView->engine().textStorage().string();
    // The selection's length decides, not the note's: a few words in a long note are counted at
    // once.
    if (selection.length <= inlineLimit) {
        m_format.setSelectedWords(selection.length > 0 ? words(text, selection) : 0);
        return;
    }
    // Selecting all of a long note takes no longer than a short selection.
    Scheduler& scheduler = m_scheduler;
    // The text is a reference here, but capturing it by value gives the worker its own string,
    // independent of later edits.
    m_worker.start([this, text, selection, generation, &scheduler, context = m_lifetime.token()] {
        const qint64 count = words(text, selection);
        scheduler.post(context, [this, generation, count] {
            if (generation == m_selectionCountGeneration)
                m_format.setSelectedWords(count);
        });
    });
}

} // namespace velto
