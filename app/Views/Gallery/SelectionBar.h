#pragma once

#include "app/Kit/ToastFloor.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;

namespace velto {

class WindowModel;
struct MenuEntry;

// The dark pill at the bottom of a picking gallery: how many notes are
// picked, Select All, and what can be done to them all at once.
class SelectionBar final : public ToastFloor {
    Q_OBJECT

public:
    explicit SelectionBar(WindowModel& model, QWidget* parent = nullptr);

    // What the bar shows for the picks, worked out from the window model.
    struct State {
        int count = 0;
        bool trash = false;     // every picked library note is in Recently Deleted
        bool allPinned = false; // every picked library note is pinned
        bool everything = false;
        bool operator==(const State&) const = default;
    };
    State state() const;
    static QString countText(int count);
    // The titles of the buttons shown, in order.
    QStringList titles() const;
    QAbstractButton* button(const QString& title) const;
    // The dark pill, inside the room kept around it for its shadow.
    QRectF pillRect() const;
    QRectF floorRect() const override { return pillRect(); }
    // The room kept on either side of the pill for its shadow.
    static constexpr int shadowRoom = 24;
    // Keeps the pill within pillWidth: where every title does not fit, the
    // actions show their icons alone.
    void fitWithin(int pillWidth);
    // The rows of the Move menu for the picked notes ids.
    std::vector<MenuEntry> moveEntries(const QStringList& ids) const;
    // What the Move menu opens upward from, in window coordinates.
    QRectF moveAnchor() const;

    class BarButton;

    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    // Makes the buttons for the picks as they stand now.
    void build();
    void buildIfStale() const;
    void fit();
    void openMoveMenu(const QStringList& ids);
    WindowModel& m_model;
    QHBoxLayout* m_layout;
    QList<QAbstractButton*> m_buttons;
    QList<BarButton*> m_actions;
    int m_room = 0;
    QWidget* m_count = nullptr;
    QWidget* m_separator = nullptr;
    int m_lastCount = -1;
    // The buttons no longer match the picks: a hidden bar makes them when it
    // is next shown or asked for them.
    bool m_stale = false;
};

} // namespace velto
