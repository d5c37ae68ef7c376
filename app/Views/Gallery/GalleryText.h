#pragma once

#include <QCoreApplication>

namespace velto {

// The gallery's texts, under the one translation context its files share.
struct GalleryText {
    Q_DECLARE_TR_FUNCTIONS(Gallery)
};

} // namespace velto
