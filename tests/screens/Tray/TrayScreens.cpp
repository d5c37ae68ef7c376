#include "SampleApp.h"

#include "app/Kit/Motion.h"
#include "app/Kit/WindowLocale.h"
#include "app/Views/Tray/TrayPanel.h"

#include <QApplication>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velto::screens {
namespace {

QImage panel(bool saved)
{
    SampleApp sample;
    TrayPanel view(*sample.app, sample.scheduler, stillMotion(), {});
    // Laid out in the interface's direction, as its window is.
    Format::applyLocale(&view);
    if (saved) {
        screens::reduceMotion(true);
        view.field()->setPlainText(u"Call the framer\nabout the blue print"_s);
        view.save();
        screens::reduceMotion(false);
    }
    view.field()->setPlainText(saved ? QString() : u"Pick up the"_s);
    view.adjustSize();
    return grab(view, view.sizeHint());
}

} // namespace

VELTO_SCREEN(tray_panel)
{
    return panel(false);
}

VELTO_SCREEN(arabic_tray_panel)
{
    return panel(false);
}

VELTO_SCREEN(tray_panel_saved)
{
    return panel(true);
}

// The empty field with the keyboard in it: the caret before the placeholder.
// Square corners, still bordered, as on a desktop whose windows cannot be see-through.
VELTO_SCREEN(tray_panel_empty_square)
{
    SampleApp sample;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new TrayPanel(*sample.app, sample.scheduler, stillMotion(), {}, &window);
    view->setRounded(false);
    layout->addWidget(view);
    window.show();
    QApplication::setActiveWindow(&window);
    view->focusField();
    window.adjustSize();
    return grab(window, window.sizeHint());
}

} // namespace velto::screens
