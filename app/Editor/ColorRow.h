#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace velto {

class FormatChip;

// The swatches that give the selection a text colour or a highlight: one that
// clears the attribute, then the twelve inks.
class ColorRow final : public QWidget {
public:
    enum class Kind { text, highlight };
    using Pick = std::function<void(const std::optional<QString>& name)>;

    static constexpr int gridColumns = 7;
    static constexpr qreal swatch = 22;
    static constexpr qreal spacing = 4;

    // noteDark: whether the note text is dark, when the row shows inks as
    // the note shows them; none follows the current appearance.
    ColorRow(std::optional<QString> selected, Kind kind, bool dark, std::optional<bool> noteDark, bool wraps,
             Pick pick, QWidget* parent = nullptr);

    void setSelected(const std::optional<QString>& selected);
    // Follows the note's appearance (the bar's text view).
    void setNoteDark(std::optional<bool> noteDark);
    const QList<FormatChip*>& swatches() const { return m_swatches; }

    // None first, then every ink in picker order.
    static QList<std::optional<QString>> names();
    static bool isSelected(const std::optional<QString>& name, const std::optional<QString>& selected);
    // The tooltip key and the accessibility label of a swatch.
    static QString tipKey(const std::optional<QString>& name, Kind kind);
    static QString accessibleLabel(const std::optional<QString>& name, Kind kind);
    // Line and column of the swatch at index in the grid.
    static QPoint cell(int index) { return {index % gridColumns, index / gridColumns}; }
    // The colour a swatch shows; none draws the fallback.
    static std::optional<QColor> shade(const std::optional<QString>& name, Kind kind, bool dark,
                                       std::optional<bool> noteDark);

private:
    Kind m_kind;
    bool m_dark;
    std::optional<bool> m_noteDark;
    std::optional<QString> m_selected;
    QList<FormatChip*> m_swatches;
};

// The small glyph in front of a colour row that says which attribute it sets.
class ColorKindIcon final : public QWidget {
public:
    ColorKindIcon(ColorRow::Kind kind, bool dark, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorRow::Kind m_kind;
    bool m_dark;
};

} // namespace velto
