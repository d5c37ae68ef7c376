#pragma once

#include <QBackingStore>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QWidget>

namespace velto::test {

// What a shown window's backing store holds: its widgets painted as the
// desktop gets them, each through the painter a window gives it, at the
// window's own pixel ratio. A widget rendered into an image is painted
// another way: its painter starts with no direction of its own, where a
// window's starts in the application's, and named sides of text then differ
// in right to left.
inline QImage windowPixels(QWidget& widget)
{
    QWidget* window = widget.window();
    if (!window->isVisible())
        window->show();
    QCoreApplication::processEvents();
    window->repaint();
    QBackingStore* store = window->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return {};
    return static_cast<const QImage*>(device)->copy();
}

// Before the application is made: offscreen windows painted at two device
// pixels a point, as on a high-density screen (or at `factor`), on a screen large enough for
// any window (a window is never sized against a small default screen). The
// file describing the screen is written into folder, which must outlive the
// application. A platform other than offscreen is left alone.
inline void useDoubleDensityScreen(const QString& folder, int factor = 2)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen")
        return;
    const QString path = QDir(folder).filePath(QStringLiteral("screen.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 5120, "height": 3200,
        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    qputenv("QT_SCALE_FACTOR", QByteArray::number(factor));
}

} // namespace velto::test
