#pragma once

#include "app/Engine/EditingEngine.h"
#include "app/Model/OpenNote.h"
#include "core/Codec.h"
#include "platform/Scheduler.h"
#include "support/NoteTextEdits.h"

#include <memory>

namespace velto::test {

// Has the engine edit a text the test owns, made as a view's own scratch
// text is (long edits styled at their ends first, undo on the test's clock),
// so that the test may change it as its owner does.
inline std::shared_ptr<NoteTextStorage> ownText(EditingEngine& engine, Scheduler& scheduler)
{
    std::shared_ptr<NoteTextStorage> text = noteText();
    text->setStylingLimit(OpenNote::restyleSlice, OpenNote::editStyledEnds);
    text->replaceAll(Codec::attributed(RichDocument::empty()), {TextStorage::Change::Kind::reloaded});
    auto undo = std::make_shared<EditUndoManager>();
    undo->setClock([&scheduler] { return scheduler.now(); });
    engine.attach({text, undo});
    return text;
}

} // namespace velto::test
