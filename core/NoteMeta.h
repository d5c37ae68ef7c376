#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

class QDebug;

namespace velto {

// A note's row in the index; dates are UTC.
struct NoteMeta {
    QString id;
    std::optional<QString> folder;
    QString title;
    QString preview;
    bool pinned = false;
    std::optional<QDateTime> deleted;
    QDateTime created;
    QDateTime modified;
    std::optional<double> order;

    bool operator==(const NoteMeta&) const = default;
};
QDebug operator<<(QDebug debug, const NoteMeta& meta);

} // namespace velto

// No member points into the value itself, so a list of 10,000 grows by moving memory.
Q_DECLARE_TYPEINFO(velto::NoteMeta, Q_RELOCATABLE_TYPE);
