#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace velto {

// A shared note's attachment files as a live session reads and writes them.
// Names reaching here were already checked with AttachmentFiles::isSafe. The
// session reads and receives on its own file queue, never two at once, while
// has() is also asked on the main thread, so a store must allow that.
// Failures come back as none or false, never as exceptions.
class LiveFileStore {
public:
    virtual ~LiveFileStore() = default;

    virtual bool has(const QString& name) const = 0;
    virtual std::optional<qint64> size(const QString& name) const = 0;
    // Empty bytes at or past the end; none when the file cannot be read.
    virtual std::optional<QByteArray> read(const QString& name, qint64 offset, qint64 length) const = 0;
    // Receiving: begin once, append per chunk, then finish, or abandon on failure.
    virtual bool begin(const QString& name) = 0;
    virtual bool append(const QString& name, QByteArrayView data) = 0;
    virtual bool finish(const QString& name) = 0;
    virtual void abandon(const QString& name) = 0;
};

} // namespace velto
