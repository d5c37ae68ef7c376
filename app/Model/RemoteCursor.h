#pragma once

#include <QString>

namespace velto {

// Another participant's caret or selection in a live note.
struct RemoteCursor {
    QString peerID;
    QString name;
    // 0xRRGGBB.
    qint64 color = 0;
    qsizetype location = 0;
    qsizetype length = 0;
    // When it last moved, on the scheduler's clock in seconds.
    double movedAt = 0;

    bool operator==(const RemoteCursor&) const = default;
};

} // namespace velto
