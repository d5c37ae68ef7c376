#pragma once

#include "app/Kit/FocusReturn.h"
#include "app/Kit/OverlayHost.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace velto {

class WindowModel;
class DialogView;
class MenuHost;
struct KitServices;
class ToastView;

// The root of every note window: the detail view with the window's overlays
// over it in a fixed order, dropped files, opened links, the load error,
// the minimum size, direction and locale.
class RootView final : public QWidget, public OverlayHost {
    Q_OBJECT

public:
    // Takes the local files of opened links, on to the application.
    using OpenFiles = std::function<void(const QList<QUrl>&)>;

    // `detail` fills the window under every overlay; the view takes it. The
    // window's widgets find kit through the window's menu host.
    RootView(WindowModel& model, OpenFiles openFiles, QWidget* detail, KitServices& kit,
        QWidget* parent = nullptr);
    ~RootView() override;

    void setOverlay(Layer layer, QWidget* view) override;
    QWidget* overlay(Layer layer) const override;
    QWidget* takeOverlay(Layer layer) override;

    static constexpr QSize minimumWindowSize {620, 440};
    // Between a toast's bar and the window's bottom edge.
    static constexpr int toastBottom = 28;
    // Between a toast's bar and the selection bar's pill under it.
    static constexpr int toastGap = 12;

    // What an opened link is: a file, a Velto invite, or anything else.
    enum class LinkKind { file, invite, refused };
    static LinkKind kindOf(const QUrl& url);
    // Files go on to the application, an invite to whoever joins it; anything
    // else is refused with the join sheet's message.
    void openLink(const QUrl& url);
    static QString notInviteText();

    QWidget* detail() const { return m_detail; }
    MenuHost* menuHost() const { return m_menuHost; }

Q_SIGNALS:
    void inviteOpened(const QUrl& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void showToast();
    void showDialog();
    void showImageViewer();
    void showExportSheet();
    void showLoadError();
    void setDropping(bool dropping);
    void restack();
    void place(Layer layer);
    // The top of the selection bar's pill while one shows, in this view's coordinates.
    std::optional<qreal> toastFloor() const;
    // What Escape closes first: the topmost sheet, else the open note's link editor or side panel.
    QWidget* topmostSheet() const;
    bool routeEscape(QObject* watched, QEvent* event);

    WindowModel& m_model;
    OpenFiles m_openFiles;
    QWidget* m_detail;
    QPointer<QWidget> m_layers[int(Layer::menuHost) + 1];
    FocusReturn m_focusReturns[int(Layer::menuHost) + 1];
    MenuHost* m_menuHost;
    bool m_dropping = false;
};

} // namespace velto
