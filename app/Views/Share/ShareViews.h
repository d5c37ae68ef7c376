#pragma once

#include "app/Kit/AvatarStack.h"
#include "app/Kit/Motion.h"
#include "app/Kit/VeltoMenu.h"
#include "app/Model/NearbyState.h"
#include "core/Invite.h"
#include "core/LiveMessages.h"
#include "core/LiveSession.h"
#include "core/NearbyService.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QFontMetricsF;
class QLabel;
class QVBoxLayout;

namespace velto {

class IconButton;
class PanelSurface;
class VeltoButton;
class VeltoField;

// The invite's web link shortened for display: the link host, "/", the
// first 8 and the last 4 characters of the code around an ellipsis. It is
// no invite: copying and sharing always use the full link.
QString shortLink(const Invite& invite);
// What the share panel shows of an invite in width: the short link when it
// fits, else the link without its scheme with one ellipsis in the middle.
QString shownLink(const Invite& invite, const QFontMetricsF& metrics, qreal width);

// The texts of the share views, in the interface language.
struct ShareText {
    Q_DECLARE_TR_FUNCTIONS(Share)
};

namespace ShareTexts {
// The share panel's header line; none for no session of the open note.
QString status(const std::optional<LiveSession::State>& state, bool host);
// The role badge of a person row.
QString badge(std::optional<PeerRole> role);
} // namespace ShareTexts

// A device found on the local network, as a tile with a caption; a click
// offers it the open note or knocks on it, as the caller decides.
class NearbyAvatar final : public QAbstractButton {
    Q_OBJECT

public:
    NearbyAvatar(NearbyDevice device, std::optional<NearbyState> state, std::function<void()> action,
        QWidget* parent = nullptr);
    const NearbyDevice& device() const { return m_device; }
    std::optional<NearbyState> state() const { return m_state; }
    void setState(std::optional<NearbyState> state);
    bool isHovered() const { return m_hover; }
    // The first character of the name, upper case; "?" for an empty name.
    static QString letter(const QString& name);
    QSize sizeHint() const override;

    static constexpr qreal tile = 40;
    static constexpr qreal captionWidth = 78;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    NearbyDevice m_device;
    std::optional<NearbyState> m_state;
    bool m_hover = false;
    Tween m_dim {this, 1};
    QWidget* m_spinner = nullptr;
};

// One participant in the share panel: avatar, name, role badge and, for
// the host looking at a guest, the role switch and removal.
class PersonRow final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(const QString& peerID)> toggleRole;
        std::function<void(const QString& peerID)> remove;
    };
    PersonRow(Peer peer, bool isMe, bool canManage, Actions actions, QWidget* parent = nullptr);
    const Peer& peer() const { return m_peer; }
    bool isHovered() const { return m_hover; }
    QAbstractButton* badgeButton() const { return m_badgeButton; }
    QAbstractButton* removeButton() const { return m_remove; }
    // What the row's context menu offers; nothing unless it can manage.
    static std::vector<MenuEntry> entries(const Peer& peer, bool canManage, const Actions& actions);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Peer m_peer;
    bool m_hover = false;
    QAbstractButton* m_badgeButton = nullptr;
    QAbstractButton* m_remove = nullptr;
};

// QR codes of invite links: 8-bit data at correction level M.
namespace QRImage {
// The white margin around a code, as a share of the code's side.
inline constexpr qreal quietZone = 0.08;
// One pixel per module, dark modules opaque black on transparent; none when
// the text cannot be encoded.
std::optional<QImage> make(const QString& text);
} // namespace QRImage

// A code of `size` points on a white rounded square that keeps a margin of
// 8 % of that size around it, so the view is 1.16 × size wide. The code fills
// exactly its size in whole device pixels; its modules are hard-edged runs
// of whole pixels, one pixel longer or shorter than each other at most.
class QRView final : public QWidget {
public:
    QRView(const QString& text, qreal size, QWidget* parent = nullptr);
    bool hasCode() const { return m_image.has_value(); }
    QSize sizeHint() const override;
    // Where the code is drawn at a pixel ratio, in this view's coordinates.
    QRectF codeRect(qreal pixelRatio) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QImage> m_image;
    qreal m_size;
    // The code drawn at one side in device pixels, made again for another side.
    mutable QImage m_drawn;
};

// A card centred over a scrim that covers the parent, coming in grown from
// 0.96 with a fade. Subclasses fill column() and say what a click on the
// backdrop and Escape do.
class CardSheet : public QWidget {
public:
    CardSheet(qreal radius, int width, qreal inset, QWidget* parent);
    QWidget* card() const;

protected:
    QVBoxLayout* column() const { return m_column; }
    virtual void backdropClicked() = 0;
    virtual void escapePressed() = 0;
    void layoutCard();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_scrim;
    PanelSurface* m_card;
    QVBoxLayout* m_column;
    Tween m_appear {this, 0};
};

// A card over a scrim with a large code and the short link; a click on the
// scrim, the close button or Escape calls close once.
class QRSheet final : public CardSheet {
public:
    QRSheet(QString link, std::function<void()> close, QWidget* parent = nullptr);
    QRView* code() const { return m_code; }
    // The caption: the short link of an invite, else the text itself.
    static QString caption(const QString& link);

protected:
    void backdropClicked() override { requestClose(); }
    void escapePressed() override { requestClose(); }

private:
    void requestClose();

    QString m_link;
    std::function<void()> m_close;
    QRView* m_code;
    QLabel* m_title;
    bool m_closed = false;
};

// The "Nearby" title over a sideways-scrolling row of device tiles.
QWidget* nearbyStrip(const QList<NearbyDevice>& devices, const QHash<QString, NearbyState>& asks,
    const std::function<void(const NearbyDevice&)>& action);

// What the share panel shows: the window's open note and its session.
struct ShareState {
    struct Session {
        LiveSession::State state = LiveSession::State::connecting();
        // This user's participant id in the session.
        QString me;
        bool operator==(const Session&) const = default;
    };
    // None when the open note has no session.
    std::optional<Session> session;
    // This user's role for the open note.
    PeerRole role = PeerRole::editor;
    // Only for a hosted note.
    std::optional<Invite> invite;
    QList<Peer> peers;
    QList<NearbyDevice> nearby;
    QHash<QString, NearbyState> nearbyAsk;
    PeerRole newcomerRole = PeerRole::editor;
    bool stayAwake = true;

    bool operator==(const ShareState&) const = default;
    bool isHost() const { return role == PeerRole::host && invite.has_value(); }
    bool canManage(const Peer& peer) const { return role == PeerRole::host && peer.role != PeerRole::host; }
};

// What the share panel's controls call on the window model and the
// application object.
struct ShareActions {
    std::function<void()> startSharing;
    std::function<void(bool announce)> stopLive;
    std::function<void()> makeNewLink;
    std::function<void(const QString& link)> showQR;
    std::function<void(const NearbyDevice& device)> offer;
    std::function<void(PeerRole role)> setNewcomerRole;
    std::function<void(bool on)> setStayAwake;
    PersonRow::Actions people;
};

// The live-sharing side panel of a note window.
class SharePopover final : public QWidget {
    Q_OBJECT

public:
    explicit SharePopover(ShareActions actions, QWidget* parent = nullptr);
    // Rebuilds the panel for the new state; the copy and flip state stay.
    void setState(const ShareState& state);
    const ShareState& state() const { return m_state; }

    bool copied() const { return m_copied; }
    int flips() const { return m_flips; }
    // Puts the full link on the clipboard and shows "Copied" for 1.6 s.
    void copyLink();
    // Turns the link over once, then asks for a new one.
    void newLink();
    // The e-mail draft that carries the link.
    static QUrl mailLink(const Invite& invite);
    // The menu of the share button.
    std::vector<MenuEntry> shareEntries();
    // The widget of a piece by its object name, for tests.
    template <typename T = QWidget> T* piece(const QString& name) const { return findChild<T*>(name); }

    static constexpr int panelWidth = 340;
    static constexpr double copiedSeconds = 1.6;
    static inline const Motion::Curve flip = Motion::Curve::springy(0.5, 0.9);

private:
    void rebuild();
    void buildIntro(QVBoxLayout* column);
    void buildLive(QVBoxLayout* column);
    QWidget* header();
    QWidget* linkRow(const Invite& invite);
    QWidget* qrRow(const Invite& invite);
    QWidget* newcomers();
    QWidget* people();
    void setCopied(bool copied);
    void showCopied();

    ShareActions m_actions;
    ShareState m_state;
    bool m_copied = false;
    QPointer<IconButton> m_copy;
    int m_flips = 0;
    Tween m_turn {this, 0};
    QWidget* m_body = nullptr;
};

// The sheet for joining somebody else's shared note.
class JoinSheet final : public CardSheet {
    Q_OBJECT

public:
    struct Waiting {
        // The invite code.
        QString id;
        std::optional<QString> owner;
        bool operator==(const Waiting&) const = default;
    };
    struct State {
        QList<Waiting> waiting;
        QList<NearbyDevice> nearby;
        QHash<QString, NearbyState> nearbyAsk;
        bool networkReachable = true;
        std::optional<QString> pendingCode;
    };
    // What a join answers: the code it waits for (and the guest note to open
    // now), or why it failed.
    struct Outcome {
        std::optional<QString> code;
        std::optional<QString> openNow;
        QString error;
    };
    struct Actions {
        std::function<Outcome(const QString& link)> join;
        std::function<void(const std::optional<QString>& code)> setPendingCode;
        std::function<void(const QString& key)> openGuestNote;
        std::function<void()> close;
        std::function<void(const QString& key)> leaveNote;
        std::function<void(const NearbyDevice& device)> knock;
    };

    JoinSheet(Actions actions, QWidget* parent = nullptr);
    void setState(const State& state);

    // The waiting line of the join this window asked for.
    static QString statusLine(const Waiting& waiting);
    static QString waitingText(const Waiting& waiting);
    // The join this window waits for, if it is still waiting.
    static std::optional<Waiting> pending(const State& state);
    static QList<NearbyDevice> sharing(const QList<NearbyDevice>& devices);

    void join();
    void close();
    VeltoField* field() const { return m_field; }
    QAbstractButton* joinButton() const;
    const std::optional<QString>& error() const { return m_error; }
    template <typename T = QWidget> T* piece(const QString& name) const { return findChild<T*>(name); }

    static constexpr int cardWidth = 400;

protected:
    void backdropClicked() override;
    void escapePressed() override { close(); }
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuildLines();
    void restyle();

    Actions m_actions;
    State m_state;
    std::optional<QString> m_error;
    QLabel* m_title;
    VeltoField* m_field;
    QWidget* m_lines;
    VeltoButton* m_join;
};

} // namespace velto
