#pragma once

#include <QRectF>
#include <QString>

#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QVideoWidget;
class QWidget;

namespace velto {

// A video playing over its object in the text, with the player's own controls.
class InlineVideo {
public:
    InlineVideo(const QString& path, const QString& file, qsizetype index, QWidget* viewport);
    ~InlineVideo();

    QMediaPlayer& player() { return *m_player; }
    QVideoWidget& view() { return *m_view; }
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
};

} // namespace velto
