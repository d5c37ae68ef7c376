#include "app/Editor/NoteSpelling.h"
#include "app/Editor/AutoCorrection.h"
#include "app/Editor/EditorTextView.h"
#include "core/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>

#include <algorithm>
#include <functional>

namespace velto {

namespace {

bool opensQuote(std::optional<QChar> before)
{
    return !before || before->isSpace() || QStringView(u"([{<\u201C\u2018\u00AB-\u2014").contains(*before);
}

} // namespace

NoteSpelling::NoteSpelling(EditorTextView& view, EditingEngine& engine, Scheduler& scheduler)
    : m_view(view)
    , m_engine(engine)
    , m_scheduler(scheduler)
{
    static_cast<TextStorage&>(m_engine.textStorage()).registerClient(*this);
}

NoteSpelling::~NoteSpelling()
{
    m_lifetime.end();
    m_correctionTimer.cancel();
    static_cast<TextStorage&>(m_engine.textStorage()).unregisterClient(*this);
}

void NoteSpelling::editsProcessed(TextStorage& storage)
{
    if (!storage.editedMask().testFlag(TextStorage::Edit::characters))
        return;
    const TextRange edited = storage.editedRange();
    const qsizetype delta = storage.changeInLength();
    // A dash inside the change is gone; those after it move with the text.
    m_smartDashes.removeIf([&](qsizetype at) { return at >= edited.location && at < edited.end() - delta; });
    for (qsizetype& at : m_smartDashes) {
        if (at >= edited.location)
            at += delta;
    }
    spellingEdited(edited, delta);
    followCorrection(edited, delta);
}

void NoteSpelling::update()
{
    m_view.viewport()->update();
}

void NoteSpelling::paint(QPainter& painter, TextRange visible, QPointF origin)
{
    drawMisspellings(painter, visible, origin);
    drawCorrection(painter, origin);
}

void NoteSpelling::selectionMoved()
{
    m_typedAt.reset();
    if (m_correction)
        m_correction->revertible = false;
}

void NoteSpelling::setSpellChecking(bool on)
{
    if (m_spellChecking == on)
        return;
    m_spellChecking = on;
    checkSpelling();
}

void NoteSpelling::checkSpelling()
{
    const quint64 generation = ++m_spellGeneration;
    m_spellPending = false;
    m_editedWhileChecking = false;
    if (!m_spellChecking) {
        if (!m_misspellings.isEmpty()) {
            m_misspellings.clear();
            update();
        }
        return;
    }
    const QString text = m_engine.textStorage().string();
    if (text.size() <= inlineSpellLimit) {
        m_misspellings = SpellChecker::shared().misspellings(text);
        update();
        return;
    }
    m_spellPending = true;
    // A long note is checked on a worker; only the newest result is shown.
    if (!m_spellPool) {
        m_spellPool = std::make_unique<QThreadPool>();
        m_spellPool->setMaxThreadCount(1);
    }
    Scheduler& scheduler = m_scheduler;
    std::weak_ptr<const void> alive = m_lifetime.token();
    m_spellPool->start([this, text, generation, alive, &scheduler] {
        QList<SpellChecker::Misspelling> found = SpellChecker::shared().misspellings(text);
        scheduler.post(alive, [this, generation, found = std::move(found)] {
            if (generation != m_spellGeneration)
                return;
            m_spellPending = false;
            // Edits made meanwhile are in no result yet: the text is checked again.
            if (std::exchange(m_editedWhileChecking, false)) {
                checkSpelling();
                return;
            }
            m_misspellings = found;
            update();
        });
    });
}

void NoteSpelling::spellingEdited(TextRange edited, qsizetype delta)
{
    if (!m_spellChecking)
        return;
    // A check still running off the main thread is of older text; one more
    // follows it, rather than one per key.
    if (m_spellPending) {
        m_editedWhileChecking = true;
        return;
    }
    // Paragraphs are checked on their own, so only those the edit touched
    // are checked again; the words after them move with the text.
    const qsizetype start = m_engine.paragraphRange(edited.location).location;
    const qsizetype end
        = std::max(m_engine.paragraphRange(edited.location).end(), m_engine.paragraphRange(edited.end()).end());
    if (end - start > inlineSpellLimit) {
        checkSpelling();
        return;
    }
    const qsizetype oldEnd = end - delta;
    QList<SpellChecker::Misspelling> found;
    found.reserve(m_misspellings.size());
    qsizetype after = 0;
    while (after < m_misspellings.size() && m_misspellings[after].range.end() <= start)
        found.append(m_misspellings[after++]);
    for (SpellChecker::Misspelling miss :
        SpellChecker::shared().misspellings(m_engine.textStorage().string().mid(start, end - start))) {
        miss.range.location += start;
        found.append(std::move(miss));
    }
    for (; after < m_misspellings.size(); ++after) {
        SpellChecker::Misspelling miss = m_misspellings[after];
        if (miss.range.location < oldEnd)
            continue;
        miss.range.location += delta;
        found.append(std::move(miss));
    }
    m_misspellings = std::move(found);
    update();
}

void NoteSpelling::waitForSpelling()
{
    if (m_spellPool)
        m_spellPool->waitForDone();
}

bool NoteSpelling::isChecked(TextRange range) const
{
    // Judged when shown, so a word made code or a link loses its mark at once.
    for (qsizetype i = range.location; i < range.end(); ++i) {
        if (isCode(i) || m_engine.link(i))
            return false;
    }
    return true;
}

bool NoteSpelling::isIgnored(const QString& word) const
{
    const auto found = m_ignoredWords.constFind(m_view.noteID.value_or(QString()));
    return (found != m_ignoredWords.cend() && found->contains(word))
        || SpellChecker::shared().wasLearnt(word);
}

QList<SpellChecker::Misspelling> NoteSpelling::shownMisspellings(std::optional<TextRange> within) const
{
    const QString& text = m_engine.textStorage().string();
    const TextRange selection = m_engine.selectedRange();
    const bool typing = selection.length == 0 && m_typedAt == selection.location && m_view.hasFocus();
    QList<SpellChecker::Misspelling> shown;
    for (const SpellChecker::Misspelling& miss : m_misspellings) {
        if (within && (miss.range.end() < within->location || miss.range.location > within->end()))
            continue;
        // Results from before the latest edit may point at other text.
        if (text.mid(miss.range.location, miss.range.length) != miss.word || isIgnored(miss.word)
            || !isChecked(miss.range))
            continue;
        // The word being typed is judged once a space or a mark ends it.
        if (typing && selection.location > miss.range.location && selection.location <= miss.range.end())
            continue;
        shown.append(miss);
    }
    return shown;
}

std::optional<SpellChecker::Misspelling> NoteSpelling::misspellingAt(qsizetype index) const
{
    for (const SpellChecker::Misspelling& miss : m_misspellings) {
        const bool current
            = m_engine.textStorage().string().mid(miss.range.location, miss.range.length) == miss.word;
        if (current && !isIgnored(miss.word) && index >= miss.range.location && index <= miss.range.end()
            && isChecked(miss.range))
            return miss;
    }
    return std::nullopt;
}

void NoteSpelling::drawMisspellings(QPainter& painter, TextRange visible, QPointF origin)
{
    const std::optional<QColor> red = Theme::textColor(u"red");
    if (m_misspellings.isEmpty() || !red)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(*red, 1.1));
    painter.setBrush(Qt::NoBrush);
    for (const SpellChecker::Misspelling& miss : shownMisspellings(visible)) {
        for (const QRectF& rect : m_view.layoutManager().rects(miss.range)) {
            const QRectF r = rect.translated(origin);
            const qreal y = r.bottom() - 2;
            QPainterPath wave(QPointF(r.left(), y));
            constexpr qreal step = 2;
            bool up = true;
            for (qreal x = r.left() + step; x <= r.right() + 0.01; x += step, up = !up)
                wave.lineTo(x, up ? y - 1.5 : y);
            painter.drawPath(wave);
        }
    }
    painter.restore();
}

std::vector<MenuEntry> NoteSpelling::menuEntries()
{
    const TextRange selection = m_engine.selectedRange();
    if (!m_spellChecking || !m_engine.isEditable())
        return {};
    const std::optional<SpellChecker::Misspelling> miss = misspellingAt(selection.location);
    if (!miss || (selection.length > 0 && selection != miss->range))
        return {};
    const TextRange paragraph = m_engine.paragraphRange(miss->range.location);
    const SpellChecker::Language language = SpellChecker::languageOf(
        QStringView(m_engine.textStorage().string()).mid(paragraph.location, paragraph.length));
    auto row = [](const QString& title, std::function<void()> action) {
        MenuRow r;
        r.title = title;
        r.action = std::move(action);
        return MenuEntry::makeRow(std::move(r));
    };
    std::vector<MenuEntry> entries;
    const QStringList guesses = SpellChecker::shared().suggestions(miss->word, language).mid(0, 5);
    for (const QString& guess : guesses) {
        entries.push_back(row(guess, [this, miss = *miss, guess] {
            if (m_engine.textStorage().string().mid(miss.range.location, miss.range.length) != miss.word)
                return;
            m_engine.replace(miss.range,
                AttributedString(guess, m_engine.textStorage().attributes(miss.range.location)),
                {miss.range.location + guess.size(), 0});
            m_engine.undoManager().setActionName(tr("Spelling Change"));
        }));
    }
    if (guesses.isEmpty()) {
        MenuRow none;
        none.title = tr("No Guesses Found");
        none.enabled = false;
        entries.push_back(MenuEntry::makeRow(std::move(none)));
    }
    entries.push_back(MenuEntry::separator());
    entries.push_back(row(tr("Ignore Spelling"), [this, word = miss->word] {
        m_ignoredWords[m_view.noteID.value_or(QString())].insert(word);
        update();
    }));
    entries.push_back(row(tr("Learn Spelling"), [this, word = miss->word, language] {
        SpellChecker::shared().learn(word, language);
        checkSpelling();
    }));
    entries.push_back(MenuEntry::separator());
    return entries;
}

void NoteSpelling::correctWordBefore(qsizetype end)
{
    if (!m_autoCorrect || !m_engine.isEditable())
        return;
    const QString& text = m_engine.textStorage().string();
    if (end <= 0 || end >= text.size())
        return;
    const TextRange paragraph = m_engine.paragraphRange(end);
    const QStringView words = QStringView(text).mid(paragraph.location, paragraph.length);
    const std::optional<TextRange> found = AutoCorrection::wordBefore(words, end - paragraph.location);
    if (!found)
        return;
    const qsizetype start = paragraph.location + found->location;
    for (qsizetype i = start; i < start + found->length; ++i) {
        if (isCode(i) || m_engine.link(i))
            return;
    }
    const QString word = text.mid(start, found->length);
    const QString note = m_view.noteID.value_or(QString());
    if (m_keptAsTyped.value(note).contains(word))
        return;
    const SpellChecker::Language language = SpellChecker::languageOf(words);
    if (SpellChecker::shared().isCorrect(word, language) != false)
        return;
    const std::optional<QString> correction
        = AutoCorrection::correction(word, SpellChecker::shared().suggestions(word, language));
    if (!correction)
        return;
    // Letter for letter where the lengths agree, so each keeps its own attributes.
    AttributedString corrected = m_engine.textStorage().substring({start, word.size()});
    if (correction->size() == word.size()) {
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != (*correction)[i])
                corrected.replace({i, 1}, QString((*correction)[i]));
        }
    } else {
        corrected = AttributedString(*correction, m_engine.textStorage().attributes(start));
    }
    TextRange caret = m_engine.selectedRange();
    if (caret.location >= start + word.size())
        caret.location += correction->size() - word.size();
    m_engine.replace({start, word.size()}, corrected, caret);
    if (m_engine.textStorage().string().mid(start, correction->size()) != *correction)
        return;
    m_engine.undoManager().setActionName(tr("Spelling Change"));
    m_correction = Correction {{start, correction->size()}, word, *correction, note,
        m_engine.undoManager().undoSerial().value_or(0), m_engine.editCount(), caret.location, true, true};
    m_correctionTimer.cancel();
    m_correctionTimer = m_scheduler.after(correctionShownFor, m_lifetime, [this] {
        if (m_correction && std::exchange(m_correction->shown, false))
            update();
    });
    update();
}

std::optional<TextRange> NoteSpelling::shownCorrection() const
{
    if (!m_correction || !m_correction->shown)
        return std::nullopt;
    const TextRange range = m_correction->range;
    if (m_engine.textStorage().string().mid(range.location, range.length) != m_correction->corrected)
        return std::nullopt;
    return range;
}

void NoteSpelling::drawCorrection(QPainter& painter, QPointF origin)
{
    const std::optional<TextRange> range = shownCorrection();
    if (!range)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::colors().accent;
    fill.setAlphaF(fill.alphaF() * 0.18);
    for (const QRectF& rect : m_view.layoutManager().rects(*range)) {
        const QRectF r = rect.translated(origin);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(r.adjusted(-1, 1, 1, -1), 3, 3);
        painter.fillRect(QRectF(r.left(), r.bottom() - 3, r.width(), 2), Theme::colors().accentInk);
    }
    painter.restore();
}

void NoteSpelling::followCorrection(TextRange edited, qsizetype delta)
{
    if (!m_correction)
        return;
    TextRange& range = m_correction->range;
    const qsizetype oldEnd = edited.end() - delta;
    if (oldEnd <= range.location)
        range.location += delta;
    else if (edited.location < range.end())
        m_correction->shown = false;
}

bool NoteSpelling::revertCorrection()
{
    if (!m_correction || !m_correction->revertible || m_correction->edits != m_engine.editCount()
        || m_engine.selectedRange() != TextRange {m_correction->caret, 0}
        || m_engine.undoManager().undoSerial() != m_correction->serial)
        return false;
    m_engine.undo();
    return true;
}

void NoteSpelling::undone(std::optional<quint64> serial)
{
    if (!m_correction || serial != m_correction->serial || m_engine.undoManager().undoSerial() == serial)
        return;
    // Put back as typed, the word stays so in this note.
    m_keptAsTyped[m_correction->note].insert(m_correction->typed);
    m_correction.reset();
    update();
}

QString NoteSpelling::substituted(const QString& text) const
{
    if (!m_smartPunctuation || text.size() != 1)
        return text;
    const TextRange selection = m_engine.selectedRange();
    const std::optional<QChar> before = selection.location > 0
        ? std::optional(m_engine.textStorage().string()[selection.location - 1])
        : std::nullopt;
    if (text == u"\"")
        return opensQuote(before) ? QStringLiteral("\u201C") : QStringLiteral("\u201D");
    if (text == u"'")
        return opensQuote(before) ? QStringLiteral("\u2018") : QStringLiteral("\u2019");
    return text;
}

bool NoteSpelling::isCode(qsizetype index) const
{
    if (index < 0 || index >= m_engine.textStorage().length())
        return false;
    return m_engine.block(m_engine.paragraphRange(index)).kind == BlockKind::mono
        || Typefaces::fromString(m_engine.textStorage().attributes(index).value(Keys::typeface).toString())
        == Typeface::mono;
}

bool NoteSpelling::isTypingCode() const
{
    return m_engine.block(m_engine.paragraphRange(m_engine.selectedRange().location)).kind == BlockKind::mono
        || Typefaces::fromString(m_engine.typingAttributes().value(Keys::typeface).toString())
        == Typeface::mono;
}

QString NoteSpelling::typedText(TextRange range) const
{
    const QString& text = m_engine.textStorage().string();
    QString typed = text.mid(range.location, range.length);
    // From the back, so the places in front stay where they are.
    QList<qsizetype> dashes = m_smartDashes;
    std::sort(dashes.begin(), dashes.end(), std::greater<>());
    for (const qsizetype at : dashes) {
        if (at >= range.location && at < range.end() && text[at] == QChar(0x2014))
            typed.replace(at - range.location, 1, QStringLiteral("--"));
    }
    return typed;
}

} // namespace velto
