#pragma once

#include "app/Kit/SearchHighlight.h"
#include "platform/AttributedString.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

namespace velto {

class BarIcon;
class EditorTextView;
class VeltoField;

// Where a typed query occurs in a note, and which occurrence comes next.
namespace NoteFind {

// Every occurrence of the query, ignoring case and diacritics, left to right,
// none overlapping another. An empty query occurs nowhere.
QList<TextRange> matches(QStringView text, const QString& query);

// The same occurrences found a slice of the text at a time. The text must
// outlive the search, unchanged.
class Search {
public:
    Search(QStringView text, const QString& query);
    // Looks through about `units` more of the text, appending what it found
    // to `found`; false once the whole text has been looked through.
    bool step(qsizetype units, QList<TextRange>& found);
    bool isDone() const { return m_finder.isDone(); }

private:
    QStringView m_text;
    SearchHighlight::Finder m_finder;
    QList<SearchHighlight::Range> m_ranges;
};
// The occurrence to show for a fresh query: the first that starts at or after
// `from`, else the first of all; -1 when there is none.
qsizetype nearest(const QList<TextRange>& matches, qsizetype from);
// The occurrence after the selection (the first starting at or after its
// end) or before it (the last starting before its start), going round at
// either end; -1 when there is none.
qsizetype step(const QList<TextRange>& matches, TextRange selection, bool forward);

} // namespace NoteFind

// The slim bar above a note's text that finds as one types: every occurrence
// is marked in the text, the current one is selected and scrolled into view.
// Return and F3 go to the next, with Shift to the previous; Escape closes it
// and leaves the keyboard in the text with the occurrence still selected.
// The count a query or a step comes to is announced to screen-reader users,
// who cannot see it drawn, once the note has been searched.
class FindBar final : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 44;
    // A long note is searched this many characters a turn of the event loop,
    // the rest after; a short one at once, unless it holds more matches than
    // a turn takes: a turn searches in steps of searchStep characters and
    // stops after the step that brings it to searchMatches.
    static constexpr qsizetype searchSlice = 256 * 1024;
    static constexpr qsizetype searchStep = 32 * 1024;
    static constexpr qsizetype searchMatches = 32 * 1024;

    explicit FindBar(EditorTextView& view);

    // Shows the bar with the keyboard in its field and the query selected.
    void open();
    // Puts the keyboard back into the text unless told not to.
    void close(bool returnFocus = true);
    bool isOpen() const { return m_open; }
    // Selects the next (or previous) occurrence after the selection.
    void advance(bool forward);
    // The note's text changed: the marks follow, the selection stays.
    void textChanged();

    QString query() const;
    void setQuery(const QString& query);
    // As far as the note has been searched; isSearching() until all of it.
    const QList<TextRange>& matches() const { return m_matches; }
    bool isSearching() const { return m_search.has_value(); }
    // The occurrence the count refers to; -1 when there is none.
    qsizetype current() const { return m_current; }
    // "2 of 5 matches", "No matches", or nothing while the query is empty.
    QString countText() const;
    VeltoField* field() const { return m_field; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void queryChanged();
    void search(qsizetype from, bool select);
    void searchOn();
    void goTo(qsizetype index);
    // The first `marked` occurrences are marked already, as they are.
    void showMarks(qsizetype marked = 0);
    void layOut();
    // Announces the count, when it changed, after the person's own query or step.
    void tellCount();

    EditorTextView& m_view;
    VeltoField* m_field;
    BarIcon* m_previous;
    BarIcon* m_next;
    BarIcon* m_close;
    QRectF m_countBox;
    QList<TextRange> m_matches;
    qsizetype m_current = -1;
    bool m_open = false;
    // Where a fresh query starts looking: the selection when the bar opened
    // or the occurrence last stepped to, so typing on refines in place.
    qsizetype m_anchor = 0;
    // The search under way: the text as it was when it began (shared with
    // the note's until either changes), where its occurrence to show starts
    // and whether to select it. A new search drops the one before.
    QString m_searched;
    std::optional<NoteFind::Search> m_search;
    qsizetype m_from = 0;
    bool m_select = false;
    quint64 m_generation = 0;
    // A query typed or a step taken waits to have its count told.
    bool m_telling = false;
    QString m_toldCount;
};

} // namespace velto
