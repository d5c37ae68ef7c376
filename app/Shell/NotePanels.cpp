/*
 * Builds the format and share panels and turns the result of joining a link into the join sheet's
 * outcome. The share panel runs in a loop: shareState() gathers the model, the live side and the
 * preferences into one value, shareActions() supplies the callbacks that act on those sources, and
 * their signals make sharePanel() gather the value again. The live side may be null, so it is
 * checked before each use.
 */
#include "app/Shell/NotePanels.h"

#include "app/Editor/FormatPanel.h"
#include "app/Live/AppLive.h"
#include "app/Model/Application.h"
#include "app/Model/Preferences.h"
#include "app/Model/WindowModel.h"
#include "core/LiveSession.h"

namespace velto::NotePanels {

QWidget* make(WindowModel& model, AppLive* live, EditorController* editor, NotePanel panel)
{
    switch (panel) {
    case NotePanel::format:
        if (editor)
            return new FormatPanel(*editor);
        return nullptr;
    case NotePanel::share:
        return sharePanel(model, live);
    }
    return nullptr;
}

ShareState shareState(const WindowModel& model, const AppLive* live)
{
    ShareState state;
    if (const std::shared_ptr<LiveSession> session = model.live())
        state.session = ShareState::Session {session->state(), session->me().id};
    state.role = model.liveRole();
    // Only a hosted note hands out its invite.
    if (state.role == PeerRole::host)
        state.invite = model.liveInvite();
    state.peers = model.livePeers();
    state.stayAwake = model.app().preferences().stayAwakeWhileSharing();
    // Without a live side these three fields keep the defaults of ShareState.
    if (live) {
        state.newcomerRole = live->newcomerRole();
        state.nearby = live->nearbyDevices();
        state.nearbyAsk = live->nearbyAsk();
    }
    return state;
}

ShareActions shareActions(WindowModel& model, AppLive* live)
{
    // The callbacks hold the model weakly, so one that fires after the model is gone does nothing.
    // live is captured as a plain pointer and must outlive them.
    const QPointer<WindowModel> window(&model);
    // Puts the model in front of the values the panel sends: toggleRole called with a peer becomes
    // action(model, peer).
    auto on = [window](auto action) {
        return [window, action](auto&&... values) {
            if (window)
                action(*window, values...);
        };
    };
    ShareActions actions;
    actions.startSharing = on([](WindowModel& m) { m.startSharing(); });
    actions.stopLive = on([](WindowModel& m, bool announce) { m.stopLive(announce); });
    actions.makeNewLink = on([](WindowModel& m) { m.makeNewLink(); });
    actions.showQR = on([](WindowModel& m, const QString& link) { m.setQrLink(link); });
    actions.offer = on([](WindowModel& m, const NearbyDevice& device) { m.offer(device); });
    actions.setNewcomerRole = on([live](WindowModel&, PeerRole role) {
        if (live)
            live->setNewcomerRole(role);
    });
    actions.setStayAwake
        = on([](WindowModel& m, bool stay) { m.app().preferences().setStayAwakeWhileSharing(stay); });
    actions.people.toggleRole = on([](WindowModel& m, const QString& peer) { m.togglePersonRole(peer); });
    actions.people.remove = on([](WindowModel& m, const QString& peer) { m.removePerson(peer); });
    return actions;
}

SharePopover* sharePanel(WindowModel& model, AppLive* live)
{
    auto* panel = new SharePopover(shareActions(model, live));
    const QPointer<WindowModel> window(&model);
    // Several signals can follow one change, so the panel is only set when the gathered state
    // differs from what it shows.
    const auto refresh = [panel, window, live] {
        if (window && panel->state() != shareState(*window, live))
            panel->setState(shareState(*window, live));
    };
    // Fills the panel at once; otherwise it would wait for the first signal.
    refresh();
    // Whatever the panel reads may change: the open note, its session and
    // people, the invite once the endpoint is bound, roles and preferences.
    Application& app = model.app();
    // The panel is the context object of every connection here, so deleting it ends them and
    // refresh is not called with a dangling panel.
    QObject::connect(&model, &WindowModel::openIDChanged, panel, refresh);
    // The braced list compiles only while its signals share one member pointer type; a signal with
    // other parameters needs its own connect().
    for (auto signal : {&NoteIndex::sharedIDsChanged, &NoteIndex::peerListsChanged,
             &NoteIndex::guestNotesChanged, &NoteIndex::guestRolesChanged})
        QObject::connect(&app.index(), signal, panel, refresh);
    QObject::connect(&app.preferences(), &Preferences::stayAwakeWhileSharingChanged, panel, refresh);
    if (live) {
        for (auto signal : {&AppLive::invitesChanged, &AppLive::readyChanged, &AppLive::newcomerRoleChanged,
                 &AppLive::nearbyDevicesChanged, &AppLive::nearbyAskChanged})
            QObject::connect(live, signal, panel, refresh);
    }
    return panel;
}

JoinSheet::Outcome join(WindowModel&, AppLive* live, const QString& link)
{
    if (!live)
        return {std::nullopt, std::nullopt, velto::AppLive::tr("Live sharing is not available.")};
    // A failure returns only its text, with the first two values empty; a success returns the code
    // and openNow with an empty text.
    const JoinResult result = live->join(link);
    if (result.failure)
        return {std::nullopt, std::nullopt, *result.failure};
    return {result.code, result.openNow, QString()};
}

} // namespace velto::NotePanels
