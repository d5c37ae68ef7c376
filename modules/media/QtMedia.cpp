// The media module: video through Qt Multimedia, its headers read with libavformat.
#include "app/Editor/MediaModule.h"

#include <QAudioOutput>
#include <QEventLoop>
#include <QFile>
#include <QMediaPlayer>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cmath>

namespace velto {

namespace {

class Player final : public VideoPlayer {
public:
    Player(const QString& path, QWidget* parent)
        : m_view(new QVideoWidget(parent))
    {
        m_player.setAudioOutput(&m_audio);
        m_player.setVideoOutput(m_view.data());
        const auto changed = [this] {
            if (onChange)
                onChange();
        };
        QObject::connect(&m_player, &QMediaPlayer::positionChanged, m_view.data(), changed);
        QObject::connect(&m_player, &QMediaPlayer::durationChanged, m_view.data(), changed);
        QObject::connect(&m_player, &QMediaPlayer::playbackStateChanged, m_view.data(), changed);
        m_player.setSource(QUrl::fromLocalFile(path));
        m_view->show();
    }
    ~Player() override
    {
        m_player.stop();
        m_player.setVideoOutput(nullptr);
        delete m_view.data();
    }

    QWidget& view() override { return *m_view; }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    bool isPlaying() const override { return m_player.playbackState() == QMediaPlayer::PlayingState; }
    qint64 position() const override { return m_player.position(); }
    qint64 duration() const override { return m_player.duration(); }
    void setPosition(qint64 milliseconds) override { m_player.setPosition(milliseconds); }
    bool isFullScreen() const override { return m_view->isFullScreen(); }
    void setFullScreen(bool on) override { m_view->setFullScreen(on); }

private:
    QMediaPlayer m_player;
    QAudioOutput m_audio;
    // Its parent may take it first.
    QPointer<QVideoWidget> m_view;
};

class Module final : public MediaModule {
public:
    QImage firstFrame(const QString& path, double timeout) const override
    {
        QEventLoop loop;
        QObject context;
        QMediaPlayer player;
        QVideoSink sink;
        QImage frame;
        player.setVideoSink(&sink);
        // The sink reports frames on the decoder's thread; the context brings them here.
        QObject::connect(&sink, &QVideoSink::videoFrameChanged, &context, [&](const QVideoFrame& videoFrame) {
            if (!frame.isNull() || !videoFrame.isValid())
                return;
            frame = videoFrame.toImage();
            if (!frame.isNull())
                loop.quit();
        });
        QObject::connect(&player, &QMediaPlayer::errorOccurred, &context, [&] { loop.quit(); });
        QObject::connect(
            &player, &QMediaPlayer::mediaStatusChanged, &context, [&](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::InvalidMedia || status == QMediaPlayer::EndOfMedia)
                    loop.quit();
            });
        QTimer::singleShot(int(timeout * 1000), &context, [&] { loop.quit(); });
        player.setSource(QUrl::fromLocalFile(path));
        player.play();
        loop.exec();
        player.stop();
        return frame;
    }

    std::optional<VideoProbe> probe(const QString& path) const override
    {
        AVFormatContext* context = nullptr;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const QByteArray url = "file:" + QFile::encodeName(path);
        const int opened = avformat_open_input(&context, url.constData(), nullptr, &options);
        av_dict_free(&options);
        if (opened < 0)
            return std::nullopt;
        const auto close = qScopeGuard([&] { avformat_close_input(&context); });
        if (avformat_find_stream_info(context, nullptr) < 0)
            return std::nullopt;
        const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index < 0)
            return std::nullopt;
        const AVStream* stream = context->streams[index];
        VideoProbe probe;
        probe.width = stream->codecpar->width;
        probe.height = stream->codecpar->height;
        if (probe.width <= 0 || probe.height <= 0)
            return std::nullopt;
        const AVRational aspect = stream->sample_aspect_ratio.num > 0 ? stream->sample_aspect_ratio
                                                                      : stream->codecpar->sample_aspect_ratio;
        if (aspect.num > 0 && aspect.den > 0)
            probe.width = int(std::lround(probe.width * av_q2d(aspect)));
        size_t size = 0;
        const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
        if (matrix && size >= 9 * sizeof(int32_t)) {
            // The matrix turns counter-clockwise; the picture is shown turned the other way.
            const double degrees = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
            if (std::isfinite(degrees))
                probe.quarterTurns = int(((std::lround(degrees / 90) % 4) + 4) % 4);
        }
        return probe;
    }

    std::unique_ptr<VideoPlayer> play(const QString& path, QWidget* parent) const override
    {
        return std::make_unique<Player>(path, parent);
    }
};

} // namespace

} // namespace velto

extern "C" Q_DECL_EXPORT const void* velto_module()
{
    static const velto::Module module;
    return static_cast<const velto::MediaModule*>(&module);
}
