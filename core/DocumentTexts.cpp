/*
 * Derives a note's short forms from its paragraphs: the whole text, a title, a preview line and a
 * cut-down document for a card. The title is the first paragraph with more than white space,
 * whatever its kind, and the preview starts at the paragraph after it, so both rely on the same
 * search. Each call works from the paragraphs as they stand and leaves them unchanged. Lengths are
 * counted in graphemes, not in UTF-16 units.
 */
#include "core/Document.h"

#include "platform/Graphemes.h"
#include "platform/TextClasses.h"

namespace velto {

namespace {

constexpr qsizetype kTitleLength = 200;
constexpr qsizetype kPreviewLength = 260;
constexpr qsizetype kExcerptTextBudget = 360;
constexpr qsizetype kExcerptMaxCost = 900;
constexpr qsizetype kExcerptMaxParagraphs = 17;
constexpr qsizetype kExcerptRuleCost = 40;
constexpr qsizetype kExcerptImageCost = 120;
constexpr qsizetype kExcerptMinTextCost = 24;

QStringView trimmed(QStringView text)
{
    return TextClasses::trimmed(text, TextClasses::isSpaceOrBreak);
}

std::optional<qsizetype> titleIndex(const QList<Paragraph>& paragraphs)
{
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (!trimmed(paragraphs[i].text()).isEmpty())
            return i;
    }
    return std::nullopt;
}

QString collapseSpaces(const QString& text)
{
    if (!text.contains(QLatin1String("  ")))
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Compares with what is already written, so a run of spaces of any length leaves one. Tabs
        // and line breaks stay.
        if (c == u' ' && out.endsWith(u' '))
            continue;
        out.append(c);
    }
    return out;
}

} // namespace

QString RichDocument::plainText() const
{
    QString out;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            out += u'\n';
        for (const Run& run : paragraphs[i].runs)
            out += run.text;
    }
    return out;
}

bool RichDocument::isBlank() const
{
    return !titleIndex(paragraphs).has_value();
}

QString RichDocument::title() const
{
    const auto index = titleIndex(paragraphs);
    if (!index)
        return {};
    // Held in a local because the trimmed view points into it.
    const QString text = paragraphs[*index].text();
    return Graphemes::prefix(trimmed(text), kTitleLength);
}

QString RichDocument::preview() const
{
    const auto index = titleIndex(paragraphs);
    if (!index)
        return {};
    QString result;
    for (qsizetype i = *index + 1; i < paragraphs.size(); ++i) {
        const QString text = paragraphs[i].text();
        const QStringView part = trimmed(text);
        if (part.isEmpty())
            continue;
        if (!result.isEmpty())
            result += QLatin1String("  ");
        result += part;
        // Counts the joining spaces too. A whole paragraph is added before the check, so the
        // result can run over and is cut below.
        if (Graphemes::count(result) >= kPreviewLength)
            break;
    }
    return Graphemes::prefix(result, kPreviewLength);
}

RichDocument RichDocument::cardExcerpt() const
{
    QList<Paragraph> kept;
    qsizetype cost = 0;
    bool imageTaken = false;

    for (const Paragraph& p : paragraphs) {
        if (p.kind == BlockKind::rule) {
            kept.append(p);
            cost += kExcerptRuleCost;
            continue;
        }
        if (p.kind == BlockKind::media) {
            // Skipped media add no cost, so they take nothing from the text after them.
            if (imageTaken || !p.media || p.media->type != MediaType::image)
                continue;
            kept.append(p);
            cost += kExcerptImageCost;
            imageTaken = true;
        } else {
            // Rules, the image and earlier text all draw on this: after one image, 360 - 120
            // leaves 240. At zero the paragraph is still kept, without runs.
            qsizetype budget = std::max<qsizetype>(kExcerptTextBudget - cost, 0);
            Paragraph copy = p;
            copy.runs.clear();
            for (const Run& run : p.runs) {
                if (budget < 1)
                    break;
                QString text = collapseSpaces(run.text);
                const qsizetype cut = Graphemes::offsetAfter(text, budget);
                if (cut < text.size())
                    text.truncate(cut);
                budget -= Graphemes::count(text);
                Run trimmedRun = run;
                trimmedRun.text = std::move(text);
                copy.runs.append(std::move(trimmedRun));
            }
            // Even an empty paragraph costs 24, as it still takes up a line.
            cost += std::max(Graphemes::count(copy.text()), kExcerptMinTextCost);
            kept.append(std::move(copy));
        }
        // Checked after the append, so the paragraph that passes the cost limit stays: 360 of text
        // and 14 rules make 920, and the last rule is kept.
        if (kept.size() > kExcerptMaxParagraphs || cost > kExcerptMaxCost)
            break;
    }
    return RichDocument(std::move(kept));
}

} // namespace velto
