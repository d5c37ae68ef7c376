/*
 * take records the window's focus widget if it lies outside the sheet; giveBack uses that record
 * once and clears it.
 */
#include "app/Kit/FocusReturn.h"

namespace velto {

void FocusReturn::take(QWidget* sheet)
{
    m_before = nullptr;
    QWidget* now = sheet->window()->focusWidget();
    if (now && now != sheet && !sheet->isAncestorOf(now))
        m_before = now;
}

void FocusReturn::giveBack(QWidget* sheet)
{
    QWidget* before = m_before;
    m_before = nullptr;
    QWidget* now = sheet->window()->focusWidget();
    if (now && now != sheet && !sheet->isAncestorOf(now))
        return;
    // A widget that has since been deleted, hidden, disabled or moved to another window is passed
    // over.
    if (before && before->isVisible() && before->isEnabled() && before->window() == sheet->window())
        before->setFocus(Qt::OtherFocusReason);
    else if (now)
        now->clearFocus();
}

} // namespace velto
