#pragma once

#include "core/Document.h"
#include "platform/TextClasses.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The note file: front-matter values, the canonical form of a document and the
// Markdown body. Every text here is handled as UTF-16 code units; a QString may
// hold unpaired surrogates until a text is handed out as a run or a name.
namespace velto::NoteMarkdown {

// MARK: Characters

// Front matter trims and tests blanks as JavaScript does.
using TextClasses::isJSBlank;
using TextClasses::isJSWhiteSpace;
using TextClasses::jsTrim;
bool isAsciiPunctuation(char16_t unit);
// CommonMark's white space and punctuation beside a run of emphasis
// delimiters. Readers differ on whether symbols count as punctuation there
// (CommonMark 0.30 says no, 0.31 yes), so the caller says which it means.
bool isUnicodeWhite(char32_t c);
bool isUnicodePunctuation(char32_t c, bool symbols);
// Whether a delimiter run between `before` and `after` (white space at a
// line's edge) is left-flanking, so it may open, and right-flanking, so it
// may close.
struct Flanking {
    bool left = false;
    bool right = false;
};
Flanking flanking(char32_t before, char32_t after, bool symbols);
// A code span or fence around the text takes one backtick more than this.
qsizetype longestBacktickRun(QStringView text);

// MARK: Lines

// Drops a leading byte-order mark and makes CR LF and lone CR into LF.
QString normalized(QStringView text);
// Cuts at every LF; the piece after the last LF is always a line, so empty text is one empty line.
QStringList splitLines(QStringView units);

// MARK: Front-matter scalars

// Bare when the value cannot be misread, otherwise a JSON string literal.
QString formatScalar(QStringView value);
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
// The same, reusing the document's paragraphs where they are already canonical.
RichDocument canonical(RichDocument&& document);

// The canonical paragraphs of a document, read where they stand: those
// already canonical are the document's own and only the others are made
// anew, so writing a long note does not copy it. Half surrogate pairs are
// made U+FFFD, as the UTF-8 file would have them. The document must outlive it.
class CanonicalParagraphs {
public:
    explicit CanonicalParagraphs(const RichDocument& document);
    qsizetype size() const { return m_size; }
    const Paragraph& operator[](qsizetype i) const;

private:
    const QList<Paragraph>& m_source;
    qsizetype m_size;
    QHash<qsizetype, Paragraph> m_made;
};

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
// Given the lines of a paragraph from outside joined by LF, a line end reads as
// CommonMark reads it: a space, or after two spaces or a backslash an LF.
RunList parseInline(QStringView units);

// The paragraphs of a body whose line ends are already LF, one per line.
QList<Paragraph> readBody(QStringView body);

// A whole Markdown file from outside (no front matter) as a canonical document,
// read as CommonMark readers read it, in what a note can hold: a paragraph of
// wrapped lines is one paragraph, a list item keeps its lines and paragraphs,
// quotes and items hold lists and code, and HTML blocks read as HTML.
RichDocument document(QStringView fromMarkdown);
// The same of UTF-8 that is cleaned already: well formed, no leading
// byte-order mark; lines end at LF, CR LF or CR, as the reader ends them.
RichDocument document(QByteArray normalizedUtf8);
// The same, telling how far it has come (0 to 1) as it reads, from the
// thread it reads on.
RichDocument document(QByteArray normalizedUtf8, const std::function<void(double)>& progress);
// The same, with every "*" and "_" that pairs with none read one by one, as
// document() avoids where it can: for checking that it reads alike.
RichDocument documentMarkByMark(QByteArray normalizedUtf8);

// MARK: Body writer

// What the last body written for a note made of each of its paragraphs, so
// that the next one writes again only the paragraphs that changed, and takes
// the lines of the rest as they were: a key typed into a long note costs its
// paragraph, not the note. A paragraph is known again by a 64-bit digest of
// everything it holds (its number too, for a numbered item) under a seed of
// its own, at its place counted from the start or from the end.
class WrittenLines {
public:
    WrittenLines();

private:
    friend class BodyWriter;
    struct Line {
        quint64 key = 0;
        // Where in the body; a start of -1 for a paragraph written with others.
        qsizetype start = -1;
        qsizetype length = 0;
    };
    quint64 m_seed;
    QString m_body;
    std::vector<Line> m_lines;
};

// The body of a note file: the canonical form of the document, one line per
// paragraph, every line ending with LF. The note id only names the attachment
// folder in media lines. With `lines`, the lines of paragraphs the last body
// written with them had already are taken from it, and `lines` is left
// holding this body's.
QString markdown(const RichDocument& from, QStringView noteID, WrittenLines* lines = nullptr);

// The inline text of a paragraph's runs; `tags` writes bold, italic and
// strikethrough as <b>, <i> and <s> rather than "**", "*" and "~~".
QString writeInline(const RunList& runs, bool tags);
// A run's text with everything the inline reader would take for markup escaped.
QString escapeText(QStringView units);
// A backslash where the start of a line's content would read as a block marker.
QString guardBlockStart(QStringView content);
// The line of a media paragraph; empty for a paragraph without media.
QString mediaMarkdown(const Paragraph& paragraph, QStringView noteID);
// UTF-8 bytes with everything outside the URI unreserved set as %XX.
QString percentEncode(QStringView text);

// MARK: Note file

// The format written, and the newest one read.
inline constexpr int format = 1;
inline constexpr QStringView fileExtension = u"md";

} // namespace velto::NoteMarkdown

namespace velto {

// A note as its file holds it. Dates are seconds since 1970-01-01T00:00:00Z.
struct NoteFile {
    // Always the format this build writes; never copied from a file.
    int format = NoteMarkdown::format;
    QString id;
    std::optional<QString> folder;
    bool pinned = false;
    double created = 0;
    double modified = 0;
    std::optional<double> deleted;
    std::optional<double> order;
    RichDocument doc;

    NoteFile(QString id, std::optional<QString> folder, bool pinned, double created, double modified,
        std::optional<double> deleted, std::optional<double> order, RichDocument doc);

    bool operator==(const NoteFile&) const = default;
};

} // namespace velto

namespace velto::NoteMarkdown {

// Front-matter keys and their values; ordered by UTF-16 code units, as written.
using Fields = QMap<QString, QString>;

// "created", "deleted", "folder", "format", "id", "modified", "order", "pinned".
bool isKnownField(QStringView key);

// The whole text of the note file. `extra` holds unknown fields to carry over;
// known keys and keys that are not all [A-Za-z0-9_-] are left out.
QString serialize(const NoteFile& file, const Fields& extra, WrittenLines* lines = nullptr);

// The note in a file's text, its id taken from the file name; none only when the
// file declares a format newer than `format`. Missing dates become fallbackDate.
std::optional<NoteFile> parse(QStringView text, QStringView fileName, double fallbackDate);
std::optional<NoteFile> parse(QByteArrayView data, QStringView fileName, double fallbackDate);

struct FrontMatter {
    // None when the text has no well-formed front-matter block.
    std::optional<Fields> fields;
    // UTF-16 code units after the block (the whole normalised text without one).
    QString body;
    bool operator==(const FrontMatter&) const = default;
};

FrontMatter splitFrontMatter(QStringView text);
// The fields of the text's front matter that `isKnownField` does not know.
Fields unknownFields(QStringView text);
// The "format" field's version number; 1 when there is none.
int formatVersion(QStringView text);
// ASCII digits only, apart from white space around them; more than six
// significant digits read as 1,000,000.
std::optional<int> versionNumber(QStringView value);
// Both "---" lines included.
QString formatFrontMatter(const Fields& fields);
// The body of a note file's text, unpaired surrogates made U+FFFD.
QString body(QStringView text);

// Whether a file that begins with `head` begins as serialize() begins every
// note file, on this device or another: a front matter, closed within the
// head, that gives the note's format, id and both dates. No other program
// need write one, so a file that does is taken for a note however long.
bool beginsAsNoteFile(QByteArrayView head);
// How much of a file beginsAsNoteFile() needs: far more than any front
// matter serialize() writes, unknown fields carried over included.
inline constexpr qsizetype noteFileHeadBytes = 64 << 10;

// The most reading a note file and storing it may hold at once, counted from
// its bytes without reading them: the text in the forms it passes through,
// and what its paragraphs and styled runs cost beyond their words, which a
// file of list items or code spans makes many times its size. Its lines
// bound the paragraphs, and the characters that may start markup the runs.
qint64 readingCost(QByteArrayView bytes);
// A file is read only while that stays within ten times its size, or this
// much for a small one; a larger file is left unread, as a file past the
// size limit is.
inline constexpr qint64 readingFloor = 64 << 20;
bool readsWithinBound(QByteArrayView bytes);

// "<id>.md"; none when the id could not safely name a file (empty, holding "/"
// or "\", or starting with ".").
std::optional<QString> fileName(QStringView id);
// ".<id>.md.icloud", how a cloud folder lists a note file not yet downloaded; none
// for an id that is not safe as a file name.
std::optional<QString> cloudPlaceholder(QStringView id);
bool isNoteFileName(QStringView name);
// The name less a final ".md" in any case; the name itself when it has none.
QString idFromFileName(QStringView name);
// The id inside ".<id>.md.icloud"; none for other names and unsafe ids.
std::optional<QString> idFromCloudPlaceholder(QStringView name);
// UTF-8 with U+FFFD for ill-formed bytes; a byte-order mark is kept as U+FEFF.
QString text(QByteArrayView fromData);

} // namespace velto::NoteMarkdown
