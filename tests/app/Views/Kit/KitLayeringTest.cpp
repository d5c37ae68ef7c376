#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

namespace velto {
namespace {

// The kit is what every screen stands on: once it includes a screen, a change
// to that screen can break every other one, and the folders stop telling the truth.
TEST(KitLayering, KitIncludesNoScreen)
{
    const QString kit = QStringLiteral(VELTO_SOURCE_DIR "/app/Kit");
    const QRegularExpression include(
        QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"), QRegularExpression::MultilineOption);
    const auto isScreen = [](const QString& path) {
        return path.contains(QLatin1String("..")) || path.startsWith(QLatin1String("app/Editor/"))
            || path.startsWith(QLatin1String("app/Views/")) || path.startsWith(QLatin1String("app/Shell/"));
    };

    int files = 0;
    QStringList offences;
    QDirIterator it(
        kit, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
        ++files;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = include.globalMatch(text); match.hasNext();) {
            const QString path = match.next().captured(1);
            if (isScreen(path))
                offences << it.fileName() + QLatin1String(" includes ") + path;
        }
    }
    EXPECT_GT(files, 0) << "no kit sources under " << qPrintable(kit);
    EXPECT_TRUE(offences.isEmpty()) << qPrintable(offences.join(QLatin1Char('\n')));
}

} // namespace
} // namespace velto
