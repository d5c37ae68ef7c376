/*
 * Carries a library's Notes, Attachments and folders.json into another folder when the user
 * switches, and keeps dated backup copies of the same three items. A switch copies first and only
 * then points the store at the new folder, so a note that cannot be copied leaves the old root in
 * use. A backup first writes out pending notes, builds the copy under a hidden name, lets install
 * rename it into place and then prunes the oldest ones. Both run inside m_queue.sync, so the
 * caller gets its result only when the work is done. lastBackup just reads the backup folder and
 * does not use the queue.
 */
#include "core/NoteMarkdown.h"
#include "core/Store.h"
#include "core/StoreFiles.h"
#include "platform/FileIO.h"
#include "platform/Logging.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace velto {

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// MARK: Library switch

bool sameFolder(const QString& a, const QString& b)
{
    // Compares the text of the paths, not the folders: "/a/x/../b/" equals "/a/b", but a path
    // through a symbolic link differs from the one it leads to.
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath())
        == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

// None both for a file that cannot be read and for one parse refuses; copyNoteFiles treats the two
// alike.
std::optional<NoteFile> readNote(const QByteArray& path, const QString& name)
{
    const std::optional<StoreFiles::Contents> file = StoreFiles::readRegular(path);
    if (!file)
        return std::nullopt;
    return NoteMarkdown::parse(file->bytes, name, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

// A note file already in the new folder stays unless ours is later; one that
// neither side can read (a newer format) stays too.
void copyNoteFiles(const QByteArray& from, const QByteArray& to)
{
    for (const QByteArray& raw : StoreFiles::list(from).value_or(std::vector<QByteArray>())) {
        const QString name = QFile::decodeName(raw);
        const QByteArray source = from + '/' + raw;
        const QByteArray target = to + '/' + raw;
        if (!NoteMarkdown::isNoteFileName(name) || !StoreFiles::isRegular(source))
            continue;
        if (StoreFiles::exists(target)) {
            const std::optional<NoteFile> ours = readNote(source, name);
            const std::optional<NoteFile> theirs = readNote(target, name);
            // Equal times keep the file already there: ours at 100.0 replaces theirs at 99.5, but
            // not theirs at 100.0.
            if (!ours || !theirs || ours->modified <= theirs->modified)
                continue;
        }
        QString error;
        // The throw leaves switchLibrary before the root is set. Notes copied up to then stay in
        // the new folder.
        if (!StoreFiles::copyFileAtomically(source, target, &error))
            throw StoreError(StoreError::Reason::copy,
                QStringLiteral("Cannot copy %1: %2").arg(QFile::decodeName(source), error));
    }
}

// Attachment names are unique, so a file already there is the same file and is never replaced.
void copyAttachments(const QByteArray& from, const QByteArray& to)
{
    for (const QByteArray& note : StoreFiles::list(from).value_or(std::vector<QByteArray>())) {
        const QByteArray source = from + '/' + note;
        if (!StoreFiles::isDirectory(source))
            continue;
        const QByteArray target = to + '/' + note;
        StoreFiles::makeFolders(target);
        for (const QByteArray& name : StoreFiles::list(source).value_or(std::vector<QByteArray>())) {
            // Goes one level deep: a folder or link inside a note's folder is not a regular file
            // and is passed over.
            if (StoreFiles::isRegular(source + '/' + name) && !StoreFiles::exists(target + '/' + name))
                StoreFiles::copyFileAtomically(source + '/' + name, target + '/' + name);
        }
    }
}

// MARK: Backups

constexpr QLatin1StringView backupPrefix("velto-");
// Copying and comparing share this list; if they differed, keepCurrent could accept a backup that
// lacks an item.
constexpr const char* backupItems[] = {"Notes", "Attachments", "folders.json"};

// Year first and zero-padded, so sorting the names as text sorts them by date, which prune relies
// on.
QString backupName(QDate day)
{
    return backupPrefix + day.toString(QStringLiteral("yyyy-MM-dd"));
}

// Only "velto-" and a real date is a backup; anything else in the folder belongs to someone else.
bool isBackupName(QStringView name)
{
    // The prefix takes 6 characters and the date 10, as in velto-2024-03-09, with dashes at 10 and
    // 13. The size is tested first, as the indexes below need it.
    if (name.size() != 16 || !name.startsWith(backupPrefix) || name[10] != u'-' || name[13] != u'-')
        return false;
    // toInt would also accept a sign, so "velto-+123-01-01" would pass as the year 123 without
    // this check.
    for (const int i : {6, 7, 8, 9, 11, 12, 14, 15}) {
        if (name[i] < u'0' || name[i] > u'9')
            return false;
    }
    return QDate(name.sliced(6, 4).toInt(), name.sliced(11, 2).toInt(), name.sliced(14, 2).toInt()).isValid();
}

// A backup is built under a hidden name and only then takes its real one.
QByteArray stagingName(const QString& name)
{
    return encoded(u'.' + name + QStringLiteral(".partial"));
}

QByteArray asideName(const QString& name)
{
    return encoded(u'.' + name + QStringLiteral(".replaced"));
}

// For ".velto-2024-03-09.partial", 25 characters long, the middle is 25 - 1 - 8 = 16 characters
// and must itself be a backup name, since prune deletes what matches.
bool isLeftover(QStringView name)
{
    for (const QStringView suffix : {QStringView(u".partial"), QStringView(u".replaced")}) {
        if (name.startsWith(u'.') && name.endsWith(suffix)
            && isBackupName(name.sliced(1, name.size() - 1 - suffix.size())))
            return true;
    }
    return false;
}

// Today's earlier backup is replaced only by a whole copy; when there is
// none, even a partial copy is better than nothing.
// True when a whole copy now has the day's name.
bool install(const QByteArray& folder, const QString& name, bool whole)
{
    const QByteArray staging = folder + '/' + stagingName(name);
    const QByteArray target = folder + '/' + encoded(name);
    if (!whole)
        qCWarning(lcStore, "Velto: the backup %s is incomplete", qUtf8Printable(QFile::decodeName(target)));
    // A partial copy takes the free name too, but the result is still false.
    if (!StoreFiles::exists(target))
        return std::rename(staging.constData(), target.constData()) == 0 && whole;
    if (!whole) {
        StoreFiles::removeAll(staging);
        return false;
    }
    // The exchange swaps both names in one step, so the day's name refers to a whole folder
    // throughout, and the earlier copy ends up under the staging name.
    if (::renameat2(AT_FDCWD, staging.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) != 0) {
        // Without an atomic exchange the old copy steps aside for a moment.
        const QByteArray aside = folder + '/' + asideName(name);
        // A folder cannot be renamed over one that has files in it, so an old leftover goes first.
        StoreFiles::removeAll(aside);
        if (std::rename(target.constData(), aside.constData()) != 0
            || std::rename(staging.constData(), target.constData()) != 0) {
            // Puts the earlier copy back if it had already stepped aside; if the first rename
            // failed, there is nothing to move.
            std::rename(aside.constData(), target.constData());
            StoreFiles::removeAll(staging);
            return false;
        }
        StoreFiles::removeAll(aside);
        return true;
    }
    StoreFiles::removeAll(staging); // now the earlier copy
    return true;
}

// Comparing costs a look at each file; copying costs reading and writing all of them.
bool isCurrentBackup(const QByteArray& library, const QByteArray& backup)
{
    // Items missing on both sides count as the same, so without this test a backup that does not
    // exist would match an empty library.
    if (!StoreFiles::isDirectory(backup))
        return false;
    for (const char* item : backupItems) {
        if (!StoreFiles::isCurrentCopy(library + '/' + item, backup + '/' + item))
            return false;
    }
    return true;
}

// Must run after install, as it would delete a staging copy still being built.
void prune(const QByteArray& folder, int keep)
{
    QStringList backups;
    for (const QByteArray& raw : StoreFiles::list(folder).value_or(std::vector<QByteArray>())) {
        const QString name = QFile::decodeName(raw);
        if (isBackupName(name))
            backups.append(name);
        else if (isLeftover(name))
            StoreFiles::removeAll(folder + '/' + raw);
    }
    std::sort(backups.begin(), backups.end(), std::greater<>());
    // Newest first: with keep 2 and backups of the 7th, 8th and 9th, only the 7th goes. A negative
    // keep counts as 0 and removes them all.
    for (qsizetype i = std::max(keep, 0); i < backups.size(); ++i)
        StoreFiles::removeAll(folder + '/' + encoded(backups[i]));
}

} // namespace

void Store::switchLibrary(const QString& to)
{
    m_queue.sync([&] {
        const QString notes = to + QStringLiteral("/Notes");
        QString error;
        if (!StoreFiles::makeFolders(encoded(notes), &error))
            throw StoreError(
                StoreError::Reason::copy, QStringLiteral("Cannot create %1: %2").arg(notes, error));
        if (const std::optional<QString> from = libraryRoot();
            from && !sameFolder(*from + QStringLiteral("/Notes"), notes)) {
            copyNoteFiles(encoded(*from + QStringLiteral("/Notes")), encoded(notes));
            copyAttachments(encoded(*from + QStringLiteral("/Attachments")),
                encoded(to + QStringLiteral("/Attachments")));
            const QByteArray folders = encoded(to + QStringLiteral("/folders.json"));
            if (!StoreFiles::exists(folders))
                StoreFiles::copyFileAtomically(encoded(*from + QStringLiteral("/folders.json")), folders);
        }
        {
            MutexLock lock(m_rootLock);
            m_libraryRoot = to;
        }
        // Stamps belong to files in the folder left behind, and exportNote takes a stamp without a
        // file to mean the note was deleted or renamed elsewhere.
        forgetStamps(to);
    });
}

bool Store::backup(const QString& into, int keep, QDate day, bool keepCurrent)
{
    bool made = false;
    m_queue.sync([&] {
        const std::optional<QString> root = libraryRoot();
        if (!root)
            return;
        const QByteArray folder = encoded(into);
        StoreFiles::makeFolders(folder);
        // A note whose last write did not land would be backed up stale.
        exportPendingUnchanged();
        const QString name = backupName(day.isValid() ? day : QDate::currentDate());
        // Compared only after the pending notes are written, or a backup could pass for current
        // while a change still waits. This way out skips prune as well.
        if (keepCurrent && isCurrentBackup(encoded(*root), folder + '/' + encoded(name))) {
            made = true;
            return;
        }
        const QByteArray staging = folder + '/' + stagingName(name);
        // mkdir fails on a name that exists, so what an interrupted backup left must go first.
        StoreFiles::removeAll(staging);
        bool whole = ::mkdir(staging.constData(), FileIO::privateFolderMode) == 0;
        for (const char* item : backupItems) {
            const QByteArray source = encoded(*root) + '/' + item;
            // copyTree stands before "&& whole" so that the remaining items are still copied after
            // one fails. An item the library does not have is no failure.
            if (StoreFiles::exists(source))
                whole = StoreFiles::copyTree(source, staging + '/' + item) && whole;
        }
        made = install(folder, name, whole);
        prune(folder, keep);
    });
    return made;
}

std::optional<QDateTime> Store::lastBackup(const QString& in)
{
    const QByteArray folder = encoded(in);
    std::optional<double> latest;
    for (const QByteArray& raw : StoreFiles::list(folder).value_or(std::vector<QByteArray>())) {
        struct stat info;
        // Goes by the folder's modification time, not the date in its name; hidden staging copies
        // do not pass isBackupName.
        if (isBackupName(QFile::decodeName(raw)) && ::stat((folder + '/' + raw).constData(), &info) == 0)
            latest = std::max(latest.value_or(-INFINITY), StoreFiles::modificationTime(info));
    }
    if (!latest)
        return std::nullopt;
    // Rounded, not cut, as a double may fall just below the whole millisecond: 1.9996 seconds
    // gives 2000.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*latest * 1000)), Qt::UTC);
}

} // namespace velto
