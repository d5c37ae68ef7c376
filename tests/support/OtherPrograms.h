#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// Files changed the way other programs change them, by those programs.
namespace velto::test::OtherPrograms {

// "sed -i": the whole file written anew beside the old one and renamed over it.
inline bool sedInPlace(const QString& path, const QString& script)
{
    return QProcess::execute(QStringLiteral("sed"), {QStringLiteral("-i"), script, path}) == 0;
}

// "cp": the old file opened, cut to nothing and written again in place.
inline bool copyOver(const QString& from, const QString& to)
{
    return QProcess::execute(QStringLiteral("cp"), {from, to}) == 0;
}

// ">>": bytes added at the end of the file in place.
inline bool append(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size();
}

} // namespace velto::test::OtherPrograms
