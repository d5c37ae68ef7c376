#pragma once

#include "core/Delta.h"
#include "core/Styler.h"
#include "platform/TextStorage.h"

#include <optional>

namespace velto {

// The text of one open note, or of a live note as a guest was welcomed with
// it. Every batch of edits is handed to the clients as a change, before the
// batch is restyled, and then the edited paragraphs are restyled with this
// note's attachment folder and cells.
class NoteTextStorage : public TextStorage {
public:
    class Client : public TextStorage::Client {
    public:
        // Not called for changes applied from elsewhere (isApplyingRemote).
        virtual void changed(const Delta& change) = 0;
        void editsProcessed(TextStorage&) override { }
    };

    NoteTextStorage() = default;
    explicit NoteTextStorage(const AttributedString& text);

    using TextStorage::registerClient;
    using TextStorage::unregisterClient;
    // Such a client hears of both the change and the processed batch.
    void registerClient(Client& client);
    void unregisterClient(Client& client);

    // Set while a change from elsewhere is applied, so it is not echoed back.
    bool isApplyingRemote = false;
    // Applies a change made elsewhere as one batch that is not echoed back;
    // while it is processed, remoteChange() names it, so whoever keeps a
    // place in the text moves it by the change itself.
    void applyRemote(const Delta& change);
    const Delta* remoteChange() const { return m_remoteChange; }
    // The editor whose edit group is open, when one is: another editor on
    // the same text moves its selection over the edit.
    const void* editor = nullptr;
    // Set while text styled elsewhere in its whole context goes in: only the
    // paragraph where it meets the text already here is styled again.
    bool isStyled = false;
    std::optional<QString> attachmentDirectory;
    // What draws this text's objects: set by whoever shows the text.
    Styler::AttachmentFactory attachmentCells;
    // Sets the cells of a text that may have been styled without any (one
    // made by a live session, say): its objects get theirs at once, as no
    // change to tell the clients of.
    void showWith(const Styler::AttachmentFactory& cells);

protected:
    void processEditing() override;

private:
    std::optional<Delta> captureDelta() const;

    ClientList<Client> m_changeClients;
    const Delta* m_remoteChange = nullptr;
};

} // namespace velto
