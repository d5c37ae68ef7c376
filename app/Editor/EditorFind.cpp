/*
 * Opens and closes the find bar over the text view, building it on first use and keeping it for
 * later, with a top viewport margin as high as the bar so that it covers no text.
 */
#include "app/Editor/EditorTextView.h"
#include "app/Editor/FindBar.h"

namespace velto {

void EditorTextView::showFindBar()
{
    if (!m_findBar)
        m_findBar = new FindBar(*this);
    m_findBar->open();
}

void EditorTextView::closeFindBar()
{
    if (isFinding())
        m_findBar->close(false);
}

bool EditorTextView::isFinding() const
{
    return m_findBar && m_findBar->isOpen();
}

void EditorTextView::setFindBarShown(bool shown)
{
    setViewportMargins(0, shown ? FindBar::barHeight : 0, 0, 0);
    if (m_findBar)
        m_findBar->setGeometry(0, 0, width(), FindBar::barHeight);
    if (shown)
        hideFloatingBar();
}

} // namespace velto
