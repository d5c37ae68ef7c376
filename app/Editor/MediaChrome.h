#pragma once

#include "app/Kit/Motion.h"
#include "core/Codec.h"
#include "platform/Scheduler.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace velto {

class EditorTextView;

// The arithmetic of resizing media by its handles, apart from any widget.
namespace MediaResize {
inline constexpr double stops[] = {0.25, 0.5, 0.75, 1.0};

// The width the pointer asks for: twice its distance from the centre of
// centred media, else its distance from the anchored edge, never below 0.
double rawWidth(double pointerX, const QRectF& start, std::optional<MediaAlign> align, bool rtl);
// Resists more the further past 20 % or 100 % it goes, by at most 5 % of the column.
double rubberBand(double fraction);
struct Magnet {
    double fraction = 0;
    // The stop now held; none away from every stop.
    std::optional<double> snap;
    // Whether reaching the stop should be felt now.
    bool tick = false;
};
// Pulls towards the nearest stop within 0.02; `last` is the stop already felt.
Magnet magnet(double fraction, std::optional<double> last);
// What a release commits: within 20 %...100 %, a stop within 0.012, else three decimals.
double settle(double fraction);
// The percent label's pill width for a label of that many characters.
double pillWidth(qsizetype characters);
// The 24 x 56 area a handle at that point answers to.
QRectF handleArea(QPointF handle);
// The size the object cell would give the object, for when it has no laid-out box.
QSizeF fallbackSize(const BlockAttrs& block, double column, double fraction, double scale);
// The spring a released width settles with (stiffness 420, damping 18, mass 1),
// cut off after MediaChromeView::settleDelay; also used by the attachment bar.
Motion::Curve settleSpring();
} // namespace MediaResize

// The outline and the two handles laid over a selected or hovered picture or
// video, and, while a handle is dragged, the width in percent above it. The
// media reflows live under the pointer and settles on release, as one
// undoable change of its width.
class MediaChromeView : public QWidget {
public:
    static constexpr double settleDelay = 0.18;
    static constexpr double frameInterval = 1.0 / 60;
    static constexpr double showDuration = 0.14;
    static constexpr double hideDuration = 0.1;

    MediaChromeView(EditorTextView& owner, Scheduler& scheduler);

    TextRange paragraph() const { return m_paragraph; }
    void setParagraph(TextRange paragraph) { m_paragraph = paragraph; }
    QRectF mediaRect() const { return m_mediaRect; }
    bool isDragging() const { return m_dragging; }
    bool isShown() const { return m_shown; }
    double fraction() const { return m_fraction; }
    // The label shown while dragging.
    QString label() const { return m_label; }
    QRectF pillRect() const;

    void show();
    // Fades a shown chrome that is not dragged out, then runs `then`.
    void hide(std::function<void()> then);
    void setMediaRect(const QRectF& rect, qreal radius);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRectF handleAt(bool left) const;
    bool onHandle(QPointF point) const;
    void beginDrag(QPointF ownerPoint);
    void tick();
    void finish();
    void reflow(double fraction);
    QRectF currentRect(double fraction) const;
    enum class Animation { none, show, hide, settle };
    void animate(Animation animation, double duration, std::function<void()> done = {});
    // How far the running animation is, 0...1; 1 when none runs.
    double animationProgress() const;
    // The object's paragraph now, found by its file: edits may have moved it.
    std::optional<TextRange> trackedParagraph() const;

    EditorTextView& m_owner;
    Scheduler& m_scheduler;
    TextRange m_paragraph {0, 0};
    QRectF m_mediaRect;
    qreal m_radius = 10;
    bool m_dragging = false;
    bool m_shown = false;
    bool m_pillShown = false;
    double m_pointerX = 0;
    double m_fraction = 1;
    std::optional<double> m_lastSnap;
    double m_column = 1;
    QRectF m_startRect;
    std::optional<BlockAttrs> m_block;
    QString m_label;
    QImage m_ghost;
    QRectF m_ghostFrom;
    QRectF m_ghostTo;
    // Fades and the settle spring run on the scheduler's clock.
    double m_animationStart = -1;
    double m_animationLength = 0;
    Animation m_animation = Animation::none;
    bool m_grabbing = false;
    Scheduler::Handle m_frames;
    Scheduler::Handle m_animationFrames;
    Lifetime m_lifetime;
};

} // namespace velto
