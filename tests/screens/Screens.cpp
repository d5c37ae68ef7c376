#include "Screens.h"

#include "app/Editor/MediaImages.h"
#include "app/Kit/Motion.h"
#include "app/Model/Appearance.h"
#include "app/Model/Format.h"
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
#include <set>
#include <utility>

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
    const qreal ratio = qApp->devicePixelRatio();
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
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
    return clock;
}

namespace {

bool reduced = false;

} // namespace

const MotionContext& stillMotion()
{
    static const MotionContext motion(stillClock(), [] { return reduced; });
    return motion;
}

void reduceMotion(bool on)
{
    reduced = on;
}

const std::shared_ptr<MediaImages::Cache>& pictures()
{
    // Kept to the end of the program, past the application object.
    static auto* loop = new QtScheduler;
    static auto* cache = new std::shared_ptr<MediaImages::Cache>(std::make_shared<MediaImages::Cache>(*loop));
    return *cache;
}

bool isArabic(const QString& name)
{
    return name.startsWith(arabicPrefix);
}

bool isSingleDensity(const QString& name)
{
    return name.endsWith(singleSuffix);
}

namespace {

// The interface language is fixed at its first use for the whole process, as
// in the application: each run takes its language from settings of its own,
// never from the person's.
std::unique_ptr<Preferences> pinLanguage(const QString& folder, const QString& language)
{
    QSettings(QDir(folder).filePath(QStringLiteral("app.velto.development.conf")), QSettings::IniFormat)
        .setValue(QStringLiteral("appLanguage"), language);
    RunSwitches switches;
    switches.data = folder;
    auto preferences = std::make_unique<Preferences>(
        Preferences::chooseSettings(switches), Preferences::defaultAutostartFolder());
    Format::setLanguage(AppLanguages::code(preferences->launchedLanguage()));
    preferences->applyLanguage();
    return preferences;
}

} // namespace

} // namespace velto::screens

// Usage: velto_screens <output folder> [name pattern]. Pictures whose names
// begin with "arabic_" are drawn by another run of this program with the
// interface in Arabic, and those ending in "_1x" by one at one pixel a point.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Local times are the same wherever the pictures are made.
    qputenv("TZ", "UTC");
    // Spelling is judged by the dictionaries alone, not by words this user learnt.
    QTemporaryDir spelling;
    qputenv("ENCHANT_CONFIG_DIR", spelling.path().toUtf8());
    const bool arabic = qEnvironmentVariableIsSet("VELTO_SCREENS_ARABIC");
    const bool single = qEnvironmentVariableIsSet("VELTO_SCREENS_SINGLE");
    // Windows are pictured from their backing stores, at two pixels a point.
    QTemporaryDir screen;
    velto::test::useDoubleDensityScreen(screen.path(), single ? 1 : 2);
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
    // Holds the interface's translations for the run.
    const auto language = velto::screens::pinLanguage(
        settings.path(), arabic ? QStringLiteral("arabic") : QStringLiteral("english"));
    velto::BundledFonts::registerFonts();
    velto::Appearance::applyInterfaceFont();

    int written = 0;
    // The other runs that have pictures to draw: Arabic, one pixel a point.
    std::set<std::pair<bool, bool>> wanted;
    for (const bool dark : {false, true}) {
        velto::Theme::setDark(dark);
        for (const auto& [name, render] : velto::screens::registry()) {
            if (!filter.match(name).hasMatch())
                continue;
            const std::pair<bool, bool> run {velto::screens::isArabic(name), velto::screens::isSingleDensity(name)};
            if (run != std::make_pair(arabic, single)) {
                wanted.insert(run);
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
    // Only the first run starts the others.
    if (arabic || single)
        return 0;
    for (const auto& [arabicRun, singleRun] : wanted) {
        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (arabicRun)
            environment.insert(QStringLiteral("VELTO_SCREENS_ARABIC"), QStringLiteral("1"));
        if (singleRun)
            environment.insert(QStringLiteral("VELTO_SCREENS_SINGLE"), QStringLiteral("1"));
        // The screen this run set up is handed on; its scale is the other run's own.
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), singleRun ? QStringLiteral("1") : QStringLiteral("2"));
        other.setProcessEnvironment(environment);
        other.start(QCoreApplication::applicationFilePath(), args.mid(1));
        if (!other.waitForFinished(-1) || other.exitStatus() != QProcess::NormalExit || other.exitCode() != 0)
            return 1;
    }
    return 0;
}
