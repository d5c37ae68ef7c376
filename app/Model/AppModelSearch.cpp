/*
 * Runs the search as its text changes and fits the list, the open note and the selection to the
 * result. A change of text starts a store search on a background thread, and its hits are posted
 * back and applied only if no newer change has come since. Blank text skips the worker and drops
 * the results at once. Both paths end in finishSearchChange.
 */
#include "app/Model/AppModel.h"

#include "app/Model/AppCore.h"
#include "platform/TextClasses.h"

#include <QTextBoundaryFinder>

namespace velto {

using namespace Qt::StringLiterals;

namespace {

// Spaces and tabs; line breaks count as text.
bool isBlank(char16_t c)
{
    // Tab is a control character in Unicode, so the space category does not cover it; that
    // category does include others such as the no-break space.
    return c == u'\t' || QChar::category(c) == QChar::Separator_Space;
}

} // namespace

bool AppModel::searching() const
{
    return !TextClasses::trimmed(m_searchText, isBlank).isEmpty();
}

void AppModel::setSearchText(const QString& text)
{
    if (assign(m_searchText, text, &AppModel::searchTextChanged))
        searchChanged();
}

void AppModel::setSearchPresented(bool shown)
{
    assign(m_searchPresented, shown, &AppModel::searchPresentedChanged);
}

void AppModel::searchChanged()
{
    const int generation = ++m_searchGeneration;
    if (!searching()) {
        // A search still running is stale from here on.
        m_searchOrder.reset();
        assign(m_snippets, {}, &AppModel::snippetsChanged);
        finishSearchChange();
        return;
    }
    Store* store = &m_core.store();
    Scheduler* scheduler = &m_core.scheduler();
    // Made here, on the main thread, so the worker only copies it.
    const Scheduler::Context context(this);
    const QString text = m_searchText;
    m_core.background().start([this, store, scheduler, context, text, generation] {
        QList<SearchHit> hits = store->search(text, searchLimit);
        scheduler->post(context, [this, generation, hits = std::move(hits)] {
            // Typing "a" and then "ab" makes generations 1 and 2; hits for 1 that arrive late are
            // dropped here.
            if (generation != m_searchGeneration)
                return;
            QStringList order;
            QHash<QString, QString> snippets;
            for (const SearchHit& hit : hits) {
                order.append(hit.id);
                // An id that is hit more than once keeps the snippet of its first hit.
                if (!snippets.contains(hit.id))
                    snippets.insert(hit.id, hit.snippet);
            }
            m_searchOrder = order;
            assign(m_snippets, snippets, &AppModel::snippetsChanged);
            finishSearchChange();
        });
    });
}

void AppModel::finishSearchChange()
{
    // The rebuild comes first because both checks below read m_visibleIDs. The selection is
    // checked last, since closing the note can prune it or run a pending rebuild.
    animatedRebuildLocal();
    if (m_openID && !m_visibleIDs.contains(*m_openID))
        setOpenID(std::nullopt);
    if (!m_selectedID || !m_visibleIDs.contains(*m_selectedID))
        setSelectedID(m_visibleIDs.isEmpty() ? std::nullopt : std::optional(m_visibleIDs.first()));
}

void AppModel::beginSearch(const std::optional<QString>& text)
{
    if (text)
        setSearchText(*text);
    // Without a text the current one stays and is marked to be selected whole; a given text
    // replaces it and is not.
    assign(m_searchSelectsAll, !text.has_value(), &AppModel::searchSelectsAllChanged);
    setSearchPresented(true);
    ++m_searchFocusToken;
    Q_EMIT searchFocusTokenChanged();
}

bool AppModel::startsSearch(const QString& text, Qt::KeyboardModifiers modifiers)
{
    // Shift is not in the mask, so capital letters can start a search.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (text.isEmpty())
        return false;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // The first boundary lies at the end only for a single grapheme: "e" with a combining accent
    // passes (2 of 2), "ab" does not (1 of 2).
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
