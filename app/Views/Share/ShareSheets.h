#pragma once

#include "app/Kit/OverlayHost.h"
#include "app/Views/Share/ShareViews.h"

#include <QObject>
#include <QUrl>

#include <functional>

namespace velto {

class AppLive;
class WindowModel;

// The share views a note window lays over its content: the join sheet, the
// QR sheet and the prompt card, put into the window's overlay host as its
// model and the live side ask.
class ShareSheets final : public QObject {
    Q_OBJECT

public:
    // Joins the note of an invite link from a window through the live side:
    // the code it now waits for, or why it cannot.
    using Join = std::function<JoinSheet::Outcome(WindowModel& model, AppLive* live, const QString& link)>;

    // The host outlives the sheets: make it (or what owns it) their parent.
    // The live side is none where live sharing is not built.
    ShareSheets(WindowModel& model, AppLive* live, OverlayHost& host, Join join, QObject* parent = nullptr);

    // An invite link opened in the window: the join sheet opens and joins it.
    void openInvite(const QUrl& link);

private:
    void showJoinSheet();
    void showQRSheet();
    // Shows the application's prompt while this window is the one chosen for it.
    void followPrompts();

    WindowModel& m_model;
    AppLive* m_live;
    OverlayHost& m_host;
    Join m_join;
};

} // namespace velto
