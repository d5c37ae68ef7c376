#pragma once

#include "app/Kit/Motion.h"
#include "core/Store.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLayout;
class QLineEdit;

namespace velto {

class Application;
class WindowModel;
class IconButton;
class MenuButton;
class OfflinePill;
class PressableStyle;
class VeltoButton;
struct MenuEntry;

// The sort menu of the current scope: Recent or Custom.
namespace SortMenu {
std::vector<MenuEntry> entries(WindowModel& model);
MenuButton* make(WindowModel& model, QWidget* parent);
} // namespace SortMenu

// The header's search field, editing the window's search text.
class SearchField final : public QWidget {
    Q_OBJECT

public:
    SearchField(WindowModel& model, QWidget* parent = nullptr);
    QLineEdit* editor() const { return m_edit; }
    IconButton* clearButton() const { return m_clear; }
    static constexpr int fieldWidth = 250;
    static constexpr int fieldHeight = 32;
    // How far the field gives way in a header too narrow for all of it.
    static constexpr int narrowestWidth = 120;
    QSize sizeHint() const override { return QSize(fieldWidth, fieldHeight); }
    QSize minimumSizeHint() const override { return QSize(narrowestWidth, fieldHeight); }
    // The typed text's baseline, from the field's top.
    qreal textBaseline() const;
    // While the field hands the keys to the list: the key that does (Down or Escape).
    std::optional<int> leavingKey() const { return m_leavingKey; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void follow();
    void placeEditor(QLayout* layout);
    WindowModel& m_model;
    QLineEdit* m_edit;
    IconButton* m_clear;
    Tween m_focus {this, 0};
    std::optional<int> m_leavingKey;
};

// A scope chip: All, a folder or Live.
class Chip final : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(bool selected READ isSelected)

public:
    Chip(const QString& title, const QString& icon, std::function<void()> action, QWidget* parent = nullptr);
    void setSelected(bool selected);
    void setHighlighted(bool highlighted);
    bool isSelected() const { return m_selected; }
    bool isHighlighted() const { return m_highlighted; }
    QString title() const { return m_title; }
    // Paper on the ink of a selected chip, ink while hovered, else the secondary ink.
    static QColor ink(bool selected, bool hovered);
    static QColor background(bool selected, bool highlighted);
    QSize sizeHint() const override;
    static constexpr int height = 30;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QString m_title;
    QString m_icon;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_hover = false;
    PressableStyle* m_pressable;
};

// A folder's chip, or its name being edited in place.
class FolderChip final : public QWidget {
    Q_OBJECT

public:
    FolderChip(WindowModel& model, const Folder& folder, QWidget* parent = nullptr);
    const Folder& folder() const { return m_folder; }
    Chip* chip() const { return m_chip; }
    QLineEdit* editor() const { return m_edit; }
    bool isRenaming() const { return m_edit != nullptr; }
    QSize sizeHint() const override;
    // Its context menu: Rename, then Delete Folder.
    static std::vector<MenuEntry> menuEntries(WindowModel& model, const QString& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void submit();
    WindowModel& m_model;
    Folder m_folder;
    Chip* m_chip = nullptr;
    QLineEdit* m_edit = nullptr;
};

// The strip of scope chips under the title. It scrolls sideways by whole
// chips, fading its ends where more chips lie beyond.
class FolderChips final : public QScrollArea {
    Q_OBJECT

public:
    FolderChips(WindowModel& model, QWidget* parent = nullptr);
    // The chip a dragged card is over: "all" or a folder id.
    void setHighlighted(const std::optional<QString>& key);
    // The frames of the chips a card can be dropped on, in `in`'s
    // coordinates, by key; rebuilt from the chips there are now.
    QHash<QString, QRectF> frames(const QWidget* in) const;
    // Called whenever the chips move or change.
    std::function<void()> onFramesChanged;
    // The chips were made anew.
    std::function<void()> onRebuilt;
    // Where a scroll of one step (direction ±1) from value comes to rest: the
    // leading edge of the next chip that way, less the margin, within 0..maximum.
    static int snap(const QList<int>& starts, int value, int direction, int maximum);
    static constexpr int margin = 26;
    QList<QWidget*> chips() const;
    Chip* liveChip() const { return m_live; }
    // Whether the strip carries the Live chip: while joined notes are online.
    static bool showsLive(const Application& app);
    FolderChip* folderChip(const QString& id) const;
    IconButton* newFolderButton() const { return m_newFolder; }
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void rebuild();
    void refresh();
    void framesMoved();
    WindowModel& m_model;
    QWidget* m_row;
    QHBoxLayout* m_layout;
    Chip* m_all = nullptr;
    Chip* m_live = nullptr;
    QList<FolderChip*> m_folders;
    IconButton* m_newFolder = nullptr;
    std::optional<QString> m_highlighted;
};

// The pinned header of the gallery: title, count, controls and chips, over the paper.
class GalleryHeader final : public QWidget {
    Q_OBJECT

public:
    GalleryHeader(WindowModel& model, QWidget* parent = nullptr);
    // Shows and hides its pieces for the window's state.
    void refresh();
    void setReachable(bool reachable);
    // The scope's title, with the result count under it while searching.
    QWidget* titleBlock() const { return m_titleBlock; }
    SearchField* searchField() const { return m_search; }
    FolderChips* chips() const { return m_chips; }
    VeltoButton* selectButton() const { return m_select; }
    MenuButton* sortMenu() const { return m_sort; }
    OfflinePill* offlinePill() const { return m_pill; }
    QString subtitle() const;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WindowModel& m_model;
    QWidget* m_titleBlock;
    OfflinePill* m_pill;
    MenuButton* m_sort;
    VeltoButton* m_select;
    SearchField* m_search;
    FolderChips* m_chips;
    bool m_reachable = true;
};

// The strip under the header that fades out the cards scrolling beneath
// it; clicks go through to the cards.
class HeaderFade final : public QWidget {
public:
    explicit HeaderFade(QWidget* parent = nullptr);
    static constexpr int strip = 18;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velto
