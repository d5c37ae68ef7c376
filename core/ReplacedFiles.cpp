#include "core/ReplacedFiles.h"

#include <unistd.h>

namespace velto {

ReplacedFiles::~ReplacedFiles()
{
    for (const Held& held : std::as_const(m_held))
        ::close(held.fd);
}

QList<ReplacedFiles::LateVersion> ReplacedFiles::hold(
    const QString& id, int fd, const struct stat& seen, QByteArray bytes, RichDocument written, qint64 maxBytes)
{
    m_held.append(Held {id, fd, seen, std::move(bytes), std::move(written)});
    QList<LateVersion> late;
    while (m_held.size() > limit)
        lookAgain(m_held.takeFirst(), maxBytes, late);
    return late;
}

QList<ReplacedFiles::LateVersion> ReplacedFiles::release(const QString& id, qint64 maxBytes)
{
    QList<LateVersion> late;
    for (qsizetype i = 0; i < m_held.size();) {
        if (id.isEmpty() || m_held[i].id == id)
            lookAgain(m_held.takeAt(i), maxBytes, late);
        else
            ++i;
    }
    return late;
}

void ReplacedFiles::lookAgain(Held held, qint64 maxBytes, QList<LateVersion>& late)
{
    struct stat now;
    const bool same = ::fstat(held.fd, &now) != 0
        || (now.st_size == held.seen.st_size && now.st_mtim.tv_sec == held.seen.st_mtim.tv_sec
            && now.st_mtim.tv_nsec == held.seen.st_mtim.tv_nsec && now.st_ctim.tv_sec == held.seen.st_ctim.tv_sec
            && now.st_ctim.tv_nsec == held.seen.st_ctim.tv_nsec);
    std::optional<StoreFiles::Contents> file = same ? std::nullopt : StoreFiles::readOpen(held.fd, maxBytes);
    ::close(held.fd);
    if (!file || file->tooLarge || file->bytes == held.bytes)
        return;
    late.append(LateVersion {std::move(held.id), std::move(*file), std::move(held.written)});
}

} // namespace velto
