/*
 * Tests the import of HTML at three depths: decoding character references, building the element
 * tree, and turning that tree into the paragraphs of a note. Trees and notes are both flattened
 * into short strings, so a table row can hold the markup next to the result it must give. The
 * early tests call the parser alone and the later ones the full import, so a fault in the parser
 * tends to show in both. Whole pages at the end check how the rules act together.
 */
#include "core/ImportHtml.h"
#include "core/HtmlEntities.h"
#include "core/Import.h"

#include "ImportTestSupport.h"

#include <gtest/gtest.h>

using namespace velto;
using test::describe;
using test::lines;
using test::q;
namespace NI = velto::NoteImport;

namespace {

// "tag[attrs](children)" with texts in quotes.
QString tree(const NI::HEl& element)
{
    // Prints the children of the element and not the element itself, so the nameless root of a
    // document leaves no trace in the expected strings.
    QStringList parts;
    for (const NI::HNode& node : element.children) {
        // A node without an element is text. Neighbouring texts print as separate quoted pieces,
        // so 'xy' in an expected tree proves that the parser joined them into one node.
        if (!node.el) {
            parts.append(u'\'' + node.text + u'\'');
            continue;
        }
        const NI::HEl& el = *node.el;
        const NI::HAttrs& a = el.a();
        QStringList attrs;
        if (a.hidden)
            attrs.append(QStringLiteral("hidden"));
        if (a.checked)
            attrs.append(QStringLiteral("checked"));
        if (a.reversed)
            attrs.append(QStringLiteral("reversed"));
        // The order is fixed here and not taken from the markup: flags come first, then these
        // values. An expected string such as "input[checked,type=checkbox]" follows this order
        // although the tag names type first.
        for (const auto& [key, value] : {std::pair {"style", &a.style}, {"href", &a.href}, {"alt", &a.alt},
                 {"type", &a.type}, {"start", &a.start}, {"value", &a.value}}) {
            // Tests whether the attribute is present, not whether it has text, so a bare "style"
            // prints as "style=".
            if (*value)
                attrs.append(QString::fromLatin1(key) + u'=' + **value);
        }
        QString part = el.tag;
        if (!attrs.isEmpty())
            part += u'[' + attrs.join(u',') + u']';
        // Childless elements print without parentheses, which makes "br" and an empty "div" look
        // alike in form.
        if (!el.children.empty())
            part += u'(' + tree(el) + u')';
        parts.append(part);
    }
    return parts.join(u' ');
}

QString parsed(const QString& html)
{
    // The root is held by a temporary that lives until the end of the full expression, long enough
    // for the string to be built.
    return tree(*NI::parseHtml(html));
}

QStringList html(const QString& text)
{
    // The file name matters: with no usable title or h1 in the markup, the note takes the title
    // "page" from it. In the described lines, "+1" is a list level, "#4" an item's own number and
    // "[x]" a ticked box. Braces hold a styled run, with its styles or "->" and a link before the
    // text, and "|" parts the runs.
    return describe(NI::importHTML(text, u"page.html"));
}

// MARK: Character references

TEST(ImportHtmlTest, CharacterReferences)
{
    // Numbers that are no character give U+FFFD: zero, a lone surrogate, and values past the
    // Unicode range, even one of twenty digits that would overflow an integer. 128 and 150 are
    // read as Windows-1252, giving the euro sign and the en dash. Control 7 and the object
    // replacement character U+FFFC vanish, so "&#xFFFC;|&#65532;" leaves just "|".
    const struct {
        const char16_t* in;
        // Selects the stricter rule for attribute values. "&copy=2" becomes "©=2" in text but
        // stays as it is in a value, so that query strings in links survive.
        bool inAttribute;
        const char16_t* out;
    } cases[] = {
        {u"a &lt; b &amp;c", false, u"a < b &c"},
        // Every name HTML knows; a legacy one needs no ";" and counts as the
        // longest such name the letters begin with, but not inside a value
        // where letters, digits or "=" follow it.
        {u"&copy2024 &copy;2024 &Aacute &NotEqual; &hookrightarrow;", false, u"©2024 ©2024 Á ≠ ↪"},
        {u"&NotEqualTilde;|&fopf;|&notit;|&notin;|&ampx;|&ampx", false, u"\u2242\u0338|𝕗|¬it;|∉|&x;|&x"},
        {u"&copy2|&notit;|&amp;x|&not|&Aacute.", true, u"&copy2|&notit;|&x|¬|Á."},
        {u"&#x1F600;|&#X41|&#65;|&#0;|&#xD800;|&#150;|&#128;|&#7;|&#13;", false,
            u"😀|A|A|\uFFFD|\uFFFD|\u2013|\u20AC||\r"},
        {u"&#99999999999999999999;&#x110000;", false, u"\uFFFD\uFFFD"},
        {u"&unknown; &Amp; &AMP; &lang; &hellip;&nbsp", false, u"&unknown; &Amp; & \u27E8 …\u00A0"},
        {u"&#;&#x;&# 1&;& x&", false, u"&#;&#x;&# 1&;& x&"},
        {u"&copy=2", false, u"©=2"},
        {u"?a=1&copy=2&lt;", true, u"?a=1&copy=2<"},
        {u"&amp", true, u"&"},
        {u"&#xFFFC;|&#65532;", false, u"|"},
        {u"&Alpha;&Sigma;&omega;&yuml;&nbsp;&there4;&rbrace;", false,
            u"\u0391\u03A3\u03C9\u00FF\u00A0\u2234}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NI::decodeEntities(q(c.in), c.inAttribute), q(c.out))
            << QStringView(c.in).toString().toStdString();
    // No known name starts this run of letters, so it must come back unchanged, ampersand and
    // semicolon included.
    const QString longName = QStringLiteral("&") + QString(40, u'a') + u';';
    EXPECT_EQ(NI::decodeEntities(longName, false), longName);
    // Pins the size of the name table, so an entry lost or added by accident shows up here.
    EXPECT_EQ(NI::namedReferenceCount(), 2231);
}

// MARK: Parser

TEST(ImportHtmlTest, TreeBuilding)
{
    // Covers end tags that are missing, stray or crossed. A new p, li, heading or cell closes the
    // open one of its kind, but a nested list or table shields what is outside it: in
    // "<ul><li>a<ul><li>b" the inner li does not close the outer. In the same way "</div>" inside
    // a cell cannot close a div around the table, so "x</div>y" stays one text in the cell.
    const struct {
        // Tags for html and body leave no element behind. A head does, and content that does not
        // belong there, such as plain text or a p, closes it.
        const char16_t* html;
        // An end tag with no open partner adds nothing and does not split the text around it.
        // "</br>" is the exception and gives a break of its own, and "<div/>" closes at once, so
        // the text after it is a sibling.
        const char16_t* tree;
    } cases[] = {
        {u"<p>one<p>two", u"p('one') p('two')"},
        {u"<li>a<li>b", u"li('a') li('b')"},
        {u"<ul><li>a<ul><li>b</ul></ul>", u"ul(li('a' ul(li('b'))))"},
        {u"<li>a<div><li>b", u"li('a' div) li('b')"},
        {u"</p>x</td>y", u"'xy'"},
        {u"<div><table><tr><td>x</div>y</td></tr></table></div>", u"div(table(tr(td('xy'))))"},
        {u"<h1>a<h2>b</h2>c", u"h1('a') h2('b') 'c'"},
        {u"<p>a<div>b</div><table><td><p>c<div>d", u"p('a') div('b') table(td(p('c') div('d')))"},
        {u"<table><tr><td>a<th>b<tr><td>c</table>d", u"table(tr(td('a') th('b')) tr(td('c'))) 'd'"},
        {u"<table><thead><tr><td>a<tbody><tr><td>b<caption>c",
            u"table(thead(tr(td('a'))) tbody(tr(td('b'))) caption('c'))"},
        {u"<dl><dt>a<dd>b<dt>c</dl>", u"dl(dt('a') dd('b') dt('c'))"},
        {u"<a href=x>1<a>2<table><a>3", u"a[href=x]('1') a('2' table(a('3')))"},
        {u"<ul><li>a</li></ol>b</li>c", u"ul(li('a') 'bc')"},
        {u"<P CLASS=x>A</P >", u"p('A')"},
        {u"<html><body><p>x</body></html>y", u"p('xy')"},
        {u"<head><title>T</title>\n <meta charset=utf-8><link rel=x></head><body><p>x",
            u"head(title('T') meta link) p('x')"},
        {u"<head><meta x>text", u"head(meta) 'text'"},
        {u"<head><p>x", u"head p('x')"},
        {u"<br></br><hr/><img src=x>", u"br br hr img"},
        {u"<div/>x", u"div 'x'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsed(q(c.html)), q(c.tree)) << QStringView(c.html).toString().toStdString();
}

// Raw elements are read up to their own end tag, so markup inside them must never reach the tree.
TEST(ImportHtmlTest, SkippedAndRawContent)
{
    // What happens without an end tag differs by element: an unclosed script swallows the rest,
    // while after an unclosed title or textarea the text is kept. "</scriptx>" does not end a
    // script, as the name must match in full.
    const struct {
        const char16_t* html;
        // A title keeps its text, with references decoded and tags left as letters. CDATA text is
        // kept too, but its references stay undecoded. A "<" that starts no tag is plain text, as
        // in "b <3", whereas a tag cut off by the end of the input is dropped.
        const char16_t* tree;
    } cases[] = {
        {u"<script>if (a<b) x='</div>'</script>ok", u"'ok'"},
        {u"a<script>b<p>c", u"'a'"},
        {u"<SCRIPT>x</ScRiPt >y<style>p{}</style/>z", u"'yz'"},
        {u"<script>a</scriptx>b</script>c", u"'c'"},
        {u"<xmp><b></xmp><iframe src=x></iframe>", u""},
        {u"<title>A &amp; <b>B</b></title>", u"title('A & <b>B</b>')"},
        {u"<title>x", u"'x'"},
        {u"<textarea>a<b>c</textarea>d<textarea>e", u"'de'"},
        {u"<!---->a<!-->b<!--x-->c<?xml version='1.0'?>d<!DOCTYPE html>e<!--open", u"'abcde'"},
        {u"<![CDATA[<b>&amp;]]>x<![CDATA[y", u"'<b>&amp;xy'"},
        {u"a < b <3 <", u"'a < b <3 <'"},
        {u"a</ b>c</>d</", u"'acd'"},
        {u"a<b", u"'a'"},
        {u"a<img alt='x' title='unclosed", u"'a'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsed(q(c.html)), q(c.tree)) << QStringView(c.html).toString().toStdString();
}

// Only the attributes the importer uses are kept, so the "b" and "c" in these rows never show up
// in the trees.
TEST(ImportHtmlTest, Attributes)
{
    // Names ignore case, and the first of two equal names wins: "href=second" and "value=3" are
    // dropped. References are decoded in values, except in style, where "x:&amp;" stays as
    // written. Values are not trimmed at this stage, so START=' &#53;' is kept as a space and 5.
    const struct {
        // A ">" between matching quotes belongs to the value and does not end the tag.
        const char16_t* html;
        const char16_t* tree;
    } cases[] = {
        {u"<input type=checkbox checked>", u"input[checked,type=checkbox]"},
        {u"<input type=\"checkbox\" checked/>", u"input[checked,type=checkbox]"},
        {u"<a HREF='a&amp;b&copy=1' href=second Alt=\"it&#39;s\" STYLE = 'x:&amp;' hidden>t</a>",
            u"a[hidden,style=x:&amp;,href=a&b&copy=1,alt=it's]('t')"},
        {u"<p style>x</p><p / hidden =>y", u"p[style=]('x') p[hidden]('y')"},
        {u"<a href=\"x>y\">z</a>", u"a[href=x>y]('z')"},
        // The last quote of its kind has no partner: the value stops at ">".
        {u"<img alt=\"x>y", u"img[alt=x] 'y'"},
        {u"<a b='1' c=\"2>3z", u"a('3z')"},
        {u"<ol START=' &#53;' Reversed><li value=2 value=3>", u"ol[reversed,start= 5](li[value=2])"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsed(q(c.html)), q(c.tree)) << QStringView(c.html).toString().toStdString();
}

TEST(ImportHtmlTest, DepthLimit)
{
    // Seventy is six more than the 64 levels the tree may have. Limiting the depth keeps code that
    // recurses over the tree, as the printer above does, from running out of stack on such input.
    const QString html = QStringLiteral("<div>").repeated(70) + QStringLiteral("</div>").repeated(70) + u'x';
    const auto root = NI::parseHtml(html);
    const NI::HEl* el = root.get();
    int depth = 0;
    // Goes down through first children for as long as they hold something, so it stops at the
    // deepest div that has children and depth is the level of that div.
    while (!el->children.empty() && el->children.front().el && el->children.front().el->children.size() > 0) {
        el = el->children.front().el.get();
        ++depth;
    }
    // The 64th level holds the six elements past the limit and the six empty twins
    // of their end tags.
    EXPECT_EQ(depth, 64);
    // Past the limit an element is added as an empty sibling instead of being opened: 6 from the
    // start tags and 6 from the end tags that find no real partner.
    EXPECT_EQ(el->children.size(), 12u);
    for (const NI::HNode& node : el->children)
        EXPECT_TRUE(node.el && node.el->tag == u"div" && node.el->children.empty());
    // The two children are the outermost div and the text x. Had the surplus end tags closed real
    // elements, x would still be at the top, but the count of 12 above would be off.
    EXPECT_EQ(root->children.size(), 2u) << "the end tags closed the real elements, so x is at the top";

    // One skipped element may still open past the limit, so what it holds stays inside.
    const QString skipped
        = QStringLiteral("<div>").repeated(64) + QStringLiteral("<noscript><p>hidden</p></noscript>");
    // If the noscript were left empty like the divs, its paragraph would land beside it and
    // "hidden" would show in the note. The title comes from the file name.
    EXPECT_EQ(describe(NI::importHTML(skipped, u"t.html")), lines({u"title: t"}));
}

// MARK: Builder

TEST(ImportHtmlTest, BlocksAndBreaks)
{
    // One break ends a line and a second one leaves an empty line, but a longer run gives no more
    // than one: four breaks between b and c still make a single empty body. Breaks at the start
    // and at the end of the content leave nothing.
    const struct {
        const char16_t* html;
        // An h1 becomes a title and the page's own title is then not used; without an h1 the title
        // element counts, unless it is blank, and last the file name. Headings of level 2 and 3
        // have kinds of their own, and h6 stays h6. Paragraphs holding nothing but white space, a
        // non-breaking space included, are dropped.
        QStringList expected;
    } cases[] = {
        {u"<p>a</p><p>b</p>", lines({u"title: page", u"body: a", u"body: b"})},
        {u"a<br><br>b", lines({u"title: page", u"body: a", u"body: ", u"body: b"})},
        {u"a<br>b<br><br><br><br>c", lines({u"title: page", u"body: a", u"body: b", u"body: ", u"body: c"})},
        {u"<br><br>a<br><br>", lines({u"title: page", u"body: a"})},
        {u"<h1>T</h1><p>x</p>", lines({u"title: T", u"body: x"})},
        {u"<h1>A</h1><h1>B</h1><h6>six</h6>", lines({u"title: A", u"title: B", u"h6: six"})},
        {u"<title> Page \n title </title><p>x</p><h3>s</h3>",
            lines({u"title: Page title", u"body: x", u"subheading: s"})},
        {u"<title> </title>x", lines({u"title: page", u"body: x"})},
        {u"<div>a<div>b</div>c</div>", lines({u"title: page", u"body: a", u"body: b", u"body: c"})},
        {u"<p>x</p>\n\n  <p> y  z </p>", lines({u"title: page", u"body: x", u"body: y z"})},
        {u"<span>a</span> <span>b</span>&nbsp;", lines({u"title: page", u"body: a b"})},
        {u"<p>&nbsp;</p><p> </p>", lines({u"title: page"})},
        {u"a<hr>b<blockquote>q<p>r</p></blockquote>",
            lines({u"title: page", u"body: a", u"rule: ", u"body: b", u"quote: q", u"quote: r"})},
        {u"<img alt='A chart'><img src=x.png>", lines({u"title: page", u"body: A chart"})},
        {u"<mark>m</mark> <code>c</code> <u>u</u> <del>d</del> <em>e</em>",
            lines({u"title: page", u"body: {h=yellow:m}| |{y=mono:c}| |{u:u}| |{s:d}| |{i:e}"})},
        {u"<kbd>Ctrl</kbd>+<samp>ok</samp> <tt><b>t</b></tt>",
            lines({u"title: page", u"body: {y=mono:Ctrl}|+|{y=mono:ok}| |{by=mono:t}"})},
        // A block holding only a break is an empty line of its kind, at the end too.
        {u"<p>a</p><p><br></p><p><br></p><p>b</p><h2><br></h2><p><br></p>",
            lines({u"title: page", u"body: a", u"body: ", u"body: ", u"body: b", u"heading: ", u"body: "})},
        {u"<p></p><div> </div>a", lines({u"title: page", u"body: a"})},
        // Spaces a style keeps stay as they are, tabs too; a line feed breaks the line in its paragraph.
        {u"<p><span style='white-space: pre-wrap'>  two  \tspaces </span></p>",
            lines({u"title: page", u"body:   two  \tspaces "})},
        {u"<p style='white-space:pre'>a  b\nc <span style='white-space:normal'>d   e</span></p>",
            lines({u"title: page", u"body: a  b\u2028c d e"})},
        {u"<p>a <b>b</b> c</p>", lines({u"title: page", u"body: a |{b:b}| c"})},
        {u"<b>x <i>y</i></b>", lines({u"title: page", u"body: {b:x }|{bi:y}"})},
    };
    // White space folds across element borders: the space between two spans gives one space, while
    // the line feeds between two paragraphs give none.
    for (const auto& c : cases)
        EXPECT_EQ(html(q(c.html)), c.expected) << QStringView(c.html).toString().toStdString();
}

// Each item must end up as one paragraph, with its kind taken from the nearest list around it.
TEST(ImportHtmlTest, Lists)
{
    // The level stops at +3, so a list nested five deep shows its fourth and fifth item on the
    // same level. Text that follows a nested list within its parent item cannot rejoin that item
    // and becomes a body line, as "d" does here.
    const struct {
        const char16_t* html;
        // A checkbox turns an item into a check only when it comes first: the one after "late" is
        // ignored, and so is one outside a list. The type is compared without regard to case or
        // outer spaces. Inside an item the list kind wins over a quote, whichever of the two
        // encloses the other.
        QStringList expected;
    } cases[] = {
        {u"<ul><li>a<ul><li>b</li></ul></li></ul>", lines({u"title: page", u"bullet: a", u"bullet +1: b"})},
        {u"<ul><li>1<ul><li>2<ul><li>3<ol><li>4<ul><li>5</ul></ol></ul></ul></ul>",
            lines({u"title: page", u"bullet: 1", u"bullet +1: 2", u"bullet +2: 3", u"number +3: 4",
                u"bullet +3: 5"})},
        {u"<ol><li>x</li></ol>", lines({u"title: page", u"number: x"})},
        {u"<li>loose</li>", lines({u"title: page", u"bullet: loose"})},
        {u"<ul><li><input type=checkbox checked> done<li><input type=' CheckBox '>open<li>late <input "
         u"type=checkbox checked></ul>",
            lines({u"title: page", u"check [x]: done", u"check: open", u"bullet: late"})},
        {u"<input type=checkbox checked>not in a list", lines({u"title: page", u"body: not in a list"})},
        // Later lines and paragraphs of an item stay in it, so the list goes on.
        {u"<ol><li>a<br>b<p>c</p></li><li>d</li></ol>",
            lines({u"title: page", u"number: a b c", u"number: d"})},
        {u"<ul><li><p>first</p><p>second</p></ul>", lines({u"title: page", u"bullet: first second"})},
        {u"<ul><li>a<ul><li>b<br><br>c</li></ul>d</li></ul>",
            lines({u"title: page", u"bullet: a", u"bullet +1: b c", u"body: d"})},
        {u"<blockquote><ol><li>a<br>b</li></ol></blockquote>", lines({u"title: page", u"number: a b"})},
        {u"<ul><li><blockquote>q</blockquote></ul>", lines({u"title: page", u"bullet: q"})},
        // An item that holds nothing or a break is an empty item, one of hidden content none.
        {u"<ul><li></li><li>b</li><li><br></li><li><svg></svg></li></ul>",
            lines({u"title: page", u"bullet: ", u"bullet: b", u"bullet: "})},
        {u"<ul><li><input type=checkbox checked disabled> <br></li></ul><ol><li><br></li></ol>",
            lines({u"title: page", u"check [x]: ", u"number: "})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(html(q(c.html)), c.expected) << QStringView(c.html).toString().toStdString();
}

// Numbers a list gives its items ("start", "value", "reversed") are the
// numbers the items show: an item gets a number of its own where counting
// would give another.
TEST(ImportHtmlTest, ListNumbersAreTheItemsNumbers)
{
    // "value=2" on the second item gets no "#", since counting gives 2 anyway. A reversed list of
    // two needs a number on both items, as counting never goes down. An item's number also holds
    // over a nested list: after #3 and an inner bullet, y simply goes on as 4.
    const struct {
        const char16_t* html;
        // Numbers are read from their leading part, so " +7x" is 7 and "junk" counts as no start
        // at all. The upper end is cut to nine digits: 2000000000 becomes 999999999.
        QStringList expected;
    } cases[] = {
        {u"<ol start=4><li>four<li> five</ol>", lines({u"title: page", u"number #4: four", u"number: five"})},
        {u"<ol><li value=3>c<li>d</ol>", lines({u"title: page", u"number #3: c", u"number: d"})},
        {u"<ol><li>a<li value=7>g<li>h</ol>",
            lines({u"title: page", u"number: a", u"number #7: g", u"number: h"})},
        {u"<ol reversed><li>b<li>a</ol>", lines({u"title: page", u"number #2: b", u"number #1: a"})},
        {u"<ol start=' +7x'><li><b>bold</b></ol>", lines({u"title: page", u"number #7: {b:bold}"})},
        // Markdown writes no negative number: the least a note shows is 0.
        {u"<ol start=0><li>zero</ol><ol start=-2><li>minus</ol>",
            lines({u"title: page", u"number #0: zero", u"number #0: minus"})},
        {u"<ol start=3><li>x<ul><li>inner</ul><li>y</ol>",
            lines({u"title: page", u"number #3: x", u"bullet +1: inner", u"number: y"})},
        {u"<ul><li>u<ol start=2><li>two</ol></ul>",
            lines({u"title: page", u"bullet: u", u"number +1 #2: two"})},
        {u"<ol start=1><li>a<li value=2>b</ol>", lines({u"title: page", u"number: a", u"number: b"})},
        // Two lists one after the other each start at their own number.
        {u"<ol start=junk><li>a</ol><ol reversed><li>only</ol>",
            lines({u"title: page", u"number: a", u"number #1: only"})},
        {u"<ol start=2000000000><li>a</ol>", lines({u"title: page", u"number #999999999: a"})},
    };
    // A lone item in a reversed list still shows #1 when a list stands right before it, since
    // plain counting would go on to 2.
    for (const auto& c : cases)
        EXPECT_EQ(html(q(c.html)), c.expected) << QStringView(c.html).toString().toStdString();
}

// Plain text loses the gap an image made and the height of raised or lowered text, so spaces, "^"
// and "_" have to stand in for them.
TEST(ImportHtmlTest, ImagesAndRaisedTextKeepWordsApart)
{
    // Alternative text gets a space where it would touch a word, as in "See chart below", but none
    // before a comma or inside parentheses. The added space stays outside a link, so "Logo" is
    // linked and the space before "Company" is not.
    const struct {
        const char16_t* html;
        // A simple term such as 32 or -3 follows the sign directly, while "n+1" needs parentheses,
        // and a term that has its own gets no second pair. Ordinal endings like "st" and bracketed
        // notes like "[1]" take no sign, nor does raised text after a space, where there is no
        // base to raise.
        const char16_t* expected;
    } cases[] = {
        {u"<p><img alt='Build passing'><img alt='Coverage 98%'><img alt='(beta)'></p>",
            u"body: Build passing Coverage 98% (beta)"},
        {u"<p>See<img alt='chart'>below, (<img alt='x'>).</p>", u"body: See chart below, (x)."},
        {u"<p><a href='https://a.org'><img alt='Logo'></a>Company <img alt='icon'> text</p>",
            u"body: {->https://a.org:Logo}| Company icon text"},
        {u"<table><tr><td><img alt='a'></td><td><img alt='b'></td></tr></table>", u"body: a · b"},
        {u"<p>2<sup>32</sup> bytes, 10<sup>-3</sup>, x<sup>n+1</sup></p>",
            u"body: 2^32 bytes, 10^-3, x^(n+1)"},
        // A term that what follows would run into takes parentheses.
        {u"<p>H<sub>2</sub>O, a<sub>i, j</sub>, see <sub>below</sub></p>",
            u"body: H_(2)O, a_(i, j), see below"},
        {u"<p>x<sup>2</sup>y, x<sup>2</sup><sup>3</sup>, x<sup> 2 </sup>, x<sup>2</sup>.</p>",
            u"body: x^(2)y, x^(2)^3, x^2 , x^2."},
        {u"<p>x<sup>(a)</sup>b, e<sup>i</sup><sub>k</sub>, x<sup>2</sup><b>y</b></p>",
            u"body: x^(a)b, e^(i)_k, x^(2)|{b:y}"},
        {u"<p>the 1<sup>st</sup> and n<sup>TH</sup>, a note<sup>[1]</sup>, a <sup>2</sup></p>",
            u"body: the 1st and nTH, a note[1], a 2"},
        {u"<p><b>2</b><sup><i>32</i></sup></p>", u"body: {b:2}|^|{i:32}"},
    };
    // In "x<sup>2</sup><b>y</b>" the term is followed by a letter in another run, and the
    // parentheses are still needed: the check must look past the change of style.
    for (const auto& c : cases)
        EXPECT_EQ(html(q(c.html)), lines({u"title: page", c.expected}))
            << QStringView(c.html).toString().toStdString();
}

// Both turn one element into lines: a table gives a line for each row, preformatted text one for
// each line of its source.
TEST(ImportHtmlTest, TablesAndPreformattedText)
{
    // Filled cells are joined with " · " and empty ones skipped, so no double dot appears. Within
    // a cell, paragraphs, breaks and rules shrink to a space, and a nested table is folded into
    // the same line. Cells outside a table have no row to share and become separate lines.
    const struct {
        const char16_t* html;
        // Blank lines at both ends of preformatted text are dropped while inner ones and indents
        // stay. Two blocks with nothing but white space between them get an empty body line, which
        // keeps them from merging into one; a paragraph between them does that job already.
        QStringList expected;
    } cases[] = {
        {u"<table><tr><td>a</td><td></td><td>b</td></tr></table>", lines({u"title: page", u"body: a · b"})},
        {u"<table><tr><th><b>Name</b> </th><td> x<p>y</p>z<br>w<hr>v </td></tr><tr><td>2</table>",
            lines({u"title: page", u"body: {b:Name}| · x y z w v", u"body: 2"})},
        {u"<table><tr><td>a<table><tr><td>b<td>c</table></td><td>d</table>",
            lines({u"title: page", u"body: a · b · c · d"})},
        {u"<td>cell</td><td>other</td>", lines({u"title: page", u"body: cell", u"body: other"})},
        {u"<pre>\n  x\n\n  y\n</pre>", lines({u"title: page", u"mono:   x", u"mono: ", u"mono:   y"})},
        {u"<pre>\n\n a <b>b</b>\t\n<br>c\n\n</pre>after",
            lines({u"title: page", u"mono:  a |{b:b}|\t", u"mono: ", u"mono: c", u"body: after"})},
        {u"<ul><li><pre>code</pre></ul>", lines({u"title: page", u"mono: code"})},
        {u"<pre>a</pre><pre>b</pre>\n<pre>\nc\n</pre>",
            lines({u"title: page", u"mono: a", u"body: ", u"mono: b", u"body: ", u"mono: c"})},
        {u"<pre>a</pre><p>x</p><pre>b</pre>", lines({u"title: page", u"mono: a", u"body: x", u"mono: b"})},
        {u"<pre>a&#13;b&#13;&#10;c&#x0D;&#13;d</pre>",
            lines({u"title: page", u"mono: a", u"mono: b", u"mono: c", u"mono: ", u"mono: d"})},
    };
    // Carriage returns written as references break lines too. CR followed by LF is one break, but
    // two CRs are two, which is why an empty line stands between c and d.
    for (const auto& c : cases)
        EXPECT_EQ(html(q(c.html)), c.expected) << QStringView(c.html).toString().toStdString();
}

// A link that is refused loses its address but keeps its words; hidden content loses both.
TEST(ImportHtmlTest, LinksAndHiddenContent)
{
    const struct {
        const char16_t* html;
        // Controls and media go with all their content, so an option, a button label or the text
        // of an svg never becomes part of the note.
        QStringList expected;
    } cases[] = {
        {u"<a href='javascript:alert(1)'>js</a>", lines({u"title: page", u"body: js"})},
        {u"<a href=' \tHTTPS://Example.org/A\n '>x</a>",
            lines({u"title: page", u"body: {->HTTPS://Example.org/A:x}"})},
        {u"<a href='http://a b'>x</a>", lines({u"title: page", u"body: {->http://a%20b:x}"})},
        {u"<a href='http://out'>a <a href='data:x'>b</a></a>",
            lines({u"title: page", u"body: {->http://out:a }|b"})},
        {u"<a href='mailto:me@x.org'><b>mail</b> me</a>",
            lines({u"title: page", u"body: {b->mailto:me@x.org:mail}|{->mailto:me@x.org: me}"})},
        {u"<div style='display: none'>x</div>y", lines({u"title: page", u"body: y"})},
        {u"<p hidden>x</p><div style='color:red;DISPLAY:NONE!important'>x</div>", lines({u"title: page"})},
        {u"<div style='xdisplay:none'>x</div><div style='display:none-ish'>y</div>",
            lines({u"title: page", u"body: x", u"body: y"})},
        {u"<select><option>o</select><button>b</button><svg><text>s</text></svg><video>v</video>ok",
            lines({u"title: page", u"body: ok"})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(html(q(c.html)), c.expected) << QStringView(c.html).toString().toStdString();
}

// Calls the link filter directly, for inputs that are hard to tell apart once they are part of a
// note.
TEST(ImportHtmlTest, SafeLinks)
{
    // Only http, https and mailto pass, in any case of letters, and something must follow the
    // scheme.
    const struct {
        std::optional<QString> href;
        // Control characters and spaces at the ends are trimmed, those in the middle are
        // percent-encoded: U+007F, a space and U+0001 turn into %7F, %20 and %01.
        std::optional<QString> link;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("http://"), std::nullopt},
        {QStringLiteral("http://a"), QStringLiteral("http://a")},
        {QStringLiteral("https://"), std::nullopt},
        {QStringLiteral("https://a"), QStringLiteral("https://a")},
        {QStringLiteral("mailto:a"), QStringLiteral("mailto:a")},
        {QStringLiteral("MailTo:"), std::nullopt},
        {QStringLiteral("h\nttp://x/\ty"), QStringLiteral("http://x/y")},
        {QStringLiteral("http://x/\u007F y\u0001z"), QStringLiteral("http://x/%7F%20y%01z")},
        {QStringLiteral("\u0001http://x\u0020"), QStringLiteral("http://x")},
        {QStringLiteral("ftp://x"), std::nullopt},
        {QStringLiteral("/relative"), std::nullopt},
        {QStringLiteral("java\tscript:alert(1)"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NI::safeLink(c.href), c.link) << c.href.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(ImportHtmlTest, DisplayNone)
{
    // The property may follow any character that cannot be part of a name, such as ";" or "{".
    // White space around the colon is ignored, including a non-breaking space and U+FEFF.
    for (const char16_t* style : {u"display:none", u" Display : None ;", u"a:b;display:none",
             u"x{display:none}", u"display\u00A0:\uFEFFnone!important"})
        EXPECT_TRUE(NI::displayNone(style)) << QStringView(style).toString().toStdString();
    // The match must cover whole words on both sides: a letter before "display", or a letter,
    // digit or hyphen after "none", makes it some other property or value.
    for (const char16_t* style :
        {u"", u"xdisplay:none", u"display:nonex", u"display:none-x", u"display:block", u"display:none2"})
        EXPECT_FALSE(NI::displayNone(style)) << QStringView(style).toString().toStdString();
}

// MARK: Pages

TEST(ImportHtmlTest, SavedArticle)
{
    // The script holds a "<", a ">" and a "</p>" inside a string. If it were parsed as markup,
    // parts of it would leak into the note.
    const QString page = QStringLiteral(R"html(<!DOCTYPE html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <title>Why bees dance &ndash; Field Notes</title>
  <style>body { font: 16px serif; } .ad { display: none }</style>
  <script>window.dataLayer = []; if (a < b && c > d) track("</p>");</script>
</head>
<body>
  <header><nav><a href="/">Home</a> | <a href="/about">About</a></nav></header>
  <article>
    <h1>Why bees dance</h1>
    <p class="byline">By <a href="https://example.org/ana">Ana Ruiz</a> &middot; 3&nbsp;min read</p>
    <p>Honey bees <em>communicate</em> the location of food
       with a <strong>waggle dance</strong>.<sup>1</sup></p>
    <h2>The waggle run</h2>
    <p>The angle of the run<br>matches the sun&#8217;s direction.</p>
    <figure><img src="dance.png" alt="Diagram of a waggle run"><figcaption>Figure 1</figcaption></figure>
    <blockquote><p>&ldquo;A map in motion.&rdquo;</p></blockquote>
    <p>Read <a href="javascript:void(0)">more</a> or <a href=" HTTPS://example.org/bees?x=1&amp;y=2 ">the study</a>.</p>
    <hr>
    <p><small>&copy; 2024 Field Notes</small></p>
  </article>
  <footer><p>Subscribe</p></footer>
</body>
</html>
)html");
    // The h1 wins over the title element and stays where it stands, so the title line comes
    // second, after the navigation. The relative links there keep just their words, as does the
    // javascript one. The raised 1 follows a full stop and not a word or number, so it gets no
    // "^".
    EXPECT_EQ(html(page),
        lines({
            u"body: Home | About",
            u"title: Why bees dance",
            u"body: By |{->https://example.org/ana:Ana Ruiz}| · 3\u00A0min read",
            u"body: Honey bees |{i:communicate}| the location of food with a |{b:waggle dance}|.1",
            u"heading: The waggle run",
            u"body: The angle of the run",
            u"body: matches the sun’s direction.",
            u"body: Diagram of a waggle run",
            u"body: Figure 1",
            u"quote: “A map in motion.”",
            u"body: Read more or |{->HTTPS://example.org/bees?x=1&y=2:the study}|.",
            u"rule: ",
            u"body: © 2024 Field Notes",
            u"body: Subscribe",
        }));
}

TEST(ImportHtmlTest, ListHeavyPage)
{
    // Several items have no end tag. "Rain jacket" is closed by the end of its inner list, and
    // "Clothes" by the next li, which must come out at the outer level again.
    const QString page = QStringLiteral(R"html(<html><head><title>Packing list</title></head><body>
<p>Things to bring:
<ul>
  <li>Clothes
    <ul>
      <li>Socks</li>
      <li>Rain jacket
    </ul>
  <li><input type="checkbox" checked disabled> Passport
  <li><input type="checkbox"> Charger
  <li>Snacks<ol><li>Nuts<li>Fruit</ol>
</ul>
<dl><dt>Flight<dd>LH 123, 9:40</dl>
<menu><li>Last item</menu>
</body></html>)html");
    // The list inside "Snacks" goes one level deeper and changes kind there. A menu gives bullets
    // like a ul, while the terms and descriptions of a dl become plain body lines.
    EXPECT_EQ(html(page),
        lines({
            u"title: Packing list",
            u"body: Things to bring:",
            u"bullet: Clothes",
            u"bullet +1: Socks",
            u"bullet +1: Rain jacket",
            u"check [x]: Passport",
            u"check: Charger",
            u"bullet: Snacks",
            u"number +1: Nuts",
            u"number +1: Fruit",
            u"body: Flight",
            u"body: LH 123, 9:40",
            u"bullet: Last item",
        }));
}

TEST(ImportHtmlTest, TablePage)
{
    // The last cell, its row and its span of three columns are left open or unused on purpose: the
    // end of the tbody must close them.
    const QString page = QStringLiteral(R"html(<h2>Quarterly results</h2>
<table border=1>
  <caption>Revenue (k€)</caption>
  <thead><tr><th>Quarter</th><th>Revenue</th><th>Note</th></tr></thead>
  <tbody>
    <tr><td>Q1</td><td>120</td><td></td></tr>
    <tr><td>Q2</td><td><b>135</b></td><td>best <a href="https://x.org/q2">month</a><br>ever</td></tr>
    <tr><td colspan=3>Total: 255
  </tbody>
</table>
<p>Source: finance</p>)html");
    // With just an h2 in the markup, the title falls back to the file name. The empty note cell of
    // Q1 leaves no dot at the end of its line, and the break before "ever" becomes a space, so the
    // row stays in one piece.
    EXPECT_EQ(html(page),
        lines({
            u"title: page",
            u"heading: Quarterly results",
            u"body: Revenue (k€)",
            u"body: Quarter · Revenue · Note",
            u"body: Q1 · 120",
            u"body: Q2 · |{b:135}| · best |{->https://x.org/q2:month}| ever",
            u"body: Total: 255",
            u"body: Source: finance",
        }));
}

TEST(ImportHtmlTest, HiddenElementsAndScripts)
{
    // Combines the ways content can be hidden: by element, by the hidden attribute and by an
    // inline style written in capitals with spaces. The last script is never closed.
    const QString page = QStringLiteral(R"html(<body>
<noscript><p>Enable JavaScript</p></noscript>
<div id="cookie" style="display:none"><p>We use cookies</p></div>
<p hidden>Hidden paragraph</p>
<template><p>Template row</p></template>
<script type="text/javascript">document.write("<p>injected</p>")</script>
<p>Visible <span style="DISPLAY : NONE">secret</span>text</p>
<form><label>Name <input type="text" value="x"></label><textarea>typed</textarea><button>Send</button></form>
<iframe src="https://ads.example"><p>fallback</p></iframe>
<p>End<script>
)html");
    // Of the form, the label's "Name" is all that remains, since the value of the input, the typed
    // text and the button label are dropped. Removing "secret" leaves the space after "Visible",
    // so the words do not run together. The unclosed script takes the rest of the page with it,
    // but "End" stands before it and is kept.
    EXPECT_EQ(html(page), lines({u"title: page", u"body: Visible text", u"body: Name", u"body: End"}));
}

} // namespace
