#include "app/AppCore.h"
#include "app/Preferences.h"
#include "platform/AvahiDnsSd.h"
#include "platform/Scheduler.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

using namespace velto;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velto"));
    QApplication::setOrganizationName(QStringLiteral("Velto"));

    Preferences& preferences = Preferences::shared();
    preferences.applyLanguage();
    preferences.applyAppearance();

    QtScheduler scheduler;
    AvahiDnsSd dnsSd;
    std::unique_ptr<AppCore> core;
    try {
        core = std::make_unique<AppCore>(preferences, scheduler, dnsSd);
    } catch (const StoreError& error) {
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
