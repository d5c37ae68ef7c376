/*
 * Keeps the descriptors of replaced files open and, when an entry is let go, checks whether bytes
 * were written into it late. An entry comes in through hold(), which owns the descriptor from then
 * on. It leaves when hold() needs room or release() picks it, and both hand it to lookAgain(),
 * which reads and closes it. The destructor closes what is left without reading.
 */
#include "core/ReplacedFiles.h"

#include <unistd.h>

#include <algorithm>

namespace velto {

ReplacedFiles::~ReplacedFiles()
{
    for (const Held& held : std::as_const(m_held))
        ::close(held.fd);
}

QList<ReplacedFiles::LateVersion> ReplacedFiles::hold(const QString& id, int fd, const struct stat& seen,
    std::optional<QByteArray> known, RichDocument written, bool watched, qint64 maxBytes)
{
    m_held.append(Held {id, fd, seen, std::move(known), std::move(written), watched});
    QList<LateVersion> late;
    // A 65th entry pushes out the oldest unwatched one, or the very oldest when all are watched.
    while (m_held.size() > limit) {
        // A file another program is still writing goes last.
        const auto oldest
            = std::find_if(m_held.cbegin(), m_held.cend(), [](const Held& held) { return !held.watched; });
        lookAgain(m_held.takeAt(oldest == m_held.cend() ? 0 : oldest - m_held.cbegin()), maxBytes, late);
    }
    return late;
}

QList<ReplacedFiles::LateVersion> ReplacedFiles::release(
    const QString& id, qint64 maxBytes, StoreFiles::Writers writers)
{
    QList<LateVersion> late;
    // The index moves on only past entries that stay, since takeAt shifts the next one into place.
    for (qsizetype i = 0; i < m_held.size();) {
        Held& held = m_held[i];
        if (!id.isEmpty() && held.id != id) {
            ++i;
        } else if (writers == StoreFiles::Writers::ask && StoreFiles::heldForWriting(held.fd)) {
            held.watched = true;
            ++i;
        } else {
            lookAgain(m_held.takeAt(i), maxBytes, late);
        }
    }
    return late;
}

// Reports the flags as hold() or release() last set them, without asking the system again.
bool ReplacedFiles::isWatching() const
{
    return std::any_of(m_held.cbegin(), m_held.cend(), [](const Held& held) { return held.watched; });
}

void ReplacedFiles::lookAgain(Held held, qint64 maxBytes, QList<LateVersion>& late)
{
    // What a watched file held when first seen was no version yet: it is
    // read whatever its time says.
    struct stat now;
    // A failed fstat counts as unchanged. The change time is compared too, as a program can set
    // the modification time back.
    const bool same = ::fstat(held.fd, &now) != 0
        || (!held.watched && now.st_size == held.seen.st_size
            && now.st_mtim.tv_sec == held.seen.st_mtim.tv_sec
            && now.st_mtim.tv_nsec == held.seen.st_mtim.tv_nsec
            && now.st_ctim.tv_sec == held.seen.st_ctim.tv_sec
            && now.st_ctim.tv_nsec == held.seen.st_ctim.tv_nsec);
    std::optional<StoreFiles::Contents> file = same ? std::nullopt : StoreFiles::readOpen(held.fd, maxBytes);
    ::close(held.fd);
    // With no known bytes the comparison never matches, so whatever was read is reported.
    if (!file || file->tooLarge || file->bytes == held.known)
        return;
    late.append(
        LateVersion {std::move(held.id), std::move(*file), std::move(held.written), std::move(held.known)});
}

} // namespace velto
