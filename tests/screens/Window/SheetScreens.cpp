/*
 * Draws the export sheet and the image viewer over a painted note window. Each screen picks the
 * arguments and one of two helpers does the rest: it puts the overlay in a window of fixed size,
 * shows both, advances the still clock and grabs the window with its overlay. The viewer's helper
 * also waits for work on other threads, as the picture has to be in place before the grab.
 */
#include "Screens.h"

#include "app/Kit/Motion.h"
#include "app/Views/Window/ExportSheet.h"
#include "app/Views/Window/ImageViewer.h"
#include "core/Theme.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

// The note window's paper with a few lines of text, for the overlays to sit on.
class Window : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Theme::paperTexture());
        p.setPen(Theme::ink());
        QFont font = p.font();
        font.setPixelSize(22);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QPointF(48, 64), u"Weekend plan"_s);
        font.setPixelSize(14);
        font.setBold(false);
        p.setFont(font);
        // Baselines run from 104 to 390 in steps of 26, so all twelve lines fit in the height of
        // 480.
        for (int line = 0; line < 12; ++line)
            p.drawText(QPointF(48, 104 + 26 * line), u"Pack the passport, the maps and the charger for the trip."_s);
    }
};

QImage exportSheet(ExportSheet::Scope scope, ExportFormat format, Qt::LayoutDirection direction)
{
    screens::reduceMotion(true);
    Window window;
    // Set on the window rather than the sheet, since a child widget takes its parent's layout
    // direction.
    window.setLayoutDirection(direction);
    window.resize(720, 480);
    auto* sheet = new ExportSheet(std::move(scope), format, {}, &window);
    window.show();
    sheet->show();
    screens::stillClock().advance(2);
    const QImage image = screens::grab(window);
    window.hide();
    screens::reduceMotion(false);
    return image;
}

QImage imageViewer(const QString& path)
{
    screens::reduceMotion(true);
    Window window;
    window.resize(720, 480);
    auto* viewer = new ImageViewer(path, {}, &window);
    window.show();
    viewer->show();
    // Work in the global pool gets up to ten seconds to finish. What it posts back to this thread
    // is delivered only by an event loop, hence processEvents() next; the other way round, a late
    // result would miss the picture.
    QThreadPool::globalInstance()->waitForDone(10000);
    QCoreApplication::processEvents();
    screens::stillClock().advance(2);
    const QImage image = screens::grab(window);
    window.hide();
    screens::reduceMotion(false);
    return image;
}

} // namespace

VELTO_SCREEN(export_sheet_note)
{
    return exportSheet({u"A"_s}, ExportFormat::markdown, Qt::LeftToRight);
}

VELTO_SCREEN(export_sheet_all_text_rtl)
{
    return exportSheet({}, ExportFormat::text, Qt::RightToLeft);
}

VELTO_SCREEN(image_viewer_large)
{
    // The folder and its file are removed when this goes out of scope, which is after
    // imageViewer() has returned its image.
    QTemporaryDir dir;
    QImage picture(1600, 1000, QImage::Format_RGB32);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 0, 1000);
    sky.setColorAt(0, QColor(0x4A, 0x7F, 0xC1));
    sky.setColorAt(1, QColor(0xF2, 0xC1, 0x7D));
    p.fillRect(picture.rect(), sky);
    p.setBrush(QColor(0x2E, 0x4A, 0x32));
    p.setPen(Qt::NoPen);
    // The ellipse is centred below the picture: its top is at 1300 - 600 = 700, so only a cap 300
    // high shows as the hill.
    p.drawEllipse(QPointF(500, 1300), 900, 600);
    // Painting must be over before the image is saved.
    p.end();
    const QString path = dir.filePath(u"hills.png"_s);
    picture.save(path);
    return imageViewer(path);
}

VELTO_SCREEN(image_viewer_missing)
{
    return imageViewer(u"/nonexistent/picture.png"_s);
}

} // namespace velto
