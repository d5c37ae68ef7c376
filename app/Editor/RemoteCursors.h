#pragma once

#include "app/Model/RemoteCursor.h"
#include "platform/Scheduler.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace velto {

namespace RemoteCarets {
inline constexpr qreal flagHeight = 14;
inline constexpr qreal flagGap = 18;
inline constexpr double flagShown = 3;
inline constexpr double flagFade = 0.3;
inline constexpr qreal selectionAlpha = 0.32;

// Only the low 24 bits count, so a value out of range still draws a colour.
QColor color(qint64 rgb);
// The first word of the name, or the name itself when it has none.
QString firstName(const QString& name);
} // namespace RemoteCarets

// The bar at a participant's caret with their first name on a tag above
// it. Clicks pass through to the text.
class RemoteCaretView final : public QWidget {
public:
    RemoteCaretView(Scheduler& scheduler, QWidget* parent);

    // Places the view for a caret rectangle and shows the tag for what is
    // left of its time.
    void configure(const RemoteCursor& cursor, const QRectF& caret);

    QString label() const { return m_label; }
    QColor color() const { return m_color; }
    qreal flagOpacity() const;
    QRectF barRect() const;
    QRectF flagRect() const;
    static QFont labelFont();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showFlag(double moved);

    Scheduler& m_scheduler;
    QString m_label;
    QColor m_color;
    qreal m_caretHeight = 0;
    qreal m_labelWidth = 0;
    qreal m_flagAlpha = 1;
    // Set while the tag fades: when the fade began.
    std::optional<double> m_fadeStart;
    Scheduler::Handle m_hide;
    Scheduler::Handle m_frames;
    Lifetime m_lifetime;
};

} // namespace velto
