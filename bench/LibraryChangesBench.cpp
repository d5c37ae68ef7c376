// Outside changes at library scale, in the running application: a window
// over 10,000 notes while another program rewrites every note file, and the
// first start on a data folder copied elsewhere. The figure that matters is
// the longest time the event loop could not run (keys wait that long), next
// to the time until the window's index holds every change. Wall-clock time:
// the store and the sync work on their own threads.
#include "app/AppCore.h"
#include "app/AppModel.h"
#include "app/Editor/EditorController.h"
#include "app/FileOpenQueue.h"
#include "app/NoteWindow.h"
#include "app/Preferences.h"
#include "app/SingleInstance.h"
#include "app/VeltoApp.h"
#include "app/Views/Gallery/GalleryView.h"
#include "app/Views/Previews/NotePreviewPictures.h"
#include "platform/DnsSd.h"
#include "platform/Scheduler.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

using namespace velto;

namespace {

constexpr int noteCount = 10'000;
constexpr double blockBarMs = 50;
constexpr double applyBarMs = 1000;
constexpr double startBarMs = 100;

QByteArray noteText(int index, int version)
{
    QByteArray text = "---\ncreated: 2024-01-01T00:00:00Z\nformat: 1\nmodified: 2024-02-01T00:00:00Z\n---\n# Note "
        + QByteArray::number(index) + " revision " + QByteArray::number(version) + "\n";
    for (int line = 0; line < 6; ++line)
        text += "A paragraph of an ordinary note with **some** words in it.\n";
    return text;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// A copy whose files all carry the time of copying, as most copies do.
void copyFresh(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo& entry : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = to + u'/' + entry.fileName();
        if (entry.isDir()) {
            copyFresh(entry.filePath(), target);
        } else {
            QFile file(entry.filePath());
            if (file.open(QIODevice::ReadOnly))
                writeFile(target, file.readAll());
        }
    }
}

// The longest stretch the event loop could not run a timer.
class StallWatch {
public:
    // `tick` runs at every turn of the loop it sees.
    explicit StallWatch(std::function<void()> tick = {})
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this, tick = std::move(tick)] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
            if (tick)
                tick();
        });
    }
    void start()
    {
        m_longest = 0;
        m_last = 0;
        m_clock.start();
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

bool waitFor(const std::function<bool()>& done, int seconds = 300)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > seconds * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// The application as main() builds it, over the data folder `data`.
class RunningApp {
public:
    explicit RunningApp(const QString& data)
    {
        qputenv("VELTO_DATA", QFile::encodeName(data));
        m_prefs = std::make_unique<Preferences>(
            std::make_unique<QSettings>(data + QStringLiteral("/settings.conf"), QSettings::IniFormat),
            data + QStringLiteral("/autostart"));
        AppCore::Setup setup;
        setup.quit = [] { };
        core = std::make_unique<AppCore>(*m_prefs, m_scheduler, m_dnsSd, std::move(setup));
        QObject::connect(core.get(), &AppCore::librarySynced, [this](const SyncResult& result) {
            ++syncs;
            for (const QString& id : result.changed)
                changed.insert(id);
        });
        VeltoApp::Setup parts;
        parts.editor = [this] { return std::make_unique<EditorController>(m_scheduler); };
        parts.gallery = [](AppModel& model) -> QWidget* {
            auto* gallery = new GalleryView(model);
            gallery->setPictures(NotePreviewPictures::of(model.core()));
            return gallery;
        };
        m_app = std::make_unique<VeltoApp>(*core, m_scheduler, m_files, std::move(parts));
    }
    ~RunningApp()
    {
        m_app.reset();
        core.reset();
        qunsetenv("VELTO_DATA");
    }

    // Opens the first window and waits until it shows.
    bool show()
    {
        m_app->launch(LaunchRequest {});
        return waitFor([this] { return !m_app->windows().isEmpty() && m_app->windows().first()->isVisible(); });
    }

    std::unique_ptr<AppCore> core;
    int syncs = 0;
    QSet<QString> changed;

private:
    std::unique_ptr<Preferences> m_prefs;
    QtScheduler m_scheduler;
    InMemoryDnsSd m_dnsSd {m_scheduler};
    FileOpenQueue m_files {m_scheduler};
    std::unique_ptr<VeltoApp> m_app;
};

// A data folder with 10,000 notes, imported and stamped once.
struct Library {
    QTemporaryDir tmp;
    QString data = tmp.filePath(QStringLiteral("data"));
    QString notes = data + QStringLiteral("/Library/Notes");

    Library()
    {
        QDir().mkpath(notes);
        for (int i = 0; i < noteCount; ++i)
            writeFile(path(i), noteText(i, 0));
        RunningApp app(data);
        waitFor([&] { return app.syncs > 0; });
        app.core->store().flush();
    }
    QString path(int index) const { return QStringLiteral("%1/note-%2.md").arg(notes).arg(index, 5, 10, QLatin1Char('0')); }
};

Library& library()
{
    static Library shared;
    return shared;
}

void report(const char* what, double figure, double bar)
{
    std::printf("%s: %.1f ms (bar %.0f ms)\n", what, figure, bar);
}

// Another program rewrites every note file while a window is open.
void BM_EveryNoteChangedOutside(benchmark::State& state)
{
    Library& lib = library();
    RunningApp app(lib.data);
    app.show();
    waitFor([&] { return app.syncs > 0; });
    // The window's first layout and its thumbnails' first drawing are not what is measured.
    QElapsedTimer settling;
    settling.start();
    waitFor([&] { return settling.elapsed() > 3000; });
    int version = 0;
    for (auto _ : state) {
        ++version;
        app.changed.clear();
        const int syncsBefore = app.syncs;
        QElapsedTimer clock;
        std::atomic<qint64> writtenAt = 0;
        // The sync that reads the last of the files starts after the watcher's quiet time.
        qint64 syncedFrom = 0;
        StallWatch watch([&] {
            if (writtenAt && !syncedFrom && app.core->isSyncing())
                syncedFrom = clock.nsecsElapsed();
        });
        watch.start();
        clock.start();
        std::thread writer([&] {
            for (int i = 0; i < noteCount; ++i)
                writeFile(lib.path(i), noteText(i, version));
            writtenAt = clock.nsecsElapsed();
        });
        waitFor([&] { return app.changed.size() == noteCount; });
        writer.join();
        const double longest = watch.stop();
        const double total = double(clock.nsecsElapsed()) / 1e6;
        const double afterWrites = total - double(writtenAt) / 1e6;
        const double afterSync = syncedFrom ? total - double(syncedFrom) / 1e6 : afterWrites;
        state.SetIterationTime(afterSync / 1000);
        state.counters["longest_block_ms"] = longest;
        state.counters["applied_after_sync_start_ms"] = afterSync;
        state.counters["applied_after_writes_ms"] = afterWrites;
        report("longest main-thread block while 10,000 notes change outside", longest, blockBarMs);
        report("every change read and applied after the sync started", afterSync, applyBarMs);
        std::printf("  (%.1f ms after the other program wrote the last file, which took it %.1f ms; %d syncs ran)\n",
            afterWrites, double(writtenAt) / 1e6, app.syncs - syncsBefore);
    }
}

BENCHMARK(BM_EveryNoteChangedOutside)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The first start on the same 10,000 notes copied to another folder.
void BM_FirstStartOnMovedLibrary(benchmark::State& state)
{
    Library& lib = library();
    int copies = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString moved = lib.tmp.filePath(QStringLiteral("moved-%1").arg(++copies));
        copyFresh(lib.data, moved);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        RunningApp app(moved);
        app.show();
        StallWatch watch;
        watch.start();
        const qint64 shown = clock.nsecsElapsed();
        waitFor([&] { return app.syncs > 0; });
        const double longest = watch.stop();
        const double synced = double(clock.nsecsElapsed() - shown) / 1e6;
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["longest_block_ms"] = longest;
        state.counters["sync_after_shown_ms"] = synced;
        state.counters["reimported"] = double(app.changed.size());
        report("longest main-thread block after the window shows on a moved library", longest, startBarMs);
        std::printf("  notes read in again: %lld; sync applied %.1f ms after the window showed\n",
            static_cast<long long>(app.changed.size()), synced);
        app.core->store().flush();
        QDir(moved).removeRecursively();
    }
}
BENCHMARK(BM_FirstStartOnMovedLibrary)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
