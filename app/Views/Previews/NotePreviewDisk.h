#pragma once

#include "platform/Lifetime.h"
#include "platform/Scheduler.h"
#include "platform/SerialQueue.h"

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace velto {

// The thumbnail files of one cache folder. Files are read, looked for and
// written on a worker of their own and the answers come back through the
// scheduler; the folder is pruned before the first write.
class NotePreviewDisk {
public:
    static constexpr qint64 limit = 209'715'200;
    static constexpr double age = 2'592'000;

    NotePreviewDisk(Scheduler& scheduler, QString folder);
    NotePreviewDisk(const NotePreviewDisk&) = delete;
    NotePreviewDisk& operator=(const NotePreviewDisk&) = delete;

    // Previews in the run's data folder when it names one, else
    // <user cache folder>/app.velto/Previews.
    static QString defaultFolder(const std::optional<QString>& dataFolder);
    // The file name of a disk key: 32 hex digits of its SHA-256 and ".thumb".
    static QString fileName(const QString& diskKey);
    // Deletes the folder's thumbnail files older than 30 days and those of
    // the earlier PNG format, then the oldest until they hold at most 200 MiB.
    // Nothing else in it is touched.
    static void prune(const QString& folder, const QDateTime& now);

    const QString& folder() const { return m_folder; }
    // A null image when the file is missing, damaged or of another size.
    void read(const QString& name, QSize size, std::function<void(QImage)> done);
    void has(const QString& name, std::function<void(bool)> done);
    void write(const QImage& image, const QString& name);
    // Waits for the file work asked for so far.
    void waitForIdle();

private:
    Scheduler& m_scheduler;
    QString m_folder;
    bool m_pruned = false;
    SerialQueue m_queue;
    Lifetime m_lifetime;
};

} // namespace velto
