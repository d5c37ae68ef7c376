#include "app/Editor/FindBar.h"

#include "app/Editor/EditorTextView.h"
#include "app/Kit/BarIcon.h"
#include "app/Kit/Paint.h"
#include "app/Kit/SearchHighlight.h"
#include "app/Kit/VeltoTextField.h"
#include "core/Theme.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace velto {

namespace {

bool isMark(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
        || category == QChar::Mark_Enclosing;
}

} // namespace

QList<TextRange> NoteFind::matches(QStringView text, const QString& query)
{
    QList<TextRange> found;
    Search search(text, query);
    search.step(text.size(), found);
    return found;
}

NoteFind::Search::Search(QStringView text, const QString& query)
    : m_text(text)
    , m_finder(text, query)
{
}

bool NoteFind::Search::step(qsizetype units, QList<TextRange>& found)
{
    m_ranges.clear();
    const bool more = m_finder.step(units, m_ranges);
    for (const SearchHighlight::Range& range : m_ranges) {
        // A character that folds to several letters could hold two; the
        // steps rely on occurrences that never overlap.
        if (!found.isEmpty() && range.start < found.last().end())
            continue;
        // Accents written after their letter go with it, so replacing the
        // selection leaves none behind.
        qsizetype end = range.start + range.length;
        while (end < m_text.size() && isMark(m_text.at(end)))
            ++end;
        found.append({range.start, end - range.start});
    }
    return more;
}

qsizetype NoteFind::nearest(const QList<TextRange>& matches, qsizetype from)
{
    if (matches.isEmpty())
        return -1;
    const auto at = std::lower_bound(matches.begin(), matches.end(), from,
        [](const TextRange& match, qsizetype value) { return match.location < value; });
    return at == matches.end() ? 0 : at - matches.begin();
}

qsizetype NoteFind::step(const QList<TextRange>& matches, TextRange selection, bool forward)
{
    if (matches.isEmpty())
        return -1;
    if (forward)
        return nearest(matches, selection.end());
    const auto after = std::lower_bound(matches.begin(), matches.end(), selection.location,
        [](const TextRange& match, qsizetype value) { return match.location < value; });
    return after == matches.begin() ? matches.size() - 1 : (after - matches.begin()) - 1;
}

namespace {

constexpr qreal fieldWidth = 280;
constexpr qreal gap = 6;

bool isFindKey(const QKeyEvent* key, bool& forward)
{
    const bool shifted = key->modifiers().testFlag(Qt::ShiftModifier);
    if (key->matches(QKeySequence::FindNext) || key->matches(QKeySequence::FindPrevious)) {
        forward = key->matches(QKeySequence::FindNext);
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        forward = !shifted;
        return true;
    }
    return false;
}

} // namespace

FindBar::FindBar(EditorTextView& view)
    : QWidget(&view)
    , m_view(view)
{
    setAutoFillBackground(false);
    m_field = new VeltoField(tr("Find in Note"), false, this);
    m_field->setAccessibleName(tr("Find in Note"));
    m_field->onTextChange = [this](const QString&) { queryChanged(); };
    m_field->editor()->installEventFilter(this);
    m_previous = new BarIcon(
        u"chevron.up"_s, tr("Previous match"), [this] { advance(false); }, this);
    m_next = new BarIcon(
        u"chevron.down"_s, tr("Next match"), [this] { advance(true); }, this);
    m_close = new BarIcon(
        u"xmark"_s, tr("Done"), [this] { close(); }, this);
    // The buttons act for the field; the keyboard stays in it.
    for (QWidget* button :
        {static_cast<QWidget*>(m_previous), static_cast<QWidget*>(m_next), static_cast<QWidget*>(m_close)})
        button->setFocusPolicy(Qt::NoFocus);
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
    hide();
}

QString FindBar::query() const
{
    return m_field->text();
}

void FindBar::setQuery(const QString& query)
{
    m_field->setText(query);
}

void FindBar::open()
{
    if (!m_open) {
        m_open = true;
        m_anchor = m_view.engine().selectedRange().location;
        m_view.setFindBarShown(true);
        show();
        raise();
        // A query kept from before marks its occurrences but moves nothing
        // until it is typed on or stepped through.
        m_telling = true;
        search(m_anchor, false);
    }
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->editor()->selectAll();
}

void FindBar::close(bool returnFocus)
{
    if (!m_open)
        return;
    m_open = false;
    m_telling = false;
    m_toldCount.clear();
    ++m_generation;
    m_search.reset();
    m_searched = QString();
    hide();
    m_view.layoutManager().setFoundRanges({}, -1);
    m_view.setFindBarShown(false);
    if (returnFocus)
        m_view.setFocus(Qt::OtherFocusReason);
}

void FindBar::advance(bool forward)
{
    const qsizetype index = NoteFind::step(m_matches, m_view.engine().selectedRange(), forward);
    if (index < 0)
        return;
    m_anchor = m_matches.at(index).location;
    m_telling = true;
    goTo(index);
    if (!isSearching())
        tellCount();
}

void FindBar::textChanged()
{
    search(m_view.engine().selectedRange().location, false);
}

void FindBar::queryChanged()
{
    if (!m_open)
        return;
    m_telling = true;
    search(m_anchor, true);
}

void FindBar::search(qsizetype from, bool select)
{
    ++m_generation;
    m_search.reset();
    m_searched = m_view.engine().textStorage().string();
    m_search.emplace(m_searched, query());
    m_matches.clear();
    m_current = -1;
    m_from = from;
    m_select = select;
    searchOn();
}

// One slice: a short note is searched whole at once, a long one a slice a
// turn, its marks and count growing as it goes. The occurrence to show is
// the first at or after where the search started as soon as it is found,
// else the first of all once the whole note is searched.
void FindBar::searchOn()
{
    // The marks share the list: they let go of it while it grows, so that a
    // slice costs what it finds, not a copy of all found before.
    const qsizetype marked = m_matches.size();
    if (marked > 0)
        m_view.layoutManager().releaseFoundRanges();
    // A slice ends early once it has found searchMatches: each costs more
    // than a character does, and a note of list items is half matches for "a".
    bool more = true;
    for (qsizetype searched = 0; more && searched < searchSlice && m_matches.size() - marked < searchMatches;
         searched += searchStep)
        more = m_search->step(searchStep, m_matches);
    if (m_current < 0 && !m_matches.isEmpty()) {
        const qsizetype nearest = NoteFind::nearest(m_matches, m_from);
        if (nearest > 0 || m_matches.first().location >= m_from || !more)
            m_current = nearest;
    }
    if (!more) {
        m_search.reset();
        m_searched = QString();
    }
    showMarks(marked);
    if (m_select && m_current >= 0) {
        m_select = false;
        goTo(m_current);
    }
    layOut();
    update();
    if (!more)
        tellCount();
    if (more) {
        m_view.scheduler().post(this, [this, generation = m_generation] {
            if (generation == m_generation && m_search)
                searchOn();
        });
    }
}

void FindBar::goTo(qsizetype index)
{
    m_current = index;
    const TextRange match = m_matches.at(index);
    m_view.engine().setSelectedRange(match);
    m_view.scrollRangeToVisible(match);
    showMarks();
    update();
}

void FindBar::showMarks(qsizetype marked)
{
    m_view.layoutManager().setFoundRanges(m_open ? m_matches : QList<TextRange>(), m_current, marked);
    m_previous->setEnabled(!m_matches.isEmpty());
    m_next->setEnabled(!m_matches.isEmpty());
}

void FindBar::tellCount()
{
    if (!m_telling || !m_open)
        return;
    m_telling = false;
    const QString count = countText();
    if (count == std::exchange(m_toldCount, count) || count.isEmpty())
        return;
    m_view.announce(count);
}

QString FindBar::countText() const
{
    if (query().isEmpty())
        return {};
    if (m_matches.isEmpty())
        return tr("No matches");
    return tr("%1 of %Ln match(es)", nullptr, int(m_matches.size())).arg(QLocale().toString(m_current + 1));
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field->editor() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        bool forward = true;
        if (isFindKey(key, forward)) {
            advance(forward);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

// Inside the text column, so the bar lines up with the note under it.
void FindBar::layOut()
{
    const qreal inset = EditorTextView::horizontalInset(width());
    const qreal left = inset;
    const qreal right = width() - inset;
    const qreal button = m_next->sizeHint().width();
    const qreal top = (barHeight - VeltoField::height) / 2.0;
    const QString count = countText();
    const qreal countWidth
        = count.isEmpty() ? 0 : std::ceil(QFontMetricsF(Paint::systemFont(12)).horizontalAdvance(count));
    const qreal room = right - left - (countWidth + gap * 2) - (button * 3 + gap * 3);
    const qreal field = std::clamp(room, 80.0, fieldWidth);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    auto place = [&](QWidget* widget, qreal x, qreal w, qreal h) {
        const QRectF box(rtl ? width() - x - w : x, (barHeight - h) / 2.0, w, h);
        widget->setGeometry(box.toRect());
    };
    qreal x = left;
    place(m_field, x, field, VeltoField::height);
    x += field + gap * 2;
    m_countBox = QRectF(rtl ? width() - x - countWidth : x, top, countWidth, VeltoField::height);
    x += countWidth + (countWidth > 0 ? gap * 2 : 0);
    place(m_previous, x, button, button);
    place(m_next, x + button, button, button);
    place(m_close, right - button, button, button);
}

void FindBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::paper());
    painter.fillRect(QRectF(0, barHeight - 1, width(), 1), Theme::hairline());
    const QString count = countText();
    if (count.isEmpty())
        return;
    // Measured without the device, drawn on it: the last letter may need a pixel more.
    painter.setFont(Paint::systemFont(12));
    painter.setPen(m_matches.isEmpty() ? Theme::inkTertiary() : Theme::inkSecondary());
    painter.drawText(m_countBox, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextDontClip, count);
}

} // namespace velto
