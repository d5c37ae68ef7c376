#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>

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

// Two writes within one tick of the file system's clock share a time, and a
// sync tells files apart by their times: this gives a file just written the
// time a write a moment later would have had.
inline bool timeOfItsOwn(const QString& path, qint64 seconds)
{
    const timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// The file's modification time, to the nanosecond.
inline timespec modifiedAt(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mtim;
}

// A write made within the same tick of the file system's clock as another
// leaves the file that write's time: this gives the file just written the
// time `earlier` had, as such a write would.
inline bool inTheSameTick(const QString& path, const timespec& earlier)
{
    const timespec times[2] = {earlier, earlier};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// ">>": bytes added at the end of the file in place.
inline bool append(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size();
}

// A shell writing the file in place with ">" (or ">>"), a piece at a time:
// each line the test sends is written and answered, and the file is closed
// when the test ends it. The pauses between are the test's, not a timer's.
class InPlaceWriter {
public:
    InPlaceWriter(const QString& path, bool truncate)
    {
        const QString script = QStringLiteral("exec 3%1\"$1\" && echo open && while IFS= read -r line; do "
                                              "printf '%s\\n' \"$line\" >&3; echo wrote; done")
                                   .arg(truncate ? QStringLiteral(">") : QStringLiteral(">>"));
        m_shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), path});
        m_ready = answered();
    }
    ~InPlaceWriter() { finish(); }
    bool isReady() const { return m_ready; }
    bool write(const QByteArray& line) { return m_shell.write(line + '\n') > 0 && answered(); }
    // Closes the file: the shell ends.
    bool finish()
    {
        if (m_shell.state() == QProcess::NotRunning)
            return m_shell.exitCode() == 0;
        m_shell.closeWriteChannel();
        return m_shell.waitForFinished(30000) && m_shell.exitCode() == 0;
    }

private:
    bool answered()
    {
        while (!m_shell.canReadLine()) {
            if (!m_shell.waitForReadyRead(30000))
                return false;
        }
        m_shell.readLine();
        return true;
    }

    QProcess m_shell;
    bool m_ready = false;
};

} // namespace velto::test::OtherPrograms
