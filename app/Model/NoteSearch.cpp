/*
 * Turns the search field's text into note ids and snippets. A changed text raises the generation
 * and sends a store search to the background; the hits are posted back and kept if no newer search
 * has begun meanwhile. Text with nothing to look for is answered at once, without the store.
 * begin() presents the field, and startsSearch() decides which key presses lead there.
 */
#include "app/Model/NoteSearch.h"

#include "app/Model/Application.h"
#include "platform/TextClasses.h"

#include <QTextBoundaryFinder>

namespace velto {

namespace {

// Spaces and tabs; line breaks count as text.
bool isBlank(char16_t c)
{
    return c == u'\t' || QChar::category(c) == QChar::Separator_Space;
}

} // namespace

NoteSearch::NoteSearch(Application& app, QObject* parent)
    : QObject(parent)
    , m_app(app)
{
}

bool NoteSearch::searching() const
{
    return !TextClasses::trimmed(m_text, isBlank).isEmpty();
}

void NoteSearch::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    search();
}

void NoteSearch::setPresented(bool shown)
{
    m_presented = shown;
}

void NoteSearch::setSnippets(const QHash<QString, QString>& snippets)
{
    if (m_snippets == snippets)
        return;
    m_snippets = snippets;
    Q_EMIT snippetsChanged();
}

void NoteSearch::search()
{
    const int generation = ++m_generation;
    // The blanks are trimmed for this test alone: the store gets the text as typed.
    if (!searching()) {
        // A search still running is stale from here on.
        m_answered = generation;
        // No order means no search, while a search without hits leaves an empty list.
        m_order.reset();
        setSnippets({});
        Q_EMIT resultsChanged();
        return;
    }
    // The worker uses both through plain pointers, so they must outlive the task.
    Store* store = &m_app.store();
    Scheduler* scheduler = &m_app.scheduler();
    // Made here, on the main thread, so the worker only copies it.
    const Scheduler::Context context(this);
    const QString text = m_text;
    m_app.background().start([this, store, scheduler, context, text, generation] {
        QList<SearchHit> hits = store->search(text, limit);
        scheduler->post(context, [this, generation, hits = std::move(hits)] {
            // Typing "a" and then "ab" makes generations 1 and 2: hits for 1 that come late fail
            // this test and change nothing.
            if (generation != m_generation)
                return;
            QStringList order;
            QHash<QString, QString> snippets;
            for (const SearchHit& hit : hits) {
                order.append(hit.id);
                if (!snippets.contains(hit.id))
                    snippets.insert(hit.id, hit.snippet);
            }
            m_answered = generation;
            m_order = order;
            // Comes after the order, so a slot on snippetsChanged() already reads the new one.
            setSnippets(snippets);
            Q_EMIT resultsChanged();
        });
    });
}

void NoteSearch::begin(const std::optional<QString>& text)
{
    if (text)
        setText(*text);
    m_selectsAll = !text.has_value();
    setPresented(true);
    // A count, not a flag: a second call gives a new value, so a field already shown is still
    // told.
    ++m_focusToken;
    Q_EMIT focusTokenChanged();
}

bool NoteSearch::startsSearch(const QString& text, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (text.isEmpty())
        return false;
    // An "e" with a combining accent is two units but one grapheme and passes; "ab" has its first
    // boundary at 1, not 2, and fails.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    if (graphemes.toNextBoundary() != text.size())
        return false;
    const char32_t first = text.at(0).isHighSurrogate() && text.size() > 1
        ? QChar::surrogateToUcs4(text.at(0), text.at(1))
        : text.at(0).unicode();
    const QChar::Category category = QChar::category(first);
    if (category == QChar::Other_Control || QChar::isSpace(first))
        return false;
    // Keys with no text of their own (arrows, function keys) may carry
    // private-use characters.
    if (first >= 0xF700 && first <= 0xF8FF)
        return false;
    return category != QChar::Separator_Line && category != QChar::Separator_Paragraph;
}

} // namespace velto
