#pragma once

#include "NoPictures.h"

#include "app/Editor/EditorController.h"
#include "app/Shell/AppShell.h"
#include "app/Shell/NotePanels.h"

namespace velto::test {

// What a note window is made of, as the application makes it: the real
// editor, the gallery (its cards drawn without thumbnails) and the side panels.
inline AppShell::Setup windowParts(Scheduler& scheduler)
{
    AppShell::Setup setup;
    setup.editor = [&scheduler](SpellChecker& checker, const Styler::AttachmentFactory& cells) {
        return std::make_unique<EditorController>(scheduler, checker, cells);
    };
    setup.gallery = [](WindowModel& model, NotePreview&) {
        auto* gallery = new GalleryView(model);
        gallery->setPictures(std::make_unique<NoPictures>());
        return gallery;
    };
    setup.panel = NotePanels::make;
    return setup;
}

} // namespace velto::test
