#include "core/NoteTextStorage.h"

#include "core/SemanticAttrs.h"
#include "core/Styler.h"

#include <utility>

namespace velto {

NoteTextStorage::NoteTextStorage(const AttributedString& text)
{
    replaceCharacters({0, 0}, text);
}

void NoteTextStorage::registerClient(Client& client)
{
    m_changeClients.add(&client);
    TextStorage::registerClient(client);
}

void NoteTextStorage::unregisterClient(Client& client)
{
    m_changeClients.remove(&client);
    TextStorage::unregisterClient(client);
}

void NoteTextStorage::applyRemote(const Delta& change)
{
    const bool wasRemote = std::exchange(isApplyingRemote, true);
    const Delta* outer = std::exchange(m_remoteChange, &change);
    change.apply(*this);
    m_remoteChange = outer;
    isApplyingRemote = wasRemote;
}

void NoteTextStorage::showWith(const Styler::AttachmentFactory& cells)
{
    const bool had = bool(attachmentCells);
    attachmentCells = cells;
    if (had || !cells || !string().contains(QChar(Codec::objectUnit)))
        return;
    const bool wasRemote = std::exchange(isApplyingRemote, true);
    beginEditing();
    Styler::restyleAll(*this, attachmentDirectory, attachmentCells);
    endEditing();
    isApplyingRemote = wasRemote;
}

void NoteTextStorage::processEditing()
{
    if (!m_changeClients.isEmpty() && !isApplyingRemote && editedRange().isFound()) {
        if (const std::optional<Delta> delta = captureDelta())
            m_changeClients.forEach([&](Client& client) { client.changed(*delta); });
    }
    if (editedMask() & (Edit::characters | Edit::attributes)) {
        const TextRange edited = editedRange();
        Styler::restyle(
            *this, isStyled ? TextRange {edited.location, 0} : edited, attachmentDirectory, attachmentCells);
    }
    TextStorage::processEditing();
}

std::optional<Delta> NoteTextStorage::captureDelta() const
{
    const TextRange edited = editedRange();
    const qsizetype length = this->length();
    const qsizetype start = std::clamp<qsizetype>(edited.location, 0, length);
    const qsizetype count = std::max<qsizetype>(std::min(length - start, edited.length), 0);

    Delta delta;
    delta.push(DeltaOp::retain(start));
    if (editedMask() & Edit::characters) {
        delta.push(DeltaOp::remove(std::max<qsizetype>(edited.length - changeInLength(), 0)));
        for (const AttributedString::Run& run : runs({start, count}))
            delta.push(DeltaOp::insert(string().mid(run.range.location, run.range.length),
                                       SemanticAttrs::compact(run.attributes)));
    } else {
        for (const AttributedString::Run& run : runs({start, count}))
            delta.push(DeltaOp::retain(run.range.length, SemanticAttrs::full(run.attributes)));
    }
    delta = delta.chopped();
    if (delta.isEmpty())
        return std::nullopt;
    return delta;
}

} // namespace velto
