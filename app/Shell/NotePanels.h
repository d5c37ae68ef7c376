#pragma once

#include "app/Model/WindowTypes.h"
#include "app/Views/Share/ShareViews.h"

#include <QString>

class QWidget;

namespace velto {

class AppLive;
class WindowModel;
class EditorController;

// The open note's side panels and joining from a window, bound to the
// window's model, its editor and the live side of the application object
// (none where live sharing is not built).
namespace NotePanels {

// The content of a side panel: the format panel over the window's editor,
// or the share panel. None for a format panel when the editor has no controls.
QWidget* make(WindowModel& model, AppLive* live, EditorController* editor, NotePanel panel);

// The share panel of the window's open note; it follows the model and the
// live side until it is deleted.
SharePopover* sharePanel(WindowModel& model, AppLive* live);
// What the share panel shows for the window's open note now.
ShareState shareState(const WindowModel& model, const AppLive* live);
ShareActions shareActions(WindowModel& model, AppLive* live);

// Joins the note of an invite link or code for the window: the code that is
// now waited for (and the guest note to open now), or why it failed.
JoinSheet::Outcome join(WindowModel& model, AppLive* live, const QString& link);

} // namespace NotePanels

} // namespace velto
