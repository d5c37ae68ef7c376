#pragma once

#include "app/Model/Commands.h"
#include "platform/Scheduler.h"

#include <QFont>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace velto {

class MenuController;

// Where a widget lies in its window's coordinates (top left origin); no
// window while the widget is gone or not in one.
struct AnchorBox {
    QPointer<QWidget> view;

    struct Place {
        QRectF rect;
        QWidget* window = nullptr;
    };
    Place rect() const;
};

// The tooltip of the application's windows: when it shows, where, and when it
// goes. Each window's MenuHost draws it when it belongs to that window.
class TipController : public QObject {
    Q_OBJECT
public:
    struct Tip {
        QString label;
        std::optional<QString> shortcut;
        QPointF origin; // top left of the pill in window coordinates
        QSizeF size;
        QPointer<QWidget> window;

        bool operator==(const Tip& other) const
        {
            return label == other.label && shortcut == other.shortcut && origin == other.origin
                && size == other.size && window == other.window;
        }
    };
    using Measure = std::function<qreal(const QString& text)>;

    TipController(Scheduler& scheduler, MenuController& menus, QObject* parent = nullptr);

    // The pointer entered (true) or left a control whose tip is label.
    void hover(bool inside, const QString& label, const AnchorBox& box);
    // Sizes and places a tip below (or above) rect, in window coordinates.
    void show(const QString& label, const QRectF& rect, QWidget* window);
    void hide();

    const std::optional<Tip>& current() const { return m_current; }

    // "Pin note  Ctrl+Shift+P": the label, and the shortcut after the first two spaces.
    static std::pair<QString, std::optional<QString>> split(const QString& label);
    static const QFont& font();

    void setMeasure(Measure measure) { m_measure = std::move(measure); }

    static constexpr double delay = 0.5;
    static constexpr double warm = 0.4;
    static constexpr double fadeOut = 0.08;
    static constexpr qreal height = 26;
    static constexpr qreal gap = 7;
    static constexpr qreal margin = 8;
    static constexpr qreal inset = 10;
    static constexpr qreal spacing = 10;

Q_SIGNALS:
    void changed();

protected:
    // Any click, key press or scroll hides the tip and passes on.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qreal measure(const QString& text) const;

    Scheduler& m_scheduler;
    MenuController& m_menus;
    std::optional<Tip> m_current;
    Scheduler::Handle m_task;
    double m_hiddenAt = -1e9;
    Measure m_measure;
};

// Gives widget a tooltip: key is translated in the "Tip" context (mark it
// with QT_TRANSLATE_NOOP so the translation tools find it).
void tip(QWidget* widget, const char* key);
// The same followed by the command's shortcut: "Pin note  Ctrl+Shift+P".
void tip(QWidget* widget, const char* key, Command command);
// The same with text that is already translated.
void tipText(QWidget* widget, const QString& label);
// The tooltip a widget carries, as it shows; empty without one.
QString tipOf(const QWidget* widget);

} // namespace velto
