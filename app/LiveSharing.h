#pragma once

namespace velto {

// The live-sharing side of the application object: hosted and joined notes,
// the peer network and nearby devices.
class LiveSharing {
public:
    virtual ~LiveSharing() = default;
    // Announces this device to nearby devices and answers their offers and knocks.
    virtual void startNearby() = 0;
    // Builds the peer network and the live client, restores hosted and joined notes.
    virtual void startLive() = 0;
    // At quit: hosted notes go offline, joined notes disconnect, the keep-awake
    // hold is released and the peer network stops, waiting for it at most 0.6 s.
    virtual void stopForQuit() = 0;
    // Holds the keep-awake assertion exactly when asked to and a note is hosted.
    virtual void updateStayAwake(bool wanted) = 0;
};

} // namespace velto
