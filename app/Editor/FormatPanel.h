#pragma once

#include "app/Engine/FormatState.h"
#include "app/Model/Commands.h"
#include "core/Document.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace velto {

class ColorRow;
class EditorController;
class FontGrid;
class FormatChip;

// The formatting side panel: every formatting command of the note editor
// in one scrolling column, showing what the editor's format model reports.
class FormatPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 268;
    static constexpr int inset = 14;
    static constexpr int maximumHeight = 600;
    // The room under a scrolling column where the "more below" hint stands.
    static constexpr int hintStrip = 28;

    explicit FormatPanel(EditorController& editor, QWidget* parent = nullptr);

    // The rules the controls follow.
    static bool outdentEnabled(const FormatState& state) { return state.indent > 0; }
    static bool indentEnabled(const FormatState& state);
    // Content runs on below what shows: more than 4 past the bottom.
    static bool hasMoreBelow(qreal contentHeight, qreal offset, qreal visibleHeight);

    struct StyleRow {
        const char* label;
        BlockKind kind;
        qreal size;
        QFont::Weight weight;
        bool mono;
        Command command;
        const char* symbol;
    };
    static const QList<StyleRow>& styleRows();

    bool moreBelow() const { return m_moreBelow; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // Bold, italic, underline, strikethrough and link, in order.
    const QList<FormatChip*>& toggles() const { return m_toggles; }
    const QList<FormatChip*>& styles() const { return m_styles; }
    FormatChip* outdent() const { return m_outdent; }
    FormatChip* indent() const { return m_indent; }
    FontGrid* fontGrid() const { return m_grid; }
    // "Font", or with nothing selected what a picked face applies to.
    QLabel* fontHeading() const { return m_fontHeading; }
    ColorRow* textColors() const { return m_textColors; }
    ColorRow* highlights() const { return m_highlights; }
    const QList<FormatChip*>& inserts() const { return m_inserts; }
    QWidget* hint() const { return m_hint; }
    // As tall as its content, up to the maximum.
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void updateMoreBelow();
    void rebuildGrid();
    void updateFontHeading();

    EditorController& m_editor;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_fontSection = nullptr;
    QLabel* m_fontHeading = nullptr;
    QList<FormatChip*> m_toggles;
    QList<FormatChip*> m_styles;
    FormatChip* m_outdent = nullptr;
    FormatChip* m_indent = nullptr;
    FontGrid* m_grid = nullptr;
    bool m_gridArabicFirst = false;
    ColorRow* m_textColors = nullptr;
    ColorRow* m_highlights = nullptr;
    QList<FormatChip*> m_inserts;
    QWidget* m_hint = nullptr;
    bool m_moreBelow = false;
};

} // namespace velto
