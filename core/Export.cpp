#include "core/Export.h"

#include "platform/TextClasses.h"
#include "platform/Utf.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace velto {

namespace {

constexpr std::array kFormats {ExportFormat::text, ExportFormat::markdown};
constexpr qsizetype kMaxIndent = 3;
constexpr qsizetype kMaxNameLength = 80;
const QString kFence = QStringLiteral("```");

using TextClasses::isSpaceOrBreak;

bool isBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return isSpaceOrBreak(c.unicode()); });
}

QStringView trimmedSpaceOrBreak(QStringView text)
{
    return TextClasses::trimmed(text, isSpaceOrBreak);
}

qsizetype countSpaces(QStringView text, bool fromEnd)
{
    qsizetype n = 0;
    const qsizetype size = text.size();
    while (n < size && text[fromEnd ? size - 1 - n : n] == u' ')
        ++n;
    return n;
}

QString wrapped(const QString& core, const Run& run)
{
    QString text = core;
    const auto wrap = [&text](QLatin1String open, QLatin1String close) { text = open + text + close; };
    if (run.bold)
        wrap(QLatin1String("**"), QLatin1String("**"));
    if (run.italic)
        wrap(QLatin1String("*"), QLatin1String("*"));
    if (run.strike)
        wrap(QLatin1String("~~"), QLatin1String("~~"));
    if (run.underline && !run.link())
        wrap(QLatin1String("<u>"), QLatin1String("</u>"));
    if (run.highlight())
        wrap(QLatin1String("=="), QLatin1String("=="));
    if (run.link())
        text = u'[' + text + QLatin1String("](") + *run.link() + u')';
    return text;
}

// Markers go around the trimmed text, with the spaces kept outside them, because
// "** word**" does not read back as bold.
QString inlineMarkdown(const RunList& runs)
{
    QString out;
    for (const Run& run : runs) {
        if (isBlank(run.text)) {
            out += run.text;
            continue;
        }
        const qsizetype leading = countSpaces(run.text, false);
        const qsizetype trailing = countSpaces(run.text, true);
        out += QString(leading, u' ');
        out += wrapped(trimmedSpaceOrBreak(run.text).toString(), run);
        out += QString(trailing, u' ');
    }
    return out;
}

QString joinedText(const RunList& runs)
{
    QString out;
    for (const Run& run : runs)
        out += run.text;
    return out;
}

QString headingMarker(BlockKind kind)
{
    const auto level = BlockKinds::headingLevel(kind);
    return level ? QString(*level, u'#') + u' ' : QString();
}

class Exporter {
public:
    explicit Exporter(ExportFormat format)
        : m_markdown(format == ExportFormat::markdown)
    {
    }

    QString run(const QList<Paragraph>& paragraphs)
    {
        for (qsizetype i = 0; i < paragraphs.size(); ++i)
            add(paragraphs[i], i == 0);
        closeFence();
        return m_lines.join(u'\n') + u'\n';
    }

private:
    void add(const Paragraph& p, bool first)
    {
        if (p.kind == BlockKind::media)
            return;
        if (p.kind == BlockKind::mono) {
            if (m_markdown && !m_fenceOpen) {
                m_lines.append(kFence);
                m_fenceOpen = true;
            }
            m_lines.append(joinedText(p.runs));
            return;
        }
        closeFence();
        // A damaged document may carry any indent; two spaces a level must stay bounded.
        const qsizetype indent = std::clamp<qint64>(p.indent, 0, kMaxIndent);
        updateCounters(p.kind, indent);
        if (p.kind == BlockKind::rule) {
            if (!m_lines.isEmpty() && !m_lines.back().isEmpty())
                m_lines.append(QString());
            m_lines.append(m_markdown ? QStringLiteral("---") : QStringLiteral("———"));
            m_lines.append(QString());
            return;
        }
        m_lines.append(line(p, indent));
        if (first && p.kind == BlockKind::title)
            m_lines.append(QString());
    }

    void updateCounters(BlockKind kind, qsizetype indent)
    {
        if (kind == BlockKind::number) {
            std::fill(m_counters.begin() + indent + 1, m_counters.end(), 0);
        } else {
            m_counters.fill(0);
        }
    }

    QString line(const Paragraph& p, qsizetype indent)
    {
        const QString text = m_markdown ? inlineMarkdown(p.runs) : joinedText(p.runs);
        const QString pad(indent * 2, u' ');
        switch (p.kind) {
        case BlockKind::quote:
            return m_markdown ? QLatin1String("> ") + text : u'“' + text + u'”';
        case BlockKind::bullet:
            return pad + (m_markdown ? QLatin1String("- ") : QStringLiteral("• ")) + text;
        case BlockKind::number: {
            const int number = ++m_counters[indent];
            return pad + QString::number(number) + QLatin1String(". ") + text;
        }
        case BlockKind::check:
            if (m_markdown)
                return pad + (p.checked ? QLatin1String("- [x] ") : QLatin1String("- [ ] ")) + text;
            return pad + (p.checked ? QStringLiteral("☑ ") : QStringLiteral("☐ ")) + text;
        default:
            return m_markdown ? headingMarker(p.kind) + text : text;
        }
    }

    void closeFence()
    {
        if (m_fenceOpen) {
            m_lines.append(kFence);
            m_fenceOpen = false;
        }
    }

    bool m_markdown;
    bool m_fenceOpen = false;
    std::array<int, kMaxIndent + 1> m_counters {};
    QStringList m_lines;
};

bool isRejectedInName(char16_t c)
{
    return c < 0x20 || QStringView(u"/\\:*?\"<>|").contains(QChar(c));
}

} // namespace

std::span<const ExportFormat> ExportFormats::allCases()
{
    return kFormats;
}

QString ExportFormats::toString(ExportFormat format)
{
    return format == ExportFormat::text ? QStringLiteral("text") : QStringLiteral("markdown");
}

std::optional<ExportFormat> ExportFormats::fromString(QStringView name)
{
    for (const ExportFormat format : kFormats) {
        if (name == toString(format))
            return format;
    }
    return std::nullopt;
}

QString ExportFormats::fileExtension(ExportFormat format)
{
    return format == ExportFormat::text ? QStringLiteral("txt") : QStringLiteral("md");
}

QString NoteExport::exportDocument(const RichDocument& document, ExportFormat format)
{
    return Exporter(format).run(document.paragraphs);
}

QString NoteExport::fileName(QStringView title, ExportFormat format)
{
    QString name = title.toString();
    for (QChar& c : name) {
        if (isRejectedInName(c.unicode()))
            c = u'-';
    }
    name = trimmedSpaceOrBreak(name).toString();
    if (name.size() > kMaxNameLength)
        name.truncate(kMaxNameLength);
    if (name.isEmpty())
        name = QStringLiteral("Note");
    // A cut pair, or a lone half from a damaged title, cannot be a file name.
    return Utf::repaired(name) + u'.' + ExportFormats::fileExtension(format);
}

} // namespace velto
