/*
 * Draws a note page twice, once under a toast reporting a failed save and once under the question
 * asked on quitting. Each screen sizes a page on the stack, makes the overlay its child and hands
 * the page to a shared helper that shows it, advances the still clock and grabs the image. Reduced
 * motion is a setting shared between screens, so each turns it on before building and off again
 * before returning.
 */
#include "Screens.h"

#include "app/Kit/DialogView.h"
#include "app/Kit/Motion.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Textures.h"
#include "app/Kit/ToastView.h"
#include "app/Model/Application.h"
#include "app/Views/Window/NotSavedMark.h"
#include "core/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velto {
namespace {

// An open note's page with its footer: the last edit, the words and the mark.
class NotePage : public QWidget {
public:
    NotePage()
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 10);
        // This stretch takes up the spare height and so pushes the footer to the bottom; the
        // stretches at both ends of the footer centre it.
        column->addStretch();
        auto* footer = new QHBoxLayout;
        footer->setSpacing(8);
        footer->addStretch();
        for (const QString& text : {QStringLiteral("Edited today at 10:24"), QStringLiteral("·"),
                 QStringLiteral("128 words"), QStringLiteral("·")}) {
            auto* label = new QLabel(text);
            label->setFont(Paint::systemFont(11.5, QFont::Medium));
            Paint::setTextColor(label, Theme::inkTertiary());
            footer->addWidget(label);
        }
        footer->addWidget(new NotSavedMark);
        footer->addStretch();
        column->addLayout(footer);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QPainterPath all;
        all.addRect(rect());
        Textures::paintTextured(p, all, Theme::paper(), 1);
        p.setPen(Theme::ink());
        p.setFont(Paint::systemFont(24, QFont::Bold));
        p.drawText(QPointF(64, 70), QStringLiteral("Trip to the coast"));
        p.setFont(Paint::systemFont(15));
        p.setPen(Theme::ink());
        // The box leaves 64 at either side: on a page 640 wide the text wraps at 512.
        p.drawText(QRectF(64, 96, width() - 128, 120), Qt::TextWordWrap,
            QStringLiteral("Passport, maps and chargers. Book the ferry before Friday and ask Sam about the tent."));
    }
};

QImage grabPage(QWidget& page)
{
    // Showing comes before the clock moves, so that whatever starts on show has time to pass
    // before the grab.
    page.show();
    screens::stillClock().advance(2);
    const QImage image = screens::grab(page);
    page.hide();
    return image;
}

} // namespace

VELTO_SCREEN(saving_failure_toast_and_mark)
{
    screens::reduceMotion(true);
    NotePage page;
    page.resize(640, 360);
    Toast toast;
    toast.message = SaveFailures::failureText({StoreFailure::Kind::readOnly, {}, {}}, true);
    toast.icon = QStringLiteral("exclamationmark.triangle");
    toast.actionTitle = LibraryLocation::showInFilesText();
    // The page is the parent and deletes the view when it leaves scope, so nothing here frees it.
    auto* view = new ToastView(toast, {}, {}, &page);
    // Centres the toast: a view 300 wide would go to x = 170. The width is read before the view is
    // shown, so this relies on the size it has from construction.
    view->move((640 - view->width()) / 2, 190);
    view->show();
    const QImage image = grabPage(page);
    screens::reduceMotion(false);
    return image;
}

VELTO_SCREEN(saving_quit_question)
{
    screens::reduceMotion(true);
    NotePage page;
    page.resize(640, 400);
    auto* dialog = new DialogView(QuitSequence::quitQuestion({}), {}, &page);
    dialog->show();
    const QImage image = grabPage(page);
    screens::reduceMotion(false);
    return image;
}

} // namespace velto
