#pragma once

#include <QString>

// Attribute keys of attributed text. No two keys share a name: the note's
// own keys (core/Codec.h) join this namespace with a "velto." prefix.
namespace velto::Keys {

// Attribute keys with a fixed meaning to every text view and layout, whoever
// wrote the text. Values: font a QFont, colours a QColor, underline and
// strikethrough an int style (0 none), link a QUrl or a QString.
inline const QString font = QStringLiteral("font");
inline const QString foregroundColor = QStringLiteral("foregroundColor");
inline const QString backgroundColor = QStringLiteral("backgroundColor");
inline const QString paragraphStyle = QStringLiteral("paragraphStyle");
inline const QString underlineStyle = QStringLiteral("underlineStyle");
inline const QString strikethroughStyle = QStringLiteral("strikethroughStyle");
inline const QString link = QStringLiteral("link");
inline const QString attachment = QStringLiteral("attachment");

} // namespace velto::Keys
