#pragma once

#include "core/Store.h"
#include "platform/Sqlite.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QStringList>

#include <sqlite3.h>

#include <memory>

namespace velto {

inline void PrintTo(const SearchHit& hit, std::ostream* os)
{
    *os << hit.id.toStdString() << ": " << hit.snippet.toStdString();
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
};

} // namespace velto::test
