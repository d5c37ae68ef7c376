#include "core/Import.h"

#include "core/ImportHtml.h"
#include "core/NoteMarkdown.h"
#include "platform/TextClasses.h"
#include "platform/Utf.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace velto::NoteImport {

namespace {

constexpr qsizetype kBinaryProbe = 8192;
constexpr qsizetype kLineCutWindow = 4096;
constexpr qsizetype kReferenceCutWindow = 12;
constexpr qsizetype kMaxTitleLine = 120;

std::optional<FileType> typeForExtension(const QString& extension)
{
    static const QSet<QString> markdown = setOf(u"md markdown mdown mkd");
    static const QSet<QString> text = setOf(u"txt text log");
    static const QSet<QString> html = setOf(u"html htm xhtml");
    if (markdown.contains(extension))
        return FileType::markdown;
    if (text.contains(extension))
        return FileType::text;
    if (html.contains(extension))
        return FileType::html;
    return std::nullopt;
}

std::optional<FileType> typeForMime(QStringView mime)
{
    const qsizetype semicolon = mime.indexOf(u';');
    if (semicolon >= 0)
        mime = mime.first(semicolon);
    // Tab and the Unicode space separators, as a MIME header may be padded.
    const auto isPadding = [](QChar c) { return TextClasses::isSpace(c.unicode()); };
    while (!mime.isEmpty() && isPadding(mime.front()))
        mime = mime.sliced(1);
    while (!mime.isEmpty() && isPadding(mime.back()))
        mime.chop(1);
    const QString type = mime.toString().toLower();
    if (type == u"text/markdown" || type == u"text/x-markdown")
        return FileType::markdown;
    if (type == u"text/plain")
        return FileType::text;
    if (type == u"text/html" || type == u"application/xhtml+xml")
        return FileType::html;
    return std::nullopt;
}

// The five bytes windows-1252 leaves undefined map to the C1 control of the same value.
// clang-format off
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

QString decodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype count = (bytes.size() - 2) / 2;
    QString out(count, Qt::Uninitialized);
    char16_t* u = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < count; ++i) {
        const uchar first = b[2 + 2 * i];
        const uchar second = b[3 + 2 * i];
        u[i] = bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
    }
    return out;
}

bool isControl(char16_t c)
{
    return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

// The line of `text` starting at `from`, up to the next LF or the end.
QStringView lineAt(QStringView text, qsizetype from)
{
    const qsizetype lf = text.indexOf(u'\n', from);
    return text.sliced(from, (lf < 0 ? text.size() : lf) - from);
}

// Calls `add` with each body line from `from` on, and with a null view for the
// one empty paragraph that stands for each run of blank lines between two lines
// of text. Lines are found as they are read, never listed.
template <typename Add> void walkBody(QStringView text, qsizetype from, Add add)
{
    bool blankSeen = false;
    for (; from <= text.size(); ) {
        const QStringView line = lineAt(text, from);
        from += line.size() + 1;
        if (isBlankText(line)) {
            blankSeen = true;
            continue;
        }
        if (blankSeen)
            add(QStringView());
        add(line);
        blankSeen = false;
    }
}

Paragraph plainParagraph(BlockKind kind, QStringView text)
{
    return Paragraph(kind, 0, false, {Run(text.toString())});
}

// The fd is closed on every way out; a failed close changes nothing for a reader.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::optional<QByteArray> readPrefix(int fd, qsizetype limit)
{
    QByteArray data(limit, Qt::Uninitialized);
    qsizetype total = 0;
    while (total < limit) {
        const ssize_t got = ::read(fd, data.data() + total, size_t(limit - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        total += got;
    }
    data.truncate(total);
    return data;
}

// MARK: Markdown as it came

// Whether the document's title is not empty: some text that is not all white
// space, looked for without joining a long paragraph's runs.
bool hasTitle(const RichDocument& document)
{
    for (const Paragraph& paragraph : document.paragraphs) {
        for (const Run& run : paragraph.runs) {
            if (!std::all_of(run.text.begin(), run.text.end(),
                    [](QChar c) { return TextClasses::isSpaceOrBreak(c.unicode()); }))
                return true;
        }
    }
    return false;
}

constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");

// A line of a front-matter block that may close it: "---" or "...", spaces
// and tabs after it; the UTF-8 of what the front-matter reader takes for one.
bool isClosingLine(QByteArrayView line)
{
    while (!line.isEmpty() && (line.back() == ' ' || line.back() == '\t'))
        line.chop(1);
    return line == "---" || line == "...";
}

// The end of the line from `from`, before its LF, CR LF or CR; and after it.
std::pair<qsizetype, qsizetype> lineEnd(QByteArrayView text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r')
        ++end;
    if (end == text.size())
        return {end, end};
    return {end, end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1)};
}

// Where the body starts after a front-matter block, 0 without one. Only the
// lines up to the first that could close a block are read as text.
qsizetype frontMatterEnd(QByteArrayView text)
{
    if (!text.startsWith("---"))
        return 0;
    for (qsizetype start = lineEnd(text, 0).second; start < text.size();) {
        const auto [end, next] = lineEnd(text, start);
        if (isClosingLine(text.sliced(start, end - start))) {
            const bool block
                = NoteMarkdown::splitFrontMatter(QString::fromUtf8(text.first(next))).fields.has_value();
            return block ? next : 0;
        }
        start = next;
    }
    return 0;
}

struct Utf8Text {
    // The text without a leading mark, cleaned as cleanText cleans it but
    // for its line ends, which the reader takes as they come.
    QByteArray text;
    bool binary = false;
};

// Well-formed UTF-8 read and cleaned in its own bytes: what decoding, the
// binary test and cleanText would make of it, without going through UTF-16.
// A text that needs no cleaning (nearly every one) is not copied. None for
// anything else, which takes the general path.
std::optional<Utf8Text> cleanUtf8(QByteArrayView data)
{
    const auto* b = reinterpret_cast<const uchar*>(data.data());
    const qsizetype n = data.size();
    if (n >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE)))
        return std::nullopt;
    const qsizetype start = data.startsWith(kByteOrderMark) ? 3 : 0;
    qsizetype units = 0;
    qsizetype controls = 0;
    bool dirty = data.sliced(start).startsWith(kByteOrderMark);
    for (qsizetype i = start; i < n;) {
        // Eight printable ASCII bytes at a time: no high bit, nothing below a space, no DEL.
        if (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, b + i, 8);
            constexpr std::uint64_t kOnes = 0x0101010101010101;
            constexpr std::uint64_t kHigh = 0x8080808080808080;
            const auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
            if (!(w & kHigh) && !((w - 0x20 * kOnes) & ~w & kHigh) && !hasZero(w ^ (0x7F * kOnes))) {
                units += 8;
                i += 8;
                continue;
            }
        }
        const uchar c = b[i];
        if (c >= 0x20 && c < 0x7F) {
            ++units;
            ++i;
            continue;
        }
        if (c < 0x80) {
            controls += isControl(c);
            dirty = dirty || (c != '\t' && c != '\n' && c != '\f' && c != '\r');
            ++units;
            ++i;
            continue;
        }
        char32_t cp;
        const int length = Utf::decodeOne(b + i, b + n, cp);
        if (length == 0)
            return std::nullopt;
        units += cp >= 0x10000 ? 2 : 1;
        dirty = dirty || cp == 0xFFFC;
        i += length;
    }
    Utf8Text out;
    out.binary = data.first(std::min(n, kBinaryProbe)).contains('\0') || controls * 50 > units;
    if (out.binary)
        return out;
    QByteArrayView text = data.sliced(start);
    if (!dirty) {
        out.text = QByteArray::fromRawData(text.data(), text.size());
        return out;
    }
    if (text.startsWith(kByteOrderMark))
        text = text.sliced(3);
    out.text.resize(text.size());
    const auto* from = reinterpret_cast<const uchar*>(text.data());
    const qsizetype size = text.size();
    char* to = out.text.data();
    qsizetype length = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const uchar c = from[i];
        if (c == '\r') {
            to[length++] = '\n';
            if (i + 1 < size && from[i + 1] == '\n')
                ++i;
        } else if (c == 0xEF && i + 2 < size && from[i + 1] == 0xBF && from[i + 2] == 0xBC) {
            i += 2;
        } else if (c >= 0x80 || !isControl(c)) {
            to[length++] = char(c);
        }
    }
    out.text.truncate(length);
    return out;
}

// A Markdown file that is well-formed UTF-8 goes to the reader in its own
// bytes, which is all the reader reads: no copy of it in UTF-16 is made.
std::optional<Outcome> markdownFromUtf8(
    QByteArrayView data, const QString& fileName, const Progress& progress)
{
    const std::optional<Utf8Text> cleaned = cleanUtf8(data);
    if (!cleaned)
        return std::nullopt;
    if (cleaned->binary)
        return Rejection::binary;
    // Each step that normalises the text drops a leading mark, as the general path does.
    QByteArrayView text = cleaned->text;
    if (text.startsWith(kByteOrderMark))
        text = text.sliced(3);
    QByteArrayView body = text.sliced(frontMatterEnd(text));
    if (body.startsWith(kByteOrderMark))
        body = body.sliced(3);
    RichDocument document
        = NoteMarkdown::document(QByteArray::fromRawData(body.data(), body.size()), progress);
    if (!hasTitle(document))
        return titleOnly(fileName);
    return document;
}

Outcome markdownOutcome(const QString& text, const QString& fileName)
{
    // The front matter of a foreign file means nothing to a new note.
    const QString body = NoteMarkdown::splitFrontMatter(text).body;
    RichDocument document = NoteMarkdown::document(body);
    if (!hasTitle(document))
        return titleOnly(fileName);
    return document;
}

} // namespace

QSet<QString> setOf(QStringView words)
{
    QSet<QString> set;
    for (const QStringView word : words.split(u' ', Qt::SkipEmptyParts))
        set.insert(word.toString());
    return set;
}

// MARK: Detection

std::optional<FileType> fileType(QStringView name, const std::optional<QString>& mime)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot >= 0 ? name.sliced(dot + 1).toString().toLower() : QString();
    if (const auto type = typeForExtension(extension))
        return type;
    if (dot > 0 && !extension.isEmpty())
        return std::nullopt;
    return typeForMime(mime.value_or(QString()));
}

bool canOpen(QStringView fileName)
{
    return fileType(fileName, std::nullopt).has_value();
}

// MARK: Decoding

namespace {

struct LenientUtf8 {
    QString text;
    // Sequences of more than one byte, and bytes of none.
    qsizetype letters = 0;
    qsizetype strays = 0;
};

// UTF-8 with each byte that is part of no well-formed sequence read alone as Windows-1252.
LenientUtf8 decodeLeniently(QByteArrayView bytes, qsizetype start)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype n = bytes.size();
    LenientUtf8 out;
    out.text = QString(std::max<qsizetype>(n - start, 0), Qt::Uninitialized);
    char16_t* u = reinterpret_cast<char16_t*>(out.text.data());
    qsizetype length = 0;
    for (qsizetype i = start; i < n;) {
        const uchar c = b[i];
        if (c < 0x80) {
            u[length++] = c;
            ++i;
            continue;
        }
        char32_t cp;
        const int consumed = Utf::decodeOne(b + i, b + n, cp);
        if (consumed == 0) {
            u[length++] = c <= 0x9F ? kWindows1252High[c - 0x80] : char16_t(c);
            ++out.strays;
            ++i;
            continue;
        }
        ++out.letters;
        if (cp >= 0x10000) {
            u[length++] = QChar::highSurrogate(cp);
            u[length++] = QChar::lowSurrogate(cp);
        } else {
            u[length++] = char16_t(cp);
        }
        i += consumed;
    }
    out.text.truncate(length);
    return out;
}

} // namespace

std::optional<QString> decodeUtf8(QByteArrayView bytes, qsizetype start)
{
    LenientUtf8 decoded = decodeLeniently(bytes, start);
    return decoded.strays == 0 ? std::optional(std::move(decoded.text)) : std::nullopt;
}

QString decodeWindows1252(QByteArrayView bytes, qsizetype start)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype n = std::max<qsizetype>(bytes.size() - start, 0);
    QString out(n, Qt::Uninitialized);
    char16_t* u = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < n; ++i) {
        const uchar c = b[start + i];
        u[i] = c >= 0x80 && c <= 0x9F ? kWindows1252High[c - 0x80] : char16_t(c);
    }
    return out;
}

Decoded decodeBytes(QByteArrayView bytes)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype n = bytes.size();
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        return {decodeUtf16(bytes, true), true};
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        return {decodeUtf16(bytes, false), true};
    const qsizetype start = n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
    return {decodeUtf8OrWindows1252(bytes, start), false};
}

QString decodeUtf8OrWindows1252(QByteArrayView bytes, qsizetype start)
{
    LenientUtf8 decoded = decodeLeniently(bytes, start);
    // A few stray bytes in UTF-8 text, as from a paste in another encoding,
    // take their own meaning alone; a text of more strays than letters of
    // UTF-8 is of the other encoding throughout.
    if (decoded.strays > 0 && decoded.strays >= decoded.letters)
        return decodeWindows1252(bytes, start);
    return std::move(decoded.text);
}

bool looksBinary(QByteArrayView bytes, QStringView text, bool wide)
{
    if (wide) {
        if (text.first(std::min(text.size(), kBinaryProbe)).contains(QChar(0)))
            return true;
    } else if (bytes.first(std::min(bytes.size(), kBinaryProbe)).contains('\0')) {
        return true;
    }
    const qsizetype controls
        = std::count_if(text.begin(), text.end(), [](QChar c) { return isControl(c.unicode()); });
    // More than 2% of the units; in whole numbers so the boundary is exact.
    return controls * 50 > text.size();
}

// MARK: Clipping and cleaning

QString clip(QStringView text, bool markup)
{
    if (text.size() <= maxBytes)
        return text.toString();
    qsizetype keep = maxBytes;
    if (QChar::isHighSurrogate(text[keep - 1].unicode()))
        --keep;
    QStringView kept = text.first(keep);
    if (!markup) {
        const qsizetype lf = kept.lastIndexOf(u'\n');
        if (lf > 0 && lf >= kept.size() - kLineCutWindow)
            kept = kept.first(lf);
        return kept.toString();
    }
    const qsizetype lt = kept.lastIndexOf(u'<');
    if (lt >= 0 && kept.indexOf(u'>', lt) < 0)
        kept = kept.first(lt);
    const qsizetype amp = kept.lastIndexOf(u'&');
    if (amp >= 0 && amp >= kept.size() - kReferenceCutWindow && kept.indexOf(u';', amp) < 0)
        kept = kept.first(amp);
    return kept.toString();
}

QString cleanText(QStringView text, bool html)
{
    if (!text.isEmpty() && text.front() == QChar(0xFEFF))
        text = text.sliced(1);
    QString out(text.size(), Qt::Uninitialized);
    char16_t* u = reinterpret_cast<char16_t*>(out.data());
    qsizetype length = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r') {
            u[length++] = u'\n';
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
            continue;
        }
        if ((isControl(c) && c != 0x0C) || c == 0xFFFC || (c == 0x0C && !html))
            continue;
        u[length++] = c;
    }
    out.truncate(length);
    Utf::repair(out);
    return out;
}

// JavaScript's white space but U+FEFF: a byte-order mark inside imported
// text is content, and a title or first line keeps it.
bool isImportSpace(char16_t c)
{
    return c != 0xFEFF && TextClasses::isJSWhiteSpace(c);
}

QStringView trimSpace(QStringView text)
{
    return TextClasses::trimmed(text, isImportSpace);
}

bool isBlankText(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return isImportSpace(c.unicode()); });
}

bool codePointsOver(QStringView text, qsizetype limit)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (QChar::isHighSurrogate(text[i].unicode()))
            ++i;
        if (++count > limit)
            return true;
    }
    return false;
}

// MARK: Titles and plain text

QString titleFromFileName(QStringView name)
{
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    name = name.sliced(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name = name.first(dot);
    QString spaced;
    spaced.reserve(name.size());
    const auto isJoiner = [](QChar c) { return c == u'_' || c == u'-'; };
    const auto isBreakOrSpace = [](QChar c) { return TextClasses::isHtmlSpace(c); };
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isJoiner(name[i])) {
            while (i + 1 < name.size() && isJoiner(name[i + 1]))
                ++i;
            spaced += u' ';
        } else {
            spaced += name[i];
        }
    }
    QString title;
    title.reserve(spaced.size());
    for (const QChar c : spaced) {
        if (isBreakOrSpace(c)) {
            if (!title.endsWith(u' '))
                title += u' ';
        } else {
            title += c;
        }
    }
    const QStringView trimmed = trimSpace(title);
    return trimmed.isEmpty() ? QStringLiteral("Untitled") : trimmed.toString();
}

RichDocument titleOnly(QStringView fileName)
{
    return RichDocument({plainParagraph(BlockKind::title, titleFromFileName(fileName))});
}

namespace {

// The document of a text already clipped and cleaned.
RichDocument plainDocument(const QString& text, QStringView fileName)
{
    qsizetype start = 0;
    while (start <= text.size() && isBlankText(lineAt(text, start)))
        start += lineAt(text, start).size() + 1;
    if (start > text.size())
        return titleOnly(fileName);

    const QStringView first = lineAt(text, start);
    const QStringView line = trimSpace(first);
    const qsizetype next = start + first.size() + 1;
    const bool nextHasText = next <= text.size() && !isBlankText(lineAt(text, next));
    const bool titleFromName = nextHasText || codePointsOver(line, kMaxTitleLine);
    const qsizetype bodyStart = titleFromName ? start : next;

    // Counted first: growing a list of paragraphs a line at a time would move
    // all of them again and again on a file of many short lines.
    qsizetype count = 1;
    walkBody(text, bodyStart, [&count](QStringView) { ++count; });
    QList<Paragraph> paragraphs;
    paragraphs.reserve(count);
    paragraphs.append(
        plainParagraph(BlockKind::title, titleFromName ? titleFromFileName(fileName) : line.toString()));
    walkBody(text, bodyStart, [&paragraphs](QStringView text) {
        paragraphs.append(text.isNull() ? Paragraph(BlockKind::body) : plainParagraph(BlockKind::body, text));
    });
    return RichDocument(std::move(paragraphs));
}

} // namespace

RichDocument importPlainText(QStringView units, QStringView fileName)
{
    return plainDocument(cleanText(clip(units, false), false), fileName);
}

// MARK: Files

Result importFile(QByteArrayView data, const QString& fileName, const std::optional<QString>& mime)
{
    const auto type = fileType(fileName, mime);
    if (!type)
        return Rejection::unsupported;
    if (data.size() > maxBytes)
        return Rejection::tooLarge;
    Decoded decoded = decodeBytes(data);
    if (looksBinary(data, decoded.text, decoded.wide))
        return Rejection::binary;
    switch (*type) {
    case FileType::markdown:
        return ImportedMarkdown {cleanText(decoded.text, true)};
    case FileType::text: {
        const QString text = cleanText(clip(decoded.text, false), false);
        // Let go before the paragraphs are made: with many short lines they are the peak.
        decoded.text = QString();
        RichDocument document = plainDocument(text, fileName);
        QString title = document.title();
        return ImportedDocument {std::move(document), std::move(title)};
    }
    case FileType::html: {
        RichDocument document = importHTML(decoded.text, fileName);
        QString title = document.title();
        return ImportedDocument {std::move(document), std::move(title)};
    }
    }
    return Rejection::unsupported;
}

Outcome outcome(QByteArrayView data, const QString& fileName, const Progress& progress)
{
    if (data.size() <= maxBytes && fileType(fileName, std::nullopt) == FileType::markdown) {
        if (std::optional<Outcome> read = markdownFromUtf8(data, fileName, progress))
            return std::move(*read);
    }
    // Plain text and HTML take one pass each, told as done when done.
    Result result = importFile(data, fileName, std::nullopt);
    Outcome out = Rejection::unsupported;
    if (const auto* rejection = std::get_if<Rejection>(&result))
        out = *rejection;
    else if (auto* imported = std::get_if<ImportedDocument>(&result))
        out = std::move(imported->document);
    else
        out = markdownOutcome(std::get<ImportedMarkdown>(result).text, fileName);
    if (progress)
        progress(1);
    return out;
}

Outcome outcome(const QUrl& fileUrl, const Progress& progress)
{
    if (!fileUrl.isLocalFile())
        return Rejection::unsupported;
    const QString path = fileUrl.toLocalFile();
    QStringView name = path;
    while (name.size() > 1 && name.endsWith(u'/'))
        name.chop(1);
    const QString fileName = name.sliced(name.lastIndexOf(u'/') + 1).toString();
    if (!fileType(fileName, std::nullopt))
        return Rejection::unsupported;

    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty())
        return Rejection::unsupported;
    const QByteArray native = QFile::encodeName(resolved);
    struct stat info;
    if (::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return Rejection::unsupported;
    if (info.st_size > maxBytes)
        return Rejection::tooLarge;

    // Non-blocking, so a pipe swapped in after the check cannot stall the import;
    // the second check makes sure it is still a regular file that is read.
    FileDescriptor file {::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return Rejection::unsupported;
    const auto data = readPrefix(file.fd, maxBytes + 1);
    if (!data || data->isEmpty())
        return Rejection::unsupported;
    return outcome(*data, fileName, progress);
}

} // namespace velto::NoteImport
