#include "app/Editor/InlineVideo.h"

#include "app/Editor/MediaImages.h"
#include "app/Editor/ObjectCell.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPainterPath>
#include <QUrl>
#include <QVideoWidget>

namespace velto {

InlineVideo::InlineVideo(const QString& path, const QString& file, qsizetype index, QWidget* viewport)
    : m_file(file), m_index(index)
{
    MediaImages::chooseBackend();
    m_player = std::make_unique<QMediaPlayer>();
    m_audio = std::make_unique<QAudioOutput>();
    m_view = std::make_unique<QVideoWidget>(viewport);
    m_player->setAudioOutput(m_audio.get());
    m_player->setVideoOutput(m_view.get());
    m_player->setSource(QUrl::fromLocalFile(path));
    m_view->show();
    m_player->play();
}

InlineVideo::~InlineVideo()
{
    m_player->stop();
    m_player->setVideoOutput(nullptr);
}

void InlineVideo::place(qsizetype index, const QRectF& rect)
{
    m_index = index;
    const QRect frame = rect.toAlignedRect();
    m_view->setGeometry(frame);
    // Rounded as the poster under it is.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, frame.width(), frame.height()), ObjectCell::cornerRadius, ObjectCell::cornerRadius);
    m_view->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

} // namespace velto
