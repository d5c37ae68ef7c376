/*
 * Checks how text, files, links and remote carets enter and leave an editor view, mostly as tables
 * of cases run through one loop. The plain tests call static rules directly. The others load
 * paragraphs and a selection into the fixture's view, act through its clipboard, link field,
 * engine or real Qt events, and then compare the decoded document, the raw text, the selection and
 * the undo state. Positions are indexes into the raw text, where every paragraph ends in one
 * newline, so a table's numbers depend on the exact strings beside them. Loading clears the undo
 * history, which the undo checks rely on.
 */
#include "EditorViewFixture.h"

#include "support/TempDir.h"

#include "app/Editor/EditorTextView.h"
#include "app/Editor/Fragment.h"
#include "app/Editor/LinkEditor.h"
#include "app/Editor/ObjectCell.h"
#include "app/Editor/RemoteCursors.h"
#include "app/Engine/LinkRules.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "app/Kit/VeltoTextField.h"
#include "core/NoteMarkdown.h"
#include "platform/Keys.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

TEST(LinkRulesTest, CompletesWhatWasTyped)
{
    const struct {
        QString typed;
        QString address;
    } cases[] = {
        {u"example.com"_s, u"https://example.com"_s},
        {u"  example.com/a?b=1 \n"_s, u"https://example.com/a?b=1"_s},
        {u"ada@example.com"_s, u"mailto:ada@example.com"_s},
        {u"ada@example.com/x"_s, u"https://ada@example.com/x"_s},
        {u"ftp://files.example.com"_s, u"ftp://files.example.com"_s},
        {u"mailto:ada@example.com"_s, u"mailto:ada@example.com"_s},
        {u"   "_s, u""_s},
        {u""_s, u""_s},
    };
    // The typed text is streamed on failure because the table has no names. Input that is blank
    // after trimming must give an empty address, which the link field takes as "no link".
    for (const auto& c : cases)
        EXPECT_EQ(LinkRules::completed(c.typed), c.address) << c.typed.toStdString();
}

// A stricter question than completing a typed address: may this text, as a whole, serve as a link
// for the selection? A scheme is required, in any letter case, and only http, https and mailto
// occur among the accepted cases. A space inside or words before the address make it ordinary
// text.
TEST(LinkRulesTest, KnowsAPastedAddress)
{
    const struct {
        QString text;
        bool address;
    } cases[] = {
        {u"https://example.com/a"_s, true},
        {u"  HTTP://example.com \n"_s, true},
        {u"mailto:ada@example.com"_s, true},
        {u"https://example.com/a b"_s, false},
        {u"ftp://example.com"_s, false},
        {u"javascript:alert(1)"_s, false},
        {u"file:///etc/passwd"_s, false},
        {u"example.com"_s, false},
        {u"see https://example.com"_s, false},
        {u""_s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinkRules::looksLikeURL(c.text), c.address) << c.text.toStdString();
}

TEST(LinkRulesTest, DetectsATypedAddress)
{
    using LinkRules::Detected;
    const struct {
        QString word;
        // No value means the word stays plain text. A comparison with a found value covers the
        // start, the length and the address together.
        std::optional<Detected> found;
    } cases[] = {
        {u"https://example.com/a?b=1"_s, Detected {0, 25, u"https://example.com/a?b=1"_s}},
        {u"www.example.org"_s, Detected {0, 15, u"https://www.example.org"_s}},
        {u"(www.example.org)."_s, Detected {1, 15, u"https://www.example.org"_s}},
        {u"\"http://localhost:8080\","_s, Detected {1, 21, u"http://localhost:8080"_s}},
        {u"ana@example.com"_s, Detected {0, 15, u"mailto:ana@example.com"_s}},
        {u"mailto:ana@example.com"_s, Detected {0, 22, u"mailto:ana@example.com"_s}},
        {u"example.com"_s, std::nullopt}, // too easily a file name or a sentence
        {u"www."_s, std::nullopt},
        {u"http:"_s, std::nullopt},
        {u"https://nohost"_s, std::nullopt},
        {u"ftp://example.com"_s, std::nullopt},
        {u"javascript:alert(1)"_s, std::nullopt},
        {u"a@b"_s, std::nullopt},
        {u"a@b@example.com"_s, std::nullopt},
        {u"..."_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinkRules::detected(c.word), c.found) << c.word.toStdString();
}

// Works in view coordinates with a frame that is larger than the card one sees: the margin of 18
// on each side is part of the 400 by 80 size, so the card itself is 364 by 44. The distance of 12
// is measured from the card, not from the frame.
TEST(LinkRulesTest, TheCardStandsTwelveClearOfItsLineAndInsideTheView)
{
    // Fills in what the cases share, so that each row gives just its lines and, where they matter,
    // the room left to scroll and the visible area.
    const auto placed
        = [](QRectF first, QRectF last, qreal room = 0, QRectF visible = QRectF(0, 0, 600, 400)) {
              LinkRules::FieldPlacement in;
              in.firstLine = first;
              in.lastLine = last;
              in.size = QSizeF(400, 80);
              in.margin = 18;
              in.visible = visible;
              in.viewWidth = 600;
              in.scrollRoom = room;
              return LinkRules::fieldFrame(in);
          };
    // Below this line the frame's top is 70 + 12 - 18 = 64, and its left is 100 - 14 = 86.
    const QRectF line(100, 50, 80, 20);
    // Below this line the card would end at 360 + 12 + 44 = 416, past the visible 400. Above it
    // the frame's top is 340 - 12 - 80 + 18 = 266, which fits without a scroll.
    const QRectF low(100, 340, 80, 20);
    // This line ends at 410, so it is itself cut off. The card below it would end at 410 + 12 + 44
    // = 466, hence a scroll of 66, after which the frame's top is 410 - 66 + 12 - 18 = 338. With
    // room for just 30 the top is 404 - 30 = 374.
    const QRectF cut(100, 390, 80, 20);
    // A frame holds the position after the scroll, and then the scroll. Sideways it is held to 8
    // from either edge: 600 - 400 - 8 = 192 is the furthest right. For two lines the left comes
    // from the first one: 300 - 14 = 286 is held to 192, where the last line would have given 86.
    const struct {
        const char* name;
        LinkRules::FieldFrame frame;
        LinkRules::FieldFrame expected;
    } cases[] = {
        {"below the line, 14 to the left of it", placed(line, line), {{86, 64}, 0}},
        {"kept 8 inside on the left; 64.5 rounds up",
            placed(QRectF(10, 50, 80, 20.5), QRectF(10, 50, 80, 20.5)), {{8, 65}, 0}},
        {"kept 8 inside on the right", placed(QRectF(500, 50, 80, 20), QRectF(500, 50, 80, 20)),
            {{192, 64}, 0}},
        {"no room below: above the line", placed(low, low, 100), {{86, 266}, 0}},
        {"above the first line of two", placed(QRectF(300, 320, 300, 20), low), {{192, 246}, 0}},
        {"the line cut off below: the text scrolls", placed(cut, cut, 100), {{86, 338}, 66}},
        {"scrolls only as far as the note goes", placed(cut, cut, 30), {{86, 374}, 30}},
        {"no room either side: the text scrolls",
            placed(QRectF(100, 40, 80, 20), QRectF(100, 40, 80, 20), 500, QRectF(0, 0, 600, 90)),
            {{86, 28}, 26}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.frame, c.expected)
            << c.name << " at " << c.frame.at.x() << "," << c.frame.at.y() << " scroll " << c.frame.scroll;
}

// The second paragraph has a non-zero second argument and a true third one, and the newline flag
// is true, so a round trip that fell back to default values would not compare equal.
Fragment sample(bool withNote)
{
    Fragment fragment;
    fragment.doc = RichDocument({Paragraph(BlockKind::heading, 0, false, {velto::Run(u"Plan"_s)}),
        Paragraph(BlockKind::check, 1, true, {velto::Run(u"Milk"_s)})});
    fragment.endsWithNewline = true;
    if (withNote)
        fragment.note = u"N-1"_s;
    return fragment;
}

// Pins the exact bytes, not just a form that can be read back: keys in this order, no spaces, a
// quote in the note escaped, and no "note" key at all when there is no note.
TEST(FragmentTest, WritesItsFixedForm)
{
    Fragment fragment;
    fragment.doc = RichDocument({Paragraph(BlockKind::body, 0, false, {velto::Run(u"a/b"_s)})});
    fragment.note = u"N\"1"_s;
    // The document's part is taken from its own encoder, so a change in that format does not fail
    // this test. What is compared is the wrapping around it.
    EXPECT_EQ(fragment.encoded(),
        "{\"doc\":" + fragment.doc.encoded() + ",\"endsWithNewline\":false,\"note\":\"N\\\"1\"}");
    fragment.note.reset();
    EXPECT_EQ(fragment.encoded(), "{\"doc\":" + fragment.doc.encoded() + ",\"endsWithNewline\":false}");
}

// Runs with and without a note because the missing key must come back as "no note" and not as an
// empty one.
TEST(FragmentTest, ReadsBackWhatItWrote)
{
    for (const bool withNote : {true, false}) {
        const Fragment fragment = sample(withNote);
        EXPECT_EQ(Fragment::decode(fragment.encoded()), fragment);
    }
}

// A damaged fragment must give nothing rather than a partly filled one, since a paste then goes on
// to the other kinds on the clipboard. Missing keys fail, and so do values of the wrong type, such
// as 1 for a boolean or 7 for the note.
TEST(FragmentTest, RejectsAnythingButAWholeFragment)
{
    // A valid document, so that the cases using it can fail just for what is wrong around it.
    const QByteArray doc = sample(false).doc.encoded();
    const QByteArray cases[] = {
        "",
        "not json",
        "[]",
        "{\"endsWithNewline\":true}",
        "{\"doc\":" + doc + "}",
        "{\"doc\":" + doc + ",\"endsWithNewline\":1}",
        "{\"doc\":" + doc + ",\"endsWithNewline\":true,\"note\":7}",
        "{\"doc\":\"text\",\"endsWithNewline\":true}",
        "{\"doc\":{\"v\":\"x\"},\"endsWithNewline\":true}",
    };
    for (const QByteArray& bytes : cases)
        EXPECT_FALSE(Fragment::decode(bytes)) << bytes.toStdString();
}

// Adds to the view fixture a way to set up a note and two ways to read it: as a document with its
// kinds and styles, or as the raw string with its newlines.
class EditorClipboardTest : public EditorViewFixture {
protected:
    // Puts the paragraphs straight into the storage, not through an edit. The history is cleared
    // after that and before the selection is set, so a test starts with nothing to undo, and may
    // call this again for its next case.
    void load(const QList<Paragraph>& paragraphs, TextRange selection)
    {
        test::load(view->engine().textStorage(), paragraphs);
        view->engine().undoManager().removeAll();
        view->engine().setSelectedRange(selection);
    }

    // The text serves as a single plain run. If runs are given they are used instead and the text
    // is ignored, which is why styled lines pass an empty string.
    static Paragraph line(BlockKind kind, const QString& text, QList<velto::Run> runs = {})
    {
        // An empty line must have no runs at all, not one empty run.
        if (runs.isEmpty() && !text.isEmpty())
            runs = {velto::Run(text)};
        return Paragraph(kind, 0, false, runs);
    }

    // Without a start the item carries on the count of the one before it. With a start it holds a
    // written number of its own: 5 followed by an item with none shows 5 and 6.
    static Paragraph numbered(const QString& text, std::optional<qint64> start = std::nullopt)
    {
        Paragraph item = line(BlockKind::number, text);
        item.start = start;
        return item;
    }

    // Decodes the storage afresh on each call, so the result is what the stored attributes say at
    // that moment.
    RichDocument document() { return Codec::document(view->engine().textStorage().attributedString()); }
    QString text() { return view->engine().textStorage().string(); }
};

// What a paste finds, and what the note is after it: each try of the order.
TEST_F(EditorClipboardTest, PasteTakesTheFirstKindThatApplies)
{
    Fragment heading;
    heading.doc = RichDocument({line(BlockKind::heading, u"Head"_s)});
    velto::Run bold(u"B"_s);
    bold.bold = true;
    // A row gives the note and the selection before the paste, what is on the clipboard, whether
    // the paste matches the style, and the note after it. The clipboard is filled by a function
    // because QMimeData cannot be copied into a table.
    const struct {
        const char* name;
        QList<Paragraph> note;
        TextRange selection;
        std::function<void(QMimeData&)> fill;
        bool plain;
        QList<Paragraph> after;
    } cases[] = {
        {"fragment into an empty line takes its kind",
            {line(BlockKind::body, u"x"_s), line(BlockKind::body, u""_s)}, {2, 0},
            [&](QMimeData& m) {
                // The caret at 2 is on the empty second line, after "x" and its newline. An empty
                // line takes the fragment's kind; the next case shows that a line with text in it
                // keeps its own.
                m.setData(Fragment::mimeType, heading.encoded());
                m.setText(u"Head"_s);
            },
            false, {line(BlockKind::body, u"x"_s), line(BlockKind::heading, u"Head"_s)}},
        {"fragment into a line keeps the line's kind", {line(BlockKind::body, u"ab"_s)}, {1, 0},
            [&](QMimeData& m) { m.setData(Fragment::mimeType, heading.encoded()); }, false,
            {line(BlockKind::body, u"aHeadb"_s)}},
        {"whole lines go in with their newlines", {line(BlockKind::body, u"ab"_s)}, {1, 0},
            [&](QMimeData& m) {
                // The raw text becomes "a" + "one\ntwo\n" + "b". The newline that ends "aone"
                // comes from the fragment, so this line becomes a bullet, while "b" keeps the old
                // newline and with it the body kind.
                Fragment two;
                two.doc
                    = RichDocument({line(BlockKind::bullet, u"one"_s), line(BlockKind::bullet, u"two"_s)});
                two.endsWithNewline = true;
                m.setData(Fragment::mimeType, two.encoded());
            },
            false,
            {line(BlockKind::bullet, u"aone"_s), line(BlockKind::bullet, u"two"_s),
                line(BlockKind::body, u"b"_s)}},
        {"plain paste passes over the fragment", {line(BlockKind::body, u""_s)}, {0, 0},
            [&](QMimeData& m) {
                // The same fragment as above, but with the plain flag set: the text is used and
                // the heading kind is lost.
                m.setData(Fragment::mimeType, heading.encoded());
                m.setText(u"Head"_s);
            },
            true, {line(BlockKind::body, u"Head"_s)}},
        {"a damaged fragment falls to the text", {line(BlockKind::body, u""_s)}, {0, 0},
            [&](QMimeData& m) {
                // The bytes stop in the middle of the object, so decoding gives nothing and the
                // paste moves on to the text instead of failing.
                m.setData(Fragment::mimeType, "{\"doc\":");
                m.setText(u"plain"_s);
            },
            false, {line(BlockKind::body, u"plain"_s)}},
        {"an address with no selection is text", {line(BlockKind::body, u""_s)}, {0, 0},
            [&](QMimeData& m) { m.setText(u"https://example.com"_s); }, false,
            {line(BlockKind::body, u"https://example.com"_s)}},
        {"matching the style, Markdown still brings its blocks, past HTML and a fragment",
            {line(BlockKind::body, u""_s)}, {0, 0},
            [&](QMimeData& m) {
                // All three kinds are present. With the plain flag the fragment and the HTML are
                // passed over, yet the text is still read as Markdown, so "# T" gives a title and
                // "- a" a bullet.
                m.setText(u"# T\n- a"_s);
                m.setHtml(u"<p>ignored</p>"_s);
                m.setData(Fragment::mimeType, heading.encoded());
            },
            true, {line(BlockKind::title, u"T"_s), line(BlockKind::bullet, u"a"_s)}},
        {"rich text keeps inline styles, takes the line's kind", {line(BlockKind::quote, u"q"_s)}, {1, 0},
            [&](QMimeData& m) {
                // One paragraph of HTML joins the line it lands in. The bold of "B" survives and
                // the line stays a quote.
                m.setHtml(u"<p>A<b>B</b></p>"_s);
                m.setText(u"AB"_s);
            },
            false, {line(BlockKind::quote, u""_s, {velto::Run(u"qA"_s), bold})}},
        {"plain text takes the line's kind", {line(BlockKind::quote, u"q"_s)}, {1, 0},
            [&](QMimeData& m) {
                // The tag would make "A" bold if the HTML were used. The text wins, and the line
                // it adds is a quote like the line it was pasted into.
                m.setHtml(u"<b>A</b>"_s);
                m.setText(u"A\nC"_s);
            },
            true, {line(BlockKind::quote, u"qA"_s), line(BlockKind::quote, u"C"_s)}},
        {"a list from another program stays a list", {line(BlockKind::body, u""_s)}, {0, 0},
            [&](QMimeData& m) {
                m.setHtml(u"<p>Buy</p><ul><li>milk</li><li>eggs</li></ul>"_s);
                m.setText(u"Buy\nmilk\neggs"_s);
            },
            false,
            {line(BlockKind::body, u"Buy"_s), line(BlockKind::bullet, u"milk"_s),
                line(BlockKind::bullet, u"eggs"_s)}},
        {"HTML with a link and a style wins over text that looks like a list", {line(BlockKind::body, u""_s)},
            {0, 0},
            [&](QMimeData& m) {
                // The text starts with "* " and would pass for a Markdown list, but reading it
                // would lose the link and the bold, so the HTML has to be chosen.
                m.setHtml(u"<ul><li>see <a href=\"https://example.org/b\">this</a> and <b>B</b></li></ul>"_s);
                m.setText(u"* see this and B"_s);
            },
            false,
            {line(BlockKind::bullet, u""_s,
                {velto::Run(u"see "_s),
                    velto::Run(u"this"_s, false, false, false, false, u"https://example.org/b"_s),
                    velto::Run(u" and "_s), bold})}},
        {"HTML headings, quotes and code keep their kinds", {line(BlockKind::body, u""_s)}, {0, 0},
            [&](QMimeData& m) {
                m.setHtml(u"<h2>Head</h2><blockquote>said</blockquote><pre>code</pre><p>end</p>"_s);
                m.setText(u"Head\nsaid\ncode\nend"_s);
            },
            false,
            {line(BlockKind::heading, u"Head"_s), line(BlockKind::quote, u"said"_s),
                line(BlockKind::mono, u"code"_s), line(BlockKind::body, u"end"_s)}},
        {"HTML of plain lines leaves Markdown to the text", {line(BlockKind::body, u""_s)}, {0, 0},
            [&](QMimeData& m) {
                // The reverse case: these tags say nothing beyond line breaks, so the HTML would
                // leave the dashes as text. The Markdown reading turns them into bullets.
                m.setHtml(u"<div>- milk</div><div>- eggs</div>"_s);
                m.setText(u"- milk\n- eggs"_s);
            },
            false, {line(BlockKind::bullet, u"milk"_s), line(BlockKind::bullet, u"eggs"_s)}},
        {"plain text that only looks like a list keeps every character", {line(BlockKind::body, u""_s)},
            {0, 0}, [&](QMimeData& m) { m.setText(u"- delete *.tmp and *.bak files\n- run 2*3*4 = 24"_s); },
            false,
            {line(BlockKind::bullet, u"delete *.tmp and *.bak files"_s),
                line(BlockKind::bullet, u"run 2*3*4 = 24"_s)}},
        {"a written number comes into an empty line",
            {line(BlockKind::body, u"x"_s), line(BlockKind::body, u""_s)}, {2, 0},
            [&](QMimeData& m) { m.setText(u"3. three"_s); }, false,
            {line(BlockKind::body, u"x"_s), numbered(u"three"_s, 3)}},
        {"matching the style, HTML alone pastes its text", {line(BlockKind::quote, u"q"_s)}, {1, 0},
            [&](QMimeData& m) { m.setHtml(u"<ol><li>A</li><li><b>C</b></li></ol>"_s); }, true,
            {line(BlockKind::quote, u"qA"_s), line(BlockKind::quote, u"C"_s)}},
    };
    // The data object is made anew for each case, so no format from an earlier row is left on it.
    for (const auto& c : cases) {
        load(c.note, c.selection);
        QMimeData data;
        c.fill(data);
        view->clipboard().paste(data, c.plain);
        // Compared as encoded strings, so that a failure prints both notes in a readable form.
        EXPECT_EQ(document().encoded().toStdString(), RichDocument(c.after).encoded().toStdString())
            << c.name;
        // A paste is one step, whatever it brought in: a single undo has to give back the starting
        // note, its kinds included.
        view->engine().undo();
        EXPECT_EQ(document(), RichDocument(c.note)) << c.name << " (undone)";
    }
}

// Text from outside comes in as it was: line ends of any kind are paragraph
// breaks on every way in, and HTML keeps its numbers, code, spaces and empty
// lines. The note file then holds what the screen shows, read back the same.
TEST_F(EditorClipboardTest, PastedTextComesInAsItWas)
{
    // Code within a line is a run with the mono typeface, unlike a block of code, which is a
    // paragraph of the mono kind.
    velto::Run code(u"f(x)"_s);
    code.setTypeface(u"mono"_s);
    const struct {
        const char* name;
        std::function<void(QMimeData&)> fill;
        QList<Paragraph> after;
    } cases[] = {
        {"lines ended by CR LF",
            [](QMimeData& m) { m.setText(u"line one\r\nline two\r\n\r\nline four\r\n"_s); },
            {line(BlockKind::body, u"line one"_s), line(BlockKind::body, u"line two"_s),
                line(BlockKind::body, u""_s), line(BlockKind::body, u"line four"_s),
                line(BlockKind::body, u""_s)}},
        {"lines ended by a lone CR", [](QMimeData& m) { m.setText(u"a\rb"_s); },
            {line(BlockKind::body, u"a"_s), line(BlockKind::body, u"b"_s)}},
        {"Markdown with CR LF", [](QMimeData& m) { m.setText(u"Hello\r\n- milk\r\n- eggs"_s); },
            {line(BlockKind::body, u"Hello"_s), line(BlockKind::bullet, u"milk"_s),
                line(BlockKind::bullet, u"eggs"_s)}},
        {"HTML with CR LF",
            [](QMimeData& m) {
                m.setHtml(u"<p>a\r\nb</p>\r\n<pre>x\r\ny</pre>"_s);
                m.setText(u"a b\r\nx\r\ny"_s);
            },
            {line(BlockKind::body, u"a b"_s), line(BlockKind::mono, u"x"_s), line(BlockKind::mono, u"y"_s)}},
        {"a list that starts at 2, code, an empty line and spaces",
            [](QMimeData& m) {
                m.setHtml(u"<ol start=\"2\"><li>Run it.</li><li>Stop.</li></ol><p>call <code>f(x)</code></p>"
                          u"<p><br></p><p><span style=\"white-space:pre-wrap\">a  b</span></p>"_s);
                m.setText(u"Run it.\nStop.\ncall f(x)\n\na  b"_s);
            },
            {numbered(u"Run it."_s, 2), numbered(u"Stop."_s),
                line(BlockKind::body, u""_s, {velto::Run(u"call "_s), code}), line(BlockKind::body, u""_s),
                line(BlockKind::body, u"a  b"_s)}},
    };
    for (const auto& c : cases) {
        // Both ways of pasting go through the same checks for a carriage return and for the file,
        // even where the resulting notes differ.
        for (const bool plain : {false, true}) {
            load({line(BlockKind::body, u""_s)}, {0, 0});
            QMimeData data;
            c.fill(data);
            view->clipboard().paste(data, plain);
            EXPECT_FALSE(text().contains(u'\r')) << c.name;
            // The expected notes describe the HTML, if there is any. A plain paste takes the text
            // instead, so a list or code would rightly differ, and that pair is left to the other
            // two checks.
            if (!plain || !data.hasHtml()) {
                EXPECT_EQ(document(), RichDocument(c.after)) << c.name << (plain ? " (plain)" : "");
            }
            // The body is read back as paragraphs and compared in full, so a style or number that
            // the file cannot hold would show up here.
            const QString file = NoteMarkdown::markdown(document(), u"note");
            EXPECT_EQ(NoteMarkdown::readBody(file), document().paragraphs) << c.name << "\n"
                                                                           << file.toStdString();
        }
    }
}

// What the note copies, pasted back as its HTML alone (as when it went through
// another program), gives the same note.
TEST_F(EditorClipboardTest, OwnHtmlCopyPastesBackAsTheSameNote)
{
    // The run before this one ends in two spaces, which HTML would normally fold into one. The
    // copy must mark them so that they survive.
    velto::Run code(u"f(x)"_s);
    code.setTypeface(u"mono"_s);
    const QList<Paragraph> note {line(BlockKind::title, u"Plan"_s), numbered(u"one"_s), numbered(u"two"_s),
        numbered(u"three"_s), numbered(u"four"_s),
        line(BlockKind::body, u""_s, {velto::Run(u"call  "_s), code}), line(BlockKind::body, u""_s),
        line(BlockKind::body, u""_s), line(BlockKind::body, u"end"_s)};
    // A copy runs from the first text found to the end of the second one. Items 3 and 4 must come
    // back with a start of 3, as the list they were counted in is not copied; the rows from "call"
    // on are the note from its index 5.
    const struct {
        const char* name;
        QStringView from;
        QStringView to;
        QList<Paragraph> pasted;
    } cases[] = {
        {"items 3 and 4", u"three", u"four\n", {numbered(u"three"_s, 3), numbered(u"four"_s)}},
        {"code, spaces and empty lines", u"call", u"end\n", note.mid(5)},
        {"the whole note", u"Plan", u"end\n", note},
    };
    for (const auto& c : cases) {
        load(note, {0, 0});
        const QString all = text();
        const qsizetype start = all.indexOf(c.from);
        // The second text is searched from the first one's start, so an earlier match cannot give
        // a negative length.
        view->engine().setSelectedRange({start, all.indexOf(c.to, start) + c.to.size() - start});
        QMimeData copied;
        view->clipboard().writeSelection(copied);
        // Only the HTML and the text are carried over. The note's own fragment is left behind, as
        // it would otherwise be used first and the HTML would go untested.
        QMimeData html;
        html.setHtml(copied.html());
        html.setText(copied.text());
        load({line(BlockKind::body, u""_s)}, {0, 0});
        view->clipboard().paste(html, false);
        EXPECT_EQ(document(), RichDocument(c.pasted)) << c.name << "\n" << copied.html().toStdString();
    }
}

// Follows a written number through the three places it must agree: the stored paragraph, the
// number the layout shows and the Markdown file.
TEST_F(EditorClipboardTest, APastedListShowsAndKeepsItsWrittenNumbers)
{
    for (const bool plain : {false, true}) {
        // The text is "Steps\n\n", so 6 is the empty line. The written number is taken there and
        // the line turns into a list item.
        load({line(BlockKind::body, u"Steps"_s), line(BlockKind::body, u""_s)}, {6, 0});
        QMimeData data;
        data.setText(u"5. five\n6. six"_s);
        view->clipboard().paste(data, plain);
        EXPECT_EQ(document(),
            RichDocument({line(BlockKind::body, u"Steps"_s), numbered(u"five"_s, 5), numbered(u"six"_s)}))
            << plain;
        // After the paste the text is "Steps\nfive\nsix\n": "five" starts at 6 and "six" at 11.
        // The second item stores no start, so its 6 is counted on from the 5 before it.
        for (const auto& [at, shown] : {std::pair {6, 5}, std::pair {11, 6}}) {
            const TextRange item = view->engine().paragraphRange(at);
            EXPECT_EQ(view->layoutManager().number(item, view->engine().block(item)), shown) << plain;
        }
        const QString file = NoteMarkdown::markdown(document(), u"note");
        EXPECT_EQ(file, u"Steps\n5. five\n6. six\n"_s) << plain;
        EXPECT_EQ(NoteMarkdown::readBody(file), document().paragraphs) << plain;
    }
}

// With a selection, a pasted address does not replace the words but becomes their link. The white
// space around the address is dropped.
TEST_F(EditorClipboardTest, PastedAddressLinksTheSelection)
{
    load({line(BlockKind::body, u"see here"_s)}, {4, 4});
    QMimeData data;
    data.setText(u" https://example.com/a \n"_s);
    view->clipboard().paste(data, false);
    EXPECT_EQ(text(), u"see here\n"_s);
    EXPECT_EQ(view->engine().link(4), u"https://example.com/a"_s);
    // The selection covers 4 to 7. Both of its ends are linked, and the space before it at 3 is
    // not.
    EXPECT_EQ(view->engine().link(7), u"https://example.com/a"_s);
    EXPECT_FALSE(view->engine().link(3));
    EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Link"_s);
}

// A typed address is linked when the character that ends it arrives, be it a space or a newline.
// The tests send real key events, since the detection belongs to typing and not to setting text.
TEST_F(EditorClipboardTest, TypedAddressesBecomeLinksWithTheirSeparator)
{
    // Sends one key press per character to the view. Return carries no text of its own, so the key
    // code has to tell it apart; for the others the text is what counts.
    const auto type = [&](const QString& typed) {
        for (QChar c : typed) {
            QKeyEvent event(QEvent::KeyPress, c == u'\n' ? Qt::Key_Return : Qt::Key_unknown, Qt::NoModifier,
                c == u'\n' ? QString() : QString(c));
            QApplication::sendEvent(view.get(), &event);
        }
    };
    load({line(BlockKind::body, u""_s)}, {0, 0});
    // The address takes 15 characters, from 4 to 18. The comma at 19 is part of the typed word but
    // not of the link.
    type(u"see www.example.org, "_s);
    EXPECT_EQ(view->engine().link(4), u"https://www.example.org"_s);
    EXPECT_EQ(view->engine().link(18), u"https://www.example.org"_s);
    EXPECT_FALSE(view->engine().link(19)); // the comma
    EXPECT_FALSE(view->engine().link(3));
    // What follows is plain text.
    type(u"ok"_s);
    EXPECT_FALSE(view->engine().link(21));
    // The link is part of the typing step: redo brings it back with the text.
    view->engine().undo();
    // The first undo takes back "ok" and the second the text before it along with its link, so the
    // two are separate steps. One redo then restores the first of them.
    view->engine().undo();
    EXPECT_EQ(text(), u"\n"_s);
    view->engine().redo();
    EXPECT_EQ(text(), u"see www.example.org, \n"_s);
    EXPECT_EQ(view->engine().link(4), u"https://www.example.org"_s);

    load({line(BlockKind::body, u""_s)}, {0, 0});
    // The newline acts as the separator here, and the address is linked although the caret has
    // already left its line.
    type(u"mail ana@example.com\n"_s);
    EXPECT_EQ(view->engine().link(5), u"mailto:ana@example.com"_s);

    // Off: nothing is linked.
    view->engine().automaticLinkDetection = false;
    load({line(BlockKind::body, u""_s)}, {0, 0});
    type(u"https://example.com "_s);
    EXPECT_FALSE(view->engine().link(0));
}

// Destinations are given as positions in the text before the move, and the moved text is selected
// afterwards. The text is "one\ntwo\nthree\n", 14 characters long.
TEST_F(EditorClipboardTest, TextDraggedWithinTheNoteMovesAsOneStep)
{
    // Moving 4 characters from 0 to 8 leaves them at 8 - 4 = 4. A destination of 14 lies past the
    // final newline and is taken as 13, so the text lands at 13 - 4 = 9. A move backward needs no
    // such shift.
    const struct {
        const char* what;
        TextRange from;
        qsizetype to;
        QString text;
        TextRange selected;
    } cases[] = {
        {"forward", {0, 4}, 8, u"two\none\nthree\n"_s, {4, 4}},
        {"backward", {8, 5}, 0, u"threeone\ntwo\n\n"_s, {0, 5}},
        {"to the end is before the final line break", {0, 4}, 14, u"two\nthreeone\n\n"_s, {9, 4}},
    };
    for (const auto& c : cases) {
        load({line(BlockKind::body, u"one"_s), line(BlockKind::body, u"two"_s),
                 line(BlockKind::body, u"three"_s)},
            {0, 0});
        const QString before = text();
        // Removal and insertion have to be one step named "Move": after a single undo the text is
        // back and nothing is left to undo.
        view->engine().moveText(c.from, c.to);
        EXPECT_EQ(text(), c.text) << c.what;
        EXPECT_EQ(view->engine().selectedRange(), c.selected) << c.what;
        EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Move"_s) << c.what;
        view->engine().undo();
        EXPECT_EQ(text(), before) << c.what;
        EXPECT_FALSE(view->engine().undoManager().canUndo()) << c.what;
    }
    // Into itself nothing moves, and nothing is recorded.
    for (const qsizetype to : {0, 3, 8}) {
        // The three destinations are the start of the moved range, a place inside it and its end.
        // In each the text would stay as it is, and an empty undo step must not appear.
        load({line(BlockKind::body, u"one"_s), line(BlockKind::body, u"two"_s)}, {0, 0});
        view->engine().moveText({0, 8}, to);
        EXPECT_EQ(text(), u"one\ntwo\n"_s) << to;
        EXPECT_FALSE(view->engine().undoManager().canUndo()) << to;
    }
}

// A press inside the selection may be the start of a drag, so the caret cannot be placed yet. If
// the button comes up without a drag, it was a click after all and the caret goes to that place.
TEST_F(EditorClipboardTest, APressInTheSelectionKeepsItUntilReleased)
{
    load({line(BlockKind::body, u"one two"_s)}, {0, 7});
    // Layout positions do not include the text's inset, so it is added to get a point in the
    // viewport. The note is too short to be scrolled, so no scroll offset is needed.
    const QRectF caret = view->layoutManager().caretRect({2, Affinity::downstream});
    const QPointF at = caret.center() + view->textContainerInset();
    QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(0, 7));
    // The buttons argument is the state after the event, so a release of the last button passes
    // none.
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(2, 0));
}

// Goes through the system clipboard with the real copy and paste, and not through a data object
// made by the test. The kind travels with the text even though just the middle of a line was
// selected.
TEST_F(EditorClipboardTest, CopiedTextPastesBackWithItsKinds)
{
    load({line(BlockKind::heading, u"Head"_s), line(BlockKind::body, u""_s)}, {1, 2});
    view->noteID = u"N-1"_s;
    view->clipboard().copy();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text(), u"ea"_s);
    EXPECT_TRUE(copied->html().contains(u"ea"_s));
    const auto fragment = Fragment::decode(copied->data(Fragment::mimeType));
    ASSERT_TRUE(fragment);
    // "ea" stops inside its line, so the fragment must say that no newline belongs to it.
    // Otherwise the paste would add a line.
    EXPECT_FALSE(fragment->endsWithNewline);
    EXPECT_EQ(fragment->note, u"N-1"_s);
    // The text is "Head\n\n", so 5 is the empty line, and it takes the heading kind of the copied
    // words.
    view->engine().setSelectedRange({5, 0});
    view->clipboard().paste();
    EXPECT_EQ(
        document(), RichDocument({line(BlockKind::heading, u"Head"_s), line(BlockKind::heading, u"ea"_s)}));
}

// Other programs are offered HTML that keeps what the selection shows.
TEST_F(EditorClipboardTest, CopiedHtmlCarriesStylesLinksAndLists)
{
    const velto::Run bold(u"bold"_s, true), slanted(u"slanted"_s, false, true);
    const velto::Run link(u"here"_s, false, false, false, false, u"https://example.org/"_s);
    load({line(BlockKind::title, u"Plan"_s),
             line(BlockKind::body, u""_s,
                 {velto::Run(u"plain "_s), bold, velto::Run(u" and "_s), slanted, velto::Run(u" <see> "_s),
                     link}),
             line(BlockKind::bullet, u"item one"_s), line(BlockKind::bullet, u"item two"_s),
             line(BlockKind::number, u"first"_s), line(BlockKind::number, u"second"_s),
             line(BlockKind::number, u"third"_s), line(BlockKind::check, u"done"_s)},
        {0, 0});
    const QString& all = text();
    // Selects from the start of one text to the end of the next and returns the HTML and the plain
    // text. The selection is written to a local data object, so the system clipboard is not
    // touched.
    const auto copied = [&](QStringView from, QStringView to) {
        const qsizetype start = all.indexOf(from);
        view->engine().setSelectedRange({start, all.indexOf(to, start) + to.size() - start});
        QMimeData data;
        view->clipboard().writeSelection(data);
        return std::pair {data.html(), data.text()};
    };

    // The selection ends with the newline of the second bullet, so the list is closed right after
    // it and has no empty item. The angle brackets in the text must be escaped, or a reader would
    // take them for a tag.
    const auto [html, plain] = copied(u"Plan", u"item two\n");
    EXPECT_EQ(html,
        u"<meta charset=\"utf-8\"><h1>Plan</h1><p>plain <b>bold</b> and <i>slanted</i> &lt;see&gt; "
        u"<a href=\"https://example.org/\">here</a></p><ul><li>item one</li><li>item two</li></ul>"_s);
    EXPECT_EQ(plain, u"Plan\nplain bold and slanted <see> here\nitem one\nitem two\n"_s);
    // The numbers the items show here, wherever the copy starts.
    EXPECT_EQ(copied(u"second", u"done").first,
        u"<meta charset=\"utf-8\"><ol start=\"2\"><li>second</li><li>third</li></ol>"
        u"<ul><li><input type=\"checkbox\" disabled> done</li></ul>"_s);
    // Words from within a line carry their styles and no block.
    EXPECT_EQ(copied(u"bold and", u"slant").first, u"<meta charset=\"utf-8\"><b>bold</b> and <i>slant</i>"_s);
}

TEST_F(EditorClipboardTest, ADividerPastedIntoTheLastLineIsFollowedByAnEmptyLine)
{
    // Copied up to the divider's character, without its line break: pasted
    // into an empty line, the line takes the divider's kind.
    const QList<Paragraph> note {
        line(BlockKind::body, u"a"_s), Paragraph::rule(), line(BlockKind::body, u""_s)};
    // The text is "a\n", the divider's character at 2, its newline at 3 and the empty line at 4.
    // The selection of 3 stops right after that character.
    load(note, {0, 3});
    view->clipboard().copy();
    view->engine().setSelectedRange({4, 0});
    view->clipboard().paste();
    // The empty line's own newline now ends the divider's line. A further empty body line is added
    // so that the note does not end in a divider, and one undo takes away both it and the paste.
    EXPECT_EQ(document(), RichDocument({note[0], Paragraph::rule(), note[0], Paragraph::rule(), note[2]}));
    EXPECT_EQ(text(), u"a\n\uFFFC\na\n\uFFFC\n\n"_s);
    view->engine().undo();
    EXPECT_EQ(document(), RichDocument(note));
}

// With an empty selection both commands act on the line around the caret, its newline included.
// Copying must leave the caret and the note alone.
TEST_F(EditorClipboardTest, CopyAndCutWithoutASelectionTakeTheLine)
{
    const QList<Paragraph> note = {line(BlockKind::body, u"one"_s), line(BlockKind::bullet, u"two"_s),
        line(BlockKind::body, u"three"_s)};
    load(note, {5, 0});
    view->clipboard().copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"two\n"_s);
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {5, 0}));
    EXPECT_EQ(document(), RichDocument(note));

    // The text was "one\ntwo\nthree\n" with the caret at 5. With the second line gone, "three"
    // starts at 4 and the caret stands there.
    view->clipboard().cut();
    EXPECT_EQ(document(), RichDocument({note[0], note[2]}));
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {4, 0}));
    EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Cut Line"_s);
    view->engine().undo();
    EXPECT_EQ(document(), RichDocument(note));

    // The last line: the caret goes before the final newline.
    load({line(BlockKind::body, u"one"_s), line(BlockKind::body, u"two"_s)}, {5, 0});
    // Nothing follows the removed line, so its start at 4 would be past the final newline of
    // "one\n". The caret goes to 3 instead.
    view->clipboard().cut();
    EXPECT_EQ(text(), u"one\n"_s);
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {3, 0}));

    // A view that cannot be edited must ignore the cut. The note can still be loaded, as this
    // writes to the storage directly.
    view->setEditable(false);
    load(note, {5, 0});
    view->clipboard().cut();
    EXPECT_EQ(document(), RichDocument(note));
}

// A press on the box must not act as a press in the text: the caret stays at 7, in the second
// line, while the first line's item is ticked.
TEST_F(EditorClipboardTest, AClickOnACheckboxTicksItAndLeavesTheCaret)
{
    load({Paragraph(BlockKind::check, 0, false, {velto::Run(u"milk"_s)}),
             line(BlockKind::body, u"more text"_s)},
        {7, 0});
    const QPointF box = view->layoutManager().checkboxRect(view->engine().paragraphRange(0))->center()
        + view->textContainerInset();
    // Sends a press and a release with a set time, so that whether two clicks count as a double
    // click does not depend on how fast the test runs.
    auto click = [&](QPointF at, quint64 time) {
        QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
            Qt::LeftButton, {});
        press.setTimestamp(time);
        QApplication::sendEvent(view->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
            Qt::NoButton, {});
        release.setTimestamp(time);
        QApplication::sendEvent(view->viewport(), &release);
    };
    // The next click comes 100 ms later and must not tick the box back off. The last one comes at
    // 5000, long after both, so that it counts as a new single click.
    click(box, 1000);
    EXPECT_TRUE(view->engine().block(view->engine().paragraphRange(0)).checked);
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {7, 0}));
    // The second click of a double click is an ordinary one.
    click(box, 1100);
    EXPECT_TRUE(view->engine().block(view->engine().paragraphRange(0)).checked);
    // A click in the text places the caret as usual.
    const QPointF inText
        = view->layoutManager().caretRect({2, Affinity::downstream}).center() + view->textContainerInset();
    click(inText, 5000);
    EXPECT_TRUE(view->engine().block(view->engine().paragraphRange(0)).checked);
    EXPECT_EQ(view->engine().selectedRange().location, 2);
}

TEST_F(EditorClipboardTest, AClickOnAnObjectSelectsIt)
{
    // The cell factory is set just around the load and taken out again before any event is sent.
    // The attachment directory is passed back unchanged in both calls.
    test::writable(view->engine().textStorage())
        .setAttachments(view->engine().textStorage().attachmentDirectory(), ObjectCell::factory());
    load({line(BlockKind::body, u"above"_s), Paragraph::rule(), line(BlockKind::body, u"below"_s)}, {2, 0});
    test::writable(view->engine().textStorage())
        .setAttachments(view->engine().textStorage().attachmentDirectory(), nullptr);
    // The text is "above\n", then the object's character at 6 and its newline at 7, so its
    // paragraph is {6, 2}. A click selects the character alone, {6, 1}, without the newline.
    const QRectF box = *view->objectRect({6, 2});
    QMouseEvent press(QEvent::MouseButtonPress, box.center(), view->viewport()->mapToGlobal(box.center()),
        Qt::LeftButton, Qt::LeftButton, {});
    // No button is held, so this is a plain hover and not a drag.
    auto move = [&](QPointF at) {
        QMouseEvent event(
            QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(view->viewport(), &event);
    };
    const QPointF inText
        = view->layoutManager().caretRect({2, Affinity::downstream}).center() + view->textContainerInset();
    move(box.center());
    EXPECT_EQ(view->objects().hoveredObject, 6);
    move(inText);
    EXPECT_FALSE(view->objects().hoveredObject);

    QApplication::sendEvent(view->viewport(), &press);
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {6, 1}));
    // With an object picked, passing over it again leaves the hover alone.
    move(box.center());
    EXPECT_FALSE(view->objects().hoveredObject);
}

// A pasted attachment names its file and the note it came from. The view does not turn this name
// into a path itself but asks the owner's callback, and the file is copied if the callback gives a
// folder for that name.
TEST_F(EditorClipboardTest, FilesComeAlongOnlyFromNotesTheOwnerKnows)
{
    test::TempDir dir;
    auto mine = std::make_shared<AttachmentFiles>(dir.file(u"mine"_s));
    auto other = std::make_shared<AttachmentFiles>(dir.file(u"other"_s));
    QDir(dir.path()).mkpath(u"other"_s);
    dir.write(u"other/p.png"_s, "png");
    view->attachments().setFiles(mine);
    view->noteID = u"mine"_s;
    QStringList asked;
    // The callback knows one name. For any other it returns null, which must mean that no file is
    // copied, even if the name would work as a path.
    view->clipboard().sourceFiles = [&](const QString& id) -> std::shared_ptr<AttachmentFiles> {
        asked.append(id);
        return id == u"other"_s ? other : nullptr;
    };
    Fragment fragment;
    fragment.doc = RichDocument({Paragraph::attachment(Media(u"p.png"_s, MediaType::image))});
    fragment.endsWithNewline = true;
    // The unknown name has to come first: once the file has been copied for "other", it stays in
    // the note's folder and the check for its absence could no longer hold.
    for (const QString& note : {u"../other"_s, u"other"_s}) {
        load({line(BlockKind::body, u""_s)}, {0, 0});
        fragment.note = note;
        QMimeData data;
        data.setData(Fragment::mimeType, fragment.encoded());
        view->clipboard().paste(data, false);
        EXPECT_EQ(mine->has(u"p.png"_s), note == u"other"_s) << note.toStdString();
        // The object goes into the text either way, even when its file could not be fetched.
        EXPECT_EQ(view->engine().textStorage().string().left(1), Codec::objectCharacter);
    }
    EXPECT_EQ(asked, (QStringList {u"../other"_s, u"other"_s}));

    // A folder on the clipboard is no file: the paste goes on with the text.
    load({line(BlockKind::body, u""_s)}, {0, 0});
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(dir.path())});
    folder.setText(u"words"_s);
    view->clipboard().paste(folder, false);
    EXPECT_EQ(text(), u"words\n"_s);
}

// Follows the field through its uses: adding a link, changing one, leaving with Escape and
// clearing. The text is "see here now", and the caret at 5 is inside "here", which is {4, 4}.
TEST_F(EditorClipboardTest, LinkEditorLinksTheWordAtTheCaret)
{
    load({line(BlockKind::body, u"see here now"_s), line(BlockKind::body, u""_s)}, {5, 0});
    view->linkField().present();
    // The pointer is good until the field closes. Each opening makes the test ask for it again,
    // and a null result is how it tells that the field is closed.
    LinkEditor* editor = view->linkField().editor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {4, 4}));
    EXPECT_EQ(editor->text(), u""_s);
    // There is nothing to remove yet, so no such button is made. Once the word has a link, the
    // button exists and the field starts with the address.
    EXPECT_FALSE(editor->removeButton());
    editor->field()->setText(u" example.com "_s);
    editor->doneButton()->click();
    EXPECT_FALSE(view->linkField().editor());
    EXPECT_EQ(view->engine().link(4), u"https://example.com"_s);
    EXPECT_FALSE(view->engine().link(8));
    // The caret goes to the end of the linked word, at 4 + 4 = 8, and the selection made by the
    // field is gone.
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {8, 0}));
    EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Link"_s);

    view->engine().setSelectedRange({5, 0});
    view->linkField().present();
    editor = view->linkField().editor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), u"https://example.com"_s);
    ASSERT_TRUE(editor->removeButton());
    editor->removeButton()->click();
    EXPECT_FALSE(view->engine().link(4));

    // Escape leaves the text alone; spaces only remove the link.
    view->engine().setLink(u"https://a.example"_s, {0, 3});
    view->engine().setSelectedRange({1, 0});
    view->linkField().present();
    // Sent to the line edit inside the field, which is where the keyboard focus is while the card
    // is open.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, {});
    QApplication::sendEvent(view->linkField().editor()->field()->editor(), &escape);
    EXPECT_FALSE(view->linkField().editor());
    EXPECT_EQ(view->engine().link(0), u"https://a.example"_s);
    view->linkField().present();
    // Spaces complete to an empty address, and accepting this on a linked word takes the link off.
    view->linkField().editor()->field()->setText(u"   "_s);
    view->linkField().editor()->doneButton()->click();
    EXPECT_FALSE(view->engine().link(0));
}

// With no word at the caret there is nothing to link: the address goes in as
// linked text, and the caret after it.
TEST_F(EditorClipboardTest, LinkFieldWithoutAWordInsertsTheAddress)
{
    const struct {
        const char* what;
        QList<Paragraph> note;
        qsizetype caret;
        QString typed;
        QString text;
        TextRange linked;
    } cases[] = {
        {"after a space", {line(BlockKind::body, u"see "_s)}, 4, u" https://example.org/b "_s,
            u"see https://example.org/b\n"_s, {4, 21}},
        {"before a space", {line(BlockKind::body, u"see  page"_s)}, 4, u"example.org"_s,
            u"see example.org page\n"_s, {4, 11}},
        {"on an empty line",
            {line(BlockKind::body, u"a"_s), line(BlockKind::body, u""_s), line(BlockKind::body, u"b"_s)}, 2,
            u"ada@example.org"_s, u"a\nada@example.org\nb\n"_s, {2, 15}},
        {"on the last, empty line", {line(BlockKind::body, u""_s)}, 0, u"example.org"_s, u"example.org\n"_s,
            {0, 11}},
    };
    for (const auto& c : cases) {
        load(c.note, {c.caret, 0});
        const QString before = text();
        view->linkField().present();
        LinkEditor* editor = view->linkField().editor();
        ASSERT_TRUE(editor) << c.what;
        EXPECT_EQ(editor->text(), u""_s) << c.what;
        EXPECT_FALSE(editor->removeButton()) << c.what;
        editor->field()->setText(c.typed);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, {}, u"\r"_s);
        QApplication::sendEvent(editor->field()->editor(), &enter);
        EXPECT_FALSE(view->linkField().editor()) << c.what;
        EXPECT_EQ(text(), c.text) << c.what;
        // The rule itself is tested elsewhere, so its result can serve as the expected address
        // here.
        const QString address = LinkRules::completed(c.typed);
        EXPECT_EQ(view->engine().link(c.linked.location), address) << c.what;
        // The last linked character and the one after it are both checked, so a link that is one
        // too long or too short fails.
        EXPECT_EQ(view->engine().link(c.linked.end() - 1), address) << c.what;
        EXPECT_FALSE(view->engine().link(c.linked.end())) << c.what;
        EXPECT_EQ(view->engine().selectedRange(), (TextRange {c.linked.end(), 0})) << c.what;
        // What is typed next is no part of the link.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, {}, u"x"_s);
        QApplication::sendEvent(view.get(), &key);
        EXPECT_FALSE(view->engine().link(c.linked.end())) << c.what;
        // Two undos are needed: one for the typed "x" and one for the inserted address. The text
        // must then be as it was before the field opened.
        view->engine().undo();
        view->engine().undo();
        EXPECT_EQ(text(), before) << c.what;
    }
    // Nothing typed, nothing put in.
    load({line(BlockKind::body, u"see "_s)}, {4, 0});
    view->linkField().present();
    ASSERT_TRUE(view->linkField().editor());
    view->linkField().editor()->doneButton()->click();
    EXPECT_EQ(text(), u"see \n"_s);
    EXPECT_FALSE(view->engine().undoManager().canUndo());
}

// Opened from a control beside the text (the format panel's link button), the
// field gave the keyboard to the text however it closed; the control keeps it.
TEST_F(EditorClipboardTest, TheLinkCardShowsTheArrowAndGivesTheKeyboardBackToWhatOpenedIt)
{
    // A child of the view that lives on the stack. It is destroyed at the end of the test, before
    // the fixture's view, and takes itself off its parent, so it is not deleted twice.
    QPushButton beside(u"Link"_s, view.get());
    beside.setFocusPolicy(Qt::StrongFocus);
    // A hidden widget cannot hold the focus, so the button has to be shown before it can open the
    // field.
    beside.show();
    const struct {
        const char* name;
        std::function<void(LinkEditor&)> close;
    } ways[] = {
        {"escape",
            [](LinkEditor& editor) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, {});
                QApplication::sendEvent(editor.field()->editor(), &escape);
            }},
        {"done", [](LinkEditor& editor) { editor.doneButton()->click(); }},
        {"remove", [](LinkEditor& editor) { editor.removeButton()->click(); }},
    };
    load({line(BlockKind::body, u"see here now"_s), line(BlockKind::body, u""_s)}, {5, 0});
    view->linkField().present();
    ASSERT_TRUE(view->linkField().editor());
    // Over the text, the card shows the arrow; its field the I-beam.
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::IBeamCursor);
    EXPECT_EQ(view->linkField().editor()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(view->linkField().editor()->field()->editor()->cursor().shape(), Qt::IBeamCursor);
    view->linkField().editor()->doneButton()->click();
    for (const auto& way : ways) {
        // Opened from the button or from the text itself, the field must return the keyboard to
        // that same widget, for every way of closing it.
        for (QWidget* opener : {static_cast<QWidget*>(&beside), static_cast<QWidget*>(view.get())}) {
            load({line(BlockKind::body, u"see here now"_s), line(BlockKind::body, u""_s)}, {5, 0});
            // The word needs a link already, because the remove button exists just for a linked
            // word. Loading again for each round also brings back a link removed by the last one.
            view->engine().setLink(u"https://a.example"_s, {4, 4});
            opener->setFocus();
            view->linkField().present();
            ASSERT_TRUE(view->linkField().editor()) << way.name;
            EXPECT_EQ(QApplication::focusWidget(), view->linkField().editor()->field()->editor()) << way.name;
            way.close(*view->linkField().editor());
            EXPECT_FALSE(view->linkField().editor()) << way.name;
            EXPECT_EQ(QApplication::focusWidget(), opener)
                << way.name << " from " << (opener == &beside ? "beside" : "text");
        }
    }
}

// The link field keeps its keys: Tab and Shift+Tab go round its own
// controls, a key its button leaves never reaches the words under it, and
// Escape gives back the caret or selection Ctrl+K found. Its opening and the
// link made are announced, the link before the keys go back to the text: a
// reader told of the text first drops the news.
TEST_F(EditorClipboardTest, TheLinkFieldKeepsItsKeysAndEscapeGivesBackTheSelection)
{
    QStringList said;
    // Checked at the moment of the announcement and not afterwards: by the end of a case the view
    // has the focus again, and a wrong order could no longer be seen.
    view->onAnnounce = [&](const QString& text) {
        said << text;
        EXPECT_NE(QApplication::focusWidget(), view.get()) << text.toStdString();
    };
    // Goes to whichever widget has the focus at that time, as a real key would. This lets a case
    // follow Tab from the address field to Done and on.
    const auto key = [](int code, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
    };
    // Looked up on every call, since each case opens a new editor and an earlier pointer would no
    // longer be good.
    const auto field = [&] { return view->linkField().editor()->field()->editor(); };
    const auto done = [&] { return static_cast<QWidget*>(view->linkField().editor()->doneButton()); };
    // With the caret at 5 or with {4, 4} selected, the field works on the same word, but Escape
    // must give back exactly what was there before. Return instead leaves the caret after the
    // word, at 8.
    const struct {
        const char* name;
        TextRange before;
        std::function<void()> keys;
        TextRange after;
        std::optional<QString> link;
        QStringList heard;
    } cases[] = {
        {"Tab and Shift+Tab round its controls, then Escape", {5, 0},
            [&] {
                key(Qt::Key_Tab);
                EXPECT_EQ(QApplication::focusWidget(), done());
                key(Qt::Key_Tab);
                EXPECT_EQ(QApplication::focusWidget(), field());
                key(Qt::Key_Backtab, Qt::ShiftModifier);
                EXPECT_EQ(QApplication::focusWidget(), done());
                key(Qt::Key_Escape);
            },
            {5, 0}, std::nullopt, {u"Link for “here”"_s}},
        {"a letter on Done, then Escape there", {4, 4},
            [&] {
                key(Qt::Key_Tab);
                key(Qt::Key_X, {}, u"x"_s);
                key(Qt::Key_Escape);
            },
            {4, 4}, std::nullopt, {u"Link for “here”"_s}},
        {"Return with an address", {6, 0},
            [&] {
                view->linkField().editor()->field()->setText(u"example.com"_s);
                key(Qt::Key_Return, {}, u"\r"_s);
            },
            {8, 0}, u"https://example.com"_s, {u"Link for “here”"_s, u"Link added"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load({line(BlockKind::body, u"see here now"_s), line(BlockKind::body, u""_s)}, c.before);
        view->setFocus();
        // Cleared after the note is loaded and focused, so that the list holds just what the field
        // itself announces.
        said.clear();
        view->linkField().present();
        ASSERT_TRUE(view->linkField().editor());
        ASSERT_EQ(QApplication::focusWidget(), field());
        c.keys();
        EXPECT_FALSE(view->linkField().editor());
        EXPECT_EQ(QApplication::focusWidget(), view.get());
        // The text is unchanged in all the cases. This is the check that catches the "x" pressed
        // on Done if it got through to the selected word and replaced it.
        EXPECT_EQ(text(), u"see here now\n\n"_s);
        EXPECT_EQ(view->engine().selectedRange(), c.after);
        EXPECT_EQ(view->engine().link(4), c.link);
        EXPECT_EQ(said, c.heard);
    }
}

TEST_F(EditorClipboardTest, ReturnInTheLinkFieldOnlyLinksAndOneUndoTakesItBack)
{
    // The two keys are the main Return and the one on the number pad. Either could also reach the
    // text as a newline and replace the selected word, which the text check would show.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        load({line(BlockKind::body, u"see here now"_s), line(BlockKind::body, u""_s)}, {5, 0});
        view->linkField().present();
        ASSERT_TRUE(view->linkField().editor());
        view->linkField().editor()->field()->setText(u"example.com"_s);
        QKeyEvent press(QEvent::KeyPress, key, {}, u"\r"_s);
        QApplication::sendEvent(view->linkField().editor()->field()->editor(), &press);
        EXPECT_FALSE(view->linkField().editor());
        EXPECT_EQ(text(), u"see here now\n\n"_s);
        EXPECT_EQ(view->engine().link(4), u"https://example.com"_s);
        // The link is a single step: after one undo it is gone and the history is empty.
        view->engine().undo();
        EXPECT_FALSE(view->engine().link(4));
        EXPECT_EQ(text(), u"see here now\n\n"_s);
        EXPECT_FALSE(view->engine().undoManager().canUndo());
    }
}

TEST_F(EditorClipboardTest, LinkEditorStaysAwayFromTheFinalNewline)
{
    load({line(BlockKind::body, u"ab"_s), line(BlockKind::body, u""_s)}, {0, 0});
    // The text is "ab\n\n", 4 characters long, and its last newline belongs to no word one could
    // link. The selection is shortened to {0, 3} when the field opens.
    view->engine().setSelectedRange({0, 4});
    view->linkField().present();
    EXPECT_TRUE(view->linkField().editor());
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {0, 3}));
}

// The same rules as the placement table, but on a real view with scrolling: the card must be
// wholly visible, must not cover the words it links, and must stand 12 above or below them.
TEST_F(EditorClipboardTest, LinkFieldShowsWholeAndNeverOverItsLine)
{
    QList<Paragraph> note {line(BlockKind::title, u"A long note"_s)};
    for (int i = 1; i <= 40; ++i)
        note.append(line(BlockKind::body, u"Line %1 of the note"_s.arg(i)));
    QScrollBar* bar = view->verticalScrollBar();
    const qsizetype lastLine = u"A long note\n"_s.size() + 39 * u"Line 10 of the note\n"_s.size() - 9;
    const struct {
        const char* name;
        // Where the note is scrolled to first: a value, or -1 for its end.
        int scroll;
        // The word is picked by a point in the view, or by an index.
        std::optional<qreal> y;
        // Used when no point is given. The two other cases leave it at 0.
        qsizetype index;
        bool scrolls;
    } cases[] = {
        {"a line in the middle of the view", 0, 150, 0, false},
        {"the last line of a long note", -1, std::nullopt, lastLine, false},
        {"a line cut off at the bottom of the view", 12, 399, 0, true},
    };
    for (const auto& c : cases) {
        load(note, {0, 0});
        // The whole note has to be laid out, and the events handled, before the scroll bar's
        // maximum covers its real height. Without this, scrolling to the end could stop short.
        view->layoutManager().ensureLayout(TextRange {0, view->engine().textStorage().length()});
        QApplication::processEvents();
        bar->setValue(c.scroll < 0 ? bar->maximum() : c.scroll);
        // The place in the viewport where the layout's zero point lies. Subtracting it turns a
        // point in the view into a layout point, and adding it does the reverse.
        const QPointF origin = view->textContainerInset() - QPointF(0, bar->value());
        const qsizetype at
            = c.y ? view->layoutManager().positionAt(QPointF(40, *c.y) - origin).index : c.index;
        view->engine().setSelectedRange({at, 0});
        if (c.scrolls) {
            // The line picked must really be cut off.
            ASSERT_GT(view->layoutManager().rects({at, 1}).first().translated(origin).bottom(), 400);
        }
        // Read after the test's own scrolling, so that a higher value later can come just from
        // opening the field.
        const int before = bar->value();
        view->linkField().present();
        ASSERT_TRUE(view->linkField().editor()) << c.name;
        EXPECT_EQ(bar->value() > before, c.scrolls) << c.name;

        const qreal m = LinkEditor::outerInset;
        // The widget is larger than the card it draws by this inset on each side, so its plain
        // geometry would make the distances wrong.
        const QRectF card = QRectF(view->linkField().editor()->geometry()).adjusted(m, m, -m, -m);
        // Worked out again, because opening the field may have scrolled the text since the first
        // origin was taken.
        const QPointF now = view->textContainerInset() - QPointF(0, bar->value());
        QList<QRectF> lines;
        for (const QRectF& rect : view->layoutManager().rects(view->engine().selectedRange()))
            lines.append(rect.translated(now));
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(QRectF(view->viewport()->rect()).contains(card)) << c.name;
        for (const QRectF& rect : lines)
            EXPECT_FALSE(card.intersects(rect)) << c.name;
        // The distance is measured from the last line when the card is below and from the first
        // when it is above. Half a pixel is allowed because the card stands on whole pixels and
        // the lines need not.
        const bool below = std::abs(card.top() - lines.last().bottom() - 12) <= 0.5;
        const bool above = std::abs(lines.first().top() - card.bottom() - 12) <= 0.5;
        EXPECT_TRUE(below || above) << c.name;
        // Closed by hand so that the next case does not start with an open field from this one.
        view->linkField().close();
    }
}

// A link counts as what it points to: one to a file is taken, one to a folder is not. Missing
// files, devices and addresses that are not local are left out without an error.
TEST(PastedFilesTest, OnlyRegularFilesAreTaken)
{
    test::TempDir dir;
    dir.write(u"a.txt"_s, "a");
    QDir(dir.path()).mkdir(u"folder"_s);
    QFile::link(dir.file(u"folder"_s), dir.file(u"to-folder"_s));
    QFile::link(dir.file(u"a.txt"_s), dir.file(u"to-a.txt"_s));
    const struct {
        QUrl url;
        bool taken;
    } cases[] = {
        {QUrl::fromLocalFile(dir.file(u"a.txt"_s)), true},
        {QUrl::fromLocalFile(dir.file(u"to-a.txt"_s)), true},
        {QUrl::fromLocalFile(dir.file(u"folder"_s)), false},
        {QUrl::fromLocalFile(dir.file(u"to-folder"_s)), false},
        {QUrl::fromLocalFile(dir.file(u"missing"_s)), false},
        {QUrl::fromLocalFile(u"/dev/null"_s), false},
        {QUrl(u"https://example.com/a.txt"_s), false},
    };
    // Each address is passed on its own, so the size of the result is 1 or 0 and says which one
    // was refused.
    for (const auto& c : cases)
        EXPECT_EQ(NoteClipboard::regularFiles({c.url}).size(), c.taken ? 1 : 0)
            << c.url.toString().toStdString();
}

// The label is the first word of the name, after leading spaces. A name with no word in it is
// returned unchanged, so "   " stays as it is.
TEST(RemoteCaretsTest, NamesAndColours)
{
    const struct {
        QString name;
        QString label;
    } names[] = {{u"Ada Lovelace"_s, u"Ada"_s}, {u"  Ada"_s, u"Ada"_s}, {u"   "_s, u"   "_s}, {u""_s, u""_s}};
    for (const auto& c : names)
        EXPECT_EQ(RemoteCarets::firstName(c.name), c.label);
    // Just the low 24 bits count, as red, green and blue. So -1, with all bits set, is white, and
    // the extra bit in 0x1FF0000 is dropped, which leaves FF0000.
    EXPECT_EQ(RemoteCarets::color(0x3366CC), QColor(0x33, 0x66, 0xCC));
    EXPECT_EQ(RemoteCarets::color(-1), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(RemoteCarets::color(0x1FF0000), QColor(0xFF, 0, 0));
}

// A remote cursor is drawn as a caret with a name flag, plus patches over its selection. The list
// that is set replaces the one before it, so whoever is missing from it loses both.
TEST_F(EditorClipboardTest, RemoteCaretsStandAtTheirPlaceAndFollowTheList)
{
    load({line(BlockKind::body, u"first line"_s), line(BlockKind::body, u"second"_s)}, {0, 0});
    scheduler.advance(100);
    RemoteCaretLayer& carets = view->remoteCarets();
    // The two numbers after the colour are position and length. The text is "first
    // line\nsecond\n", so Bo's {11, 7} reaches to the end at 18, final newline included.
    carets.setCursors({{u"p1"_s, u"Ada Lovelace"_s, 0x3366CC, 2, 0, scheduler.now()},
        {u"p2"_s, u"Bo"_s, 0xCC3333, 11, 7, scheduler.now()}});
    RemoteCaretView* ada = carets.caretView(u"p1"_s);
    ASSERT_TRUE(ada);
    const QRectF caret = *view->caretRect(2);
    // The view starts 18 above the caret to make room for the flag and 1 to its left, so that the
    // bar, 2 wide, is centred on the caret's left edge.
    EXPECT_EQ(ada->geometry(),
        QRectF(caret.left() - 1, caret.top() - 18, ada->width(), caret.height() + 18).toRect());
    EXPECT_EQ(ada->label(), u"Ada"_s);
    EXPECT_EQ(ada->flagRect().height(), 14);
    EXPECT_EQ(ada->barRect(), QRectF(0, 18, 2, caret.height()));
    // Bo's selection runs to the end of the note and stops before the final newline.
    const QList<QWidget*> patches = carets.selectionViews(u"p2"_s);
    ASSERT_EQ(patches.size(), 1);
    // The expected patch covers 6 characters and not 7, which leaves out the final newline. It is
    // moved by the inset and the scroll offset into viewport coordinates.
    const QRectF second = view->layoutManager().rects({11, 6}).first().translated(
        view->textContainerInset() - QPointF(0, view->verticalScrollBar()->value()));
    EXPECT_EQ(patches.first()->geometry(), second.toAlignedRect());
    // A caret at the very end stands before the final newline.
    EXPECT_EQ(view->caretRect(18), view->caretRect(17));

    // Passing on the first cursor alone must remove Bo's caret and patches. An empty list then
    // removes Ada's as well.
    carets.setCursors({carets.cursors().first()});
    EXPECT_FALSE(carets.caretView(u"p2"_s));
    EXPECT_TRUE(carets.selectionViews(u"p2"_s).isEmpty());
    carets.setCursors({});
    EXPECT_FALSE(carets.caretView(u"p1"_s));
}

// Uses the fixture's own clock, so the fade is stepped exactly and without waiting.
TEST_F(EditorClipboardTest, RemoteNameTagFadesThreeSecondsAfterAMove)
{
    load({line(BlockKind::body, u"text"_s)}, {0, 0});
    scheduler.advance(100);
    // The move lies 2.5 seconds back, so the tag has half a second left before it starts to fade.
    RemoteCursor ada {u"p"_s, u"Ada"_s, 0x3366CC, 1, 0, scheduler.now() - 2.5};
    view->remoteCarets().setCursors({ada});
    RemoteCaretView* tag = view->remoteCarets().caretView(u"p"_s);
    ASSERT_TRUE(tag);
    // Counted from the move, the steps end at 2.9, 3.0, 3.15, 3.3 and 4.3 seconds. The tag is full
    // up to 3.0, half gone at 3.15 and gone at 3.3, so the fade takes 0.3 seconds.
    const struct {
        double step;
        double opacity;
    } steps[] = {{0.4, 1}, {0.1, 1}, {0.15, 0.5}, {0.15, 0}, {1, 0}};
    for (const auto& s : steps) {
        scheduler.advance(s.step);
        EXPECT_NEAR(tag->flagOpacity(), s.opacity, 0.02) << scheduler.now();
    }
    // A new move shows it again; an old one hides it at once.
    ada.movedAt = scheduler.now();
    // The same id keeps its view when the list is set again, so the pointer taken earlier is still
    // used to read the opacity.
    view->remoteCarets().setCursors({ada});
    EXPECT_EQ(tag->flagOpacity(), 1);
    // Four seconds is past the end of the fade at 3.3, so the tag must be hidden as soon as the
    // cursor is set, without running the clock.
    ada.movedAt = scheduler.now() - 4;
    view->remoteCarets().setCursors({ada});
    EXPECT_EQ(tag->flagOpacity(), 0);
}

} // namespace
} // namespace velto
