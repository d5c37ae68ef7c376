#include "Screens.h"

#include "app/Kit/Motion.h"
#include "app/Model/Appearance.h"
#include "app/Model/Preferences.h"
#include "core/Theme.h"
#include "platform/Scheduler.h"
#include "support/WindowPixels.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <map>

namespace velto::screens {

namespace {

std::map<QString, Render>& registry()
{
    static std::map<QString, Render> screens;
    return screens;
}

} // namespace

bool add(const QString& name, Render render)
{
    registry()[name] = std::move(render);
    return true;
}

QImage grab(QWidget& widget, QSize size)
{
    if (size.isValid())
        widget.resize(size);
    widget.ensurePolished();
    if (auto* layout = widget.layout())
        layout->activate();
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // As a window's painter starts: in the application's direction.
    painter.setLayoutDirection(QGuiApplication::layoutDirection());
    widget.render(&painter, {}, {}, QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter.end();
    return image;
}

ManualScheduler& stillClock()
{
    static ManualScheduler clock;
    Motion::setScheduler(&clock);
    return clock;
}

bool isArabic(const QString& name)
{
    return name.startsWith(arabicPrefix);
}

namespace {

// The interface language is fixed at its first use for the whole process, as
// in the application: each run takes its language from settings of its own,
// never from the person's.
void pinLanguage(const QString& folder, const QString& language)
{
    QSettings(QDir(folder).filePath(QStringLiteral("app.velto.development.conf")), QSettings::IniFormat)
        .setValue(QStringLiteral("appLanguage"), language);
    RunSwitches switches;
    switches.data = folder;
    Preferences::shared(switches).applyLanguage();
}

} // namespace

} // namespace velto::screens

// Usage: velto_screens <output folder> [name pattern]. Pictures whose names
// begin with "arabic_" are drawn by a second run of this program with the
// interface in Arabic.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Spelling is judged by the dictionaries alone, not by words this user learnt.
    QTemporaryDir spelling;
    qputenv("ENCHANT_CONFIG_DIR", spelling.path().toUtf8());
    const bool arabic = qEnvironmentVariableIsSet("VELTO_SCREENS_ARABIC");
    // Windows are pictured from their backing stores, at two pixels a point.
    QTemporaryDir screen;
    velto::test::useDoubleDensityScreen(screen.path());
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: velto_screens <output folder> [name pattern]\n");
        return 2;
    }
    const QDir out(args.at(1));
    QDir().mkpath(out.path());
    const QRegularExpression filter(args.size() > 2 ? args.at(2) : QStringLiteral("."));
    QTemporaryDir settings;
    velto::screens::pinLanguage(
        settings.path(), arabic ? QStringLiteral("arabic") : QStringLiteral("english"));
    velto::BundledFonts::registerFonts();
    velto::Appearance::applyInterfaceFont();

    int written = 0;
    bool arabicWanted = false;
    for (const bool dark : {false, true}) {
        velto::Theme::setDark(dark);
        for (const auto& [name, render] : velto::screens::registry()) {
            if (!filter.match(name).hasMatch())
                continue;
            if (velto::screens::isArabic(name) != arabic) {
                arabicWanted = arabicWanted || velto::screens::isArabic(name);
                continue;
            }
            const QImage image = render();
            const QString file = out.filePath(name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
            if (image.isNull() || !image.save(file)) {
                std::fprintf(stderr, "could not render %s\n", qPrintable(file));
                return 1;
            }
            ++written;
        }
    }
    std::printf("%d pictures in %s\n", written, qPrintable(out.absolutePath()));
    std::fflush(stdout);
    if (arabicWanted) {
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELTO_SCREENS_ARABIC"), QStringLiteral("1"));
        second.setProcessEnvironment(environment);
        second.start(QCoreApplication::applicationFilePath(), args.mid(1));
        if (!second.waitForFinished(-1) || second.exitStatus() != QProcess::NormalExit
            || second.exitCode() != 0)
            return 1;
    }
    return 0;
}
