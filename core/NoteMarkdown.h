#pragma once

#include "core/Document.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The note file: front-matter values, the canonical form of a document and the
// Markdown body. Every text here is handled as UTF-16 code units; a QString may
// hold unpaired surrogates until a text is handed out as a run or a name.
namespace velto::NoteMarkdown {

// MARK: Characters

// JavaScript's white space and line terminators (U+0009...U+000D, U+0020,
// U+00A0, U+1680, U+2000...U+200A, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF).
bool isJSWhiteSpace(char16_t unit);
// True for empty text too.
bool isJSBlank(QStringView units);
bool isAsciiPunctuation(char16_t unit);

// MARK: Lines

// Drops a leading byte-order mark and makes CR LF and lone CR into LF.
QString normalized(QStringView text);
// Cuts at every LF; the piece after the last LF is always a line, so empty text is one empty line.
QStringList splitLines(QStringView units);
QStringView jsTrim(QStringView units);

// MARK: Front-matter scalars

// Bare when the value cannot be misread, otherwise quoted with jsonQuote.
QString formatScalar(QStringView value);
// A JSON string literal, escaped as JSON.stringify does.
QString jsonQuote(QStringView value);
// The text of a raw value (the rest of a line after "key:"): single-quoted,
// double-quoted with JSON escapes, or bare up to a " #" comment.
QString parseScalar(QStringView raw);

// MARK: Dates and numbers

// Dates are seconds since 1970-01-01T00:00:00Z. Written in whole seconds,
// clamped to the JavaScript date range; NaN and infinities write 1970.
QString isoString(double date);
// "YYYY-MM-DD" with an optional time, fraction and zone; none for anything else.
std::optional<double> parseDate(QStringView text);

struct CivilDate {
    qint64 year = 1970;
    int month = 1;
    int day = 1;
    bool operator==(const CivilDate&) const = default;
};

// Days since 1970-01-01 in the proleptic Gregorian calendar.
qint64 daysFromCivil(qint64 year, qint64 month, qint64 day);
CivilDate civilFromDays(qint64 days);

// The shortest text that reads back as the same double, laid out as
// JavaScript's Number.prototype.toString does.
QString jsNumber(double x);
// A decimal number such as "-2.5", ".5" or "1E+3", nothing around it; the nearest
// double, out-of-range magnitudes giving infinity or zero.
std::optional<double> jsNumber(QStringView parsing);

// MARK: Canonical form

// The document as a note body can hold it: valid names, no line breaks or object
// characters in runs, merged runs, validated media, indents and check marks only
// where they mean something, and at least one paragraph.
RichDocument canonical(const RichDocument& document);

// MARK: Body reader

struct LinkTail {
    QString destination;
    std::optional<QString> title;
    // Just after the closing ")".
    qsizetype end = 0;
    bool operator==(const LinkTail&) const = default;
};

// The "(destination 'title')" after a link's "]"; `open` is the index of the "(".
std::optional<LinkTail> parseLinkTail(QStringView units, qsizetype open);

// The styled runs of one line of inline Markdown; neighbouring runs never share a style.
QList<Run> parseInline(QStringView units);

// The paragraphs of a body whose line ends are already LF, one per line.
QList<Paragraph> readBody(QStringView body);

// A whole Markdown text (no front matter) as a canonical document.
RichDocument document(QStringView fromMarkdown);

} // namespace velto::NoteMarkdown
