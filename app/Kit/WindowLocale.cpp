/*
 * Sets a root widget's layout direction and locale, which Qt passes to its children.
 */
#include "app/Kit/WindowLocale.h"

#include "app/Model/Format.h"

#include <QWidget>

namespace velto {

void Format::applyLocale(QWidget* root)
{
    if (!root)
        return;
    root->setLayoutDirection(isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    root->setLocale(locale());
}

} // namespace velto
