#include "app/Editor/FloatingBarPresenter.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/FloatingFormatBar.h"
#include "core/Theme.h"

#include <QPointer>
#include <QScrollBar>

namespace velto {

FloatingBarPresenter::FloatingBarPresenter(EditorTextView& view, EditingEngine& engine)
    : m_view(view)
    , m_engine(engine)
{
}

void FloatingBarPresenter::update()
{
    const TextRange selection = m_engine.selectedRange();
    BarPlacement placement;
    placement.editable = m_engine.isEditable();
    placement.hasSelection = selection.length > 0;
    placement.objectSelected = placement.hasSelection && m_engine.selectedObjectParagraph().has_value();
    placement.mouseDown = m_view.isDraggingSelection();
    // The link field takes the bar's place while it is open.
    placement.ready = m_view.isVisible() && !m_view.linkField().editor();
    // What the find bar selects is not for formatting while it has the keyboard.
    if (m_view.finder().isOpen() && !m_view.hasFocus())
        placement.ready = false;
    const bool wanted = placement.editable && placement.hasSelection && !placement.objectSelected
        && !placement.mouseDown && placement.ready;
    if (wanted) {
        // Lines above the selection that were never drawn have estimated heights.
        m_view.layOutView();
        // Only the part in view: the lines of a long selection elsewhere are
        // never laid out for the bar.
        const QPointF origin = m_view.containerOrigin();
        const QRectF shown = QRectF(m_view.viewport()->rect()).translated(-origin);
        const TextRange inView = m_view.layoutManager().characterRange(shown);
        const qsizetype from = std::max(selection.location, inView.location);
        const qsizetype to = std::min(selection.end(), inView.end());
        if (to > from) {
            for (const QRectF& rect : m_view.layoutManager().rects({from, to - from})) {
                if (rect.bottom() > shown.top() && rect.top() < shown.bottom())
                    placement.selectionRects.append(rect.translated(origin));
            }
        }
    }
    // A selection scrolled out of view takes the bar along; scrolling back brings it.
    m_barOutOfView = wanted && placement.selectionRects.isEmpty();
    if (placement.selectionRects.isEmpty()) {
        hide();
        return;
    }
    if (!m_bar) {
        QPointer<EditorTextView> self(&m_view);
        m_bar = new FloatingFormatBar([self]() -> EditorTextView* { return self.data(); }, m_view.viewport());
        m_bar->hide();
        // A selection made during the fade turns it back, so a fade that
        // runs out always ends hidden: nothing of the bar stays drawn.
        m_bar->onFadedOut = [bar = m_bar] { bar->hide(); };
    }
    if (formatModel)
        m_bar->setModel(formatModel);
    else
        m_bar->setState(m_view.formatter().state());
    m_bar->setNoteDark(Theme::isDark());
    const bool wasHidden = m_bar->isHidden();
    m_bar->show();
    m_bar->adjustSize();
    placement.size = m_bar->size();
    placement.boundsWidth = m_view.viewport()->width();
    placement.visible = QRectF(m_view.viewport()->rect());
    placement.containerX = m_view.containerOrigin().x();
    const std::optional<QRectF> frame = floatingBarFrame(placement);
    m_bar->setGeometry(frame->toRect());
    m_bar->raise();
    if (wasHidden && m_view.window()->isVisible() && !Motion::reduceMotion(&m_view)) {
        m_bar->fadeTo(0, std::nullopt);
        m_bar->fadeTo(1, Motion::Curve::easeOut(FloatingFormatBar::showDuration));
    } else {
        m_bar->fadeTo(1, std::nullopt);
    }
}

void FloatingBarPresenter::hide()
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
    if (m_view.window()->isVisible() && !Motion::reduceMotion(&m_view))
        m_bar->fadeTo(0, Motion::Curve::easeInOut(FloatingFormatBar::hideDuration));
    else
        m_bar->hide();
}

void FloatingBarPresenter::follow()
{
    if (m_bar && (!m_bar->isHidden() || m_barOutOfView) && m_view.layoutManager().isInSync())
        update();
}

} // namespace velto
