#pragma once

#include "app/Model/Application.h"
#include "app/Model/OpenNote.h"
#include "app/Model/OpenNotes.h"
#include "app/Model/Preferences.h"
#include "app/Model/WindowHost.h"
#include "core/Codec.h"
#include "core/DocumentJson.h"
#include "platform/DnsSd.h"
#include "platform/Scheduler.h"
#include "support/TempDir.h"

#include <QDir>
#include <QLocale>
#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// What the shell wires up for every application object, as far as the layers
// this test program links go: a model test sees neither.
#if __has_include("app/Editor/ObjectCell.h")
#include "app/Editor/ObjectCell.h"
#endif

namespace velto::test {

// Everything the fakes do, in order.
using Log = std::shared_ptr<QStringList>;

// Records what the application object asks of a window's editor; it shows nothing.
class FakeEditor final : public BlankEditor {
public:
    explicit FakeEditor(Log log, QString name)
        : m_log(std::move(log))
        , m_name(std::move(name))
    {
    }
    void flush() override
    {
        *m_log << m_name + QStringLiteral(" flush");
        if (onFlush)
            onFlush();
    }
    void applyTypography() override { *m_log << m_name + QStringLiteral(" typography"); }
    void applyOptions(const Preferences&) override { *m_log << m_name + QStringLiteral(" options"); }
    void applyTheme() override { *m_log << m_name + QStringLiteral(" theme"); }

    std::function<void()> onFlush;

private:
    Log m_log;
    QString m_name;
};

class FakeWindow final : public RegisteredWindow {
public:
    FakeWindow(Log log, QString name, WindowSeed seed = {})
        : m_log(log)
        , m_name(name)
        , m_seed(std::move(seed))
        , m_editor(log, name)
    {
    }
    const WindowSeed& seed() const override { return m_seed; }
    FakeEditor& editor() override { return m_editor; }
    bool hasWindow() const override { return attached; }
    bool isKeyWindow() const override { return key; }
    bool isWindowVisible() const override { return visible && !minimised; }
    void bringForward() override
    {
        minimised = false;
        key = true;
        *m_log << m_name + QStringLiteral(" forward");
    }
    void hideWindow() override
    {
        visible = false;
        *m_log << m_name + QStringLiteral(" hide");
    }
    std::optional<QString> openID() const override { return openNote; }
    std::optional<QString> folderScope() const override { return folder; }
    void open(const QString& id) override
    {
        openNote = id;
        *m_log << m_name + QStringLiteral(" open ") + id;
    }
    void rebuildLocal() override { *m_log << m_name + QStringLiteral(" rebuild"); }
    void libraryChanged(const SyncResult& result) override
    {
        *m_log << m_name + QStringLiteral(" library changed ") + result.changed.join(u',');
    }
    void showToast(const Toast& toast) override
    {
        toasts.append(toast);
        *m_log << m_name + QStringLiteral(" toast ") + toast.message;
    }
    void ask(const DialogRequest& request) override
    {
        dialogs.append(request);
        *m_log << m_name + QStringLiteral(" ask ") + request.title;
    }
    void importFiles(const QList<QUrl>& urls) override
    {
        QStringList paths;
        for (const QUrl& url : urls)
            paths << url.toLocalFile();
        *m_log << m_name + QStringLiteral(" import ") + paths.join(u',');
    }
    const QString& name() const { return m_name; }

    bool attached = true;
    bool key = false;
    bool visible = true;
    bool minimised = false;
    std::optional<QString> openNote;
    std::optional<QString> folder;
    QList<Toast> toasts;
    QList<DialogRequest> dialogs;

private:
    Log m_log;
    QString m_name;
    WindowSeed m_seed;
    FakeEditor m_editor;
};

// A window that records what its model asks of it; the file panels it is
// asked for wait in `requests` for the test to answer.
class FakeWindowHost final : public WindowHost {
public:
    bool isActive() const override { return active; }
    bool isShown() const override { return shown && !minimised; }
    void bringForward() override
    {
        shown = true;
        minimised = false;
        active = true;
        calls << QStringLiteral("forward");
    }
    void hideWindow() override
    {
        shown = false;
        calls << QStringLiteral("hide");
    }
    void closeWindow() override { calls << QStringLiteral("close"); }
    void showTitle(const QString& shownTitle) override { title = shownTitle; }
    void askForFiles(FileRequest request) override { requests.append(std::move(request)); }

    bool active = false;
    bool shown = true;
    bool minimised = false;
    QString title;
    QStringList calls;
    QList<FileRequest> requests;
};

class FakeLive final : public LiveSharing {
public:
    explicit FakeLive(Log log)
        : m_log(std::move(log))
    {
    }
    void startNearby() override { record(QStringLiteral("start nearby")); }
    void startLive() override { record(QStringLiteral("start live")); }
    void stopForQuit() override { record(QStringLiteral("stop live")); }
    void updateStayAwake(bool wanted) override
    {
        record(wanted ? QStringLiteral("stay awake") : QStringLiteral("may sleep"));
    }
    const QHash<QString, std::shared_ptr<LiveSession>>& hosts() const override { return hosted; }
    const QHash<QString, std::shared_ptr<LiveSession>>& guestSessions() const override { return guests; }

    // Sessions the tests put in; none runs.
    QHash<QString, std::shared_ptr<LiveSession>> hosted;
    QHash<QString, std::shared_ptr<LiveSession>> guests;

    // Runs when any of the above is called, before it is logged.
    std::function<void(const QString&)> onCall;

private:
    void record(const QString& what)
    {
        if (onCall)
            onCall(what);
        *m_log << what;
    }
    Log m_log;
};

// A data folder of its own for the store, the settings and the fallback database.
class AppFixture {
public:
    AppFixture()
    {
        m_oldTmp = qgetenv("TMPDIR");
        QDir().mkpath(dir.file(QStringLiteral("tmp")));
        QDir().mkpath(dataPath());
        switches.data = dataPath();
        qputenv("TMPDIR", dir.file(QStringLiteral("tmp")).toUtf8());
    }
    ~AppFixture()
    {
        app.reset();
        if (m_oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_oldTmp);
        Theme::setPalette(PaletteName::graphite);
        Theme::setGrain(Grain::soft);
        Theme::setEditorFont(EditorFont::shantell);
        Theme::setScale(1.0);
        Theme::setDark(false);
        Theme::setDefaultRTL(false);
        // Applying a language sets the default locale: the next test starts from the one found.
        QLocale::setDefault(m_locale);
    }

    QString dataPath() const { return dir.file(QStringLiteral("data")); }
    QString libraryPath() const { return dir.file(QStringLiteral("data/Library")); }

    Preferences& prefs()
    {
        if (!m_prefs)
            m_prefs = std::make_unique<Preferences>(
                std::make_unique<QSettings>(dir.file(QStringLiteral("settings.conf")), QSettings::IniFormat),
                dir.file(QStringLiteral("autostart")));
        return *m_prefs;
    }

    Application& start()
    {
        Application::Setup setup;
        setup.switches = switches;
        setup.live = [this](Application& starting) {
            auto fake = std::make_unique<FakeLive>(log);
            live = fake.get();
            if (onLive)
                onLive(*fake, starting);
            return fake;
        };
        if (now)
            setup.now = [this] { return *now; };
        setup.quit = [this] { *log << QStringLiteral("quit"); };
        setup.later = later;
        setup.reveal = [this](const QString& path, bool select) {
            *log << (select ? QStringLiteral("show ") : QStringLiteral("open ")) + path;
        };
        app = std::make_unique<Application>(prefs(), scheduler, dnsSd, std::move(setup));
        app->announcements().setAnnouncer(announcer);
        return *app;
    }

    std::unique_ptr<FakeWindow> window(const QString& name, WindowSeed seed = {})
    {
        return std::make_unique<FakeWindow>(log, name, std::move(seed));
    }

    TempDir dir;
    // How the application objects start() makes are run: on the fixture's data folder.
    RunSwitches switches;
    Log log = std::make_shared<QStringList>();
    ManualScheduler scheduler;
    InMemoryDnsSd dnsSd {scheduler};
    // Sees the application object while it starts.
    std::function<void(FakeLive&, Application&)> onLive;
    FakeLive* live = nullptr;
    // A fixed clock, when set.
    std::optional<QDateTime> now;
    // Hears what the application objects start() makes announce, when set.
    Announcer* announcer = nullptr;
    // Holds back what waits for the first window, when set.
    std::function<void(std::function<void()>)> later;
    std::unique_ptr<Application> app;

private:
    QByteArray m_oldTmp;
    QLocale m_locale;
    std::unique_ptr<Preferences> m_prefs;
};

// The id of the note a quick capture of text makes (empty if it made none).
inline QString captureNote(Application& app, const QString& text)
{
    const auto before = app.index().notes().keys();
    EXPECT_EQ(app.quickCapture(text), Application::CaptureResult::saved);
    for (const QString& id : app.index().notes().keys()) {
        if (!before.contains(id))
            return id;
    }
    return {};
}

// What typing `doc` over a note and a pause come to: the open note's text
// becomes `doc`, and the note writes it; a note with no text open is
// handed to the store as the note would hand it.
inline void typeOver(Application& app, const QString& id, const RichDocument& doc)
{
    OpenNote* note = app.openNotes().find(id);
    if (note)
        note->finishLoading();
    if (!note || note->textState() != OpenNote::TextState::in) {
        app.libraryActions().saveText(id, doc);
        return;
    }
    {
        NoteTextStorage::Batch batch(note->editing().storage, TextStorage::Change::Kind::typed, nullptr);
        batch.replace({0, note->text().length()}, Codec::attributed(doc));
    }
    note->saveNow();
}

// The plain text the store holds for a note, once its writes are done.
inline QString storedText(Application& app, const QString& id)
{
    app.store().flush();
    const auto doc = DocumentJson::read(app.store().body(id).value_or(QByteArray()));
    return doc ? doc->plainText() : QString();
}

} // namespace velto::test
