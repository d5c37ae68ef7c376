/*
 * Launches an X server that picks its own display number and reports it through a pipe, so start()
 * blocks until the number arrives and display() stays empty until then.
 */
#pragma once

// A virtual X server for child processes, gone with the program that made it.

#include <QProcess>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

namespace velto::bench {

class VirtualDisplay {
public:
    bool start(const QString& program)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        m_process.setProgram(program);
        m_process.setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        // Runs in the child before exec, keeping the descriptor named in -displayfd open for the
        // server.
        m_process.setChildProcessModifier([fd = fds[1]] { ::fcntl(fd, F_SETFD, 0); });
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start();
        ::close(fds[1]);
        QByteArray number;
        char c = 0;
        // "99\n" becomes ":99"; as the parent's write end is closed above, a server that exits
        // early ends this loop rather than hanging it.
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.isEmpty())
            return false;
        m_display = QStringLiteral(":") + QString::fromLatin1(number);
        return true;
    }
    ~VirtualDisplay()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    const QString& display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

} // namespace velto::bench
