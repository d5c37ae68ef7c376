/*
 * Resolves names against a temporary folder, creating missing subfolders before a write; reading a
 * file that cannot be opened gives empty bytes, just as an empty file does.
 */
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velto::test {

TempDir::TempDir() : m_dir(QDir::tempPath() + QStringLiteral("/velto-test-XXXXXX")) {}

void TempDir::write(const QString& name, const QByteArray& bytes) const
{
    const QString path = file(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray TempDir::read(const QString& name) const
{
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace velto::test
