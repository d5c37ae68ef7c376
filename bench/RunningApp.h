#pragma once

// The application as main() builds it, for benchmarks that time it running:
// its data folder, its windows and the event loop's stalls.

#include "app/Editor/EditorController.h"
#include "app/Editor/ObjectCell.h"
#include "app/Model/Application.h"
#include "app/Model/Preferences.h"
#include "app/Model/WindowModel.h"
#include "app/Shell/AppShell.h"
#include "app/Shell/FileOpenQueue.h"
#include "app/Shell/FirstFrame.h"
#include "app/Shell/NoteWindow.h"
#include "app/Shell/SingleInstance.h"
#include "app/Views/Gallery/GalleryView.h"
#include "app/Views/Previews/NotePreview.h"
#include "app/Views/Previews/NotePreviewPictures.h"
#include "platform/DnsSd.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

namespace velto::bench {

// The longest stretch the event loop could not run a timer, and the most CPU
// time the thread spent in one such stretch: on a busy machine the first also
// counts the time other processes held the core, the second only the work
// that held the loop.
class StallWatch {
public:
    // `tick` runs at every turn of the loop it sees.
    explicit StallWatch(std::function<void()> tick = {})
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this, tick = std::move(tick)] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 cpu = threadCpu();
            m_longest = std::max(m_longest, now - m_last);
            m_busiest = std::max(m_busiest, cpu - m_lastCpu);
            m_last = now;
            m_lastCpu = cpu;
            if (tick)
                tick();
        });
    }
    void start()
    {
        m_longest = 0;
        m_last = 0;
        m_busiest = 0;
        m_lastCpu = threadCpu();
        m_clock.start();
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        m_busiest = std::max(m_busiest, threadCpu() - m_lastCpu);
        return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6;
    }
    // In milliseconds, once stopped.
    double busiest() const { return double(m_busiest) / 1e6; }

private:
    static qint64 threadCpu()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_lastCpu = 0;
    qint64 m_busiest = 0;
};

// Runs the event loop until `done`, asleep while nothing happens: a loop
// that spun would itself keep a core busy. It also wakes every `wakeMs` to
// look again; a wait that measures whether the process is idle wakes seldom,
// since on a busy machine 20 wake-ups a second alone can cost over 1 % of a
// core.
inline bool waitFor(const std::function<bool()>& done, int seconds = 300, int wakeMs = 50)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(wakeMs);
    while (!done()) {
        if (clock.elapsed() > seconds * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the event loop for a while, whatever comes.
inline void idleFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// The application as main() builds it, over the data folder `data`.
class RunningApp {
public:
    // `firstFrame`: what main() leaves until the first window is out waits
    // for it here too.
    explicit RunningApp(const QString& data, bool firstFrame = false)
    {
        m_prefs = std::make_unique<Preferences>(
            std::make_unique<QSettings>(data + QStringLiteral("/settings.conf"), QSettings::IniFormat),
            data + QStringLiteral("/autostart"));
        Application::Setup setup;
        setup.switches.data = data;
        setup.quit = [] {};
        app = std::make_unique<Application>(*m_prefs, m_scheduler, m_dnsSd, std::move(setup));
        QObject::connect(&app->library(), &LibraryLocation::librarySynced, [this](const SyncResult& result) {
            ++syncs;
            for (const QString& id : result.changed)
                changed.insert(id);
        });
        AppShell::Setup parts;
        parts.editor = [this](SpellChecker& checker, const Styler::AttachmentFactory& cells) {
            return std::make_unique<EditorController>(m_scheduler, checker, cells);
        };
        parts.gallery = [this](WindowModel& model, NotePreview& previews) -> QWidget* {
            auto* gallery = new GalleryView(model);
            std::unique_ptr<NotePreviewPictures> pictures = NotePreviewPictures::of(previews, model.app());
            if (onGallery)
                onGallery(*gallery, *pictures);
            gallery->setPictures(std::move(pictures));
            return gallery;
        };
        if (firstFrame)
            parts.firstFrame = &m_firstFrame;
        m_shell = std::make_unique<AppShell>(*app, m_scheduler, m_files, std::move(parts));
    }
    ~RunningApp()
    {
        m_shell.reset();
        app.reset();
    }

    // Opens the first window and waits until it shows.
    bool show()
    {
        m_shell->launch(LaunchRequest {});
        return waitFor(
            [this] { return !m_shell->windows().isEmpty() && m_shell->windows().first()->isVisible(); });
    }

    AppShell& shell() { return *m_shell; }

    // Called with each window's gallery and its pictures as they are made.
    std::function<void(GalleryView&, NotePreviewPictures&)> onGallery;
    std::unique_ptr<Application> app;
    int syncs = 0;
    QSet<QString> changed;

private:
    std::unique_ptr<Preferences> m_prefs;
    QtScheduler m_scheduler;
    InMemoryDnsSd m_dnsSd {m_scheduler};
    FileOpenQueue m_files {m_scheduler};
    FirstFrame m_firstFrame {m_scheduler};
    std::unique_ptr<AppShell> m_shell;
};

} // namespace velto::bench
