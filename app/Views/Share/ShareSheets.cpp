/*
 * Keeps a window's join sheet, QR sheet and prompt card in step with the model and the live
 * service. Signals from both lead to functions that compare what should show with what the overlay
 * host holds, so repeated calls do no harm to an open join sheet or prompt card. The sheets'
 * callbacks change the model, and its signals then bring the overlays up to date.
 */
#include "app/Views/Share/ShareSheets.h"

#include "app/Kit/VeltoTextField.h"
#include "app/Live/AppLive.h"
#include "app/Model/WindowModel.h"
#include "app/Views/Share/PromptCard.h"

namespace velto {

ShareSheets::ShareSheets(WindowModel& model, AppLive* live, OverlayHost& host, Join join, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_live(live)
    , m_host(host)
    , m_join(std::move(join))
{
    connect(&model, &WindowModel::joinSheetShownChanged, this, &ShareSheets::showJoinSheet);
    connect(&model, &WindowModel::joinPendingCodeChanged, this, &ShareSheets::showJoinSheet);
    connect(&model, &WindowModel::qrLinkChanged, this, &ShareSheets::showQRSheet);
    if (live) {
        connect(live, &AppLive::waitingJoinsChanged, this, &ShareSheets::showJoinSheet);
        connect(live, &AppLive::networkReachableChanged, this, &ShareSheets::showJoinSheet);
        connect(live, &AppLive::nearbyDevicesChanged, this, &ShareSheets::showJoinSheet);
        connect(live, &AppLive::nearbyAskChanged, this, &ShareSheets::showJoinSheet);
    }
    // Signals report later changes only, so what is already set is shown here.
    showJoinSheet();
    showQRSheet();
    followPrompts();
}

void ShareSheets::openInvite(const QUrl& link)
{
    // The change signal runs showJoinSheet() before this call returns, so a sheet that was closed
    // exists by the lookup below.
    m_model.setJoinSheetShown(true);
    // As if the link were pasted into the sheet and joined: the guest note
    // opens when it is online, and a refusal shows in the sheet.
    if (auto* sheet = qobject_cast<JoinSheet*>(m_host.overlay(OverlayHost::Layer::joinSheet))) {
        sheet->field()->setText(link.toString());
        sheet->join();
    }
}

void ShareSheets::showJoinSheet()
{
    auto* sheet = qobject_cast<JoinSheet*>(m_host.overlay(OverlayHost::Layer::joinSheet));
    if (!m_model.joinSheetShown()) {
        m_host.setOverlay(OverlayHost::Layer::joinSheet, nullptr);
        return;
    }
    // An open sheet is kept and just given new state, so a signal from live does not lose the
    // typed text. The focus is set on creation alone, for the same reason.
    if (!sheet) {
        WindowModel* model = &m_model;
        JoinSheet::Actions actions;
        actions.join = [this, model](const QString& link) {
            if (!m_join)
                return JoinSheet::Outcome {
                    std::nullopt, std::nullopt, ShareText::tr("That doesn’t look like a Velto invite link.")};
            return m_join(*model, m_live, link);
        };
        actions.setPendingCode
            = [model](const std::optional<QString>& code) { model->setJoinPendingCode(code); };
        actions.close = [model] { model->closeJoin(); };
        actions.openGuestNote = [model](const QString& key) { model->openGuestNote(key); };
        actions.leaveNote = [model](const QString& key) { model->leaveNote(key); };
        actions.knock = [live = m_live, model](const NearbyDevice& device) {
            if (live)
                live->knock(device, model);
        };
        sheet = new JoinSheet(actions);
        m_host.setOverlay(OverlayHost::Layer::joinSheet, sheet);
        sheet->field()->setFocus();
    }
    // Filled anew each time; without live, everything but the pending code keeps its default.
    JoinSheet::State state;
    state.pendingCode = m_model.joinPendingCode();
    if (const AppLive* live = m_live) {
        for (const WaitingJoin& waiting : live->waitingJoins())
            state.waiting.append({waiting.id, waiting.owner});
        state.networkReachable = live->networkReachable();
        state.nearby = live->nearbyDevices();
        state.nearbyAsk = live->nearbyAsk();
    }
    sheet->setState(state);
}

void ShareSheets::showQRSheet()
{
    const std::optional<QString>& link = m_model.qrLink();
    if (!link) {
        m_host.setOverlay(OverlayHost::Layer::qrSheet, nullptr);
        return;
    }
    WindowModel* model = &m_model;
    // A QRSheet takes its link once, so a changed link needs a new sheet. Closing clears the link
    // in the model, which leads back here and can remove the sheet while its close callback is
    // still running.
    m_host.setOverlay(OverlayHost::Layer::qrSheet, new QRSheet(*link, [model] { model->setQrLink(std::nullopt); }));
}

void ShareSheets::followPrompts()
{
    AppLive* live = m_live;
    if (!live)
        return;
    WindowModel* window = &m_model;
    // The card of the current prompt stays as it is. A card for another prompt leaves, and a
    // prompt that belongs to this window gets a new card, so going from one prompt to the next
    // does both. When the prompt is in another window, the old card leaves and none follows.
    const auto update = [this, window, live] {
        const std::optional<LivePrompt>& prompt = live->prompt();
        const bool here = prompt && live->promptWindow() == window;
        auto* card = qobject_cast<PromptCard*>(m_host.overlay(OverlayHost::Layer::promptCard));
        if (card && here && card->prompt().id == prompt->id)
            return;
        if (card) {
            // Taken out rather than cleared, so that leave() can still run on the card while its
            // layer is free for the next one.
            m_host.takeOverlay(OverlayHost::Layer::promptCard);
            card->leave();
        }
        if (here)
            m_host.setOverlay(OverlayHost::Layer::promptCard, new PromptCard(*prompt));
    };
    connect(live, &AppLive::promptChanged, this, update);
    update();
}

} // namespace velto
