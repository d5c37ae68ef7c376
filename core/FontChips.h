#pragma once

#include "core/Document.h"
#include "core/Theme.h"

#include <optional>

namespace velto {

// Which typeface chip stands for a selection, and what picking one stores.
// Picking the current default face stores nothing, so the text keeps
// following the editor and Arabic fonts when those change later.
namespace FontChips {
// Whether any scalar lies in U+0600-06FF, U+0750-077F or U+FB50-FEFF.
bool hasArabic(QStringView text);
// Arabic text, or, in a right-to-left interface, a selection without letters.
bool isArabicScript(QStringView text, bool rtlApp);
// The typeface named like the default face of the script; none when there is none.
std::optional<Typeface> defaultFace(bool arabicScript, EditorFont editorFont, ArabicFont arabicFont);
// None for a mixed selection; else the explicit typeface when it names one,
// else the default face.
std::optional<Typeface> selected(const std::optional<QString>& explicitFace, bool mixed, bool arabicScript,
    EditorFont editorFont, ArabicFont arabicFont);
// The typeface name to store; none (remove the attribute) for the default face.
std::optional<QString> stored(
    Typeface picking, bool arabicScript, EditorFont editorFont, ArabicFont arabicFont);
} // namespace FontChips

} // namespace velto
