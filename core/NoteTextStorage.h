#pragma once

#include "core/Delta.h"
#include "platform/TextStorage.h"

#include <functional>
#include <optional>

namespace velto {

// The text of one note editor or live mirror. Every batch of edits is handed
// to onChange as a change, before the batch is restyled, and then the edited
// paragraphs are restyled with this note's attachment folder.
class NoteTextStorage : public TextStorage {
public:
    NoteTextStorage() = default;

    std::function<void(const Delta&)> onChange;
    // Set while a change from elsewhere is applied, so it is not echoed back.
    bool isApplyingRemote = false;
    std::optional<QString> attachmentDirectory;

    // The characters, read without copying.
    const QString& fastString() const { return string(); }
    const QString& plainCharacters() const { return string(); }

protected:
    void processEditing() override;

private:
    std::optional<Delta> captureDelta() const;
};

} // namespace velto
