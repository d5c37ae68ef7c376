#pragma once

#include "app/Kit/Motion.h"
#include "app/Model/LivePrompt.h"

#include <QWidget>

class QAbstractButton;

namespace velto {

class ElidedLabel;
class PanelSurface;

// A request from a nearby device as a small card at the top edge of the
// window: the sentence, "Not Now" and "Join" or "Let In". Each press hands
// the answer to the prompt; everything else is the application's work.
// The card comes in from the window's top edge with a fade and leaves the
// same way; its parent places it (top centre, its size hint wide).
class PromptCard final : public QWidget {
    Q_OBJECT

public:
    explicit PromptCard(LivePrompt prompt, QWidget* parent = nullptr);

    const LivePrompt& prompt() const { return m_prompt; }
    // Who asks for what; the name and the title are put in as they are.
    static QString text(const LivePrompt& prompt);
    ElidedLabel* sentence() const { return m_sentence; }
    QAbstractButton* notNowButton() const { return m_notNow; }
    QAbstractButton* answerButton() const { return m_answer; }
    // 0 above the window's edge, 1 in place.
    qreal shown() const { return m_shown.value(); }
    // Where the card's surface lies, inside the card.
    QRect surfaceRect() const;

    // Slides out and deletes itself; the buttons no longer answer.
    void leave();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Below the window's top edge.
    static constexpr int topGap = 6;
    static constexpr qreal radius = 12;
    static inline const Motion::Curve comeIn = Motion::Curve::springy(0.4, 0.82);
    static inline const Motion::Curve goOut = Motion::Curve::springy(0.2, 1.0);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void press(bool accept);
    void placeSurface();

    LivePrompt m_prompt;
    PanelSurface* m_surface;
    ElidedLabel* m_sentence;
    QAbstractButton* m_notNow;
    QAbstractButton* m_answer;
    Tween m_shown {this, 0};
    bool m_leaving = false;
};

} // namespace velto
