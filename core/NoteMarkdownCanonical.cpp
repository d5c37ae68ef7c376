#include "core/ListNumbering.h"
#include "core/NoteMarkdown.h"
#include "platform/Utf.h"

#include <algorithm>
#include <utility>

namespace velto::NoteMarkdown {

namespace {

constexpr QChar kObject(0xFFFC);

// A line break inside a run or a name would split the body's line.
QString clean(const QString& text)
{
    if (!text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString out = text;
    out.replace(u'\n', u' ');
    out.replace(u'\r', u' ');
    return out;
}

// None for a name that could leave or hide in the attachment folder ("..", "a/b",
// a dot file); the paragraph then becomes body text.
std::optional<Media> canonicalMedia(const std::optional<Media>& media)
{
    if (!media)
        return std::nullopt;
    return Media::validated(media->file, MediaTypes::toString(media->type), media->width,
        media->align ? std::optional(MediaAligns::toString(*media->align)) : std::nullopt, media->ratio,
        media->name ? std::optional(clean(*media->name)) : std::nullopt,
        media->size ? std::optional(double(*media->size)) : std::nullopt);
}

std::optional<QString> validName(const std::optional<QString>& name, bool isColor)
{
    if (!name)
        return std::nullopt;
    const bool valid
        = isColor ? InkColors::fromString(*name).has_value() : Typefaces::fromString(*name).has_value();
    return valid ? name : std::nullopt;
}

Run canonicalStyle(const Run& run)
{
    Run out = run;
    if (std::optional<QString> link = out.link()) {
        link->remove(u'\n');
        link->remove(u'\r');
        out.setLink(link->isEmpty() ? std::nullopt : std::move(link));
    }
    out.setColor(validName(out.color(), true));
    out.setHighlight(validName(out.highlight(), true));
    out.setTypeface(validName(out.typeface(), false));
    return out;
}

QList<Run> mergedRuns(const RunList& runs)
{
    QList<Run> out;
    for (const Run& run : runs) {
        const QString text = clean(run.text);
        if (text.isEmpty())
            continue;
        Run next = canonicalStyle(run);
        next.text = text;
        if (!out.isEmpty() && out.back().sameStyle(next))
            out.back().text += next.text;
        else
            out.append(std::move(next));
    }
    // Runs are not merged again here: the writer must see them as they are.
    for (Run& run : out)
        run.text.remove(kObject);
    out.removeIf([](const Run& run) { return run.text.isEmpty(); });
    return out;
}

QList<Run> monoRuns(const RunList& runs)
{
    QString text;
    for (const Run& run : runs)
        text += clean(run.text);
    text.remove(kObject);
    if (text.isEmpty())
        return {};
    return {Run(text)};
}

// A list's number in Markdown has at most nine digits.
bool isWritableStart(std::optional<qint64> start)
{
    return start && *start >= 0 && *start <= ListNumbering::kLargest;
}

Paragraph canonicalParagraph(const Paragraph& p)
{
    BlockKind kind = p.kind;
    if (kind == BlockKind::media) {
        if (auto media = canonicalMedia(p.media))
            return Paragraph::attachment(std::move(*media));
        kind = BlockKind::body;
    }
    if (kind == BlockKind::rule)
        return Paragraph::rule();
    QList<Run> runs = kind == BlockKind::mono ? monoRuns(p.runs) : mergedRuns(p.runs);
    const qint64 indent = BlockKinds::isList(kind) ? std::clamp<qint64>(p.indent, 0, 3) : 0;
    Paragraph out(kind, indent, kind == BlockKind::check && p.checked, std::move(runs));
    if (kind == BlockKind::number && isWritableStart(p.start))
        out.start = p.start;
    return out;
}

// One pass without an early way out, which the compiler vectorises: runs are
// short, and three library searches cost more in calls than in units.
bool hasLineBreakOrObject(QStringView text)
{
    const char16_t* units = text.utf16();
    bool found = false;
    for (qsizetype i = 0; i < text.size(); ++i)
        found |= units[i] == u'\n' || units[i] == u'\r' || units[i] == kObject.unicode();
    return found;
}

bool isCanonicalRun(const Run& run)
{
    return !run.text.isEmpty() && !hasLineBreakOrObject(run.text)
        && (!run.link()
            || (!run.link()->isEmpty() && !run.link()->contains(u'\n') && !run.link()->contains(u'\r')))
        && (!run.color() || InkColors::fromString(*run.color()))
        && (!run.highlight() || InkColors::fromString(*run.highlight()))
        && (!run.typeface() || Typefaces::fromString(*run.typeface()));
}

// True when canonicalParagraph would give the paragraph back unchanged, as it
// does for nearly everything the body reader makes; such paragraphs are kept
// as they are rather than rebuilt.
bool isCanonical(const Paragraph& p)
{
    if (p.media || p.kind == BlockKind::media)
        return false;
    if (p.kind == BlockKind::rule)
        return p.runs.isEmpty() && p.indent == 0 && !p.checked;
    const bool indentKept = BlockKinds::isList(p.kind) ? p.indent >= 0 && p.indent <= 3 : p.indent == 0;
    if (!indentKept || (p.checked && p.kind != BlockKind::check))
        return false;
    if (p.start && (p.kind != BlockKind::number || !isWritableStart(p.start)))
        return false;
    if (p.kind == BlockKind::mono)
        return p.runs.isEmpty() || (p.runs.size() == 1 && p.runs.front().sameStyle(Run()) && isCanonicalRun(p.runs.front()));
    for (qsizetype i = 0; i < p.runs.size(); ++i) {
        if (!isCanonicalRun(p.runs[i]) || (i > 0 && p.runs[i].sameStyle(p.runs[i - 1])))
            return false;
    }
    return true;
}

} // namespace

RichDocument canonical(RichDocument&& document)
{
    for (Paragraph& p : document.paragraphs) {
        if (!isCanonical(p))
            p = canonicalParagraph(p);
    }
    return RichDocument(std::move(document.paragraphs));
}

CanonicalParagraphs::CanonicalParagraphs(const RichDocument& document)
    : m_source(document.paragraphs)
    , m_size(std::max<qsizetype>(document.paragraphs.size(), 1))
{
    if (m_source.isEmpty())
        m_made.insert(0, Paragraph(BlockKind::title));
    for (qsizetype i = 0; i < m_source.size(); ++i) {
        const Paragraph& p = m_source.at(i);
        const auto unpaired = [](const Run& run) {
            return Utf::hasUnpairedSurrogate(run.text)
                || (run.link() && Utf::hasUnpairedSurrogate(*run.link()));
        };
        const bool kept = isCanonical(p);
        if (kept && std::none_of(p.runs.begin(), p.runs.end(), unpaired))
            continue;
        Paragraph made = kept ? p : canonicalParagraph(p);
        if (std::any_of(std::as_const(made.runs).begin(), std::as_const(made.runs).end(), unpaired)) {
            for (Run& run : made.runs) {
                if (Utf::hasUnpairedSurrogate(run.text))
                    run.text = Utf::repaired(run.text);
                if (run.link() && Utf::hasUnpairedSurrogate(*run.link()))
                    run.setLink(Utf::repaired(*run.link()));
            }
        }
        m_made.insert(i, std::move(made));
    }
}

const Paragraph& CanonicalParagraphs::operator[](qsizetype i) const
{
    if (!m_made.isEmpty()) {
        if (auto it = m_made.constFind(i); it != m_made.constEnd())
            return *it;
    }
    return m_source.at(i);
}

RichDocument canonical(const RichDocument& document)
{
    // Shared with the document until a paragraph has to change, so a long
    // note already in its canonical form is not copied.
    QList<Paragraph> paragraphs = document.paragraphs;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (!isCanonical(paragraphs.at(i)))
            paragraphs[i] = canonicalParagraph(paragraphs.at(i));
    }
    return RichDocument(std::move(paragraphs));
}

} // namespace velto::NoteMarkdown
