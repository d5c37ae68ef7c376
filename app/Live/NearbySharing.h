#pragma once

#include "app/Model/LivePrompt.h"
#include "app/Model/NearbyState.h"
#include "app/Model/RegisteredWindow.h"
#include "core/NearbyService.h"

#include <QHash>
#include <QLatin1StringView>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velto {

class Application;
class AppLive;

// Sharing with devices nearby: announcing this device, the devices found,
// offering a hosted note to one and knocking on one that shares, and the
// one request from another device shown to the user at a time. Hosting and
// joining stay with the live side it is given. Main thread only.
class NearbySharing final : public QObject {
    Q_OBJECT

public:
    using Factory = std::function<std::unique_ptr<NearbyService>(
        const QString& deviceID, const QString& name, bool advertise)>;

    // A declined or failed request shows as such this long.
    static constexpr double declinedDelay = 1.4;
    static constexpr QLatin1StringView deviceIDKey {"nearbyDeviceID"};

    NearbySharing(Application& app, AppLive& sharing);

    // Makes and starts the service under this installation's kept device id;
    // once.
    void start(const Factory& make, const QString& name, bool advertise);
    void stop();
    // Tells nearby devices whether a note is hosted here.
    void updateSharing();

    NearbyService* service() const { return m_service.get(); }
    const QList<NearbyDevice>& devices() const { return m_devices; }
    // Where a request to each device stands, by device id.
    const QHash<QString, NearbyState>& asks() const { return m_asks; }
    // The one request shown to the user, and the window showing it.
    const std::optional<LivePrompt>& prompt() const { return m_prompt; }
    RegisteredWindow* promptWindow() const { return m_promptWindow.data(); }
    // Shows the prompt, declining the one shown; it declines itself after
    // NearbyService::timeout.
    void present(LivePrompt prompt);
    // Asks a sharing device to let this user in, from the window.
    void knock(const NearbyDevice& device, RegisteredWindow* from);
    // Offers a hosted note to the device.
    void offer(const QString& id, const NearbyDevice& device);

Q_SIGNALS:
    void devicesChanged();
    void asksChanged();
    void promptChanged();

private:
    void incomingOffer(
        const QString& name, const QString& title, const QString& code, NearbyService::OfferAnswer answer);
    void incomingKnock(const QString& name, NearbyService::KnockAnswer reply);
    // Joins the invite code from a nearby request in the window; whether it
    // started, the reason told there when not.
    bool joinFromNearby(RegisteredWindow& window, const QString& code);
    void setAsk(const QString& id, std::optional<NearbyState> state);
    void askDeclined(const QString& id);

    Application& m_app;
    AppLive& m_sharing;
    std::unique_ptr<NearbyService> m_service;
    QList<NearbyDevice> m_devices;
    QHash<QString, NearbyState> m_asks;
    std::optional<LivePrompt> m_prompt;
    QPointer<RegisteredWindow> m_promptWindow;
};

} // namespace velto
