#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace velto {

// A video playing into a view of its own.
class VideoPlayer {
public:
    virtual ~VideoPlayer() = default;

    // The picture, a child of the widget the player was made for; the player owns it.
    virtual QWidget& view() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    // In milliseconds.
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual void setPosition(qint64 milliseconds) = 0;
    // The view filling the screen, or back in its place.
    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool on) = 0;

    // Called whenever the position, the duration or playing changes.
    std::function<void()> onChange;
};

// What a video file's headers say.
struct VideoProbe {
    // The size shown, its pixel aspect applied but not its turn.
    int width = 0;
    int height = 0;
    // Quarter turns clockwise it is shown turned by (0 to 3).
    int quarterTurns = 0;
};

// Video through the media module (Qt Multimedia and FFmpeg), loaded
// the first time a video is probed, shown or played.
class MediaModule {
public:
    // The module; null when it cannot be loaded (logged), and video then
    // shows as a placeholder and does not play. Any thread.
    static const MediaModule* load();

    // The first frame as stored, not turned, its pixel aspect applied, scaled
    // to fit `maxPixel` and decoded no larger than the decoder needs to. Null
    // at the first decoding error, for a frame over 64 megapixels, or when
    // none came within `timeout` seconds. Any thread.
    virtual QImage firstFrame(const QString& path, int maxPixel, double timeout) const = 0;
    // Opens the local file only, no other protocol. Any thread.
    virtual std::optional<VideoProbe> probe(const QString& path) const = 0;
    // Plays the file, its view made a child of `parent`. Main thread.
    virtual std::unique_ptr<VideoPlayer> play(const QString& path, QWidget* parent) const = 0;

protected:
    ~MediaModule() = default;
};

} // namespace velto
