#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace velto {

// HEIC, HEIF and AVIF pictures through the pictures module (libheif), loaded
// the first time such a picture is read.
class PicturesModule {
public:
    // The module; null when it cannot be loaded (logged), and such pictures
    // then show as unreadable. Any thread.
    static const PicturesModule* load();

    // The primary picture, its rotation and mirroring applied; null when unreadable.
    virtual QImage decode(const QString& path) const = 0;
    // Its size as shown; invalid when unreadable.
    virtual QSize size(const QString& path) const = 0;

protected:
    ~PicturesModule() = default;
};

} // namespace velto
