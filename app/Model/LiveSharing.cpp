#include "app/Model/LiveSharing.h"

#include "core/Codec.h"
#include "core/LiveSession.h"

#include <algorithm>

namespace velto {

namespace {

const LiveSession* sessionOf(const LiveSharing& sharing, const QString& id)
{
    const LiveSession* session = sharing.hosts().value(id).get();
    return session ? session : sharing.guestSessions().value(id).get();
}

// A card excerpt keeps at most a score of paragraphs other than media, all
// near the start: once a start of the text holds this many, the rest of it
// changes nothing.
constexpr qsizetype kExcerptParagraphs = 24;

RichDocument excerptOf(const AttributedString& text)
{
    for (qsizetype units = 16 << 10;; units *= 4) {
        const qsizetype end = units >= text.length() ? text.length() : text.paragraphRange(units).end();
        const RichDocument start = Codec::document(end == text.length() ? text : text.substring({0, end}));
        const auto enough = std::count_if(start.paragraphs.begin(), start.paragraphs.end(),
                                [](const Paragraph& p) { return p.kind != BlockKind::media; })
            >= kExcerptParagraphs;
        if (end == text.length() || enough)
            return start.cardExcerpt();
    }
}

} // namespace

std::optional<RichDocument> LiveSharing::liveDocument(const QString& id) const
{
    const LiveSession* session = sessionOf(*this, id);
    if (!session)
        return std::nullopt;
    return Codec::document(session->text()->attributedString());
}

std::optional<RichDocument> LiveSharing::liveExcerpt(const QString& id) const
{
    const LiveSession* session = sessionOf(*this, id);
    if (!session)
        return std::nullopt;
    return excerptOf(session->text()->attributedString());
}

} // namespace velto
