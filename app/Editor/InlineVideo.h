#pragma once

#include "app/Editor/MediaModule.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>

class QWidget;

namespace velto {

// The player's controls along the bottom of a playing video: play and
// pause, a scrubber with the time played, and full screen.
class VideoControls final : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(velto::VideoControls)

public:
    static constexpr qreal height = 36;
    static constexpr qreal inset = 8;

    // Where the parts go in controls of this size.
    struct Parts {
        QRectF play;
        QRectF track;
        QRectF time;
        QRectF fullScreen;
    };
    static Parts parts(QSizeF size);
    // The position a press on the track at x asks for, in milliseconds.
    static qint64 seekTo(qreal x, const QRectF& track, qint64 duration);
    // "m:ss", or "h:mm:ss" from an hour on.
    static QString timeText(qint64 milliseconds);

    VideoControls(VideoPlayer& player, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    VideoPlayer& m_player;
    bool m_scrubbing = false;
};

// A video playing over its object in the text, with its controls.
class InlineVideo {
public:
    // Starts playing; none when video cannot be played here (the media
    // module could not be loaded), and the poster stays as it is.
    static std::unique_ptr<InlineVideo> start(
        const QString& path, const QString& file, qsizetype index, QWidget* viewport);
    InlineVideo(std::unique_ptr<VideoPlayer> player, const QString& file, qsizetype index, QWidget* viewport);
    ~InlineVideo();

    VideoPlayer& player() { return *m_player; }
    QWidget& view();
    VideoControls& controls() { return *m_controls; }
    // The media file of the object it plays, by which it follows the object.
    const QString& file() const { return m_file; }
    qsizetype index() const { return m_index; }
    void place(qsizetype index, const QRectF& rect);

private:
    QString m_file;
    qsizetype m_index;
    std::unique_ptr<VideoPlayer> m_player;
    std::unique_ptr<VideoControls> m_controls;
};

} // namespace velto
