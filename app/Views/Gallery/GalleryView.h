#pragma once

#include "app/Kit/CardPictures.h"
#include "app/Kit/Motion.h"
#include "app/Model/WindowTypes.h"
#include "app/Views/Gallery/CardDrag.h"
#include "app/Views/Gallery/GalleryLayout.h"
#include "app/Views/Gallery/NoteCard.h"
#include "core/Marquee.h"
#include "platform/Scheduler.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velto {

class WindowModel;
class GalleryHeader;
class HeaderFade;
class LiveEmpty;
class NewNoteButton;
class NewTile;
class SearchEmpty;
class SelectionBar;
class TextButton;
class VeltoButton;

// A guest note's owner and this user's role in it.
struct GuestCard {
    QString owner;
    PeerRole role = PeerRole::editor;
};

class GalleryCanvas;
class GalleryOverlay;
struct MenuEntry;

// The main screen of a note window while no note is open: a pinned header
// over the window's sections as grids of note cards, Recently Deleted, the
// empty states and the floating New Note button. The window model holds every
// list; the gallery keeps only geometry and what the pointer and keys are doing.
class GalleryView final : public QWidget {
    Q_OBJECT

public:
    explicit GalleryView(WindowModel& model, QWidget* parent = nullptr);
    ~GalleryView() override;

    WindowModel& model() const { return m_model; }
    // Not owned; none draws cards without pictures.
    void setPictures(CardPictures* pictures);
    void setPictures(std::unique_ptr<CardPictures> pictures);
    // Whether the network can be reached, for the Live scope.
    void setReachable(bool reachable);
    // Who owns a guest note and what this user may do in it.
    std::function<std::optional<GuestCard>(const QString& id)> guestInfo;

    // MARK: Geometry, in the gallery's own coordinates (the "viewport")

    int columns() const { return m_columns; }
    qreal gridWidth() const { return m_gridWidth; }
    qreal cardWidth() const { return GalleryLayout::cardWidth(m_gridWidth, m_columns); }
    QPointF gridOrigin() const { return m_gridOrigin - QPointF(0, scrollY()); }
    // Top-left corner of each grid by section id; Recently Deleted as "trash".
    QHash<QString, QPointF> gridOrigins() const;
    const QHash<QString, QRectF>& chipFrames() const { return m_chipFrames; }
    qreal headerHeight() const { return m_headerHeight; }
    qreal scrollY() const;
    void setScrollY(qreal y);
    qreal visibleHeight() const;
    // The frame of a listed note's card; none for a note not listed.
    std::optional<QRectF> cardFrame(const QString& id) const;
    std::optional<QString> cardAt(QPointF point) const;
    const GalleryLayout::Page& page() const { return m_page; }
    // Grows each time the page is laid out anew; what was read of an older
    // page may name cards no longer shown.
    quint64 layoutVersion() const { return m_layoutVersion; }

    // The search words that cards highlight.
    QStringList terms() const;
    // What the card of a listed note shows now.
    NoteCard card(const NoteMeta& note) const;
    // The notes whose pictures are drawn ahead: those whose cards lie within
    // a screen above or two below the view but not in it, nearest first.
    // Search hits show text and are left out. The rest are drawn once
    // scrolled near, so a large library never keeps the machine busy.
    QList<NoteMeta> aheadNotes() const;
    // The ids of the cards painted last, in painting order.
    const QStringList& paintedIDs() const { return m_painted; }
    // The notes whose cards showed a picture at the last paint: every card in
    // view, however little of the page was painted; none while hidden.
    const QStringList& shownIDs() const { return m_shown; }

    bool gridFocused() const;
    // The grid has the keys, or the menu bar took them from it (F10, Alt) and
    // holds them: its Note menu acts on the card they stood on.
    bool keysOnGrid() const;
    // Told by the grid as it loses and takes the keys.
    void setKeysInMenuBar(bool held) { m_keysInMenuBar = held; }
    // Tells the model whether the selection shows: the outline on the focused grid.
    void tellSelectionShown();
    bool keyboardNav() const { return m_keyboardNav; }
    QString subtitle() const;

    GalleryHeader* header() const { return m_header; }
    QAbstractScrollArea* scrollArea() const;
    NewTile* newTile() const { return m_tile; }
    LiveEmpty* liveEmpty() const { return m_liveEmpty; }
    SearchEmpty* searchEmpty() const { return m_searchEmpty; }
    NewNoteButton* newNoteButton() const { return m_newNote; }
    TextButton* emptyTrashButton() const { return m_emptyTrash; }
    SelectionBar* selectionBar() const { return m_selectionBar; }
    // The context menu of the card under the pointer, else of the selected card.
    std::vector<MenuEntry> contextEntries();

    static constexpr double aheadDelay = 0.6;
    static constexpr double announceDelay = 0.7;
    // How long after the last scroll step the page counts as still scrolling.
    static constexpr double scrollRest = 0.15;

    // MARK: Dragging cards and the rubber band

    const std::optional<CardDrag>& drag() const { return m_drag; }
    // Abandons a running drag; nothing of it is committed, not even later.
    void cancelDrag();
    bool canReorder(const NoteMeta& note) const;
    // A band's corners are kept relative to the first grid, so it stays on
    // the content while the page scrolls.
    struct Band {
        QPointF start;
        QPointF current;
        QSet<QString> base;
        QPointF pointer;
    };
    const std::optional<Band>& band() const { return m_band; }
    QPointF bandAnchor() const;
    QList<Marquee::CardRect> bandRects() const;
    // The band in the gallery's coordinates.
    std::optional<QRectF> bandRect() const;
    static constexpr double settleDelay = 0.34;
    static constexpr double moveDelay = 0.2;
    static constexpr double tick = 1.0 / 60;
    static constexpr qreal bandDistance = 5;

    // Used by the canvas.
    void paintPage(QPainter& painter, const QRect& exposed);
    void paintOverlay(QPainter& painter);
    void pointerMoved(QPointF point, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void pointerLeft();
    void pressed(QPointF point, Qt::MouseButton button);
    void released(QPointF point, Qt::KeyboardModifiers modifiers);
    // The grid's keys; false passes the key on.
    bool keyPressed(int key, Qt::KeyboardModifiers modifiers, bool repeat);
    // The keyboard's Tab reached the grid.
    void tabbedIn();
    static constexpr qreal pressedScale = 0.975;

Q_SIGNALS:
    // What a card says to a screen reader changed outside the model: its check-list items arrived.
    void cardWordsChanged();
    // A key moved the selection on, or stood on it at either end.
    void keysStepped();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    void placeOverlays();
    void orderTabs();
    void detachPictures();
    // The cards of a grid of count that meet view (page coordinates), with their frames.
    QList<std::pair<qsizetype, QRectF>> cardsIn(const GalleryLayout::Grid& grid, qsizetype count, const QRectF& view) const;
    QStringList cardsWithPictures() const;
    void scrolled();
    void scrollToSelection();
    // Scrolls so that frame (in the gallery) shows whole below the header.
    void scrollToShow(const QRectF& frame);
    // Where the Menu key opens the focused card's menu; none without one.
    std::optional<QPointF> keyMenuPoint();
    std::optional<QString> hoverAt(QPointF point) const;
    void setHovered(const std::optional<QString>& id);
    void followPointer();
    void focusSearch();
    void scheduleAhead();
    void scheduleAnnouncement();
    std::optional<NoteMeta> noteByID(const QString& id) const;
    // A section's notes as laid out: in the carried order while a card is dragged.
    QList<NoteMeta> displayed(const NoteSection& section) const;
    QList<NoteMeta> gridNotes(const GalleryLayout::Grid& grid) const;
    bool picking() const;
    bool isRTL() const { return layoutDirection() == Qt::RightToLeft; }
    void pickUp(const NoteMeta& note, QPointF at);
    void carry(QPointF pointer);
    void drop();
    void startAutoScroll();
    void rebuildAllWindows();
    void scrollBy(qreal step);
    void bandMoved(QPointF start, QPointF current, Qt::KeyboardModifiers modifiers);
    void applyBand();
    void endBand();
    void startBandScroll();
    QPointF anchorInPage() const;
    Scheduler& scheduler() const;

    WindowModel& m_model;
    CardPictures* m_pictures = nullptr;
    std::unique_ptr<CardPictures> m_ownedPictures;
    QStringList m_shown;
    GalleryHeader* m_header;
    HeaderFade* m_fade;
    GalleryCanvas* m_canvas;
    NewTile* m_tile;
    LiveEmpty* m_liveEmpty;
    SearchEmpty* m_searchEmpty;
    NewNoteButton* m_newNote;
    TextButton* m_emptyTrash;
    SelectionBar* m_selectionBar;

    GalleryLayout::Page m_page;
    int m_columns = 3;
    qreal m_gridWidth = 0;
    QPointF m_gridOrigin;
    QHash<QString, QPointF> m_gridOrigins;
    QHash<QString, QRectF> m_chipFrames;
    qreal m_headerHeight = 0;
    bool m_keyboardNav = false;
    // The grid's keys went to the menu bar, which gives them back when it closes.
    bool m_keysInMenuBar = false;
    quint64 m_layoutVersion = 0;
    bool m_reachable = true;
    std::optional<QString> m_hovered;
    std::optional<QPointF> m_pointer; // over the page, in this view's coordinates
    std::optional<QString> m_pressedID;
    QPointF m_pressAt;
    bool m_pressing = false;
    bool m_pressMoved = false;
    std::optional<CardDrag> m_drag;
    int m_dragGeneration = 0;
    Scheduler::Handle m_autoScroll;
    Scheduler::Handle m_dragFollowUp;
    Tween m_dropAmount {this};
    Tween m_settleAmount {this};
    QPointF m_settleFrom;
    std::optional<Band> m_band;
    Scheduler::Handle m_bandScroll;
    GalleryOverlay* m_overlay;
    QStringList m_painted;

    struct AheadKey {
        int notes = -1;
        int epoch = 0;
        int width = 0;
        bool dark = false;
        // Where the view is, in half screens.
        int place = 0;
        bool operator==(const AheadKey&) const = default;
    };
    AheadKey m_aheadKey;
    Scheduler::Handle m_ahead;
    Scheduler::Handle m_announce;
    Scheduler::Handle m_scrollRest;
    bool m_scrolling = false;
    Tween m_scrollTween {this};
    bool m_layingOut = false;
};

} // namespace velto
