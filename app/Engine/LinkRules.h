#pragma once

#include <QRectF>
#include <QString>

#include <optional>

namespace velto::LinkRules {

// What the user typed into the link field, made into an address: empty
// when nothing is left after trimming (the link goes), unchanged when it
// already names a scheme, a mail address when it has an at-sign and no
// slash, a web address otherwise.
QString completed(QStringView typed);

// Whether pasted text is one web or mail address and nothing else.
bool looksLikeURL(QStringView text);

// An address typed as the last word before a space or a line break: which
// part of the word it is and the link
// it gets. Opening and closing punctuation stays outside; web addresses
// need a scheme and a host, or "www."; mail addresses become "mailto:" links.
struct Detected {
    qsizetype offset = 0;
    qsizetype length = 0;
    QString url;
    bool operator==(const Detected&) const = default;
};
std::optional<Detected> detected(QStringView word);

// What the view knows when it places the link field, in its own coordinates.
struct FieldPlacement {
    // The first and the last line of the range.
    QRectF firstLine;
    QRectF lastLine;
    // The field with the transparent margin around its card.
    QSizeF size;
    qreal margin = 0;
    QRectF visible;
    qreal viewWidth = 0;
    // How far the text can still scroll on towards the end of the note.
    qreal scrollRoom = 0;
};
struct FieldFrame {
    QPointF at;
    // How far to scroll the text on first; `at` is where the field goes after.
    qreal scroll = 0;
    bool operator==(const FieldFrame&) const = default;
};
// The card stands 12 below the last line of the range, a little to the left of
// it, kept inside the view. Where it would reach past the bottom of the view it
// opens 12 above the first line instead, and where that does not fit either
// the text scrolls on to make room below.
FieldFrame fieldFrame(const FieldPlacement& placement);

} // namespace velto::LinkRules
