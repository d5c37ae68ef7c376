#pragma once

#include <QProxyStyle>

class QMenu;

namespace velto {

// Draws the menus of a window's menu bar as the application's own menus
// are drawn: a card with rounded corners and a hairline border, rows 32
// tall with a rounded highlight, the title in the menu font and the
// shortcut after it in the quieter shortcut font, always read left to
// right as one unit.
class MenuBarStyle final : public QProxyStyle {
    Q_OBJECT

public:
    // Rounded corners need a see-through window; without one the card is
    // cut to its rounded shape.
    explicit MenuBarStyle(bool seeThrough, QObject* parent = nullptr);

    // Gives a menu (and the submenus added to it later) this look.
    void adopt(QMenu* menu);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
        const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
        QStyleHintReturn* returnData = nullptr) const override;
    // A title whose letters join (Arabic) keeps its mnemonic for Alt but is
    // drawn whole, the underline laid under its letter afterwards: Qt would
    // cut the word in two at the underlined letter.
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
        const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;

    static constexpr qreal panelRadius = 12;
    static constexpr qreal rowRadius = 8;
    static constexpr int rowInset = 10;
    static constexpr int iconSlot = 20;
    static constexpr int rowSpacing = 10;
    static constexpr int accessorySpacing = 24;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_seeThrough;
};

} // namespace velto
