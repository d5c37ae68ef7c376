#include "app/Model/SettingsWriter.h"

#include "app/Model/AppLog.h"
#include "platform/FileIO.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace velto {

using namespace Qt::StringLiterals;

SettingsWriter::SettingsWriter(QString path, QSettings::Format format)
    : m_path(std::move(path))
    , m_format(format)
{
}

SettingsWriter::~SettingsWriter() = default;

QString SettingsWriter::scratchPath(const QString& path)
{
    return path + u".writing"_s;
}

void SettingsWriter::write(QVariantMap values)
{
    {
        MutexLock lock(m_lock);
        m_latest = std::move(values);
    }
    // A write already under way leaves these to the next, which finds only the latest.
    m_queue.async([this] { writeLatest(); });
}

bool SettingsWriter::flush()
{
    m_queue.sync([] {});
    MutexLock lock(m_lock);
    return !std::exchange(m_failed, false);
}

void SettingsWriter::retire(std::unique_ptr<QSettings> settings)
{
    if (!settings)
        return;
    // Its own last write, of everything it holds, is made where it goes.
    QThread* worker = m_queue.sync([] { return QThread::currentThread(); });
    settings->moveToThread(worker);
    m_queue.async(
        [settings = std::shared_ptr<QSettings>(std::move(settings))]() mutable { settings.reset(); });
}

// Written by the toolkit's own settings writer, so the file reads back as
// it always has; under another name, so no settings object of the main
// thread shares (and waits on) the file being written.
void SettingsWriter::writeLatest()
{
    std::optional<QVariantMap> values;
    {
        MutexLock lock(m_lock);
        values = std::exchange(m_latest, std::nullopt);
    }
    if (!values || m_path.isEmpty())
        return;
    const QString scratch = scratchPath(m_path);
    bool written = false;
    {
        QSettings file(scratch, m_format);
        file.clear();
        for (auto it = values->cbegin(); it != values->cend(); ++it)
            file.setValue(it.key(), it.value());
        file.sync();
        written = file.status() == QSettings::NoError;
    }
    written = written && FileIO::makePrivateFile(scratch)
        && std::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(m_path).constData()) == 0;
    if (written) {
        // The rename lives in the folder.
        const int folder = ::open(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(),
            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
        return;
    }
    QFile::remove(scratch);
    qCWarning(lcApp) << "Could not write the settings file" << m_path;
    MutexLock lock(m_lock);
    m_failed = true;
}

} // namespace velto
