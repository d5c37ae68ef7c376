#pragma once

#include <QString>
#include <QTemporaryDir>

namespace velto::test {

// A folder that exists for one test and is removed with everything in it.
class TempDir {
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;

private:
    QTemporaryDir m_dir;
};

} // namespace velto::test
