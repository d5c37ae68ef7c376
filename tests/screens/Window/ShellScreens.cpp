/*
 * Draws the detail view and the root view in a range of states. Each screen hands a callback to
 * one helper, which builds a sample app, a window model and the views afresh, lets the callback
 * change them and grabs the root at a fixed size. Because everything lives on the helper's stack,
 * notes, roles and selections set by one screen do not reach the next. The callbacks work through
 * the model, the app's index or the root itself, so the views take in each change as they would in
 * use.
 */
#include "SampleApp.h"
#include "Screens.h"

#include "app/Editor/ObjectCell.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/Motion.h"
#include "app/Model/Application.h"
#include "app/Model/Preferences.h"
#include "app/Model/WindowModel.h"
#include "app/Shell/AppShell.h"
#include "app/Views/Previews/NotePreview.h"
#include "app/Views/Share/ShareSheets.h"
#include "app/Views/Window/DetailView.h"
#include "app/Views/Window/RootView.h"
#include "platform/DnsSd.h"
#include "platform/Scheduler.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velto::screens {
namespace {

// A window's root over its detail view, 1040 by 720, showing `arrange`'s state.
QImage window(const std::function<void(SampleApp&, WindowModel&, RootView&)>& arrange)
{
    SampleApp sample;
    WindowModel model(*sample.app, WindowSeed(), AppShell::blankEditor());
    // Work queued while the app and the model were built runs here, before there are views. It is
    // not run again after `arrange`.
    sample.scheduler.runPending();
    DetailView::Parts parts;
    // Every panel is the same label of fixed size, whichever one is asked for, so the picture
    // shows where the detail view puts a panel and not what is in it.
    parts.panel = [](WindowModel&, NotePanel) {
        auto* content = new QLabel(u"Side panel"_s);
        content->setFixedSize(300, 160);
        content->setAlignment(Qt::AlignCenter);
        return content;
    };
    KitServices kit {sample.scheduler};
    // Locals are destroyed in reverse order, so the sheets and the root go before the kit, the
    // model and the sample they were given. Keep the declarations in this order.
    RootView root(model, {}, new DetailView(model, parts), kit);
    stillMotion().attach(&root);
    ShareSheets shares(model, nullptr, root, {});
    root.resize(1040, 720);
    // Reduced motion covers only the callback, so that what it opens arrives at once. A callback
    // that returned early would still get it switched off.
    screens::reduceMotion(true);
    arrange(sample, model, root);
    screens::reduceMotion(false);
    return grab(root, root.size());
}

QString firstNote(SampleApp& sample)
{
    // Takes the last entry of the recent notes, which must not be empty: last() needs an element.
    return sample.app->index().recentNotes().last().id;
}

} // namespace

VELTO_SCREEN(detail_gallery_state)
{
    return window([](SampleApp&, WindowModel& model, RootView&) { model.closeNote(); });
}

VELTO_SCREEN(detail_note_state)
{
    return window([](SampleApp& sample, WindowModel& model, RootView&) {
        model.open(firstNote(sample));
        model.commands().togglePin(firstNote(sample));
    });
}

VELTO_SCREEN(detail_trashed_live_panel)
{
    return window([](SampleApp& sample, WindowModel& model, RootView&) {
        // The id is looked up once, so that every later step acts on the same note even as the
        // index changes.
        const QString id = firstNote(sample);
        model.open(id);
        sample.app->index().setSharedIDs({id});
        model.togglePanel(NotePanel::format);
        // Marked as deleted last, when the note is already open with its panel, so the view has to
        // follow the change while showing it.
        sample.app->index().modifyNotes([&](auto& notes) { notes[id].deleted = sample.clock; });
    });
}

VELTO_SCREEN(root_toast_and_drop)
{
    return window([](SampleApp&, WindowModel& model, RootView& root) {
        // Shown, so that the toast comes in (at once: motion is reduced).
        root.show();
        model.showToast(u"Note moved to Recently Deleted"_s, u"Undo"_s);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(u"/tmp/a.md"_s)});
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // sendEvent() delivers before it returns, so the data and the event may live on the stack.
        // No leave or drop follows, which keeps the root in the middle of a drag for the grab.
        QCoreApplication::sendEvent(&root, &enter);
    });
}

VELTO_SCREEN(root_dialog)
{
    return window([](SampleApp&, WindowModel& model, RootView&) {
        model.confirm(u"Something went wrong"_s, u"Notes could not be opened: disk I/O error"_s, u"OK"_s,
            false, false, [] {});
    });
}

VELTO_SCREEN(root_join_sheet)
{
    return window([](SampleApp&, WindowModel& model, RootView&) { model.setJoinSheetShown(true); });
}

VELTO_SCREEN(root_export_sheet)
{
    return window([](SampleApp& sample, WindowModel& model, RootView&) {
        // requestNote() is given no id, so the selection is set up before it is called.
        model.selection().setSelectedID(firstNote(sample));
        model.selection().setShown(true);
        model.exporter().requestNote();
    });
}

} // namespace velto::screens

namespace velto::screens {

VELTO_SCREEN(detail_view_only_with_people)
{
    return window([](SampleApp& sample, WindowModel& model, RootView&) {
        // This one id keys the guest note, the role and the list of people, and is what open()
        // gets. The three must agree, and all are in place before the note opens.
        const QString joined = u"live:CODE"_s;
        NoteMeta note;
        note.id = joined;
        note.title = u"Offsite agenda"_s;
        note.modified = sample.clock;
        note.created = sample.clock;
        sample.app->index().setGuestNotes({{joined, note}});
        // Matches the role of the "me" entry in the list of people below.
        sample.app->index().setGuestRoles({{joined, PeerRole::viewer}});
        // Ids and names are read as Latin-1, one byte to a character, so a name with other letters
        // would come out garbled.
        const auto peer = [](const char* id, const char* name, qint64 colour, PeerRole role) {
            return Peer {QString::fromLatin1(id), QString::fromLatin1(name), colour, role};
        };
        sample.app->index().setPeerLists({{joined,
            {peer("host", "Sam Okafor", 0x2E6DC2, PeerRole::host),
                peer("me", "Maya Haddad", 0xBF651B, PeerRole::viewer),
                peer("lee", "Lee Park", 0x3C8750, PeerRole::editor)}}});
        model.open(joined);
    });
}

} // namespace velto::screens
