#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QVideoWidget;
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

    VideoControls(QMediaPlayer& player, QVideoWidget& view, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QMediaPlayer& m_player;
    QVideoWidget& m_view;
    bool m_scrubbing = false;
};

// A video playing over its object in the text, with its controls.
class InlineVideo {
public:
    InlineVideo(const QString& path, const QString& file, qsizetype index, QWidget* viewport);
    ~InlineVideo();

    QMediaPlayer& player() { return *m_player; }
    QVideoWidget& view() { return *m_view; }
    VideoControls& controls() { return *m_controls; }
    // The media file of the object it plays, by which it follows the object.
    const QString& file() const { return m_file; }
    qsizetype index() const { return m_index; }
    void place(qsizetype index, const QRectF& rect);

private:
    QString m_file;
    qsizetype m_index;
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_audio;
    std::unique_ptr<QVideoWidget> m_view;
    std::unique_ptr<VideoControls> m_controls;
};

} // namespace velto
