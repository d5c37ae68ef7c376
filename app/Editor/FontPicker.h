#pragma once

#include "app/Editor/FormatChip.h"
#include "app/Engine/FormatState.h"
#include "core/Document.h"

#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>

namespace velto {

// The faces of both scripts in display order: Arabic first when asked or in
// a right-to-left interface.
namespace FontPicker {
QList<QList<Typeface>> groups(bool arabicFirst, bool rtlApp);
// The face the controls show as chosen for the selection; none when mixed.
std::optional<Typeface> shownFace(const FormatState& state);
} // namespace FontPicker

// A face's name drawn in the face itself.
class FontChip final : public FormatChip {
public:
    FontChip(Typeface face, bool dark, bool fill, std::function<void()> action, QWidget* parent = nullptr);
    Typeface face() const { return m_face; }

    static Look colors(bool on, bool hovered, bool dark, bool fill);
    static constexpr qreal sampleSize = 15;

private:
    Typeface m_face;
};

using PickFace = std::function<void(Typeface)>;

// One scrolling line of chips, for the floating bar.
class FontRow final : public QScrollArea {
public:
    FontRow(std::optional<Typeface> selected, bool arabicFirst, bool dark, PickFace pick, QWidget* parent = nullptr);
    const QList<FontChip*>& chips() const { return m_chips; }
    void setSelected(std::optional<Typeface> selected);
    // Puts the selected chip at the leading edge, at once.
    void revealSelected();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::optional<Typeface> m_selected;
    QList<FontChip*> m_chips;
    bool m_revealed = false;
};

// Three columns of chips filling their column, for the format panel.
class FontGrid final : public QWidget {
public:
    FontGrid(std::optional<Typeface> selected, bool arabicFirst, PickFace pick, QWidget* parent = nullptr);
    const QList<FontChip*>& chips() const { return m_chips; }
    void setSelected(std::optional<Typeface> selected);

private:
    QList<FontChip*> m_chips;
};

} // namespace velto
