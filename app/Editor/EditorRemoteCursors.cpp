/*
 * Draws the carets and selections of other participants over the text, as child widgets of the
 * viewport kept by peer ID. A layout pass first removes the widgets of participants no longer
 * listed, then places a row of patches and a caret for each one that is. Places are worked out
 * from the current layout and scroll position, so the pass has to run again when either changes.
 * The caret measurements at the end serve any index in the text.
 */
#include "app/Editor/EditorTextView.h"

#include "core/Theme.h"
#include "platform/TextKeys.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QSet>

namespace velto {

namespace {

// A participant's selection rectangle, in their colour.
class SelectionPatch final : public QWidget {
public:
    explicit SelectionPatch(QWidget* parent) : QWidget(parent)
    {
        // Clicks go through the patch to the text under it.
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

RemoteCaretView* EditorTextView::caretView(const QString& peerID) const
{
    return m_caretViews.value(peerID);
}

void EditorTextView::layoutRemoteCursors()
{
    QSet<QString> present;
    for (const RemoteCursor& cursor : remoteCursors)
        present.insert(cursor.peerID);
    for (auto it = m_caretViews.begin(); it != m_caretViews.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        // erase hands back the next entry, so the loop steps on by itself only where nothing was
        // removed.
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
    for (const RemoteCursor& cursor : remoteCursors) {
        // Before the caret, which is raised afterwards and so stands above these patches.
        layoutSelection(cursor);
        const std::optional<QRectF> caret = caretRect(cursor.location);
        // A caret without a rectangle is not moved: a view it already has stays where it was, and
        // no new one is made.
        if (!caret)
            continue;
        RemoteCaretView*& view = m_caretViews[cursor.peerID];
        if (!view) {
            view = new RemoteCaretView(m_scheduler, viewport());
            view->show();
        }
        view->raise();
        view->configure(cursor, *caret);
    }
}

void EditorTextView::layoutSelection(const RemoteCursor& cursor)
{
    // Looked up even without a selection, so that patches left from an earlier one are taken away
    // below.
    QList<QWidget*>& views = m_selectionViews[cursor.peerID];
    QList<QRectF> rects;
    const qsizetype length = m_storage->length();
    if (cursor.length > 0 && length > 0) {
        // Never over the final newline.
        const qsizetype start = std::clamp<qsizetype>(cursor.location, 0, length - 1);
        // In a text of 10 characters, a cursor at 6 with length 8 is drawn from 6 to 9.
        const qsizetype end = std::clamp<qsizetype>(cursor.location + cursor.length, 0, length - 1);
        if (end > start) {
            for (const QRectF& rect : m_layout->rects({start, end - start}))
                rects.append(rect.translated(containerOrigin()));
        }
    }
    // Patches are used again from one pass to the next; only the difference in number is deleted
    // or made.
    while (views.size() > rects.size())
        delete views.takeLast();
    while (views.size() < rects.size()) {
        auto* patch = new SelectionPatch(viewport());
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
        // A new colour alone would not repaint a patch whose geometry stays the same.
        patch->update();
    }
}

std::optional<QRectF> EditorTextView::caretRect(qsizetype index)
{
    const qsizetype length = m_storage->length();
    if (length == 0)
        return std::nullopt;
    // A caret after the final newline stands at the end of the last paragraph.
    const qsizetype at = std::clamp<qsizetype>(index, 0, length - 1);
    if (!m_layout->lineFragment(at))
        return std::nullopt;
    const qreal x = m_layout->caretRect({at, Affinity::downstream}).left() + containerOrigin().x();
    const QVariant stored = m_storage->attributes(at).value(TextKeys::font);
    // Text without a stored font is measured with the body font.
    const QFont font = stored.canConvert<QFont>() ? stored.value<QFont>()
                                                  : Theme::font(BlockKind::body, false, false, false, std::nullopt);
    const auto [top, height] = caretBox(at, font);
    return QRectF(x, top, 2, height);
}

std::pair<qreal, qreal> EditorTextView::caretBox(qsizetype index, const QFont& font) const
{
    const std::optional<NoteLayoutManager::TextLine> line = m_layout->textLine(index, font);
    if (!line)
        return {0, 0};
    const QFontMetricsF metrics(font);
    // Ascent and descent are cut to the line: baseline 30, ascent 12 and descent 4 in a line from
    // 20 to 33 give 20 to 33, not 18 to 34.
    const qreal top = std::max(line->baseline - metrics.ascent(), line->top);
    const qreal bottom = std::min(line->baseline + metrics.descent(), line->bottom);
    return {top + containerOrigin().y(), std::max(bottom - top, 2.0)};
}

} // namespace velto
