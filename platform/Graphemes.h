#pragma once

#include <QString>

namespace velto::Graphemes {

// Counts user-perceived characters (extended grapheme clusters).
qsizetype count(QStringView text);

// The UTF-16 offset just after the first n characters (the whole size when
// the text has fewer), so a cut never splits a character.
qsizetype offsetAfter(QStringView text, qsizetype n);

// The first n characters.
QString prefix(QStringView text, qsizetype n);

} // namespace velto::Graphemes
