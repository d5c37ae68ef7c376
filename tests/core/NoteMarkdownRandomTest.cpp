/*
 * Feeds random and extreme text to the Markdown reader and checks rules that must hold for any
 * input instead of fixed results. Two generators build the text, expectReadable sends it through
 * the document, note file and inline readers, and the expectCanonical helpers check what comes
 * back. Link tails are compared with a second, simpler reader kept here. The generators use fixed
 * seeds, so a failing round comes up again on the next run.
 */
#include "core/NoteMarkdown.h"

#include "platform/Utf.h"

#include <gtest/gtest.h>

#include <random>

using namespace velto;
namespace NM = velto::NoteMarkdown;

namespace {

QString u16(const char16_t* text)
{
    return QStringView(text).toString();
}

// Fragments that exercise every construct of the reader, and the characters
// that trip up scanners: astral, right-to-left, object and lone surrogate units.
const QStringList kMarkdownFragments = {
    "*",
    "**",
    "***",
    "_",
    "__",
    "~~",
    "~",
    "==",
    "=",
    "`",
    "``",
    "```",
    "~~~",
    "[",
    "]",
    "](",
    "![",
    "(",
    ")",
    "<",
    ">",
    "\\",
    "&",
    "&amp;",
    "&#x1F600;",
    "&#0;",
    "&lt",
    "#",
    "## ",
    "- ",
    "* ",
    "1. ",
    "> ",
    "- [x] ",
    "---",
    "===",
    "\n",
    "\n\n",
    "\r\n",
    "\r",
    " ",
    "  ",
    "\t",
    "<b>",
    "</b>",
    "<i>",
    "</em>",
    "<u>",
    "</u>",
    "<mark>",
    "</mark>",
    "<span f='red' h=\"blue\" y='mono'>",
    "<span>",
    "</span>",
    "<del>",
    "<xy:abc>",
    "'",
    "\"",
    "word",
    "a",
    "1",
    "../Attachments/n/a.png",
    "(../Attachments/x/y.mov \"w=0.5 m=video\")",
    u16(u"\U0001F600"),
    u16(u"\u05E9\u05DC\u05D5\u05DD"),
    u16(u"\u0645\u0631\u062D\u0628\u0627"),
    u16(u"\u200F"),
    u16(u"\uFFFC"),
    u16(u"\uFEFF"),
    u16(u"\u00A0"),
    QString(QChar(0xD800)),
    QString(QChar(0xDC00)),
    u16(u"\u0301"),
};

// The count is in fragments, not characters. They are joined without a separator, so neighbours
// form new constructs: two "*" make "**", and the two lone surrogates in the right order make a
// valid pair.
QString randomFragments(std::mt19937& rng, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += kMarkdownFragments[qsizetype(rng() % kMarkdownFragments.size())];
    return text;
}

QString randomBytes(std::mt19937& rng, int count)
{
    QByteArray bytes;
    // About one byte in four comes from the 13 markup characters, the rest from the full range of
    // 0 to 255. The index stays below 13 and so never reaches the literal's closing zero.
    for (int i = 0; i < count; ++i)
        bytes.append(char(rng() % 4 == 0 ? "*_[]()<>`\\&#\n"[rng() % 13] : rng() % 256));
    // Many of the random bytes are not valid UTF-8, so the decoder's handling of bad input is
    // exercised as well.
    return Utf::fromUtf8(bytes);
}

// A failed ASSERT leaves only this function, not the test; the calling loops go on until
// HasFatalFailure is asked.
void expectCanonicalRun(const velto::Run& run)
{
    ASSERT_FALSE(run.text.isEmpty());
    ASSERT_FALSE(run.text.contains(u'\n') || run.text.contains(u'\r') || run.text.contains(QChar(0xFFFC)));
    ASSERT_FALSE(Utf::hasUnpairedSurrogate(run.text));
    // Unset values pass. A link that is set must have text and stay on one line, and the color,
    // highlight and typeface names below must be ones their lookups know.
    ASSERT_TRUE(!run.link()
        || !(run.link()->isEmpty() || run.link()->contains(u'\n') || run.link()->contains(u'\r')));
    ASSERT_TRUE(!run.color() || InkColors::fromString(*run.color()));
    ASSERT_TRUE(!run.highlight() || InkColors::fromString(*run.highlight()));
    ASSERT_TRUE(!run.typeface() || Typefaces::fromString(*run.typeface()));
}

void expectCanonical(const RichDocument& doc)
{
    ASSERT_EQ(doc.version, 1);
    ASSERT_FALSE(doc.paragraphs.isEmpty());
    for (const Paragraph& p : doc.paragraphs) {
        if (p.kind == BlockKind::media) {
            ASSERT_TRUE(p.media.has_value());
            const Media& m = *p.media;
            // Media that is already canonical must come through validation unchanged, so its
            // values are passed in again, with the enums turned back into text, and the result is
            // compared with the original.
            const auto again = Media::validated(m.file, MediaTypes::toString(m.type), m.width,
                m.align ? std::optional(MediaAligns::toString(*m.align)) : std::nullopt, m.ratio, m.name,
                m.size ? std::optional(double(*m.size)) : std::nullopt);
            ASSERT_EQ(again, p.media);
        } else {
            ASSERT_FALSE(p.media.has_value());
        }
        ASSERT_TRUE(!BlockKinds::isObject(p.kind) || p.runs.isEmpty());
        // Mono paragraphs hold at most one run, and that run has the style of a default one.
        ASSERT_TRUE(p.kind != BlockKind::mono || p.runs.isEmpty()
            || (p.runs.size() == 1 && p.runs[0].sameStyle(velto::Run())));
        // List paragraphs may be indented from 0 to 3 levels; other kinds must stay at 0.
        ASSERT_TRUE(BlockKinds::isList(p.kind) ? p.indent >= 0 && p.indent <= 3 : p.indent == 0);
        ASSERT_TRUE(!p.checked || p.kind == BlockKind::check);
        for (const velto::Run& run : p.runs)
            expectCanonicalRun(run);
    }
}

void expectReadable(const QString& text)
{
    // Adds the input to failure messages, including those raised inside the helpers, since random
    // text could not be told from the assertion alone.
    SCOPED_TRACE(Utf::toUtf8(text).toStdString());
    expectCanonical(NM::document(text));
    // The note file reader skips the canonical pass where its reading is canonical already.
    const std::optional<NoteFile> note = NM::parse(text, u"n.md", 0);
    ASSERT_TRUE(note.has_value());
    // Takes the long way round, splitting, reading the body and then making it canonical, and
    // expects the same document as the shortcut in parse.
    ASSERT_EQ(note->doc, NM::canonical(RichDocument(NM::readBody(NM::splitFrontMatter(text).body))));
    // The inline reader gets the whole text, line breaks included, so only the rules that do not
    // depend on lines are checked.
    const RunList runs = NM::parseInline(text);
    for (qsizetype i = 0; i < runs.size(); ++i) {
        ASSERT_FALSE(runs[i].text.isEmpty());
        ASSERT_FALSE(Utf::hasUnpairedSurrogate(runs[i].text));
        // Neighbouring runs with equal style would have to be one run.
        ASSERT_TRUE(i == 0 || !runs[i].sameStyle(runs[i - 1]));
    }
}

// The link tail read step by step, as the format defines it; the reader's
// indexed version must agree with it everywhere.
std::optional<NM::LinkTail> sequentialTail(QStringView u, qsizetype i)
{
    const qsizetype n = u.size();
    const auto skip = [&] {
        while (i < n && (u[i] == u' ' || u[i] == u'\t'))
            ++i;
    };
    // A backslash before ASCII punctuation adds just that character and moves on by two. Otherwise
    // nothing is consumed and the caller takes the backslash as ordinary text.
    const auto escaped = [&](QString& out) {
        if (u[i] == u'\\' && i + 1 < n && NM::isAsciiPunctuation(u[i + 1].unicode())) {
            out += u[i + 1];
            i += 2;
            return true;
        }
        return false;
    };
    // On entry i is at the opening parenthesis.
    ++i;
    skip();
    NM::LinkTail tail;
    // Between angle brackets blanks are allowed and parentheses need no balance, but a second
    // unescaped "<" or the end of the text makes the tail invalid.
    if (i < n && u[i] == u'<') {
        for (++i;;) {
            if (i >= n || u[i] == u'<')
                return std::nullopt;
            if (u[i] == u'>')
                break;
            if (!escaped(tail.destination))
                tail.destination += u[i++];
        }
        ++i;
    } else {
        // Counts open parentheses in a bare destination, so "(a(b)c)" gives "a(b)c" with end 7. A
        // ")" at depth 0 closes the tail itself and is left for the last check.
        int depth = 0;
        while (i < n && u[i] > u' ' && u[i] != QChar(0x7F)) {
            if (escaped(tail.destination))
                continue;
            if (u[i] == u')' && depth == 0)
                break;
            depth += u[i] == u'(' ? 1 : u[i] == u')' ? -1 : 0;
            tail.destination += u[i++];
        }
        // A blank or control character can end the destination inside an open parenthesis, as in
        // "(a( b)", and that is not a link tail.
        if (depth != 0)
            return std::nullopt;
    }
    skip();
    if (i >= n)
        return std::nullopt;
    // A title may directly follow ">", but after a bare destination it needs a blank, because
    // quotes are taken into the destination: "(a"t")" has no title.
    if (u[i] == u'"' || u[i] == u'\'' || u[i] == u'(') {
        const QChar open = u[i];
        const QChar close = open == u'(' ? u')' : open;
        QString title;
        for (++i;;) {
            if (i >= n || (open == u'(' && u[i] == u'('))
                return std::nullopt;
            if (u[i] == close)
                break;
            if (!escaped(title))
                title += u[i++];
        }
        tail.title = title;
        ++i;
        skip();
    }
    if (i >= n || u[i] != u')')
        return std::nullopt;
    // The end is the index just past the closing parenthesis.
    tail.end = i + 1;
    return tail;
}

} // namespace

TEST(NoteMarkdownRandom, ArbitraryTextReadsIntoCanonicalDocuments)
{
    std::mt19937 rng(20240305);
    for (int round = 0; round < 400; ++round) {
        expectReadable(randomFragments(rng, 1 + int(rng() % 120)));
        expectReadable(randomBytes(rng, 1 + int(rng() % 400)));
        // The assertions return only from the helpers, so without this check the loop would run on
        // after a failure.
        if (HasFatalFailure())
            return;
    }
}

TEST(NoteMarkdownRandom, DeeplyNestedLinesStayReadable)
{
    // At this depth a reader that recursed for each opener could run out of stack, and one that
    // rescanned the rest from each opener would need hundreds of millions of steps.
    const int n = 20000;
    // The inputs are nested links and images, link tails that never close, crossed emphasis, tags
    // with the wrong closers, backtick runs of unequal length and bare parentheses.
    for (const QString& text : {QString("[").repeated(n) + QString("](x)").repeated(n),
             QString("![").repeated(n) + QString("a](b)").repeated(n), QString("[a](").repeated(n),
             QString("*a **b ").repeated(n) + QString("c* ").repeated(n),
             QString("<b>").repeated(n) + QString("==x ").repeated(n) + QString("</i>").repeated(n),
             QString("`").repeated(200) + QString("x``").repeated(n), QString("(").repeated(n)})
        expectCanonical(NM::document(text));
}

TEST(NoteMarkdownRandom, IndexedLinkTailsMatchTheSequentialReading)
{
    // The small set makes brackets, quotes and escapes meet often. U+0001 is there because a
    // control character ends a bare destination.
    const char16_t* pieces[]
        = {u"(", u")", u"<", u">", u"\"", u"'", u"\\", u" ", u"\t", u"a", u"\u0001", u"\\(", u"\\)"};
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        // The leading parenthesis gives each round at least one position to compare, even when no
        // pieces follow.
        QString text = QStringLiteral("(");
        for (int k = int(rng() % 16); k > 0; --k)
            text += u16(pieces[rng() % std::size(pieces)]);
        for (qsizetype p = 0; p < text.size(); ++p) {
            // Escaped parentheses are tried as well, since both readers are simply told where to
            // start.
            if (text[p] == u'(') {
                ASSERT_EQ(NM::parseLinkTail(text, p), sequentialTail(text, p))
                    << text.toStdString() << " at " << p;
            }
        }
    }
}
