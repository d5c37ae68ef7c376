#include "app/Shell/NotePanels.h"

#include "app/Editor/FormatPanel.h"
#include "app/Live/AppLive.h"
#include "app/Model/AppCore.h"
#include "app/Model/AppModel.h"
#include "app/Model/Preferences.h"
#include "core/LiveSession.h"

namespace velto::NotePanels {

namespace {

AppLive* liveOf(const AppModel& model)
{
    return dynamic_cast<AppLive*>(model.core().liveSharing());
}

} // namespace

QWidget* make(AppModel& model, NotePanel panel)
{
    switch (panel) {
    case NotePanel::format:
        if (EditorController* editor = model.editor().controller())
            return new FormatPanel(*editor);
        return nullptr;
    case NotePanel::share:
        return sharePanel(model);
    }
    return nullptr;
}

ShareState shareState(const AppModel& model)
{
    ShareState state;
    if (const std::shared_ptr<LiveSession> session = model.live())
        state.session = ShareState::Session {session->state(), session->me().id};
    state.role = model.liveRole();
    // Only a hosted note hands out its invite.
    if (state.role == PeerRole::host)
        state.invite = model.liveInvite();
    state.peers = model.livePeers();
    state.stayAwake = model.core().preferences().stayAwakeWhileSharing();
    if (const AppLive* live = liveOf(model)) {
        state.newcomerRole = live->newcomerRole();
        state.nearby = live->nearbyDevices();
        state.nearbyAsk = live->nearbyAsk();
    }
    return state;
}

ShareActions shareActions(AppModel& model)
{
    const QPointer<AppModel> window(&model);
    auto on = [window](auto action) {
        return [window, action](auto&&... values) {
            if (window)
                action(*window, values...);
        };
    };
    ShareActions actions;
    actions.startSharing = on([](AppModel& m) { m.startSharing(); });
    actions.stopLive = on([](AppModel& m, bool announce) { m.stopLive(announce); });
    actions.makeNewLink = on([](AppModel& m) { m.makeNewLink(); });
    actions.showQR = on([](AppModel& m, const QString& link) { m.setQrLink(link); });
    actions.offer = on([](AppModel& m, const NearbyDevice& device) { m.offer(device); });
    actions.setNewcomerRole = on([](AppModel& m, PeerRole role) {
        if (AppLive* live = liveOf(m))
            live->setNewcomerRole(role);
    });
    actions.setStayAwake
        = on([](AppModel& m, bool stay) { m.core().preferences().setStayAwakeWhileSharing(stay); });
    actions.people.toggleRole = on([](AppModel& m, const QString& peer) { m.togglePersonRole(peer); });
    actions.people.remove = on([](AppModel& m, const QString& peer) { m.removePerson(peer); });
    return actions;
}

SharePopover* sharePanel(AppModel& model)
{
    auto* panel = new SharePopover(shareActions(model));
    const QPointer<AppModel> window(&model);
    const auto refresh = [panel, window] {
        if (window && panel->state() != shareState(*window))
            panel->setState(shareState(*window));
    };
    refresh();
    // Whatever the panel reads may change: the open note, its session and
    // people, the invite once the endpoint is bound, roles and preferences.
    AppCore& core = model.core();
    QObject::connect(&model, &AppModel::openIDChanged, panel, refresh);
    for (auto signal : {&AppCore::sharedIDsChanged, &AppCore::peerListsChanged, &AppCore::guestNotesChanged,
             &AppCore::guestRolesChanged})
        QObject::connect(&core, signal, panel, refresh);
    QObject::connect(&core.preferences(), &Preferences::stayAwakeWhileSharingChanged, panel, refresh);
    if (AppLive* live = liveOf(model)) {
        for (auto signal : {&AppLive::invitesChanged, &AppLive::readyChanged, &AppLive::newcomerRoleChanged,
                 &AppLive::nearbyDevicesChanged, &AppLive::nearbyAskChanged})
            QObject::connect(live, signal, panel, refresh);
    }
    return panel;
}

JoinSheet::Outcome join(AppModel& model, const QString& link)
{
    LiveSharing* live = model.core().liveSharing();
    if (!live)
        return {std::nullopt, std::nullopt, velto::AppLive::tr("Live sharing is not available.")};
    const JoinResult result = live->join(link);
    if (result.failure)
        return {std::nullopt, std::nullopt, *result.failure};
    return {result.code, result.openNow, QString()};
}

} // namespace velto::NotePanels
