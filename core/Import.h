#pragma once

#include "core/Document.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <variant>

// Turns one file from outside (Markdown, plain text or HTML) into the content of
// a new note, or into the reason for refusing it. Every input is untrusted: any
// bytes give a document or a rejection, and every document has a title.
// Texts are handled as UTF-16 units; a QString here may hold lone surrogates
// until cleanText pairs them.
namespace velto::NoteImport {

inline constexpr qsizetype maxBytes = 5'242'880;
inline constexpr int maxDepth = 64;

enum class Rejection { tooLarge, binary, unsupported };

using Outcome = std::variant<RichDocument, Rejection>;

// An HTML or plain-text file made into a document, with that document's title.
struct ImportedDocument {
    RichDocument document;
    QString title;
    bool operator==(const ImportedDocument&) const = default;
};

// A Markdown file's cleaned text, not yet read.
struct ImportedMarkdown {
    QString text;
    bool operator==(const ImportedMarkdown&) const = default;
};

using Result = std::variant<ImportedDocument, ImportedMarkdown, Rejection>;

enum class FileType { markdown, text, html };

// How far an import has come, from 0 to 1, told from the thread it runs on.
using Progress = std::function<void(double)>;

Outcome outcome(const QUrl& fileUrl, const Progress& progress = {});
Outcome outcome(QByteArrayView data, const QString& fileName, const Progress& progress = {});
Result importFile(QByteArrayView data, const QString& fileName, const std::optional<QString>& mime);

bool canOpen(QStringView fileName);
QString titleFromFileName(QStringView name);

RichDocument importPlainText(QStringView text, QStringView fileName);
RichDocument importHTML(QStringView text, QStringView fileName);

// MARK: Steps, public for tests

// By extension first; the MIME type only decides for a name without one.
std::optional<FileType> fileType(QStringView name, const std::optional<QString>& mime);

struct Decoded {
    QString text;
    // Read as UTF-16 (after a UTF-16 byte-order mark).
    bool wide = false;
};

// UTF-16 by its mark, else UTF-8 (after an optional mark), else Windows-1252.
Decoded decodeBytes(QByteArrayView bytes);
// None where the bytes are not all well-formed UTF-8.
std::optional<QString> decodeUtf8(QByteArrayView bytes, qsizetype start);
QString decodeWindows1252(QByteArrayView bytes, qsizetype start);
// UTF-8 with each byte that is not part of a well-formed sequence read as
// Windows-1252; all of it as Windows-1252 when such bytes are at least as
// many as the UTF-8 sequences of more than one byte.
QString decodeUtf8OrWindows1252(QByteArrayView bytes, qsizetype start);

bool looksBinary(QByteArrayView bytes, QStringView text, bool wide);
// At most maxBytes units, cut where a line, tag or reference ends when it can be.
QString clip(QStringView text, bool markup);
// LF line ends, no controls or object characters, surrogates paired or replaced.
QString cleanText(QStringView text, bool html);

// Tab, LF, VT, FF, CR, space and the Unicode spaces, but not U+FEFF.
bool isImportSpace(char16_t unit);
QStringView trimSpace(QStringView text);
bool isBlankText(QStringView text);
bool codePointsOver(QStringView text, qsizetype limit);

RichDocument titleOnly(QStringView fileName);

} // namespace velto::NoteImport
