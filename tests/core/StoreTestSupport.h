#pragma once

#include "core/Store.h"
#include "platform/CloudFolder.h"
#include "platform/Sqlite.h"
#include "support/FileFaults.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <memory>
#include <mutex>

namespace velto {

inline void PrintTo(const SearchHit& hit, std::ostream* os)
{
    *os << hit.id.toStdString() << ": " << hit.snippet.toStdString();
}

inline void PrintTo(const SyncResult& result, std::ostream* os)
{
    *os << "changed [" << result.changed.join(u',').toStdString() << "] removed ["
        << result.removed.join(u',').toStdString() << "] folders " << result.foldersChanged;
}

} // namespace velto

namespace velto::test {

// A second connection to the store's file, to look at or prepare what the
// store itself does not show.
class RawDatabase {
public:
    explicit RawDatabase(const QString& path)
    {
        m_db.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        sqlite3_busy_timeout(m_db.handle(), 2000);
    }

    bool exec(const char* sql) const { return m_db.exec(sql); }

    // Column 0 of every row, as text ("NULL" for NULL).
    QStringList column(QByteArrayView sql) const
    {
        QStringList values;
        Sqlite::Statement statement(m_db.handle(), sql);
        while (statement.valid() && statement.step() == SQLITE_ROW)
            values.append(statement.isNull(0) ? QStringLiteral("NULL") : statement.text(0));
        return values;
    }

    // Column 0 of the first row; "none" when there is no row.
    QString value(QByteArrayView sql) const
    {
        const QStringList values = column(sql);
        return values.isEmpty() ? QStringLiteral("none") : values.first();
    }

private:
    Sqlite::Database m_db;
};

inline QDateTime utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toUTC();
}

inline RichDocument note(const QString& title, const QString& body = {})
{
    QList<Paragraph> paragraphs {Paragraph(BlockKind::title, 0, false, {velto::Run(title)})};
    if (!body.isEmpty())
        paragraphs.append(Paragraph(BlockKind::body, 0, false, {velto::Run(body)}));
    return RichDocument(paragraphs);
}

inline NoteMeta metaFor(const QString& id, const RichDocument& doc, const QDateTime& modified)
{
    NoteMeta meta;
    meta.id = id;
    meta.title = doc.title();
    meta.preview = doc.preview();
    meta.created = modified;
    meta.modified = modified;
    return meta;
}

// A note file as another program or device would write it.
inline QByteArray noteFileText(const char* title, const char* modified, const char* extraFields = "")
{
    return QByteArray("---\nformat: 1\nmodified: ") + modified + "\n" + extraFields + "---\n# " + title
        + "\n";
}

// Seconds since 1970, to the nanosecond; -1 when there is no such file.
inline double fileTime(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

// Sets a file's modification time. Writes that follow each other quickly
// can share a clock tick, so tests that change a file give it its own time.
inline void setFileTime(const QString& path, double seconds)
{
    const double whole = std::floor(seconds);
    const timespec times[2]
        = {{time_t(whole), long((seconds - whole) * 1e9)}, {time_t(whole), long((seconds - whole) * 1e9)}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// Every entry under a folder as sorted relative paths, hidden ones included.
inline QStringList filesUnder(const QString& folder)
{
    QStringList files;
    const QDir base(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(base.relativeFilePath(it.next()));
    files.sort();
    return files;
}

// Records which files the store asked to have brought down.
class RecordingCloud final : public CloudFolder {
public:
    void startDownloading(const QString& path) override
    {
        std::lock_guard lock(m_lock);
        m_requests.append(path);
    }
    QStringList requests() const
    {
        std::lock_guard lock(m_lock);
        return m_requests;
    }

private:
    mutable std::mutex m_lock;
    QStringList m_requests;
};

// A store over a database and a library folder in a fresh temporary folder.
class StoreFixture {
protected:
    TempDir tmp;
    QString dbPath = tmp.file(QStringLiteral("data/velto.sqlite"));
    QString root = tmp.file(QStringLiteral("Library"));
    std::unique_ptr<Store> store = std::make_unique<Store>(dbPath, root);
    RawDatabase raw {dbPath};

    void add(const QString& id, const RichDocument& doc, const QDateTime& modified)
    {
        store->insert(metaFor(id, doc, modified), doc);
    }

    QString notePath(const QString& id) const { return root + "/Notes/" + id + ".md"; }
    QString title(const QString& id) const
    {
        const std::optional<NoteMeta> meta = store->meta(id);
        return meta ? meta->title : QStringLiteral("(none)");
    }
    QStringList stamped() const { return raw.column("SELECT id FROM stamps ORDER BY id"); }
    // Writes a file in the library as someone else would, with its own modification time.
    void writeElsewhere(const QString& relative, const QByteArray& bytes, double time) const
    {
        tmp.write("Library/" + relative, bytes);
        setFileTime(root + "/" + relative, time);
    }
};

} // namespace velto::test
