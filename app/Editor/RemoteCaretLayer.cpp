/*
 * Draws other participants' selections and carets as small child widgets of the text view's
 * viewport, kept per peer ID and reused between layouts. A new cursor list or a moved text leads
 * to the same pass: widgets of peers no longer listed are deleted, then each cursor gets its
 * selection patches and its caret. Positions come from the view and its layout manager at that
 * moment, so the pass has to run again whenever the text moves.
 */
#include "app/Editor/RemoteCaretLayer.h"
#include "app/Editor/EditorTextView.h"

#include <QPainter>
#include <QSet>

namespace velto {

namespace {

// A participant's selection rectangle, in their colour.
class SelectionPatch final : public QWidget {
public:
    explicit SelectionPatch(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QColor fill;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 3, 3);
    }
};

} // namespace

RemoteCaretLayer::RemoteCaretLayer(EditorTextView& view, EditingEngine& engine, Scheduler& scheduler)
    : m_view(view)
    , m_engine(engine)
    , m_scheduler(scheduler)
{
}

void RemoteCaretLayer::setCursors(QList<RemoteCursor> cursors)
{
    m_cursors = std::move(cursors);
    layOut();
}

void RemoteCaretLayer::layOut()
{
    // An empty cursor list alone is not enough to stop here: widgets left from the last list still
    // have to be deleted below.
    if (m_cursors.isEmpty() && m_caretViews.isEmpty() && m_selectionViews.isEmpty())
        return;
    QSet<QString> present;
    for (const RemoteCursor& cursor : m_cursors)
        present.insert(cursor.peerID);
    for (auto it = m_caretViews.begin(); it != m_caretViews.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        it = m_caretViews.erase(it);
    }
    for (auto it = m_selectionViews.begin(); it != m_selectionViews.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        qDeleteAll(it.value());
        it = m_selectionViews.erase(it);
    }
    for (const RemoteCursor& cursor : m_cursors) {
        // Selection first: new patches raise themselves, and the caret raised after them ends up
        // above this participant's patches.
        layOutSelection(cursor);
        const std::optional<QRectF> caret = m_view.caretRect(cursor.location);
        if (!caret)
            continue;
        // A peer seen for the first time gets a null entry here, filled through the reference.
        RemoteCaretView*& view = m_caretViews[cursor.peerID];
        if (!view) {
            view = new RemoteCaretView(m_scheduler, m_view.viewport());
            view->show();
        }
        view->raise();
        view->configure(cursor, *caret);
    }
}

void RemoteCaretLayer::layOutSelection(const RemoteCursor& cursor)
{
    QList<QWidget*>& views = m_selectionViews[cursor.peerID];
    QList<QRectF> rects;
    const qsizetype length = m_engine.textStorage().length();
    // With no text the upper bound below would be -1, under the lower bound, which std::clamp does
    // not allow.
    if (cursor.length > 0 && length > 0) {
        // Never over the final newline.
        const qsizetype start = std::clamp<qsizetype>(cursor.location, 0, length - 1);
        // In a text of 10, a cursor at 7 with length 5 gives 7 to 9, leaving out the character at
        // 9.
        const qsizetype end = std::clamp<qsizetype>(cursor.location + cursor.length, 0, length - 1);
        if (end > start) {
            for (const QRectF& rect : m_view.layoutManager().rects({start, end - start}))
                rects.append(rect.translated(m_view.containerOrigin()));
        }
    }
    // Patches are matched to rectangles by count alone; which one covers which line does not
    // matter, since each gets its colour and place anew below.
    while (views.size() > rects.size())
        delete views.takeLast();
    while (views.size() < rects.size()) {
        auto* patch = new SelectionPatch(m_view.viewport());
        patch->show();
        patch->raise();
        views.append(patch);
    }
    QColor fill = RemoteCarets::color(cursor.color);
    fill.setAlphaF(RemoteCarets::selectionAlpha);
    for (qsizetype i = 0; i < rects.size(); ++i) {
        auto* patch = static_cast<SelectionPatch*>(views[i]);
        patch->fill = fill;
        patch->setGeometry(rects[i].toAlignedRect());
        // A patch that keeps its geometry would not repaint for a new colour by itself.
        patch->update();
    }
}

} // namespace velto
