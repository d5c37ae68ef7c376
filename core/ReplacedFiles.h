#pragma once

#include "core/Document.h"
#include "core/StoreFiles.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/stat.h>

namespace velto {

// Note files the store's writes replaced, each held open a while for a
// second look: a program that opened one before ours took its place (cp, a
// shell's ">") may still be writing into it. Only ever used on the store's
// queue; it closes what it still holds when it goes.
class ReplacedFiles final {
public:
    // A few per note at most; the oldest are long done with.
    static constexpr qsizetype limit = 64;

    // What was written into a held file after it was looked at.
    struct LateVersion {
        QString id;
        StoreFiles::Contents file;
        // What our write put in its place.
        RichDocument written;
    };

    ReplacedFiles() = default;
    ~ReplacedFiles();
    ReplacedFiles(const ReplacedFiles&) = delete;
    ReplacedFiles& operator=(const ReplacedFiles&) = delete;

    // Takes the open file `fd` of the note, as it was seen and what it held
    // then; gives what was written since into the ones let go to make room.
    QList<LateVersion> hold(
        const QString& id, int fd, const struct stat& seen, QByteArray bytes, RichDocument written, qint64 maxBytes);
    // Lets go the held files of the note, or of every note for an empty id,
    // and gives what was written into them since.
    QList<LateVersion> release(const QString& id, qint64 maxBytes);

private:
    struct Held {
        QString id;
        int fd = -1;
        struct stat seen;
        QByteArray bytes;
        RichDocument written;
    };
    static void lookAgain(Held held, qint64 maxBytes, QList<LateVersion>& late);

    QList<Held> m_held;
};

} // namespace velto
