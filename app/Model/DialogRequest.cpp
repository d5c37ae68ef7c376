/*
 * Works out a dialog's buttons and its Return key from the cancellable and destructive flags, so
 * that Return never falls on a cancel button that buttons() left out.
 */
#include "app/Model/DialogRequest.h"

namespace velto {

using Button = DialogRequest::Button;

QList<Button> DialogRequest::buttons() const
{
    if (cancellable)
        return {Button::cancel, Button::confirm};
    return {Button::confirm};
}

Button DialogRequest::returnButton() const
{
    return cancellable && destructive ? Button::cancel : Button::confirm;
}

} // namespace velto
