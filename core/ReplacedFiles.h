#pragma once

#include "core/Document.h"
#include "core/StoreFiles.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/stat.h>

#include <optional>

namespace velto {

// Note files the store's writes replaced, each held open a while for a
// second look: a program that opened one before ours took its place (cp, a
// shell's ">") may still be writing into it. One that another process still
// holds open for writing is watched for as long as it does. Only ever used
// on the store's queue; it closes what it still holds when it goes.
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
        // What it held that is no news (what we read, wrote or took in),
        // most likely what the rest was made from; none when not known.
        std::optional<QByteArray> known;
    };

    ReplacedFiles() = default;
    ~ReplacedFiles();
    ReplacedFiles(const ReplacedFiles&) = delete;
    ReplacedFiles& operator=(const ReplacedFiles&) = delete;

    // Takes the open file `fd` of the note, as it was seen. `watched`: another
    // program is still writing it, so what it holds now is no version yet,
    // whatever its time says. Gives what was written since into the ones let
    // go to make room.
    QList<LateVersion> hold(const QString& id, int fd, const struct stat& seen,
        std::optional<QByteArray> known, RichDocument written, bool watched, qint64 maxBytes);
    // Lets go the held files of the note, or of every note for an empty id,
    // and gives what was written into them since. With `writers` asked,
    // those still open for writing elsewhere stay, watched; else every one goes.
    QList<LateVersion> release(const QString& id, qint64 maxBytes, StoreFiles::Writers writers);
    // Some held file is still being written by another program.
    bool isWatching() const;

private:
    struct Held {
        QString id;
        int fd = -1;
        struct stat seen;
        std::optional<QByteArray> known;
        RichDocument written;
        bool watched = false;
    };
    static void lookAgain(Held held, qint64 maxBytes, QList<LateVersion>& late);

    QList<Held> m_held;
};

} // namespace velto
