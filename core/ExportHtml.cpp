#include "core/ExportHtml.h"

#include "core/Codec.h"
#include "core/ImportHtml.h"
#include "core/ListNumbering.h"

#include <algorithm>
#include <vector>

namespace velto::NoteExport {

namespace {

using namespace Qt::StringLiterals;

// Text as HTML: the markup characters as entities, control characters
// dropped, and a line separator as a break, or where white space is kept as
// written (code, `kept`) as a line feed.
void appendHtmlText(QString& out, QStringView text, bool kept = false)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'&':
            out += "&amp;"_L1;
            break;
        case u'<':
            out += "&lt;"_L1;
            break;
        case u'>':
            out += "&gt;"_L1;
            break;
        case u'"':
            out += "&quot;"_L1;
            break;
        case 0x2028:
            out += kept ? "\n"_L1 : "<br>"_L1;
            break;
        case Codec::objectUnit:
            break;
        default:
            if (u >= 0x20 || u == u'\t')
                out += c;
            break;
        }
    }
}

QString htmlAttribute(QStringView value)
{
    QString out;
    appendHtmlText(out, value, true);
    return out;
}

bool isLineEdge(QChar c)
{
    return c == u' ' || c == QChar(0x2028);
}

// Whether HTML would fold or drop some of the runs' white space (a tab, a
// space beside another or at a line's edge), or take a break in them for the
// end of the paragraph, as it does a "<br>" pasted back.
bool foldsSpaces(const RunList& runs)
{
    QChar before = QChar(0x2028);
    for (const Run& run : runs) {
        for (const QChar c : run.text) {
            if (c == u'\t' || c == QChar(0x2028) || (c == u' ' && isLineEdge(before)))
                return true;
            before = c;
        }
    }
    return before == u' ';
}

void appendHtmlRuns(QString& out, const RunList& runs)
{
    // Spaces as they are, which a style keeps where HTML would fold them.
    const bool kept = foldsSpaces(runs);
    if (kept)
        out += "<span style=\"white-space:pre-wrap\">"_L1;
    for (const Run& run : runs) {
        if (run.text.isEmpty())
            continue;
        QString closing;
        const auto open = [&](QLatin1StringView tag) {
            out += u'<' + tag + u'>';
            closing.prepend("</"_L1 + tag + u'>');
        };
        // Only web and mail addresses: another program may follow any other
        // kind (a script, a file) as it stands.
        if (const std::optional<QString> link = NoteImport::safeLink(run.link())) {
            out += "<a href=\""_L1 + htmlAttribute(*link) + "\">"_L1;
            closing = u"</a>"_s;
        }
        if (run.bold)
            open("b"_L1);
        if (run.italic)
            open("i"_L1);
        if (run.underline)
            open("u"_L1);
        if (run.strike)
            open("s"_L1);
        if (run.highlight())
            open("mark"_L1);
        if (run.typeface() && *run.typeface() == u"mono")
            open("code"_L1);
        appendHtmlText(out, run.text, kept);
        out += closing;
    }
    if (kept)
        out += "</span>"_L1;
}

class HtmlWriter {
public:
    QString write(const RichDocument& document)
    {
        for (const Paragraph& p : document.paragraphs) {
            const qint64 number = m_numbering.next(p);
            if (p.kind != BlockKind::quote)
                close(m_quote, "</blockquote>"_L1);
            if (p.kind != BlockKind::mono)
                close(m_pre, "</pre>"_L1);
            if (BlockKinds::isList(p.kind)) {
                item(p, number);
                continue;
            }
            closeLists();
            block(p);
        }
        closeLists();
        close(m_quote, "</blockquote>"_L1);
        close(m_pre, "</pre>"_L1);
        return m_out;
    }

private:
    struct OpenList {
        bool ordered = false;
        qint64 indent = 0;
        qint64 last = 0;
    };

    void block(const Paragraph& p)
    {
        if (const auto level = BlockKinds::headingLevel(p.kind)) {
            const QString tag = u'h' + QString::number(*level);
            m_out += u'<' + tag + u'>';
            content(p);
            m_out += "</"_L1 + tag + u'>';
            return;
        }
        switch (p.kind) {
        case BlockKind::media:
            return;
        case BlockKind::rule:
            m_out += "<hr>"_L1;
            return;
        case BlockKind::mono: {
            m_out += m_pre ? "\n"_L1 : "<pre>"_L1;
            m_pre = true;
            for (const Run& run : p.runs)
                appendHtmlText(m_out, run.text, true);
            return;
        }
        case BlockKind::quote:
            if (!m_quote)
                m_out += "<blockquote>"_L1;
            m_quote = true;
            break;
        default:
            break;
        }
        m_out += "<p>"_L1;
        content(p);
        m_out += "</p>"_L1;
    }

    // An empty line is kept as one.
    void content(const Paragraph& p)
    {
        const qsizetype before = m_out.size();
        appendHtmlRuns(m_out, p.runs);
        if (m_out.size() == before)
            m_out += "<br>"_L1;
    }

    void item(const Paragraph& p, qint64 number)
    {
        const qint64 indent = std::clamp<qint64>(p.indent, 0, ListNumbering::kDeepest);
        const bool ordered = p.kind == BlockKind::number;
        while (!m_lists.empty()
            && (m_lists.back().indent > indent
                || (m_lists.back().indent == indent && m_lists.back().ordered != ordered)))
            closeList();
        if (!m_lists.empty() && m_lists.back().indent == indent) {
            m_out += "</li>"_L1;
            if (ordered && number != m_lists.back().last + 1)
                m_out += "<li value=\""_L1 + QString::number(number) + "\">"_L1;
            else
                m_out += "<li>"_L1;
        } else {
            // Nested in the item open above, or a list of its own.
            if (ordered) {
                // The markers the note shows at each depth: 1., a., i., then 1. again.
                static constexpr QLatin1StringView types[] = {""_L1, " type=\"a\""_L1, " type=\"i\""_L1};
                m_out += "<ol"_L1 + types[indent % 3];
                if (number != 1)
                    m_out += " start=\""_L1 + QString::number(number) + u'"';
                m_out += u'>';
            } else {
                m_out += "<ul>"_L1;
            }
            m_out += "<li>"_L1;
            m_lists.push_back({ordered, indent, 0});
        }
        m_lists.back().last = number;
        if (p.kind == BlockKind::check)
            m_out += p.checked ? "<input type=\"checkbox\" checked disabled> "_L1
                               : "<input type=\"checkbox\" disabled> "_L1;
        content(p);
    }

    void closeList()
    {
        m_out += m_lists.back().ordered ? "</li></ol>"_L1 : "</li></ul>"_L1;
        m_lists.pop_back();
    }

    void closeLists()
    {
        while (!m_lists.empty())
            closeList();
    }

    void close(bool& open, QLatin1StringView tag)
    {
        if (open)
            m_out += tag;
        open = false;
    }

    QString m_out;
    ListNumbering m_numbering;
    std::vector<OpenList> m_lists;
    bool m_quote = false;
    bool m_pre = false;
};

} // namespace

QString html(const RichDocument& document)
{
    return HtmlWriter().write(document);
}

QString inlineHtml(const RunList& runs)
{
    QString out;
    appendHtmlRuns(out, runs);
    return out;
}

} // namespace velto::NoteExport
