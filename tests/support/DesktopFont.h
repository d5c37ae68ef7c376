#pragma once

#include <QFont>
#include <QGuiApplication>

namespace velto::test {

// The desktop font every test sees, whatever the machine has installed: the
// one a fresh machine set up by scripts/setup has (fonts-dejavu-core), so a
// measured text or picture never depends on the fonts of who runs the tests.
inline void pinDesktopFont()
{
    QFont font = QGuiApplication::font();
    font.setFamilies({QStringLiteral("DejaVu Sans")});
    QGuiApplication::setFont(font);
}

} // namespace velto::test
