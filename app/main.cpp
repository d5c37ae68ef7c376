/*
 * Starts the application: applies language and appearance, queues files named on the command line,
 * builds the core, then shows a window and runs the event loop. The core is handed the scheduler,
 * the DNS-SD object and the file queue, so those come first. A StoreError while it is built ends
 * the process with status 1.
 */
#include "app/AppCore.h"
#include "app/Editor/MediaImages.h"
#include "app/Live/AppLive.h"
#include "app/FileOpenQueue.h"
#include "app/Preferences.h"
#include "platform/AvahiDnsSd.h"
#include "platform/Scheduler.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMessageBox>

using namespace velto;

int main(int argc, char* argv[])
{
    MediaImages::chooseBackend();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velto"));
    QApplication::setOrganizationName(QStringLiteral("Velto"));

    Preferences& preferences = Preferences::shared();
    preferences.applyLanguage();
    preferences.applyAppearance();

    QtScheduler scheduler;
    AvahiDnsSd dnsSd;
    // Files named on the command line wait here until a window can take them.
    FileOpenQueue openedFiles(scheduler);
    QList<QUrl> files;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // The word after --language is its value, not a file: "--language de a.txt" queues only a.txt,
    // made absolute against the current directory.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == u"--language")
            ++i;
        else if (!arguments[i].startsWith(u'-'))
            files.append(QUrl::fromLocalFile(QDir::current().absoluteFilePath(arguments[i])));
    }
    openedFiles.receive(files);
    // Declared outside the try to outlive it, and after the objects it is given so that it is
    // destroyed before them.
    std::unique_ptr<AppCore> core;
    try {
        AppCore::Setup setup;
        setup.openedFiles = &openedFiles;
        setup.live = [](AppCore& starting) -> std::unique_ptr<LiveSharing> {
            return std::make_unique<AppLive>(starting, LiveServices::system(starting));
        };
        core = std::make_unique<AppCore>(preferences, scheduler, dnsSd, std::move(setup));
    } catch (const StoreError& error) {
        // The box runs its own event loop, so it works before app.exec().
        QMessageBox::critical(nullptr, QStringLiteral("Velto"),
            QCoreApplication::translate("main", "Notes could not be opened: %1").arg(error.message()));
        return 1;
    }

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Velto"));
    window.resize(1040, 720);
    window.show();
    return app.exec();
}
