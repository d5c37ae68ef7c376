// The media module: video played through Qt Multimedia; headers and first
// frames read with FFmpeg's own libraries.
#include "app/Editor/MediaModule.h"

#include <QAudioOutput>
#include <QFile>
#include <QMediaPlayer>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>
#include <QVideoWidget>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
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

// The local file only, no other protocol; null when it cannot be opened.
AVFormatContext* openLocalFile(const QString& path, AVIOInterruptCB interrupt = {})
{
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return nullptr;
    context->interrupt_callback = interrupt;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray url = "file:" + QFile::encodeName(path);
    // On failure the context is freed and set to null.
    avformat_open_input(&context, url.constData(), nullptr, &options);
    av_dict_free(&options);
    return context;
}

// A poster needs one frame, so one is decoded, on the calling thread, with
// one decoder thread (more would each hold frames of their own), as small as
// the decoder can make it, and scaled straight into the picture's own size:
// the full-size frame is never turned into RGB.
class PosterDecoder {
public:
    PosterDecoder(const QString& path, double timeout)
        : m_deadline(std::chrono::steady_clock::now()
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(std::max(timeout, 0.0))))
    {
        m_format = openLocalFile(path, {&PosterDecoder::interrupted, this});
    }
    ~PosterDecoder()
    {
        avcodec_free_context(&m_decoder);
        avformat_close_input(&m_format);
    }
    PosterDecoder(const PosterDecoder&) = delete;
    PosterDecoder& operator=(const PosterDecoder&) = delete;

    QImage decode(int maxPixel)
    {
        if (!m_format || maxPixel <= 0 || !openDecoder(maxPixel))
            return {};
        AVFrame* frame = firstFrame();
        const auto release = qScopeGuard([&] { av_frame_free(&frame); });
        return frame ? scaled(*frame, maxPixel) : QImage();
    }

private:
    static int interrupted(void* opaque)
    {
        return static_cast<const PosterDecoder*>(opaque)->isLate() ? 1 : 0;
    }
    bool isLate() const { return std::chrono::steady_clock::now() >= m_deadline; }

    bool openDecoder(int maxPixel)
    {
        m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_stream < 0)
            return false;
        const AVCodecParameters* parameters = m_format->streams[m_stream]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec)
            return false;
        m_decoder = avcodec_alloc_context3(codec);
        if (!m_decoder || avcodec_parameters_to_context(m_decoder, parameters) < 0)
            return false;
        m_decoder->thread_count = 1;
        // Frames come out as soon as they are decoded rather than after the
        // later ones they are reordered with: the first one is all we need.
        m_decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
        // Decoders that can (JPEG-based ones) decode at a half, a quarter or an
        // eighth of the size, still no smaller than the picture. Some
        // containers do not say the size; the stream does, to the decoder.
        int lowres = 0;
        const int longest = std::max(parameters->width, parameters->height);
        while (lowres < codec->max_lowres && (longest >> (lowres + 1)) >= maxPixel)
            ++lowres;
        m_decoder->lowres = lowres;
        const qint64 pixels = qint64(parameters->width >> lowres) * (parameters->height >> lowres);
        if (pixels > maxDecodedPixels)
            return false;
        // The stream itself may say another size than its container: the
        // decoder checks it, at full size, before it makes a frame.
        m_decoder->max_pixels = maxDecodedPixels << (2 * lowres);
        return avcodec_open2(m_decoder, codec, nullptr) == 0;
    }

    // The first frame the stream gives; null at the first error, at the end
    // without one, or past the deadline.
    AVFrame* firstFrame()
    {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        const auto release = qScopeGuard([&] { av_packet_free(&packet); });
        if (!packet || !frame) {
            av_frame_free(&frame);
            return nullptr;
        }
        bool draining = false;
        while (!isLate()) {
            const int received = avcodec_receive_frame(m_decoder, frame);
            if (received == 0)
                return frame;
            if (received != AVERROR(EAGAIN) || draining)
                break;
            const int read = av_read_frame(m_format, packet);
            if (read == AVERROR_EOF) {
                draining = true;
                if (avcodec_send_packet(m_decoder, nullptr) < 0)
                    break;
                continue;
            }
            if (read < 0)
                break;
            const auto unref = qScopeGuard([&] { av_packet_unref(packet); });
            if (packet->stream_index == m_stream && avcodec_send_packet(m_decoder, packet) < 0)
                break;
        }
        av_frame_free(&frame);
        return nullptr;
    }

    // Scaled to fit maxPixel at the size it is shown, its pixel aspect applied.
    QImage scaled(const AVFrame& frame, int maxPixel) const
    {
        // The container's pixel shape overrides the stream's own, as players take it.
        const AVRational container = m_format->streams[m_stream]->sample_aspect_ratio;
        const AVRational aspect
            = container.num > 0 && container.den > 0 ? container : frame.sample_aspect_ratio;
        double shownWidth = frame.width;
        if (aspect.num > 0 && aspect.den > 0)
            shownWidth *= av_q2d(aspect);
        const double factor = std::min(1.0, maxPixel / std::max(shownWidth, double(frame.height)));
        const QSize size(std::max(1, int(std::lround(shownWidth * factor))),
            std::max(1, int(std::lround(frame.height * factor))));
        bool fullRange = frame.color_range == AVCOL_RANGE_JPEG;
        const AVPixelFormat format = withoutRange(AVPixelFormat(frame.format), fullRange);
        SwsContext* scaler = sws_getContext(frame.width, frame.height, format, size.width(), size.height(),
            AV_PIX_FMT_RGB32, SWS_AREA, nullptr, nullptr, nullptr);
        if (!scaler)
            return {};
        const auto release = qScopeGuard([&] { sws_freeContext(scaler); });
        // The colour matrix the video was made with (HD is mostly BT.709), not always BT.601.
        const int* matrix = sws_getCoefficients(
            frame.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : int(frame.colorspace));
        sws_setColorspaceDetails(
            scaler, matrix, fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        // RGB32 is ARGB in the processor's byte order, as QImage keeps it.
        QImage image(size, QImage::Format_ARGB32);
        if (image.isNull())
            return {};
        uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
        int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
        if (sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes, strides) <= 0)
            return {};
        const AVPixFmtDescriptor* described = av_pix_fmt_desc_get(format);
        if (described && (described->flags & AV_PIX_FMT_FLAG_ALPHA))
            return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image.reinterpretAsFormat(QImage::Format_RGB32);
        return image;
    }

    // The JPEG formats are the plain ones at full range; the scaler wants that said apart.
    static AVPixelFormat withoutRange(AVPixelFormat format, bool& fullRange)
    {
        const std::pair<AVPixelFormat, AVPixelFormat> plain[] = {{AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P},
            {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P}, {AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV444P},
            {AV_PIX_FMT_YUVJ440P, AV_PIX_FMT_YUV440P}, {AV_PIX_FMT_YUVJ411P, AV_PIX_FMT_YUV411P}};
        for (const auto& [jpeg, same] : plain) {
            if (format == jpeg) {
                fullRange = true;
                return same;
            }
        }
        return format;
    }

    // As pictures are capped: 256 MiB at four bytes a pixel.
    static constexpr qint64 maxDecodedPixels = 64 * 1024 * 1024;

    std::chrono::steady_clock::time_point m_deadline;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_decoder = nullptr;
    int m_stream = -1;
};

class Module final : public MediaModule {
public:
    QImage firstFrame(const QString& path, int maxPixel, double timeout) const override
    {
        return PosterDecoder(path, timeout).decode(maxPixel);
    }

    std::optional<VideoProbe> probe(const QString& path) const override
    {
        AVFormatContext* context = openLocalFile(path);
        if (!context)
            return std::nullopt;
        const auto close = qScopeGuard([&] { avformat_close_input(&context); });
        // Most containers say the size in their headers; reading on into the
        // stream to learn it decodes a frame, at full size.
        int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index < 0 || context->streams[index]->codecpar->width <= 0
            || context->streams[index]->codecpar->height <= 0) {
            if (avformat_find_stream_info(context, nullptr) < 0)
                return std::nullopt;
            index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        }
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
