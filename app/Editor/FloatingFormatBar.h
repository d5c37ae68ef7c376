#pragma once

#include "app/Engine/FormatModel.h"
#include "app/Engine/FormatState.h"
#include "app/Kit/Motion.h"
#include "app/Model/Commands.h"
#include "core/Document.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QGraphicsOpacityEffect;

namespace velto {

class ColorRow;
class EditorTextView;
class FontRow;
class FormatModel;
class FormatChip;

// Which of the bar's two pop-out rows shows; opening one closes the other.
struct BarRows {
    bool colorsOpen = false;
    bool fontsOpen = false;

    void setColorsOpen(bool open)
    {
        colorsOpen = open;
        if (open)
            fontsOpen = false;
    }
    void setFontsOpen(bool open)
    {
        fontsOpen = open;
        if (open)
            colorsOpen = false;
    }
    bool operator==(const BarRows&) const = default;
};

// The items of the bar's button row, in order.
struct BarItem {
    enum class Kind { icon, label, divider, font, colour };
    Kind kind;
    QString glyph; // symbol name or label text
    const char* tip = nullptr; // translated in the "Tip" context
    std::function<bool(const FormatState&, const BarRows&)> on;
    // Null for the font and colour buttons, which open their rows.
    std::function<void(EditorTextView&)> run;
    // The command whose shortcut the tip shows.
    std::optional<Command> command;
    // What a reader is told it is: a plain button, a switch (Bold), or one of
    // the paragraph's exclusive styles.
    enum class Role { button, toggle, choice };
    Role role = Role::button;
};
const QList<BarItem>& barItems();

// What the text view knows when it places the bar, in its viewport's coordinates.
struct BarPlacement {
    bool editable = true;
    bool hasSelection = true;
    bool objectSelected = false;
    bool mouseDown = false;
    bool ready = true; // layout, container, format state and window are there
    // The lines of the selection's part in view.
    QList<QRectF> selectionRects;
    QSizeF size;
    qreal boundsWidth = 0;
    QRectF visible;
    qreal topInset = 0;
    qreal containerX = 0;
};
// The bar's frame, or none when it must not show. Above the selection when
// the bar itself fits there (its transparent margin may run out of view),
// else below it, and then never past the bottom of the view.
std::optional<QRectF> floatingBarFrame(const BarPlacement& placement);

// The font button's sample: "أب" in an Arabic face, else "Aa".
struct FontButtonLabel {
    QString text;
    QFont font;
};
FontButtonLabel fontButtonLabel(std::optional<Typeface> shown);

// The dark bar over a selection with the most used formatting commands. It
// shows the state it is given and sends every command to the text view the
// accessor answers, doing nothing once that is gone.
class FloatingFormatBar final : public QWidget {
public:
    using TextViewAccess = std::function<EditorTextView*()>;

    static constexpr qreal margin = 16;
    static constexpr qreal padding = 5;
    static constexpr qreal radius = 11;
    static constexpr double showDuration = 0.16;
    static constexpr double hideDuration = 0.1;

    explicit FloatingFormatBar(TextViewAccess tv, QWidget* parent = nullptr);

    // With a model the bar shows its state and keeps its rows there.
    void setModel(FormatModel* model);
    void setState(const FormatState& state);
    const FormatState& state() const { return m_state; }
    const BarRows& rows() const { return m_rows; }
    void setColorsOpen(bool open);
    void setFontsOpen(bool open);
    // Closes both rows without re-placing the bar.
    void closeRows();
    // Whether the note text is dark, for the text colour swatches.
    void setNoteDark(std::optional<bool> noteDark);

    // The buttons of the row, one per item that is not a divider, in order.
    const QList<QAbstractButton*>& buttons() const { return m_buttons; }
    ColorRow* textColors() const { return m_textColors; }
    ColorRow* highlights() const { return m_highlights; }
    FontRow* fontRow() const { return m_fontRow; }

    qreal opacity() const { return m_opacity.value(); }
    void fadeTo(double opacity, std::optional<Motion::Curve> curve);
    // Called when a fade to 0 has run its course; a fade turned back before
    // it ends, or a jump to 0, does not call it.
    std::function<void()> onFadedOut;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void applyOpacity();
    void afterRowToggle();
    void run(const std::function<void(EditorTextView&)>& command);
    void rebuildFontRow();
    void addButton(QAbstractButton* button, const BarItem& item, std::function<void(bool)> setOn);

    TextViewAccess m_tv;
    QPointer<FormatModel> m_model;
    FormatState m_state;
    BarRows m_rows;
    std::optional<bool> m_noteDark;
    QList<QAbstractButton*> m_buttons;
    QList<std::function<void(bool)>> m_setOn;
    QList<BarItem> m_buttonItems;
    ColorRow* m_textColors = nullptr;
    ColorRow* m_highlights = nullptr;
    QWidget* m_colourRows = nullptr;
    QWidget* m_fontArea = nullptr;
    FontRow* m_fontRow = nullptr;
    QGraphicsOpacityEffect* m_effect = nullptr;
    Tween m_opacity {this, 1};
    bool m_fadingOut = false;
};

} // namespace velto
