#pragma once

#include "app/Kit/FocusReturn.h"
#include "app/Kit/Lightbox.h"
#include "app/Kit/Motion.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

namespace velto {

class WindowModel;
class IconButton;

// One image over the whole window: a dark backdrop, the picture scaled down
// to fit (never up), and a close button in the top trailing corner. A click
// on the backdrop or the button, Escape or Space closes it; zoom and scroll
// gestures are swallowed. The file is decoded off the main thread.
class ImageViewer final : public QWidget {
    Q_OBJECT

public:
    ImageViewer(const QString& path, std::function<void()> close, QWidget* parent);

    // Shows the model's image over parent, or nothing when there is none. The
    // viewer follows the model: another image is loaded in its place, and it
    // goes away when the model no longer holds one.
    static ImageViewer* present(QWidget* parent, WindowModel& model);

    // Where a picture of imageSize sits in area: centred, shrunk with its
    // aspect ratio kept when it does not fit, else at its own size.
    static QRectF fitted(QSizeF imageSize, const QRectF& area);
    // The longest side a picture is decoded at; more is never shown.
    static constexpr int decodeSide = 4096;
    static constexpr int margin = 24;

    const QString& path() const { return m_path; }
    // Loads another file; the same one again changes nothing.
    void setPath(const QString& path);
    // Empty until the file is read, and when it cannot be.
    const QImage& image() const { return m_image; }
    bool isLoading() const { return m_loading; }
    QRectF pictureRect() const;
    IconButton* closeButton() const { return m_closeButton; }
    void close();
    // Fades out, then deletes itself.
    void leave();

    static inline const Motion::Curve fade = Lightbox::fade;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void load();
    void placeButton();

    QString m_path;
    std::function<void()> m_close;
    QImage m_image;
    bool m_loading = false;
    // Tells a finished read whether its file is still the one to show.
    quint64 m_generation = 0;
    IconButton* m_closeButton;
    Tween m_appear {this, 0};
    bool m_leaving = false;
    FocusReturn m_focusReturn;
};

} // namespace velto
