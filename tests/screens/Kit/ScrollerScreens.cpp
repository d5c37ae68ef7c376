/*
 * Pictures two scroll areas side by side over the same long list, one just scrolled and one with
 * the pointer on its scroller. The screen builds and shows the board, scrolls both areas, sends an
 * enter event, advances its own clock a little and then grabs.
 */
#include "Screens.h"

#include "app/Kit/Motion.h"
#include "app/Kit/Paint.h"
#include "app/Kit/VeltoScroller.h"
#include "core/Theme.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace velto {
namespace {

// Forty lines of a list, drawn on the paper.
class Lines : public QWidget {
public:
    // Forty lines of 30 make 1200; the last hairline sits at 30 * 39 + 29 = 1199, the bottom row.
    Lines() { resize(220, 40 * 30); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Theme::paper());
        p.setFont(Paint::systemFont(13.5));
        for (int i = 0; i < 40; ++i) {
            p.setPen(Theme::ink());
            p.drawText(QPointF(16, 30 * i + 20), QStringLiteral("Note %1").arg(i + 1));
            p.fillRect(QRectF(16, 30 * i + 29, 188, 1), Theme::hairline());
        }
    }
};

VELTO_SCREEN(scroller)
{
    ManualScheduler clock;
    const MotionContext motion(clock);
    QWidget board;
    motion.attach(&board);
    board.setAutoFillBackground(true);
    QPalette palette = board.palette();
    palette.setColor(QPalette::Window, Theme::paper());
    board.setPalette(palette);
    auto* row = new QHBoxLayout(&board);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(20);
    std::vector<QScrollArea*> areas;
    for (int i = 0; i < 2; ++i) {
        auto* area = new QScrollArea;
        area->setFrameShape(QFrame::NoFrame);
        area->setWidget(new Lines);
        area->setFixedSize(220, 260);
        VeltoScrollers::install(area);
        row->addWidget(area);
        areas.push_back(area);
    }
    board.resize(520, 300);
    // Hidden widgets get their resize events when shown, and a scroll bar clamps values to its
    // range. The areas must be laid out before scrolling: 1200 of content in 260 leaves 940,
    // enough for 240 and 700.
    board.show();
    // Left: just scrolled; right: scrolled further with the pointer on the knob.
    areas[0]->verticalScrollBar()->setValue(240);
    areas[1]->verticalScrollBar()->setValue(700);
    auto* hovered = areas[1]->findChild<VeltoScroller*>();
    QEnterEvent enter(QPointF(6, 6), QPointF(6, 6), QPointF(6, 6));
    QCoreApplication::sendEvent(hovered, &enter);
    // A short step, taken after the scrolling and the enter event so that both have begun to show.
    clock.advance(0.3);
    QImage image = screens::grab(board);
    board.hide();
    return image;
}

} // namespace
} // namespace velto
