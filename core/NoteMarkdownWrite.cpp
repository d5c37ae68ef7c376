/*
 * Turns a note's paragraphs into the Markdown body. BodyWriter walks the canonical paragraphs
 * once, gathers neighbouring empty or mono ones into groups and gives the others a line of their
 * own. A text line is built from the inside out: runs are escaped and wrapped level by level, then
 * the start of the line is guarded against being taken for a block marker. If the caller passes a
 * WrittenLines, it carries the last body and a hash for its lines from one write to the next, so
 * that unchanged paragraphs skip the costly read-back.
 */
#include "core/ListNumbering.h"
#include "core/NoteMarkdown.h"

#include "platform/TextClasses.h"
#include "platform/Utf.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <span>

// The body writer. Each text line is read back with the body reader; a line
// that does not give back its paragraph is written again with tags, and then
// wrapped in a <span>, which is kept without a further check.

namespace velto::NoteMarkdown {

namespace {

using Runs = std::span<const Run>;

using TextClasses::isAsciiDigit;
using TextClasses::isAsciiLetter;
using TextClasses::isSpaceOrTab;
bool isHexDigit(char16_t c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// MARK: Inline runs

// Styles nest in this order, outermost first, so a linked bold run is written
// with the link outside the bold.
enum class Level { span, link, bold, italic, strike, underline, text };

// Must not be called with text, the innermost level; writeRuns returns there before it would step
// further.
Level inward(Level level)
{
    return Level(int(level) + 1);
}

// What neighbouring runs must share to go inside one wrapper at this level. No value means the run
// is not wrapped here.
std::optional<QString> levelKey(const Run& run, Level level)
{
    const auto flag = [](bool on) { return on ? std::optional(QStringLiteral("1")) : std::nullopt; };
    switch (level) {
    case Level::span:
        if (!run.color() && !run.highlight() && !run.typeface())
            return std::nullopt;
        // The three parts keep their places even when empty, since spanOpening tells them apart by
        // position: a run with only a highlight gives "|x|".
        return run.color().value_or(QString()) + u'|' + run.highlight().value_or(QString()) + u'|'
            + run.typeface().value_or(QString());
    case Level::link:
        return run.link() && !run.link()->isEmpty() ? run.link() : std::nullopt;
    case Level::bold:
        return flag(run.bold);
    case Level::italic:
        return flag(run.italic);
    case Level::strike:
        return flag(run.strike);
    case Level::underline:
        return flag(run.underline);
    case Level::text:
        break;
    }
    return std::nullopt;
}

// Whether a character reference ("&#169;", "&#x1F600;", "&name;") starts at the "&" at i.
bool entityHere(QStringView u, qsizetype i)
{
    const qsizetype n = u.size();
    qsizetype j = i + 1;
    if (j >= n)
        return false;
    if (u[j] == u'#') {
        ++j;
        const bool hex = j < n && (u[j] == u'x' || u[j] == u'X');
        if (hex)
            ++j;
        const qsizetype start = j;
        while (j < n && (hex ? isHexDigit(u[j].unicode()) : isAsciiDigit(u[j].unicode())))
            ++j;
        const qsizetype count = j - start;
        // The limits are those of CommonMark, six hex or seven decimal digits. A longer run of
        // digits is plain text and its "&" needs no backslash.
        return count >= 1 && count <= (hex ? 6 : 7) && j < n && u[j] == u';';
    }
    if (!isAsciiLetter(u[j].unicode()))
        return false;
    while (j < n && (isAsciiLetter(u[j].unicode()) || isAsciiDigit(u[j].unicode())))
        ++j;
    // The name is not looked up, so "&foo;" counts as a reference too. A needless backslash does
    // no harm, as it vanishes on reading.
    return j < n && u[j] == u';';
}

// Neighbours are looked up within this one run. At its edges they are missing, and the tests below
// then lean towards escaping, since a delimiter of another run may come to stand there.
void appendEscapedText(QString& out, QStringView u)
{
    const qsizetype n = u.size();
    const auto at = [&](qsizetype i) -> std::optional<char16_t> {
        return i >= 0 && i < n ? std::optional(u[i].unicode()) : std::nullopt;
    };
    const auto spaceOrTab = [](std::optional<char16_t> c) { return c && isSpaceOrTab(*c); };
    const auto alphanumeric
        = [](std::optional<char16_t> c) { return c && (isAsciiLetter(*c) || isAsciiDigit(*c)); };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i].unicode();
        const std::optional<char16_t> before = at(i - 1);
        const std::optional<char16_t> after = at(i + 1);
        switch (c) {
        case u'\n':
        case u'\r':
            // A paragraph has one line in the body, so a line break inside its text becomes a
            // space.
            out += u' ';
            break;
        case u'&':
            if (entityHere(u, i))
                out += u'\\';
            out += c;
            break;
        case u'*':
        case u'~':
            // Between spaces or tabs these cannot open or close a style: "2 * 3" stays as it is
            // and "2*3" becomes "2\*3".
            if (!(spaceOrTab(before) && spaceOrTab(after)))
                out += u'\\';
            out += c;
            break;
        case u'<':
        case u'[':
        case u']':
        case u'`':
            out += u'\\';
            out += c;
            break;
        case u'=':
            // A single "=" means nothing inside a line, but both signs of "==" are escaped.
            if (before == u'=' || after == u'=')
                out += u'\\';
            out += c;
            break;
        case u'\\':
            out += c;
            // Before a letter or digit a backslash stands for itself, so "C:\dir" is left alone.
            // At the end of the run it is doubled, because a closing mark may follow and would
            // otherwise be escaped by it.
            if (!after || isSpaceOrTab(*after) || isAsciiPunctuation(*after))
                out += c;
            break;
        case u'_':
            // An underscore inside a word opens nothing, so "snake_case" stays readable while "_x"
            // is escaped.
            if (!((spaceOrTab(before) && spaceOrTab(after)) || (alphanumeric(before) && alphanumeric(after))))
                out += u'\\';
            out += c;
            break;
        default:
            out += c;
        }
    }
}

QString escapeDestination(QStringView link)
{
    // A destination with spaces or control characters, an empty one and one starting with "<" need
    // angle brackets: "my file" becomes "<my file>".
    const bool bare = !link.isEmpty() && link[0] != u'<'
        && std::all_of(
            link.begin(), link.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() != 0x7F; });
    QString out;
    out.reserve(link.size() + 2);
    if (!bare)
        out += u'<';
    for (qsizetype i = 0; i < link.size(); ++i) {
        const QChar c = link[i];
        // Backslashes and references are read in both forms. Otherwise the bare form has to
        // protect its parentheses, as in "a\(b\)", and the bracketed form its angle brackets.
        if (c == u'\\' || (c == u'&' && entityHere(link, i)))
            out += u'\\';
        else if (bare ? (c == u'(' || c == u')') : (c == u'<' || c == u'>'))
            out += u'\\';
        out += c;
    }
    if (!bare)
        out += u'>';
    return out;
}

QString spanOpening(QStringView key)
{
    static constexpr char16_t letters[] = {u'f', u'h', u'y'};
    QString out = QStringLiteral("<span");
    int part = 0;
    // Splitting keeps empty parts, so part stays in step with letters: "|x|" gives <span h="x">.
    for (const QStringView name : key.split(u'|')) {
        if (!name.isEmpty()) {
            out += u' ';
            out += letters[part];
            out += QStringLiteral("=\"");
            out += name;
            out += u'"';
        }
        ++part;
    }
    return out + u'>';
}

// The tags flag changes bold, italic and strike. The other levels are written the same way in both
// modes.
void appendWrapped(QString& out, Level level, const QString& key, QStringView inner, bool tags)
{
    const auto around = [&](QStringView open, QStringView close) {
        out += open;
        out += inner;
        out += close;
    };
    switch (level) {
    case Level::span:
        out += spanOpening(key);
        out += inner;
        out += QStringLiteral("</span>");
        break;
    case Level::link:
        out += u'[';
        out += inner;
        out += QStringLiteral("](") + escapeDestination(key) + u')';
        break;
    case Level::bold:
        tags ? around(u"<b>", u"</b>") : around(u"**", u"**");
        break;
    case Level::italic:
        tags ? around(u"<i>", u"</i>") : around(u"*", u"*");
        break;
    case Level::strike:
        tags ? around(u"<s>", u"</s>") : around(u"~~", u"~~");
        break;
    case Level::underline:
        around(u"<u>", u"</u>");
        break;
    case Level::text:
        out += inner;
        break;
    }
}

// Wraps at one level and calls itself for the next. Bold "a" followed by bold italic "b" is one
// group at the bold level and two at the italic one, which gives "**a*b***".
void writeRuns(QString& out, Runs runs, Level level, bool tags)
{
    if (level == Level::text) {
        for (const Run& run : runs)
            appendEscapedText(out, run.text);
        return;
    }
    for (std::size_t start = 0; start < runs.size();) {
        const std::optional<QString> key = levelKey(runs[start], level);
        std::size_t end = start + 1;
        // Runs without a key compare equal as well, so plain neighbours go inward as one group and
        // can still share a deeper style.
        while (end < runs.size() && levelKey(runs[end], level) == key)
            ++end;
        const Runs group = runs.subspan(start, end - start);
        if (key) {
            QString inner;
            writeRuns(inner, group, inward(level), tags);
            appendWrapped(out, level, *key, inner, tags);
        } else {
            writeRuns(out, group, inward(level), tags);
        }
        start = end;
    }
}

// MARK: Line starts

QString inserted(QStringView content, qsizetype at)
{
    QString out;
    out.reserve(content.size() + 1);
    out += content.first(at);
    out += u'\\';
    out += content.sliced(at);
    return out;
}

qsizetype leadingRun(QStringView units, QChar c)
{
    qsizetype n = 0;
    while (n < units.size() && units[n] == c)
        ++n;
    return n;
}

bool endsOrSpaceAt(QStringView units, qsizetype i)
{
    return i >= units.size() || isSpaceOrTab(units[i].unicode());
}

// Where a backslash must go so that the content is not read as the start of a block, if one is
// needed. The content must not be empty, as its first unit is read at once.
std::optional<qsizetype> blockMarkerAt(QStringView content)
{
    const char16_t c = content[0].unicode();
    if (c == u'#') {
        const qsizetype hashes = leadingRun(content, u'#');
        // Seven hashes, or hashes followed directly by text as in "#tag", make no heading.
        if (hashes <= 6 && endsOrSpaceAt(content, hashes))
            return 0;
    }
    if ((c == u'*' || c == u'+' || c == u'-') && endsOrSpaceAt(content, 1))
        return 0;
    if (c == u'>')
        return 0;
    if (isAsciiDigit(c)) {
        qsizetype digits = 0;
        while (digits < content.size() && isAsciiDigit(content[digits].unicode()))
            ++digits;
        // The backslash goes before the "." or ")", because a backslash before a digit escapes
        // nothing: "12. x" becomes "12\. x". With ten digits or more it is no list marker.
        if (digits <= 9 && digits < content.size() && (content[digits] == u'.' || content[digits] == u')')
            && endsOrSpaceAt(content, digits + 1))
            return digits;
    }
    // Three or more of the same mark, with nothing but spaces and tabs between them, would be a
    // rule: "---" or "_ _ _".
    if (c == u'*' || c == u'-' || c == u'_') {
        qsizetype count = 0;
        bool onlyMarks = true;
        for (const QChar u : content) {
            count += u == c;
            onlyMarks = onlyMarks && (u == c || isSpaceOrTab(u.unicode()));
        }
        if (onlyMarks && count >= 3)
            return 0;
    }
    // A row of "=" or "-" would turn the line above into a setext heading. This also catches a
    // lone "=", which appendEscapedText leaves as it is.
    if (c == u'=' || c == u'-') {
        const qsizetype row = leadingRun(content, c);
        const QStringView rest = content.sliced(row);
        if (std::all_of(rest.begin(), rest.end(), [](QChar u) { return isSpaceOrTab(u.unicode()); }))
            return 0;
    }
    return std::nullopt;
}

// MARK: Text lines

enum class Mode { markdown, tags, wrapped };

QString headingMarks(BlockKind kind)
{
    return QString(BlockKinds::headingLevel(kind).value_or(1), u'#');
}

// A closing run of "#" after a space would be read as the heading's closing sequence.
QString guardClosingHashes(const QString& content)
{
    qsizetype start = content.size();
    while (start > 0 && content[start - 1] == u'#')
        --start;
    // "Title #" becomes "Title \#", while "C#" has no space before the hash and stays. Content
    // made up of hashes alone is left to guardBlockStart.
    if (start == content.size() || start == 0 || !isSpaceOrTab(content[start - 1].unicode()))
        return content;
    return inserted(content, start);
}

QString textLine(const Paragraph& paragraph, qint64 number, Mode mode)
{
    QString content = writeInline(paragraph.runs, mode != Mode::markdown);
    if (BlockKinds::isHeading(paragraph.kind))
        content = guardClosingHashes(content);
    content = guardBlockStart(content);
    if (mode == Mode::wrapped)
        content = QStringLiteral("<span>") + content + QStringLiteral("</span>");
    // Without content the marker stands alone, so no space trails at the end of the line.
    const QString separator = content.isEmpty() ? QString() : QStringLiteral(" ");
    // Two spaces a level, with levels outside 0 to 3 brought back into that range, so at most six.
    const QString indentation(2 * std::clamp<qint64>(paragraph.indent, 0, 3), u' ');

    switch (paragraph.kind) {
    case BlockKind::quote:
        return u'>' + separator + content;
    case BlockKind::bullet:
        // An empty bullet uses "*", since a lone "-" below a line of text has the form of a setext
        // underline.
        return content.isEmpty() ? indentation + u'*' : indentation + QStringLiteral("- ") + content;
    case BlockKind::number:
        return indentation + QString::number(number) + u'.' + separator + content;
    case BlockKind::check:
        return indentation + (paragraph.checked ? QStringLiteral("- [x]") : QStringLiteral("- [ ]"))
            + separator + content;
    case BlockKind::body:
        return content;
    default:
        return headingMarks(paragraph.kind) + separator + content;
    }
}

bool readsBackAs(const QString& line, const Paragraph& paragraph)
{
    const QList<Paragraph> read = readBody(line);
    // Content that reads as several paragraphs, or as none, has failed already.
    if (read.size() != 1)
        return false;
    // Compared code unit for code unit, so that a line is accepted only when it
    // gives back exactly what was written. The number is written as it is shown,
    // so the start read from a line alone says nothing about the whole body.
    Paragraph back = canonical(RichDocument(read)).paragraphs.front();
    back.start = paragraph.start;
    return back == paragraph;
}

QString verifiedLine(const Paragraph& paragraph, qint64 number)
{
    for (const Mode mode : {Mode::markdown, Mode::tags}) {
        QString line = textLine(paragraph, number, mode);
        if (readsBackAs(line, paragraph))
            return line;
    }
    return textLine(paragraph, number, Mode::wrapped);
}

// MARK: Body

QString runsText(const Paragraph& paragraph)
{
    QString text;
    for (const Run& run : paragraph.runs)
        text += run.text;
    return text;
}

} // namespace

// The seed stays with the object, so hashes from one write can be compared with those of the next.
// Keys made by two different objects have nothing to do with each other.
WrittenLines::WrittenLines()
    : m_seed(QRandomGenerator::system()->generate64())
{
}

// Serves for a single write, which moves the text and the line records out. It holds the
// paragraphs by reference and the note ID as a view, so both must outlive it.
class BodyWriter {
public:
    BodyWriter(const CanonicalParagraphs& paragraphs, QStringView noteID, WrittenLines* written)
        : paragraphs(paragraphs)
        , noteID(noteID)
        , written(written)
    {
        if (written)
            lines.resize(size_t(paragraphs.size()));
    }

    QString write()
    {
        // The branches move i on themselves, since a group takes up several paragraphs.
        for (qsizetype i = 0; i < paragraphs.size();) {
            const Paragraph& p = paragraphs[i];
            // Asked before the kind is looked at, so that the numbering also sees the paragraphs
            // that carry no number and may end a list.
            const qint64 number = numbering.next(p);
            if (p.kind == BlockKind::body && p.runs.isEmpty())
                i = writeEmptyGroup(i);
            else if (p.kind == BlockKind::mono)
                i = writeMonoGroup(i);
            else
                addLineOf(i++, number);
        }
        // Each branch above adds at least one newline, so the text is empty only for a note
        // without paragraphs.
        if (text.isEmpty())
            text = QStringLiteral("\n");
        // The line positions were taken before this point. They fit the stored body only as long
        // as the repair leaves the units in their places.
        Utf::repair(text);
        if (written) {
            // Replaced only now, because addLineOf copies from the old body during the whole walk.
            written->m_body = text;
            written->m_lines = std::move(lines);
        }
        return std::move(text);
    }

private:
    // A paragraph written on a line of its own: the line the last body had
    // for it, if it had the paragraph, else the line made now.
    void addLineOf(qsizetype i, qint64 number)
    {
        const Paragraph& p = paragraphs[i];
        if (!written) {
            add(lineOf(p, number));
            return;
        }
        // The number is part of the key, so an item that moves from 3 to 4 gets a new line though
        // its text is unchanged. The note ID is not, so one WrittenLines has to stay with one
        // note.
        const quint64 key = ::qHash(number, qHash(p, written->m_seed));
        WrittenLines::Line& made = lines[size_t(i)];
        made = {key, text.size(), 0};
        const std::vector<WrittenLines::Line>& before = written->m_lines;
        // The index at the same distance from the end. If five paragraphs become six by an
        // insertion at 2, new index 4 looks at 4 + 5 - 6 = 3. Paragraphs before an edit match by
        // index, those after it by this. The start test passes over records that hold no line.
        const qsizetype fromEnd = i + qsizetype(before.size()) - paragraphs.size();
        const WrittenLines::Line* old = nullptr;
        if (i < qsizetype(before.size()) && before[size_t(i)].key == key && before[size_t(i)].start >= 0)
            old = &before[size_t(i)];
        else if (fromEnd >= 0 && fromEnd < qsizetype(before.size()) && before[size_t(fromEnd)].key == key
            && before[size_t(fromEnd)].start >= 0)
            old = &before[size_t(fromEnd)];
        if (old) {
            text += QStringView(written->m_body).sliced(old->start, old->length);
            text += u'\n';
        } else {
            add(lineOf(p, number));
        }
        // Leaves out the newline just added: with a start at 10 and a size of 14 the length is 3.
        made.length = text.size() - 1 - made.start;
    }

    QString lineOf(const Paragraph& p, qint64 number) const
    {
        return p.kind == BlockKind::number ? verifiedLine(p, number) : line(p);
    }

    QString line(const Paragraph& p) const
    {
        switch (p.kind) {
        case BlockKind::rule:
            // "---" below a line of text would be read as a setext underline; "***" has no such
            // second meaning.
            return QStringLiteral("***");
        case BlockKind::media:
            return mediaMarkdown(p, noteID);
        default:
            // The number is used for numbered items alone, and those do not come this way from
            // lineOf, so zero will do.
            return verifiedLine(p, 0);
        }
    }

    // The reader takes a run of m empty lines for m - 1 empty paragraphs.
    qsizetype writeEmptyGroup(qsizetype i)
    {
        // This is the extra line: two empty paragraphs are written as three empty lines.
        add(QString());
        for (; i < paragraphs.size() && paragraphs[i].kind == BlockKind::body && paragraphs[i].runs.isEmpty();
             ++i)
            add(QString());
        return i;
    }

    qsizetype writeMonoGroup(qsizetype i)
    {
        qsizetype end = i;
        qsizetype longest = 0;
        for (; end < paragraphs.size() && paragraphs[end].kind == BlockKind::mono; ++end)
            longest = std::max(longest, longestBacktickRun(runsText(paragraphs[end])));
        // The fence is longer than any run of backticks inside, so no line of code can close it: a
        // run of three calls for four.
        const QString fence(std::max<qsizetype>(3, longest + 1), u'`');
        add(fence);
        // Text between fences is read literally, so it goes out without escapes and without the
        // runs' styles.
        for (; i < end; ++i)
            add(runsText(paragraphs[i]));
        add(fence);
        return end;
    }

    // Each line ends in a newline; gathered in one string, so a long note is
    // never held again as millions of lines.
    void add(const QString& line)
    {
        text += line;
        text += u'\n';
    }

    const CanonicalParagraphs& paragraphs;
    QStringView noteID;
    WrittenLines* written;
    std::vector<WrittenLines::Line> lines;
    QString text;
    // A group of empty or mono paragraphs counts as its first one.
    ListNumbering numbering;
};

// MARK: Public

QString writeInline(const RunList& runs, bool tags)
{
    QString written;
    writeRuns(written, Runs(runs.data(), std::size_t(runs.size())), Level::span, tags);

    // "![" would open an image; its "[" is already escaped unless a link opens there.
    QString out;
    out.reserve(written.size());
    for (qsizetype i = 0; i < written.size(); ++i) {
        // This can be seen only after the runs are joined, as the "!" may end one run and the link
        // start the next.
        if (written[i] == u'!' && i + 1 < written.size() && written[i + 1] == u'[')
            out += u'\\';
        out += written[i];
    }
    // Edge spaces and tabs would be trimmed from the line.
    const auto reference
        = [](QChar c) { return c == u' ' ? QStringLiteral("&#32;") : QStringLiteral("&#9;"); };
    // Only the outer edges of the joined line matter. If the line is a single space, it is
    // replaced here and then ends in ";", so the second test leaves it alone.
    if (!out.isEmpty() && isSpaceOrTab(out.front().unicode()))
        out.replace(0, 1, reference(out.front()));
    if (!out.isEmpty() && isSpaceOrTab(out.back().unicode()))
        out.replace(out.size() - 1, 1, reference(out.back()));
    return out;
}

QString escapeText(QStringView units)
{
    QString out;
    out.reserve(units.size());
    appendEscapedText(out, units);
    return out;
}

QString guardBlockStart(QStringView content)
{
    // blockMarkerAt reads the first unit, so empty content must stop here.
    if (content.isEmpty())
        return QString();
    const std::optional<qsizetype> at = blockMarkerAt(content);
    return at ? inserted(content, *at) : content.toString();
}

QString percentEncode(QStringView text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QString out;
    for (const char byte : Utf::toUtf8(text)) {
        // Where char is signed, bytes from 0x80 up are negative and would index outside hex after
        // the shift.
        const auto b = static_cast<unsigned char>(byte);
        // ASCII letters, digits and these four marks stay. Other bytes are encoded one by one, so
        // "é" gives "%C3%A9", and "/" is encoded too, which keeps a file name to one path segment.
        if (isAsciiLetter(b) || isAsciiDigit(b) || b == '-' || b == '.' || b == '_' || b == '~') {
            out += QChar(b);
        } else {
            out += u'%';
            out += QChar(hex[b >> 4]);
            out += QChar(hex[b & 0xF]);
        }
    }
    return out;
}

QString mediaMarkdown(const Paragraph& paragraph, QStringView noteID)
{
    if (!paragraph.media)
        return QString();
    const Media& media = *paragraph.media;
    QStringList attributes;
    // The leading "!" already tells an image from the other types, so it needs no type attribute.
    if (media.type != MediaType::image)
        attributes.append(QStringLiteral("m=") + MediaTypes::toString(media.type));
    if (media.width)
        attributes.append(QStringLiteral("w=") + jsNumber(*media.width));
    if (media.align)
        attributes.append(QStringLiteral("al=") + MediaAligns::toString(*media.align));
    if (media.ratio)
        attributes.append(QStringLiteral("ar=") + jsNumber(*media.ratio));
    if (media.size)
        attributes.append(QStringLiteral("sz=") + QString::number(*media.size));

    QString line = media.type == MediaType::image ? QStringLiteral("![") : QStringLiteral("[");
    if (media.name)
        line += escapeText(*media.name);
    line += QStringLiteral("](../Attachments/") + percentEncode(noteID) + u'/' + percentEncode(media.file);
    // The attributes travel in the link's title. An image of width 300 ends in "w=300" between
    // quotes, and one without attributes has no title at all.
    if (!attributes.isEmpty())
        line += QStringLiteral(" \"") + attributes.join(u' ') + u'"';
    return line + u')';
}

QString markdown(const RichDocument& from, QStringView noteID, WrittenLines* lines)
{
    // The writer keeps a reference to the temporary list of paragraphs, which lives until the end
    // of this statement. Splitting it up would leave the reference dangling unless the list gets a
    // name.
    return BodyWriter(CanonicalParagraphs(from), noteID, lines).write();
}

} // namespace velto::NoteMarkdown
