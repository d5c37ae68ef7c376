#include "Screens.h"

#include "app/Appearance.h"
#include "app/Views/Kit/Motion.h"
#include "core/Theme.h"
#include "platform/Scheduler.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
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
    widget.render(&image, {}, {}, QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

ManualScheduler& stillClock()
{
    static ManualScheduler clock;
    Motion::setScheduler(&clock);
    return clock;
}

} // namespace velto::screens

// Usage: velto_screens <output folder> [name pattern]
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Spelling is judged by the dictionaries alone, not by words this user learnt.
    QTemporaryDir spelling;
    qputenv("ENCHANT_CONFIG_DIR", spelling.path().toUtf8());
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: velto_screens <output folder> [name pattern]\n");
        return 2;
    }
    const QDir out(args.at(1));
    QDir().mkpath(out.path());
    const QRegularExpression filter(args.size() > 2 ? args.at(2) : QStringLiteral("."));
    velto::BundledFonts::registerFonts();
    velto::Appearance::applyInterfaceFont();
    // Counted texts take their singular and plural from the English translation, as in the application.
    QTranslator english;
    if (english.load(QStringLiteral(":/i18n/velto_en.qm")))
        QCoreApplication::installTranslator(&english);

    int written = 0;
    for (const bool dark : {false, true}) {
        velto::Theme::setDark(dark);
        for (const auto& [name, render] : velto::screens::registry()) {
            if (!filter.match(name).hasMatch())
                continue;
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
    return 0;
}
