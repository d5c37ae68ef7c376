#pragma once

#include "app/Views/Gallery/GalleryView.h"

namespace velto::test {

// Cards drawn without thumbnails, for tests of what a window does rather than what its cards show.
struct NoPictures final : CardPictures {
    CardPicture picture(const NoteMeta&, QSizeF, qreal, bool) override { return {}; }
    void drawAhead(const QList<NoteMeta>&, QSizeF, qreal, bool) override { }
    void setScrolling(bool) override { }
};

} // namespace velto::test
