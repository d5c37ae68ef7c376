#pragma once

#include "core/Document.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace velto {

// Copied text as document, under our own clipboard type, so that a paste
// into a note keeps every block, style and object and can bring its files.
struct Fragment {
    static inline const QString mimeType = QStringLiteral("app.velto.fragment");

    RichDocument doc;
    // The last paragraph was copied whole, with its newline.
    bool endsWithNewline = false;
    // The note it was copied from.
    std::optional<QString> note;

    // Empty when the document has no JSON form.
    QByteArray encoded() const;
    // None for anything that is not a whole fragment: the bytes can come from any program.
    static std::optional<Fragment> decode(QByteArrayView json);

    bool operator==(const Fragment&) const = default;
};

} // namespace velto
