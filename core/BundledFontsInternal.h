#pragma once

#include <QList>

// What only tests need of the bundled fonts.
namespace velto::BundledFontsInternal {

// Takes the folder back from fontconfig, has the toolkit list its fonts
// again without it, and lets registerFonts() run again.
void forget();
// Registers each file through the toolkit instead, one call per file, as
// before fontconfig kept the folder; the ids to remove them by.
QList<int> registerEachFile();

} // namespace velto::BundledFontsInternal
