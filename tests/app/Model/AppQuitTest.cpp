/*
 * Proves that a SIGTERM does not cost unsaved typing, with a real process and a real signal. The
 * parent test starts this same test program again, filtered to the child test, and passes it a
 * folder in an environment variable. The child builds an application with unwritten text, prints
 * "ready" and enters the event loop; the parent waits for that word, sends the signal, and opens
 * the database once the child is gone.
 */
#include "AppFakes.h"

#include "core/Markdown.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

// Both sides use this name: the parent sets it to the folder to work in, and the child skips
// itself when it is empty, as in an ordinary run of all tests.
constexpr const char* kChildVariable = "VELTO_QUIT_CHILD";

// Run by the test below in a process of its own: an application with one
// window holding unsaved text, until a signal ends it.
TEST(AppQuitChild, RunsUntilTerminated)
{
    const QString dir = qEnvironmentVariable(kChildVariable);
    if (dir.isEmpty())
        GTEST_SKIP() << "runs only as the child of SigtermSavesUnsavedEdits";
    ManualScheduler scheduler;
    InMemoryDnsSd dnsSd(scheduler);
    Preferences prefs(
        std::make_unique<QSettings>(dir + u"/settings.conf"_s, QSettings::IniFormat), dir + u"/autostart"_s);
    Application::Setup setup;
    setup.switches.data = dir + u"/data"_s;
    Application app(prefs, scheduler, dnsSd, std::move(setup));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    NoteMeta meta {u"n1"_s, std::nullopt, u"Draft"_s, {}, false, std::nullopt, now, now, std::nullopt};
    app.store().insert(meta, Markdown::parse(u"Draft"_s, true));
    // The application loaded its index when it was built, before this note was stored, so the
    // index is given the note by hand.
    app.index().modifyNotes([&](QHash<QString, NoteMeta>& notes) { notes.insert(meta.id, meta); });

    auto log = std::make_shared<QStringList>();
    FakeWindow window(log, u"a"_s);
    // Typed into the open note, not written yet.
    OpenNote& note = app.openNotes().open(u"n1"_s, true);
    // The range has length 0, so nothing is replaced: the text goes in just before the last
    // character. It changes the note's storage as typing does and leaves the database without
    // "last words".
    NoteTextStorage::Batch(note.editing().storage, TextStorage::Change::Kind::typed, nullptr)
        .replace({note.text().length() - 1, 0}, u"\n\nlast words"_s);
    app.windowRegistry().registerModel(window);

    // Printed after everything is set up, so a signal sent on seeing it cannot come too early.
    // Output to a pipe is buffered in full, and without the flush the parent would wait for a word
    // that never leaves the child.
    std::puts("ready");
    std::fflush(stdout);
    QCoreApplication::exec();
}

TEST(AppQuit, SigtermSavesUnsavedEdits)
{
    TempDir dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), dir.path());
    // Temporary files of the child go into the test's folder as well and are kept apart from those
    // of other processes.
    env.insert(u"TMPDIR"_s, dir.path());
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    child.setProcessEnvironment(env);
    // What the child writes to its error output appears in the parent's, so a failure in there can
    // be read, while standard output stays free for the "ready" line.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=AppQuitChild.*"_s});
    ASSERT_TRUE(child.waitForStarted(test::patienceMs));

    QByteArray out;
    // Output arrives in pieces, and the test framework prints lines of its own first, so it is
    // gathered until the word appears. The loop also ends when nothing more comes in time or the
    // child exits, and the check after it then reports what was received.
    while (!out.contains("ready\n") && child.waitForReadyRead(test::patienceMs))
        out += child.readAllStandardOutput();
    ASSERT_TRUE(out.contains("ready\n")) << out.toStdString();

    ::kill(pid_t(child.processId()), SIGTERM);
    ASSERT_TRUE(child.waitForFinished(test::patienceMs));
    // A process that SIGTERM kills by its default action is reported as crashed. A normal exit
    // with code 0 shows that the signal was turned into an orderly quit.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);

    // Opened after the child has ended and without a library folder, so the body comes from the
    // database the child wrote.
    Store store(Store::defaultPath(dir.file(u"data"_s)), std::nullopt);
    const auto body = store.body(u"n1"_s);
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->contains("last words"));
}

} // namespace
