#pragma once

#include "app/Kit/HoverButton.h"
#include "app/Kit/Motion.h"
#include "core/Store.h"
#include "platform/Scheduler.h"

#include <QAbstractButton>
#include <QImage>
#include <QLatin1StringView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QSystemTrayIcon;
class QVBoxLayout;

namespace velto {

class Application;
class VeltoButton;

// The capture field: plain text, its placeholder in the theme's faint ink.
class QuickField final : public QPlainTextEdit {
    Q_OBJECT

public:
    QuickField(const QString& placeholder, QWidget* parent = nullptr);

    // Ctrl+Return.
    std::function<void()> onSubmit;
    QString placeholder() const { return m_placeholder; }
    // Where the placeholder is drawn while the field is empty, in the viewport:
    // just after the caret, so the caret stands before its first letter.
    QRectF placeholderRect() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QString m_placeholder;
    bool m_empty = true;
};

// One of the recent notes: its title and the short date of its last change.
class RecentRow final : public HoverButton {
    Q_OBJECT

public:
    // now: the application's clock, which the row's date is told against.
    RecentRow(NoteMeta note, qreal inset, std::function<QDateTime()> now, std::function<void()> action,
        QWidget* parent = nullptr);
    const NoteMeta& note() const { return m_note; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NoteMeta m_note;
    qreal m_inset;
    std::function<QDateTime()> m_now;
};

// A quiet text button of the panel's footer.
class FooterButton final : public HoverButton {
    Q_OBJECT

public:
    FooterButton(const QString& title, std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The tray panel: quick capture, the recent notes and a footer.
class TrayPanel final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> openApp;
        std::function<void()> openSettings;
        std::function<void()> quit;
        // After a recent note was brought forward or opened.
        std::function<void()> opened;
    };
    // motion drives its animations; it must outlive the panel.
    TrayPanel(Application& app, Scheduler& scheduler, const MotionContext& motion, Actions actions,
        QWidget* parent = nullptr);
    ~TrayPanel() override;

    static constexpr qreal width = 340;
    static constexpr qreal inset = 14;
    static constexpr double savedSeconds = 1.6;
    // The settings key of the text typed and not saved as a note yet; it is
    // shown again the next time the panel is made, after a quit or a crash.
    static constexpr QLatin1StringView draftKey {"quickNoteDraft"};
    // Typing is kept at most this long after a key.
    static constexpr double draftKeepDelay = 0.5;

    QString draft() const;
    bool canSave() const;
    // Writes the draft to the settings now, when it differs from what was
    // kept: closing the panel, quitting and a save do this.
    void keepDraft();
    // Captures the draft as a note; on failure the text stays and the panel says why.
    void save();
    bool savedShown() const { return m_saved; }
    std::optional<QString> failure() const { return m_failure; }
    QuickField* field() const { return m_field; }
    VeltoButton* saveButton() const { return m_save; }
    QList<RecentRow*> recentRows() const;
    // Puts the keyboard into the capture field.
    void focusField();
    // Rounded corners on a see-through window; square ones, still bordered, where
    // the window cannot be see-through.
    void setRounded(bool rounded);
    static qreal cornerRadius(bool rounded) { return rounded ? 12 : 0; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void keepDraftSoon();
    void rebuildRecent();
    void openRecent(const QString& id);
    void setSaved(bool saved);
    void setFailure(std::optional<QString> failure);
    void refreshSaveRow();

    Application& m_app;
    Scheduler& m_scheduler;
    Actions m_actions;
    QuickField* m_field;
    VeltoButton* m_save;
    QLabel* m_hint;
    QWidget* m_savedMark;
    QWidget* m_recent;
    QVBoxLayout* m_recentRows;
    bool m_saved = false;
    Tween m_savedShown {this, 0};
    std::optional<QString> m_failure;
    bool m_rounded = true;
    QString m_keptDraft;
    Scheduler::Handle m_draftKeeping;
};

// Whether a window can be see-through here: always on Wayland, on X11 only
// while a compositing manager runs.
namespace Translucency {
bool available();
bool x11CompositorRunning();
} // namespace Translucency

// The tray item's image: the mark, stroked, 18 by 15 at height 15.
namespace MarkImage {
QImage image(qreal height, const QColor& color, qreal devicePixelRatio);
} // namespace MarkImage

// The tray item and the window its panel opens in. Where the desktop shows
// no tray, the panel opens from the window menu instead, near the pointer.
class TrayIcon final : public QObject {
    Q_OBJECT

public:
    TrayIcon(Application& app, Scheduler& scheduler, const MotionContext& motion, TrayPanel::Actions actions,
        QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether a tray shows the item right now.
    bool inTray() const;
    // Shows the tray item while asked for and a tray exists.
    void setShown(bool shown);
    // Opens the panel below the tray item, else near the pointer; a second call closes it.
    void togglePanel();
    void showPanel(std::optional<QRect> anchor);
    QWidget* panelWindow() const { return m_window.data(); }
    // None until the panel is first shown.
    TrayPanel* panel() const;
    // The panel's draft written now, as the application quits.
    void keepDraft();

private:
    void placePanel(std::optional<QRect> anchor);

    Application& m_app;
    Scheduler& m_scheduler;
    const MotionContext& m_motion;
    TrayPanel::Actions m_actions;
    QSystemTrayIcon* m_tray = nullptr;
    QPointer<QWidget> m_window;
    bool m_shown = false;
};

} // namespace velto
