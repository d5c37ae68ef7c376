#pragma once

#include "platform/SerialQueue.h"
#include "platform/Threading.h"

#include <QSettings>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace velto {

// Writes the settings file on a thread of its own: a busy disk can take
// seconds to flush a file, and a setting changed on the main thread must not
// wait for it. Each write takes every value the settings hold at that moment;
// writes asked for while one is under way are made once, with the last
// values. The file is written whole beside its place and renamed over it,
// so a crash leaves the old file or the new one. Called from the main
// thread.
class SettingsWriter {
public:
    SettingsWriter(QString path, QSettings::Format format);
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;

    // Writes these values soon, in place of any not written yet.
    void write(QVariantMap values);
    // Returns once every write asked for so far is done: false when one failed.
    bool flush();
    // The settings go with their last write, made on the writer's thread
    // once everything asked for before is written.
    void retire(std::unique_ptr<QSettings> settings);

    // What the file is written as before it takes its place.
    static QString scratchPath(const QString& path);

private:
    void writeLatest();

    const QString m_path;
    const QSettings::Format m_format;
    Mutex m_lock;
    std::optional<QVariantMap> m_latest VELTO_GUARDED_BY(m_lock);
    bool m_failed VELTO_GUARDED_BY(m_lock) = false;
    // Last, so that going waits for the writes still queued.
    SerialQueue m_queue {QStringLiteral("app.velto.settings")};
};

} // namespace velto
