#pragma once

#include "app/Kit/Motion.h"
#include "app/Model/DialogRequest.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace velto {

class PanelSurface;
class Scrim;
class VeltoButton;

// A confirmation dialog drawn inside the window: a card centred over a scrim
// that covers the parent. The presenter's dismiss removes it; the confirm
// button dismisses first and runs the action second, so an action that opens
// another dialog keeps it.
class DialogView final : public QWidget {
    Q_OBJECT

public:
    DialogView(DialogRequest request, std::function<void()> dismiss, QWidget* parent);

    const DialogRequest& request() const { return m_request; }
    // The card, for tests and previews.
    QWidget* card() const;

    static constexpr int cardWidth = 360;
    // The card comes in faded and grown from 0.96 about its centre.
    static inline const Motion::Curve entrance = Motion::Curve::springy(0.3, 0.88);
    static constexpr qreal entranceScale = 0.96;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void press(DialogRequest::Button button);
    void layoutCard();
    void restyle();

    DialogRequest m_request;
    std::function<void()> m_dismiss;
    Scrim* m_scrim;
    PanelSurface* m_card;
    QLabel* m_title;
    QLabel* m_message = nullptr;
    Tween m_appear {this, 0};
};

} // namespace velto
