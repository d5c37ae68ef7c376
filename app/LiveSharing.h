#pragma once

#include <QString>

namespace velto {

class AppModel;

// The live-sharing side of the application object: hosted and joined notes,
// the peer network and nearby devices.
class LiveSharing {
public:
    virtual ~LiveSharing() = default;
    // Announces this device to nearby devices and answers their offers and knocks.
    virtual void startNearby() = 0;
    // Builds the peer network and the live client, restores hosted and joined notes.
    virtual void startLive() = 0;
    // At quit, before the editors are flushed: every hosted note's live text
    // is handed to the store.
    virtual void saveBeforeQuit() { }
    // At quit: hosted notes go offline, joined notes disconnect, the keep-awake
    // hold is released and the peer network stops, waiting for it at most 0.6 s.
    virtual void stopForQuit() = 0;
    // Holds the keep-awake assertion exactly when asked to and a note is hosted.
    virtual void updateStayAwake(bool wanted) = 0;

    // The members below do nothing until hosting and the window's live side exist.

    // Ends hosting of the note; announce says so in the acting window.
    virtual void stopSharing(const QString& id, bool announce)
    {
        Q_UNUSED(id);
        Q_UNUSED(announce);
    }
    // Binds the window's editor to the live session of its open note, if any.
    virtual void attachLiveEditorIfNeeded(AppModel& model) { Q_UNUSED(model); }
};

} // namespace velto
