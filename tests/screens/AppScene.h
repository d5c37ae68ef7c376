#pragma once

#include "app/Model/Application.h"
#include "app/Model/Preferences.h"
#include "app/Shell/AppShell.h"
#include "app/Shell/FileOpenQueue.h"
#include "app/Shell/NoteWindow.h"
#include "app/Views/Previews/NotePreview.h"
#include "platform/DnsSd.h"
#include "platform/Scheduler.h"

#include <QImage>
#include <QTemporaryDir>

#include <memory>

namespace velto {
class GalleryView;
}

namespace velto::screens {

// The whole application over sample notes in a folder of its own, in the
// interface's language: a note window with its menu bar, the real gallery
// with its thumbnails, the note editor and the settings. One note holds a
// title, lists and a picture.
struct AppScene {
    AppScene();
    ~AppScene();

    WindowModel& model() const;
    GalleryView& gallery() const;
    // Runs the background work and what it hands back.
    void settle();
    // The whole window as its backing store holds it, at two pixels a point,
    // its thumbnails and pictures drawn.
    QImage grab();

    // The appearance the picture is drawn in, kept over the application's start.
    struct KeepAppearance {
        const bool dark;
        KeepAppearance();
        ~KeepAppearance();
    } appearance;
    QTemporaryDir folder;
    QDateTime clock;
    ManualScheduler scheduler;
    InMemoryDnsSd dnsSd {scheduler};
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<Application> app;
    FileOpenQueue files {scheduler};
    ManualScheduler previewClock;
    std::unique_ptr<NotePreview> renderer;
    std::unique_ptr<AppShell> shell;
    NoteWindow* window = nullptr;
    // The note with a title, lists and a picture.
    QString pictureNote;
    QStringList folders;
};

} // namespace velto::screens
