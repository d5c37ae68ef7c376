#include "app/Editor/EditorTextView.h"
#include "app/Editor/FloatingFormatBar.h"
#include "core/Theme.h"

#include <QPointer>
#include <QScrollBar>

namespace velto {

void EditorTextView::updateFloatingBar()
{
    const TextRange selection = selectedRange();
    BarPlacement placement;
    placement.editable = m_editable;
    placement.hasSelection = selection.length > 0;
    placement.objectSelected = placement.hasSelection && selectedObjectParagraph().has_value();
    placement.mouseDown = m_dragging;
    // The link field takes the bar's place while it is open.
    placement.ready = isVisible() && !m_linkHost;
    // What the find bar selects is not for formatting while it has the keyboard.
    if (isFinding() && !hasFocus())
        placement.ready = false;
    const bool wanted = placement.editable && placement.hasSelection && !placement.objectSelected
        && !placement.mouseDown && placement.ready;
    if (wanted) {
        // Lines above the selection that were never drawn have estimated heights.
        layOutView();
        // Only the part in view: the lines of a long selection elsewhere are
        // never laid out for the bar.
        const QPointF origin = containerOrigin();
        const QRectF shown = QRectF(viewport()->rect()).translated(-origin);
        const TextRange inView = m_layout->characterRange(shown);
        const qsizetype from = std::max(selection.location, inView.location);
        const qsizetype to = std::min(selection.end(), inView.end());
        if (to > from) {
            for (const QRectF& rect : m_layout->rects({from, to - from})) {
                if (rect.bottom() > shown.top() && rect.top() < shown.bottom())
                    placement.selectionRects.append(rect.translated(origin));
            }
        }
    }
    // A selection scrolled out of view takes the bar along; scrolling back brings it.
    m_barOutOfView = wanted && placement.selectionRects.isEmpty();
    if (placement.selectionRects.isEmpty()) {
        hideFloatingBar();
        return;
    }
    if (!m_bar) {
        QPointer<EditorTextView> self(this);
        m_bar = new FloatingFormatBar([self]() -> EditorTextView* { return self.data(); }, viewport());
        m_bar->hide();
        // A selection made during the fade turns it back, so a fade that
        // runs out always ends hidden: nothing of the bar stays drawn.
        m_bar->onFadedOut = [this] { m_bar->hide(); };
    }
    if (formatModel)
        m_bar->setModel(formatModel);
    else
        m_bar->setState(formatState());
    m_bar->setNoteDark(Theme::isDark());
    const bool wasHidden = m_bar->isHidden();
    m_bar->show();
    m_bar->adjustSize();
    placement.size = m_bar->size();
    placement.boundsWidth = viewport()->width();
    placement.visible = QRectF(viewport()->rect());
    placement.containerX = containerOrigin().x();
    const std::optional<QRectF> frame = floatingBarFrame(placement);
    m_bar->setGeometry(frame->toRect());
    m_bar->raise();
    if (wasHidden && window()->isVisible() && !Motion::reduceMotion()) {
        m_bar->fadeTo(0, std::nullopt);
        m_bar->fadeTo(1, Motion::Curve::easeOut(FloatingFormatBar::showDuration));
    } else {
        m_bar->fadeTo(1, std::nullopt);
    }
}

void EditorTextView::hideFloatingBar()
{
    // The rows live in the model, which may have them open before any bar shows.
    if (formatModel) {
        formatModel->setColorsOpen(false);
        formatModel->setFontsOpen(false);
    }
    if (!m_bar)
        return;
    m_bar->closeRows();
    if (m_bar->isHidden())
        return;
    if (window()->isVisible() && !Motion::reduceMotion())
        m_bar->fadeTo(0, Motion::Curve::easeInOut(FloatingFormatBar::hideDuration));
    else
        m_bar->hide();
}

void EditorTextView::followFloatingBar()
{
    if (m_bar && (!m_bar->isHidden() || m_barOutOfView) && m_layout->isInSync())
        updateFloatingBar();
}

} // namespace velto
