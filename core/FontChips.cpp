#include "core/FontChips.h"

#include <algorithm>

namespace velto {

namespace {

bool isArabicScalar(char32_t c)
{
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0xFB50 && c <= 0xFEFF);
}

// Letters in the wide sense: every letter and every combining mark.
bool isLetter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// Stops at the first scalar that decides; an unpaired surrogate is a scalar of its own.
template <typename Predicate> bool anyScalar(QStringView text, Predicate predicate)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (predicate(c))
            return true;
    }
    return false;
}

} // namespace

bool FontChips::hasArabic(QStringView text)
{
    // Every Arabic scalar lies in the basic plane, so units are looked at
    // alone; a block at a time without stopping, which the compiler does
    // many units at once: a selection may be a whole long note.
    constexpr qsizetype block = 256;
    const char16_t* units = text.utf16();
    for (qsizetype at = 0; at < text.size(); at += block) {
        const qsizetype end = std::min(text.size(), at + block);
        bool found = false;
        for (qsizetype i = at; i < end; ++i)
            found |= isArabicScalar(units[i]);
        if (found)
            return true;
    }
    return false;
}

bool FontChips::isArabicScript(QStringView text, bool rtlApp)
{
    return hasArabic(text) || (rtlApp && !anyScalar(text, isLetter));
}

std::optional<Typeface> FontChips::defaultFace(
    bool arabicScript, EditorFont editorFont, ArabicFont arabicFont)
{
    return Typefaces::fromString(
        arabicScript ? ArabicFonts::toString(arabicFont) : EditorFonts::toString(editorFont));
}

std::optional<Typeface> FontChips::selected(const std::optional<QString>& explicitFace, bool mixed,
    bool arabicScript, EditorFont editorFont, ArabicFont arabicFont)
{
    if (mixed)
        return std::nullopt;
    if (explicitFace) {
        if (const auto face = Typefaces::fromString(*explicitFace))
            return face;
    }
    return defaultFace(arabicScript, editorFont, arabicFont);
}

std::optional<QString> FontChips::stored(
    Typeface picking, bool arabicScript, EditorFont editorFont, ArabicFont arabicFont)
{
    if (defaultFace(arabicScript, editorFont, arabicFont) == picking)
        return std::nullopt;
    return Typefaces::toString(picking);
}

} // namespace velto
