/*
 * Links the nearby service to what the user sees and to the live side that hosts and joins notes.
 * A request coming in becomes a prompt whose answer closure carries the user's choice back to the
 * service; a request going out is tracked by device id in m_asks until its reply. An accepted
 * offer and an accepted knock meet in joinFromNearby, which joins with the code received. Closures
 * given to the service hold a QPointer to this object and check it before using a member.
 */
#include "app/Live/NearbySharing.h"

#include "app/Live/AppLive.h"
#include "app/Model/Application.h"
#include "app/Model/Preferences.h"
#include "app/Model/WindowModel.h"

#include <QCoreApplication>
#include <QSettings>

namespace velto {

using namespace Qt::StringLiterals;

NearbySharing::NearbySharing(Application& app, AppLive& sharing)
    : m_app(app)
    , m_sharing(sharing)
{
}

void NearbySharing::start(const Factory& make, const QString& name, bool advertise)
{
    // stop() keeps m_service, so start() does nothing after it either. With an empty factory there
    // is no service, and knock() and offer() return at once.
    if (m_service || !make)
        return;
    QString deviceID = m_app.preferences().settings().value(deviceIDKey).toString();
    // The id is stored the first time, so other devices meet the same id on later runs.
    if (deviceID.isEmpty()) {
        deviceID = NearbyService::newDeviceID();
        m_app.preferences().store(deviceIDKey, deviceID);
    }
    std::unique_ptr<NearbyService> service = make(deviceID, name, advertise);
    const QPointer<NearbySharing> self(this);
    service->onDevices = [self](const QList<NearbyDevice>& devices) {
        // An unchanged list emits nothing, which spares listeners a needless update.
        if (self && devices != self->m_devices) {
            self->m_devices = devices;
            Q_EMIT self->devicesChanged();
        }
    };
    service->onOffer = [self](const QString& name, const QString& title, const QString& code,
                           NearbyService::OfferAnswer answer) {
        // Even with this object gone the other device gets an answer, a refusal, rather than being
        // left waiting.
        if (self)
            self->incomingOffer(name, title, code, std::move(answer));
        else
            answer(false);
    };
    service->onKnock = [self](const QString& name, NearbyService::KnockAnswer reply) {
        if (self)
            self->incomingKnock(name, std::move(reply));
        else
            reply(std::nullopt, std::nullopt);
    };
    // The callbacks are set before this call, so nothing the service reports once started is
    // missed.
    service->start();
    m_service = std::move(service);
}

void NearbySharing::stop()
{
    if (m_service)
        m_service->stop();
}

void NearbySharing::updateSharing()
{
    // Only the step between no hosted note and some is passed on: going from one hosted note to
    // two sends nothing.
    const bool sharing = !m_sharing.hosts().isEmpty();
    if (m_service && m_service->sharing() != sharing)
        m_service->update(std::nullopt, sharing);
}

void NearbySharing::incomingOffer(
    const QString& name, const QString& title, const QString& code, NearbyService::OfferAnswer answer)
{
    LivePrompt prompt;
    prompt.kind = LivePrompt::Kind::offer;
    prompt.name = name;
    prompt.title = title;
    prompt.code = code;
    const QPointer<NearbySharing> self(this);
    prompt.answer = [self, code, answer](bool accepted) {
        if (!accepted || !self) {
            answer(false);
            return;
        }
        // The other device hears "yes" only once joining has started here.
        self->m_app.windowRegistry().inFrontWindow([self, code, answer](RegisteredWindow& window) {
            // A join that fails to start also answers false, so the other device sees a refusal.
            answer(self && self->joinFromNearby(window, code));
        });
    };
    present(std::move(prompt));
}

void NearbySharing::incomingKnock(const QString& name, NearbyService::KnockAnswer reply)
{
    // Only a note the user can tell is the one is handed over: the one in
    // front, else the only one hosted.
    std::optional<QString> key;
    RegisteredWindow* front = m_app.windowRegistry().frontWindow();
    // With notes A and B hosted, B in front picks B, while an unhosted C in front picks none and
    // the knock is refused unseen. With only A hosted, C in front still picks A.
    if (const auto open = front ? front->openID() : std::nullopt; open && m_sharing.hosts().contains(*open))
        key = *open;
    else if (m_sharing.hosts().size() == 1)
        key = m_sharing.hosts().cbegin().key();
    if (!key) {
        reply(std::nullopt, std::nullopt);
        return;
    }
    LivePrompt prompt;
    prompt.kind = LivePrompt::Kind::knock;
    prompt.name = name;
    prompt.title = m_app.index().notes().value(*key).title;
    const QPointer<NearbySharing> self(this);
    prompt.answer = [self, key = *key, title = prompt.title, reply](bool accepted) {
        // Read now, so a link renewed meanwhile is the one sent.
        const std::optional<Invite> invite = self && accepted ? self->m_sharing.invite(key) : std::nullopt;
        // A refusal by the user, this object being gone and a note without an invite all send the
        // same empty reply.
        if (!invite) {
            reply(std::nullopt, std::nullopt);
            return;
        }
        reply(invite->code(), title);
    };
    present(std::move(prompt));
}

void NearbySharing::present(LivePrompt prompt)
{
    if (m_prompt) {
        // Called through a copy, because the call resets m_prompt and with it the closure stored
        // there. The older request is thereby refused before the new one takes its place.
        const auto answer = m_prompt->answer;
        answer(false);
    }
    const QUuid id = prompt.id;
    const QPointer<NearbySharing> self(this);
    // Answered at most once, and only while it is the one shown.
    prompt.answer = [self, id, answer = std::move(prompt.answer)](bool accepted) {
        // A second answer finds m_prompt empty or holding another id, and does nothing.
        if (!self || !self->m_prompt || self->m_prompt->id != id)
            return;
        // Clearing the prompt destroys this closure: keep what is still needed.
        const auto given = answer;
        // The raw pointer is a local like given: the captured self may go with the closure in the
        // reset below.
        NearbySharing* live = self.data();
        live->m_prompt.reset();
        Q_EMIT live->promptChanged();
        // Runs last, with m_prompt already empty, so a prompt presented as a result of this answer
        // is not cleared by it.
        if (given)
            given(accepted);
    };
    m_promptWindow = m_app.windowRegistry().frontWindow();
    m_prompt = std::move(prompt);
    Q_EMIT promptChanged();
    // Answering does not cancel this timer. The id check keeps one left over from an earlier
    // prompt from declining a later one.
    m_app.scheduler().after(NearbyService::timeout, this, [this, id] {
        if (m_prompt && m_prompt->id == id) {
            const auto answer = m_prompt->answer;
            answer(false);
        }
    });
}

bool NearbySharing::joinFromNearby(RegisteredWindow& window, const QString& code)
{
    WindowModel* model = m_app.windowRegistry().modelOf(window);
    const JoinResult result = m_sharing.join(code);
    if (result.failure) {
        window.showToast(
            Toast {.message = QCoreApplication::translate("velto::AppLive", "Couldn’t join the note. %1")
                                  .arg(*result.failure),
                .icon = u"exclamationmark.triangle"_s});
        return false;
    }
    // Without a model there is nothing to show the pending join in, yet the result is still true,
    // because the join itself has started.
    if (model) {
        model->setJoinPendingCode(result.code);
        if (result.openNow)
            model->openGuestNote(*result.openNow);
    }
    return true;
}

void NearbySharing::knock(const NearbyDevice& device, RegisteredWindow* from)
{
    // Only a request still under way blocks another; a device shown as declined can be asked again
    // at once.
    if (!m_service || (m_asks.contains(device.id) && m_asks.value(device.id) == NearbyState::asking))
        return;
    setAsk(device.id, NearbyState::asking);
    const QPointer<NearbySharing> self(this);
    // The window may close before the reply comes. The pointer is then null, and the join goes to
    // a front window instead.
    const QPointer<RegisteredWindow> window(from);
    m_service->ask(NearbyMessage::Knock {m_service->deviceID(), m_service->name()}, device.endpoint,
        [self, window, id = device.id](std::optional<NearbyMessage> reply) {
            if (!self)
                return;
            // No reply, a reply of another kind and an Accept without a code all end as declined,
            // since there is nothing to join with.
            const auto* accept = reply ? reply->as<NearbyMessage::Accept>() : nullptr;
            if (!accept || !accept->code) {
                self->askDeclined(id);
                return;
            }
            // Each call emits asksChanged, so listeners see joined once before the entry is
            // removed.
            self->setAsk(id, NearbyState::joined);
            self->setAsk(id, std::nullopt);
            const QString code = *accept->code;
            if (window) {
                self->joinFromNearby(*window, code);
                return;
            }
            self->m_app.windowRegistry().inFrontWindow([self, code](RegisteredWindow& front) {
                if (self)
                    self->joinFromNearby(front, code);
            });
        });
}

void NearbySharing::offer(const QString& id, const NearbyDevice& device)
{
    const std::optional<Invite> invite = m_sharing.invite(id);
    // The invite alone is not enough: the note must also be among the hosted ones. Returning here
    // leaves m_asks untouched.
    if (!m_service || !invite || !m_sharing.hosts().contains(id))
        return;
    if (m_asks.contains(device.id) && m_asks.value(device.id) == NearbyState::asking)
        return;
    setAsk(device.id, NearbyState::asking);
    const QPointer<NearbySharing> self(this);
    const QString title = m_app.index().notes().value(id).title;
    m_service->ask(NearbyMessage::Offer {m_service->deviceID(), m_service->name(), title, invite->code()},
        device.endpoint, [self, deviceID = device.id](std::optional<NearbyMessage> reply) {
            if (!self)
                return;
            // Unlike in knock(), joined stays in m_asks. It does not block a later offer, which
            // sets the entry back to asking.
            if (reply && reply->as<NearbyMessage::Accept>())
                self->setAsk(deviceID, NearbyState::joined);
            else
                self->askDeclined(deviceID);
        });
}

void NearbySharing::setAsk(const QString& id, std::optional<NearbyState> state)
{
    // No entry and no state are the same thing here, so clearing a device that has no entry emits
    // nothing.
    const std::optional<NearbyState> old
        = m_asks.contains(id) ? std::optional(m_asks.value(id)) : std::nullopt;
    if (old == state)
        return;
    if (state)
        m_asks.insert(id, *state);
    else
        m_asks.remove(id);
    Q_EMIT asksChanged();
}

void NearbySharing::askDeclined(const QString& id)
{
    setAsk(id, NearbyState::declined);
    // A request started meanwhile keeps its state.
    m_app.scheduler().after(declinedDelay, this, [this, id] {
        if (m_asks.contains(id) && m_asks.value(id) == NearbyState::declined)
            setAsk(id, std::nullopt);
    });
}

} // namespace velto
