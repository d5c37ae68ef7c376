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

// Where the link field of size `size` goes: just under the last line of
// the range, a little to the left of it, kept inside the view.
QPointF placement(QRectF lastLine, QSizeF size, QRectF visible, qreal viewWidth);

} // namespace velto::LinkRules
