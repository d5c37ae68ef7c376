/*
 * A write joins the queue whole with its callback, and take cuts from the front, so the caller's
 * chunks need not match the writes.
 */
#include "MemoryStream.h"

namespace velto::test {

void MemoryStream::write(QByteArray bytes, Done done)
{
    if (isClosed()) {
        if (done)
            done();
        return;
    }
    if (keepsWire)
        wire += bytes;
    pending.append({std::move(bytes), std::move(done)});
}

qsizetype MemoryStream::unread() const
{
    qsizetype bytes = 0;
    for (const Pending& write : pending)
        bytes += write.bytes.size();
    return bytes;
}

QByteArray MemoryStream::take(qsizetype max)
{
    QByteArray chunk;
    QList<Done> finished;
    while (!pending.isEmpty() && (max < 0 || chunk.size() < max)) {
        Pending& first = pending.first();
        const qsizetype room = max < 0 ? first.bytes.size() : max - chunk.size();
        // With writes of 3 and 5 bytes queued, take(4) returns the first whole plus one byte of
        // the second, which stays in front with 4 bytes and its callback not yet run.
        if (first.bytes.size() > room) {
            chunk += first.bytes.first(room);
            first.bytes.remove(0, room);
            break;
        }
        chunk += first.bytes;
        if (first.done)
            finished.append(std::move(first.done));
        pending.removeFirst();
    }
    // A completion may write again; the chunk is settled first.
    for (Done& done : finished)
        done();
    return chunk;
}

} // namespace velto::test
