#include "core/Import.h"
#include "core/ImportHtml.h"

#include "core/ListNumbering.h"
#include "core/NoteMarkdown.h"
#include "platform/TextClasses.h"

#include <QHash>

#include <deque>
#include <iterator>

namespace velto::NoteImport {

namespace {

bool isLineEndSpace(QChar c)
{
    return isHtmlSpace(c) || c == QChar(0xA0);
}

const QHash<QString, BlockKind>& headingKinds()
{
    static const QHash<QString, BlockKind> kinds {
        {QStringLiteral("h1"), BlockKind::title},
        {QStringLiteral("h2"), BlockKind::heading},
        {QStringLiteral("h3"), BlockKind::subheading},
        {QStringLiteral("h4"), BlockKind::h4},
        {QStringLiteral("h5"), BlockKind::h5},
        {QStringLiteral("h6"), BlockKind::h6},
    };
    return kinds;
}

bool isBlockElement(const QString& tag)
{
    static const QSet<QString> blocks
        = setOf(u"address article aside body caption center details dialog div dl dt dd fieldset figcaption "
                u"figure footer form header hgroup legend main nav p section summary table thead tbody tfoot "
                u"colgroup td th search ul ol menu dir li blockquote pre h1 h2 h3 h4 h5 h6");
    return blocks.contains(tag);
}

struct Fmt {
    bool b = false;
    bool i = false;
    bool u = false;
    bool s = false;
    bool h = false;
    // Code: monospaced.
    bool m = false;
    std::optional<QString> l;
    bool operator==(const Fmt&) const = default;
};

// How the items of an "ol" are numbered ("start", "value", "reversed").
struct Numbering {
    qint64 next = 1;
    qint64 step = 1;
};

struct Ctx {
    BlockKind kind = BlockKind::body;
    Fmt fmt;
    BlockKind listKind = BlockKind::bullet;
    int listDepth = 0;
    // Inside a table row, where blocks become spaces.
    bool flat = false;
    bool pre = false;
    // White space kept as written, as a style asks ("white-space: pre-wrap").
    bool keepSpaces = false;
    // The numbering of the "ol" the next item belongs to; none in other lists.
    Numbering* numbering = nullptr;
    bool anyLink = false;
};

struct BRun {
    QString t;
    Fmt f;
    // Its white space is text, kept at a line's end too.
    bool kept = false;
};

// The list item being walked: later text of the item joins its first
// paragraph, so that a line break or a second paragraph does not end the list.
struct OpenItem {
    std::optional<size_t> paragraph;
};

struct PendingItem {
    BlockKind k = BlockKind::bullet;
    int n = 0;
    bool c = false;
    // The number an "ol" gives the item.
    std::optional<qint64> number;
};

QString collapsedSpaces(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isHtmlSpace(text[i])) {
            out += text[i];
            continue;
        }
        while (i + 1 < text.size() && isHtmlSpace(text[i + 1]))
            ++i;
        out += u' ';
    }
    return out;
}

bool isBlankRuns(const RunList& runs, bool (*isSpace)(QChar))
{
    for (const Run& run : runs) {
        if (!std::all_of(run.text.begin(), run.text.end(), isSpace))
            return false;
    }
    return true;
}

constexpr qint64 kMaxOrdinal = 2'147'483'647;

// An integer attribute as HTML reads one: white space, a sign and digits, with
// anything after the digits ignored.
std::optional<qint64> htmlInteger(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    const QStringView v = *value;
    qsizetype i = 0;
    while (i < v.size() && isHtmlSpace(v[i]))
        ++i;
    const bool negative = i < v.size() && v[i] == u'-';
    if (i < v.size() && (v[i] == u'-' || v[i] == u'+'))
        ++i;
    const qsizetype digits = i;
    qint64 n = 0;
    for (; i < v.size() && v[i] >= u'0' && v[i] <= u'9'; ++i) {
        n = n * 10 + (v[i].unicode() - u'0');
        if (n > kMaxOrdinal)
            return std::nullopt;
    }
    if (i == digits)
        return std::nullopt;
    return negative ? -n : n;
}

Numbering numberingOf(const HEl& list)
{
    const HAttrs& a = list.a();
    const auto isItem = [](const HNode& node) { return node.el && node.el->tag == u"li"; };
    Numbering numbering;
    numbering.step = a.reversed ? -1 : 1;
    numbering.next = htmlInteger(a.start).value_or(
        a.reversed ? qint64(std::count_if(list.children.begin(), list.children.end(), isItem)) : 1);
    return numbering;
}

// "white-space" in a style: whether it keeps spaces (pre, pre-wrap,
// break-spaces) or folds them (normal, nowrap, pre-line); none when it says nothing.
std::optional<bool> keepsSpaces(QStringView style)
{
    std::optional<bool> keeps;
    for (const QStringView declaration : style.split(u';')) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0 || declaration.first(colon).trimmed().compare(u"white-space", Qt::CaseInsensitive) != 0)
            continue;
        QStringView value = declaration.sliced(colon + 1).trimmed();
        if (value.endsWith(u"!important", Qt::CaseInsensitive))
            value = value.chopped(10).trimmed();
        for (const QStringView kept : {u"pre", u"pre-wrap", u"break-spaces"}) {
            if (value.compare(kept, Qt::CaseInsensitive) == 0)
                keeps = true;
        }
        for (const QStringView folded : {u"normal", u"nowrap", u"pre-line"}) {
            if (value.compare(folded, Qt::CaseInsensitive) == 0)
                keeps = false;
        }
    }
    return keeps;
}

char32_t firstCodePoint(QStringView text)
{
    if (text.isEmpty())
        return 0;
    if (text.size() >= 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

char32_t lastCodePoint(QStringView text)
{
    if (text.isEmpty())
        return 0;
    const qsizetype n = text.size();
    if (n >= 2 && text[n - 1].isLowSurrogate() && text[n - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[n - 2], text[n - 1]);
    return text[n - 1].unicode();
}

bool isWordCharacter(char32_t c)
{
    return c != 0 && QChar::isLetterOrNumber(c);
}

// The text an element shows, for a look at it before it is walked.
void appendShownText(const HEl& el, QString& out)
{
    for (const HNode& node : el.children) {
        if (!node.el)
            out += node.text;
        else if (!isSkippedElement(node.el->tag))
            appendShownText(*node.el, out);
    }
}

// Raised text that reads as part of the word before it: "1st", "nth".
bool isOrdinalEnding(QStringView raised)
{
    for (const QStringView ending : {u"st", u"nd", u"rd", u"th"}) {
        if (raised.compare(ending, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isSign(char32_t c)
{
    return c == u'+' || c == u'-' || c == 0x2212;
}

bool startsRaisedTerm(QStringView raised)
{
    const char32_t c = firstCodePoint(raised);
    return isWordCharacter(c) || isSign(c) || c == u'(';
}

// One term after the mark: a sign at most, then letters, digits, "_" and ".",
// or a group already in parentheses.
bool isSingleTerm(QStringView text)
{
    if (text.startsWith(u'(') && text.endsWith(u')') && text.indexOf(u')') == text.size() - 1)
        return true;
    const QString scalars = text.toString();
    const QList<uint> codePoints = scalars.toUcs4();
    for (qsizetype i = 0; i < codePoints.size(); ++i) {
        const char32_t c = codePoints[i];
        if (!(isWordCharacter(c) || c == u'_' || c == u'.' || (i == 0 && isSign(c))))
            return false;
    }
    return true;
}

bool holdsNothing(const HEl& el)
{
    return std::all_of(el.children.begin(), el.children.end(), [](const HNode& node) {
        return !node.el
            && std::all_of(node.text.begin(), node.text.end(), [](QChar c) { return isHtmlSpace(c); });
    });
}

// Walks the element tree into paragraphs. The context goes down by value, so what
// an element changes ends with it; the fields carry what crosses elements.
class Builder {
public:
    void children(const HEl& el, const Ctx& ctx)
    {
        for (const HNode& node : el.children) {
            if (node.el)
                element(*node.el, ctx);
            else
                text(node.text, ctx);
        }
    }

    QList<Paragraph> finish()
    {
        flush();
        // Breaks at the end leave no empty line; an empty paragraph written as one stays.
        while (m_paras.size() > m_keptParagraphs && m_paras.back().kind == BlockKind::body
            && m_paras.back().text().isEmpty())
            m_paras.pop_back();
        numberItems();
        QList<Paragraph> out;
        out.reserve(qsizetype(m_paras.size()));
        std::move(m_paras.begin(), m_paras.end(), std::back_inserter(out));
        m_paras.clear();
        return out;
    }

private:
    void element(const HEl& el, const Ctx& given)
    {
        const QString& tag = el.tag;
        const HAttrs& a = el.a();
        if (isSkippedElement(tag) || a.hidden || (a.style && displayNone(*a.style)))
            return;
        Ctx ctx = given;
        if (a.style)
            ctx.keepSpaces = keepsSpaces(*a.style).value_or(ctx.keepSpaces);
        m_preStrip = false;
        if (tag == u"br")
            return lineBreak(ctx);
        if (tag == u"hr")
            return divider(ctx);
        if (tag == u"img")
            return image(a, ctx);
        if (tag == u"input")
            return checkBox(a, ctx);
        if (tag == u"tr")
            return row(el, ctx);
        if (ctx.flat && (tag == u"td" || tag == u"th"))
            return cell(el, ctx);
        if (!ctx.flat) {
            if (tag == u"ul" || tag == u"ol" || tag == u"menu" || tag == u"dir")
                return list(el, ctx);
            if (tag == u"li")
                return listItem(el, ctx);
            if (tag == u"blockquote")
                return block(el, withKind(ctx, BlockKind::quote));
            if (tag == u"pre")
                return preformatted(el, ctx);
            if (const auto kind = headingKinds().constFind(tag); kind != headingKinds().constEnd())
                return block(el, withKind(ctx, *kind));
        }
        if ((tag == u"sup" || tag == u"sub") && !ctx.pre)
            return shifted(el, ctx, tag == u"sub");
        if (!isBlockElement(tag))
            return children(el, inlineContext(el, ctx));
        if (!ctx.flat)
            return block(el, ctx);
        // Inside a table row a block is only a word break.
        softBreak(ctx);
        children(el, ctx);
        softBreak(ctx);
    }

    static Ctx withKind(Ctx ctx, BlockKind kind)
    {
        ctx.kind = kind;
        return ctx;
    }

    static Ctx inlineContext(const HEl& el, Ctx ctx)
    {
        const QString& tag = el.tag;
        Fmt& f = ctx.fmt;
        if (tag == u"strong" || tag == u"b")
            f.b = true;
        else if (tag == u"em" || tag == u"i")
            f.i = true;
        else if (tag == u"u")
            f.u = true;
        else if (tag == u"s" || tag == u"del" || tag == u"strike")
            f.s = true;
        else if (tag == u"mark")
            f.h = true;
        else if (tag == u"code" || tag == u"kbd" || tag == u"samp" || tag == u"tt")
            f.m = true;
        else if (tag == u"a") {
            const std::optional<QString>& href = el.a().href;
            if (auto link = ctx.anyLink ? (href ? keptLink(*href) : std::nullopt) : safeLink(href))
                f.l = std::move(link);
        }
        return ctx;
    }

    // A block that shows nothing but a line break ("<p><br></p>") is an empty line of its own.
    void block(const HEl& el, const Ctx& ctx)
    {
        flush();
        m_afterBreak = 0;
        const size_t before = m_paras.size();
        const int breaks = m_breaks;
        children(el, ctx);
        flush();
        if (m_paras.size() == before && m_breaks != breaks && !m_item)
            emptyParagraph(ctx);
        m_afterBreak = 0;
    }

    void divider(const Ctx& ctx)
    {
        if (ctx.flat) {
            softBreak(ctx);
            return;
        }
        flush();
        m_paras.push_back(Paragraph::rule());
        m_afterBreak = 0;
    }

    // An image stands for a word of its own: its text is kept apart from the next
    // image's and from a word it would otherwise join.
    void image(const HAttrs& a, const Ctx& ctx)
    {
        if (!a.alt || a.alt->isEmpty())
            return;
        if (!ctx.pre && (m_afterAlt || (endsInWordCharacter() && isWordCharacter(firstCodePoint(*a.alt)))))
            softBreak(ctx);
        text(*a.alt, ctx);
        m_afterAlt = !ctx.pre && !m_runs.empty();
    }

    // Raised or lowered text reads "x^2", "x^(n+1)" or, where a term would run
    // on into what follows ("x^2y"), "x^(2)y": whether it does is known once
    // the next text comes.
    void shifted(const HEl& el, const Ctx& ctx, bool lowered)
    {
        QString shown;
        appendShownText(el, shown);
        const bool chained = m_pendingShift.has_value() || m_afterShift;
        if (m_pendingShift)
            closeShift(true);
        // Right after another, it is marked whatever stands before.
        char32_t before = chained ? U'x' : 0;
        if (!chained && !m_lastSpace && !m_runs.empty())
            before = lastCodePoint(m_runs.back().t);
        const ShiftMarks marks = shiftMarks(before, shown, lowered);
        if (marks.before.isEmpty()) {
            children(el, ctx);
            return;
        }
        text(marks.before, ctx);
        const qsizetype markRun = qsizetype(m_runs.size()) - 1;
        const qsizetype markEnd = m_runs.back().t.size();
        // The mark goes next to the term: a space inside before it goes.
        m_lastSpace = true;
        children(el, ctx);
        if (!marks.after.isEmpty())
            text(marks.after, ctx);
        else if (!m_runs.empty() && !m_lastSpace && !m_runs.back().t.endsWith(u')'))
            m_pendingShift = PendingShift {markRun, markEnd, ctx};
        m_afterShift = !m_runs.empty();
    }

    void closeShift(bool parentheses)
    {
        const std::optional<PendingShift> pending = std::exchange(m_pendingShift, std::nullopt);
        if (!pending || !parentheses || pending->run >= qsizetype(m_runs.size()))
            return;
        pushRun(QStringLiteral(")"), pending->ctx);
        m_runs[size_t(pending->run)].t.insert(pending->at, u'(');
    }

    bool endsInWordCharacter() const
    {
        return !m_runs.empty() && isWordCharacter(lastCodePoint(m_runs.back().t));
    }

    void cell(const HEl& el, const Ctx& ctx)
    {
        if (!m_runs.empty())
            m_sepPending = true;
        children(el, ctx);
    }

    void checkBox(const HAttrs& a, const Ctx& ctx)
    {
        if (ctx.flat || !a.type || !m_pendingItem || !m_runs.empty())
            return;
        if (TextClasses::jsTrim(*a.type).toString().toLower() != u"checkbox")
            return;
        m_pendingItem->k = BlockKind::check;
        m_pendingItem->c = a.checked;
    }

    void row(const HEl& el, Ctx ctx)
    {
        // A row inside a row is one more cell.
        if (ctx.flat)
            return cell(el, ctx);
        ctx.flat = true;
        block(el, ctx);
    }

    void list(const HEl& el, Ctx ctx)
    {
        flush();
        m_pendingItem.reset();
        m_afterBreak = 0;
        OpenItem* const outer = std::exchange(m_item, nullptr);
        ctx.listKind = el.tag == u"ol" ? BlockKind::number : BlockKind::bullet;
        ++ctx.listDepth;
        Numbering numbering = numberingOf(el);
        ctx.numbering = el.tag == u"ol" ? &numbering : nullptr;
        children(el, ctx);
        flush();
        m_afterBreak = 0;
        m_pendingItem.reset();
        m_item = outer;
    }

    // An item that holds nothing, or only a line break, is an empty item, as a
    // browser shows it; one whose content is all hidden or dropped is none.
    void listItem(const HEl& el, const Ctx& ctx)
    {
        flush();
        m_afterBreak = 0;
        m_pendingItem = PendingItem {ctx.listKind, std::clamp(ctx.listDepth - 1, 0, 3), false, std::nullopt};
        if (ctx.numbering) {
            const qint64 number = htmlInteger(el.a().value).value_or(ctx.numbering->next);
            ctx.numbering->next = number + ctx.numbering->step;
            m_pendingItem->number = number;
        }
        const size_t before = m_paras.size();
        const int breaks = m_breaks;
        OpenItem item;
        OpenItem* const outer = std::exchange(m_item, &item);
        children(el, ctx);
        flush();
        if (m_paras.size() == before && m_pendingItem && (m_breaks != breaks || holdsNothing(el)))
            emptyParagraph(ctx);
        m_item = outer;
        m_afterBreak = 0;
        m_pendingItem.reset();
    }

    void preformatted(const HEl& el, Ctx ctx)
    {
        flush();
        m_afterBreak = 0;
        m_pendingItem.reset();
        const size_t start = m_paras.size();
        m_preStrip = true;
        m_pre = true;
        ctx.kind = BlockKind::mono;
        ctx.pre = true;
        children(el, ctx);
        flush();
        m_preStrip = false;
        m_pre = false;
        const auto blank = [](const Paragraph& p) { return isBlankRuns(p.runs, isHtmlSpace); };
        while (m_paras.size() > start && blank(m_paras.back()))
            m_paras.pop_back();
        size_t first = start;
        while (first < m_paras.size() && blank(m_paras[first]))
            ++first;
        m_paras.erase(m_paras.begin() + start, m_paras.begin() + first);
        // Two blocks in a row would run into one.
        if (m_paras.size() > start && start > 0 && m_paras[start - 1].kind == BlockKind::mono)
            m_paras.insert(m_paras.begin() + start, Paragraph(BlockKind::body));
        m_keptParagraphs = std::min(m_keptParagraphs, m_paras.size());
        m_afterBreak = 0;
    }

    // MARK: Text

    void text(QStringView raw, const Ctx& ctx)
    {
        if (ctx.pre) {
            preText(raw, ctx);
            return;
        }
        if (ctx.keepSpaces) {
            keptText(raw, ctx);
            return;
        }
        const bool afterAlt = std::exchange(m_afterAlt, false);
        QString t = collapsedSpaces(raw);
        if (t.isEmpty())
            return;
        if (m_lastSpace && t.startsWith(u' '))
            t.remove(0, 1);
        if (t.isEmpty())
            return;
        if (afterAlt && !m_lastSpace && !m_sepPending && isWordCharacter(firstCodePoint(t)))
            pushRun(QStringLiteral(" "), plain(ctx));
        if (m_sepPending) {
            if (t == u" ")
                return;
            trimLineEnd();
            pushRun(QStringLiteral(" · "), plain(ctx));
            m_lastSpace = true;
            m_sepPending = false;
            if (t.startsWith(u' '))
                t.remove(0, 1);
        }
        pushRun(t, ctx);
        m_lastSpace = t.endsWith(u' ');
        if (std::any_of(t.begin(), t.end(), [](QChar c) { return c != u' '; }))
            m_afterBreak = 0;
    }

    // Spaces and tabs as written; a line feed breaks the line within its
    // paragraph, as a browser shows it.
    void keptText(QStringView t, const Ctx& ctx)
    {
        m_afterAlt = false;
        if (t.isEmpty())
            return;
        QString text = t.toString();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        text.replace(u'\n', QChar(0x2028));
        text.replace(u'\f', u' ');
        pushRun(text, ctx, true);
        m_lastSpace = false;
        m_afterBreak = 0;
    }

    void preText(QStringView t, const Ctx& ctx)
    {
        if (m_preStrip) {
            m_preStrip = false;
            if (t.startsWith(u'\n'))
                t = t.sliced(1);
        }
        // A CR from a character reference ends the line as LF does (CR LF once):
        // left in a run it would split the line when the note is opened.
        qsizetype start = 0;
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t[i] != u'\n' && t[i] != u'\r')
                continue;
            if (i > start)
                pushRun(t.sliced(start, i - start).toString(), ctx);
            endPreLine(ctx);
            if (t[i] == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
        if (start < t.size())
            pushRun(t.sliced(start).toString(), ctx);
    }

    static Ctx plain(const Ctx& ctx)
    {
        Ctx out = ctx;
        out.fmt = Fmt();
        return out;
    }

    void pushRun(const QString& units, const Ctx& ctx, bool kept = false)
    {
        if (m_pendingShift && !units.isEmpty())
            closeShift(joinsRaisedTerm(units));
        m_afterShift = false;
        if (!m_runs.empty() && m_runs.back().f == ctx.fmt && m_runs.back().kept == kept) {
            m_runs.back().t += units;
            return;
        }
        if (m_runs.empty()) {
            m_fromItem = m_pendingItem.has_value();
            takeKind(ctx);
        }
        m_runs.push_back(BRun {units, ctx.fmt, kept});
    }

    // The paragraph being collected takes the pending item's kind, or the context's.
    void takeKind(const Ctx& ctx)
    {
        if (m_pendingItem) {
            m_kind = m_pendingItem->k;
            m_itemN = m_pendingItem->n;
            m_itemC = m_pendingItem->c;
            m_itemNumber = m_pendingItem->number;
            m_pendingItem.reset();
        } else {
            m_kind = ctx.kind;
            m_itemN = 0;
            m_itemC = false;
            m_itemNumber.reset();
        }
    }

    void emptyParagraph(const Ctx& ctx)
    {
        m_fromItem = m_pendingItem.has_value();
        takeKind(ctx);
        emit({});
        if (m_kind == BlockKind::body)
            m_keptParagraphs = m_paras.size();
    }

    // MARK: Breaks

    void endPreLine(const Ctx& ctx)
    {
        if (m_runs.empty()) {
            m_kind = ctx.kind;
            m_fromItem = false;
            m_itemNumber.reset();
        }
        emit(m_runs);
        m_runs.clear();
        m_lastSpace = true;
    }

    void lineBreak(const Ctx& ctx)
    {
        if (ctx.pre) {
            endPreLine(ctx);
            return;
        }
        if (ctx.flat) {
            softBreak(ctx);
            return;
        }
        flush();
        ++m_breaks;
        // Breaks inside a list item only part its words: an empty line would end the list.
        if (m_afterBreak++ != 1 || m_item)
            return;
        // The second break in a row leaves one empty line, however many follow.
        if (!m_paras.empty() && !(m_paras.back().kind == BlockKind::body && m_paras.back().text().isEmpty()))
            m_paras.push_back(Paragraph(BlockKind::body));
    }

    void softBreak(const Ctx& ctx)
    {
        if (!m_runs.empty() && !m_lastSpace && !m_sepPending)
            text(u" ", plain(withSpacesFolded(ctx)));
    }

    static Ctx withSpacesFolded(Ctx ctx)
    {
        ctx.keepSpaces = false;
        return ctx;
    }

    void flush()
    {
        m_afterAlt = false;
        closeShift(false);
        m_afterShift = false;
        if (m_runs.empty()) {
            m_lastSpace = true;
            m_sepPending = false;
            return;
        }
        if (!m_pre)
            trimLineEnd();
        std::vector<BRun> runs = std::move(m_runs);
        m_runs.clear();
        m_lastSpace = true;
        m_sepPending = false;
        const bool hasText = std::any_of(runs.begin(), runs.end(), [](const BRun& run) {
            return (run.kept && !run.t.isEmpty()) || !std::all_of(run.t.begin(), run.t.end(), isLineEndSpace);
        });
        if (m_pre || hasText)
            emit(runs);
    }

    // White space kept as written stays.
    void trimLineEnd()
    {
        while (!m_runs.empty() && !m_runs.back().kept) {
            QString& t = m_runs.back().t;
            qsizetype end = t.size();
            while (end > 0 && isLineEndSpace(t[end - 1]))
                --end;
            t.truncate(end);
            if (!t.isEmpty())
                return;
            m_runs.pop_back();
        }
    }

    void emit(const std::vector<BRun>& runs)
    {
        if (m_item && m_fromItem) {
            m_item->paragraph = m_paras.size();
        } else if (m_item && m_item->paragraph == m_paras.size() - 1 && !m_pre
            && (m_kind == BlockKind::body || m_kind == BlockKind::quote)) {
            joinItem(m_paras.back(), runs);
            return;
        }
        QList<Run> out;
        out.reserve(qsizetype(runs.size()));
        // Kept white space is a run of its own while collected, and one with its neighbours here.
        const Fmt* last = nullptr;
        for (const BRun& r : runs) {
            if (last && *last == r.f)
                out.last().text += r.t;
            else
                out.append(run(r));
            last = &r.f;
        }
        const qint64 indent = m_itemN > 0 && BlockKinds::isList(m_kind) ? m_itemN : 0;
        Paragraph paragraph(m_kind, indent, m_kind == BlockKind::check && m_itemC, std::move(out));
        // The number the list gives it, until the count is known.
        if (m_kind == BlockKind::number && m_fromItem)
            paragraph.start = m_itemNumber;
        m_paras.push_back(std::move(paragraph));
    }

    // Each numbered item shows the number its list gives it: an item gets a
    // start of its own where the note's count would give another.
    void numberItems()
    {
        ListNumbering numbering;
        for (Paragraph& p : m_paras) {
            if (p.kind == BlockKind::number && p.start)
                p.start
                    = numbering.startFor(p.indent, std::clamp<qint64>(*p.start, 0, ListNumbering::kLargest));
            numbering.next(p);
        }
    }

    static Run run(const BRun& r)
    {
        return Run(r.t, r.f.b, r.f.i, r.f.u, r.f.s, r.f.l, std::nullopt,
            r.f.h ? std::optional(QStringLiteral("yellow")) : std::nullopt,
            r.f.m ? std::optional(QStringLiteral("mono")) : std::nullopt);
    }

    // The item's text goes on after a space, runs of one style merged.
    static void joinItem(Paragraph& item, const std::vector<BRun>& runs)
    {
        const auto append = [&item](Run next) {
            if (!item.runs.isEmpty() && item.runs.last().sameStyle(next))
                item.runs.last().text += next.text;
            else
                item.runs.append(std::move(next));
        };
        append(Run(QStringLiteral(" ")));
        for (const BRun& r : runs)
            append(run(r));
    }

    // Raised or lowered text written with a mark, whose term may run on.
    struct PendingShift {
        // Where "(" goes: in this run, after its mark.
        qsizetype run = 0;
        qsizetype at = 0;
        Ctx ctx;
    };

    // A deque, so that a page of many paragraphs does not move them all as it grows.
    std::deque<Paragraph> m_paras;
    // Empty paragraphs up to here were written as such and stay at the end.
    size_t m_keptParagraphs = 0;
    std::vector<BRun> m_runs;
    bool m_lastSpace = true;
    bool m_sepPending = false;
    BlockKind m_kind = BlockKind::body;
    int m_itemN = 0;
    bool m_itemC = false;
    std::optional<qint64> m_itemNumber;
    std::optional<PendingItem> m_pendingItem;
    // The paragraph being collected took the pending item's kind.
    bool m_fromItem = false;
    OpenItem* m_item = nullptr;
    int m_afterBreak = 0;
    // Line breaks so far, to tell a block that held one.
    int m_breaks = 0;
    bool m_preStrip = false;
    bool m_pre = false;
    // The collected text ends with an image's text.
    bool m_afterAlt = false;
    std::optional<PendingShift> m_pendingShift;
    // Nothing has come since raised or lowered text with a mark ended.
    bool m_afterShift = false;
};

// "display:none-x" or "display:nonex" is some other value.
bool isNameUnit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
}

bool isTitleBarrier(const QString& tag)
{
    return tag == u"svg" || tag == u"template" || tag == u"noscript" || tag == u"object" || tag == u"canvas";
}

} // namespace

ShiftMarks shiftMarks(char32_t before, QStringView shown, bool lowered)
{
    const QString text = collapsedSpaces(shown).trimmed();
    if (!isWordCharacter(before) || !startsRaisedTerm(text) || (!lowered && isOrdinalEnding(text)))
        return {};
    const QString mark = lowered ? QStringLiteral("_") : QStringLiteral("^");
    if (isSingleTerm(text))
        return {mark, QString()};
    return {mark + u'(', QStringLiteral(")")};
}

bool joinsRaisedTerm(QStringView next)
{
    const char32_t c = firstCodePoint(next);
    return isWordCharacter(c) || c == u'_' || c == u'(';
}

std::optional<QString> keptLink(QStringView href)
{
    while (!href.isEmpty() && href.front().unicode() <= 0x20)
        href = href.sliced(1);
    while (!href.isEmpty() && href.back().unicode() <= 0x20)
        href.chop(1);
    QString link = href.toString();
    link.remove(u'\n');
    link.remove(u'\r');
    link.remove(u'\t');
    return link.isEmpty() ? std::nullopt : std::optional(link);
}

std::optional<QString> safeLink(const std::optional<QString>& href)
{
    if (!href || href->isEmpty())
        return std::nullopt;
    QStringView view = *href;
    while (!view.isEmpty() && view.front().unicode() <= 0x20)
        view = view.sliced(1);
    while (!view.isEmpty() && view.back().unicode() <= 0x20)
        view.chop(1);
    QString link;
    link.reserve(view.size());
    for (const QChar c : view) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        // A space or control inside goes percent-encoded, as a browser sends it.
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
            link += u'%' + QStringLiteral("%1").arg(c.unicode(), 2, 16, QChar(u'0')).toUpper();
        else
            link += c;
    }
    const QString scheme = link.first(std::min<qsizetype>(link.size(), 8)).toLower();
    const bool safe = (scheme.startsWith(u"http://") && link.size() >= 8)
        || (scheme == u"https://" && link.size() >= 9) || (scheme.startsWith(u"mailto:") && link.size() >= 8);
    if (!safe)
        return std::nullopt;
    return link;
}

bool displayNone(QStringView style)
{
    QString compact;
    compact.reserve(style.size());
    for (const QChar c : style) {
        if (!TextClasses::isJSWhiteSpace(c.unicode()))
            compact += c;
    }
    compact = compact.toLower();
    const QStringView needle = u"display:none";
    for (qsizetype at = compact.indexOf(needle); at >= 0; at = compact.indexOf(needle, at + 1)) {
        const bool starts = at == 0 || compact[at - 1] == u';' || compact[at - 1] == u'{';
        const qsizetype after = at + needle.size();
        const bool ends = after >= compact.size() || !isNameUnit(compact[after]);
        if (starts && ends)
            return true;
    }
    return false;
}

std::optional<QString> findTitle(const HEl& element)
{
    for (const HNode& node : element.children) {
        if (!node.el)
            continue;
        const HEl& child = *node.el;
        if (child.tag == u"title") {
            QString joined;
            for (const HNode& part : child.children) {
                if (!part.el)
                    joined += part.text;
            }
            QString title = collapsedSpaces(joined);
            if (title.startsWith(u' '))
                title.remove(0, 1);
            if (title.endsWith(u' '))
                title.chop(1);
            return title;
        }
        if (isTitleBarrier(child.tag))
            continue;
        if (auto title = findTitle(child))
            return title;
    }
    return std::nullopt;
}

QList<Paragraph> buildParagraphs(const HEl& root, bool anyLink)
{
    Builder builder;
    Ctx ctx;
    ctx.anyLink = anyLink;
    builder.children(root, ctx);
    return builder.finish();
}

RichDocument importHTML(QStringView units, QStringView fileName)
{
    const QString text = cleanText(clip(units, true), true);
    const std::unique_ptr<HEl> root = parseHtml(text);
    QList<Paragraph> paragraphs = buildParagraphs(*root);
    const bool hasTitle = std::any_of(
        paragraphs.begin(), paragraphs.end(), [](const Paragraph& p) { return p.kind == BlockKind::title; });
    if (!hasTitle) {
        const auto pageTitle = findTitle(*root);
        const QString title = pageTitle && !pageTitle->isEmpty() ? *pageTitle : titleFromFileName(fileName);
        paragraphs.prepend(Paragraph(BlockKind::title, 0, false, {Run(title)}));
    }
    return RichDocument(std::move(paragraphs));
}

} // namespace velto::NoteImport
