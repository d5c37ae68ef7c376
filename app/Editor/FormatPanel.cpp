/*
 * Lays out the formatting controls in one scrolling column: character toggles, paragraph styles,
 * indentation, fonts, colours and insertions. A click calls the text view's formatter, engine or
 * another of its parts and leaves the control's own look alone. The controls follow the editor
 * through FormatModel::stateChanged, which runs refresh to copy the format state into them.
 * Toggles and style chips are matched to that state by position, so the order they are built in
 * matters. The font grid is replaced when the order of the scripts changes, and updateMoreBelow
 * keeps the scroll hint in step with the column.
 */
#include "app/Editor/FormatPanel.h"

#include "app/Editor/ColorRow.h"
#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/FontPicker.h"
#include "app/Editor/FormatChip.h"
#include "app/Kit/Accessible.h"
#include "app/Kit/DuoIcon.h"
#include "app/Kit/EdgeFades.h"
#include "app/Kit/IconCircle.h"
#include "app/Kit/Paint.h"
#include "app/Kit/TipController.h"
#include "app/Kit/VeltoScroller.h"
#include "app/Model/Format.h"
#include "core/Codec.h"
#include "core/Theme.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace velto {

namespace {

// A hairline across the column.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        Accessible::hide(this);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::colors().stroke); }
};

// The "more below" hint: a small raised chip with a chevron; clicks pass through.
class MoreBelowHint final : public QWidget {
public:
    explicit MoreBelowHint(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The chip is 22 across with 6 free on each side, 34 in all, so that its shadow has room
        // inside the widget.
        setFixedSize(22 + 2 * 6, 22 + 2 * 6);
        // The panel scrolls to what the keyboard reaches; the hint is for the eye.
        Accessible::hide(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF chip(6, 6, 22, 22);
        Paint::shadow(p, chip, 6, {Paint::faded(Qt::black, 0.12), 4, {0, 1}});
        p.fillPath(Paint::continuousRect(chip, 6), Theme::colors().paper);
        DuoIcon::paint(p, chip.center(), 9, QStringLiteral("chevron.down"), Theme::colors().inkSecondary,
            Theme::isDark(), QFont::Bold);
    }
};

QString translated(const char* context, const char* key)
{
    return QCoreApplication::translate(context, key);
}

// A control that is on looks the same with or without the pointer over it; only one that is off
// reacts to hovering.
FormatChip::Look iconLook(bool on, bool hovered)
{
    const Theme::Colors& c = Theme::colors();
    if (on)
        return {c.paper, c.ink};
    return {hovered ? c.paper : c.ink, hovered ? Paint::faded(c.fill, 1.8) : c.fill};
}

} // namespace

// Only list paragraphs can be indented, and 3 is the deepest level: at 2 the button still works,
// at 3 it is disabled.
bool FormatPanel::indentEnabled(const FormatState& state)
{
    return BlockKinds::isList(state.kind) && state.indent < 3;
}

// A remainder of up to 4 counts as the end. With 900 of content and 600 visible, an offset of 295
// leaves 5 and shows the hint, while 296 leaves 4 and hides it.
bool FormatPanel::hasMoreBelow(qreal contentHeight, qreal offset, qreal visibleHeight)
{
    return contentHeight - offset - visibleHeight > 4;
}

const QList<FormatPanel::StyleRow>& FormatPanel::styleRows()
{
    // The order is relied on elsewhere: the constructor puts the first nine rows above the divider
    // and the three lists below it, and refresh pairs row i with chip i. The labels are kept
    // untranslated here and looked up when the chips are built. A row without an icon has a null
    // symbol.
    static const QList<StyleRow> rows = {
        {QT_TRANSLATE_NOOP("FormatPanel", "Title"), BlockKind::title, 19, QFont::Bold, false, Command::title,
            nullptr},
        {QT_TRANSLATE_NOOP("FormatPanel", "Heading"), BlockKind::heading, 16.5, QFont::DemiBold, false,
            Command::heading, nullptr},
        {QT_TRANSLATE_NOOP("FormatPanel", "Subheading"), BlockKind::subheading, 15, QFont::DemiBold, false,
            Command::subheading, nullptr},
        {QT_TRANSLATE_NOOP("FormatPanel", "Heading 4"), BlockKind::h4, 14.5, QFont::DemiBold, false,
            Command::heading4, nullptr},
        {QT_TRANSLATE_NOOP("FormatPanel", "Heading 5"), BlockKind::h5, 13.5, QFont::DemiBold, false,
            Command::heading5, nullptr},
        {QT_TRANSLATE_NOOP("FormatPanel", "Heading 6"), BlockKind::h6, 12.5, QFont::DemiBold, false,
            Command::heading6, nullptr},
        {QT_TRANSLATE_NOOP("FormatPanel", "Body"), BlockKind::body, 13.5, QFont::Normal, false, Command::body,
            nullptr},
        {QT_TRANSLATE_NOOP("FormatPanel", "Monospaced"), BlockKind::mono, 12.5, QFont::Normal, true,
            Command::monospaced, nullptr},
        {QT_TRANSLATE_NOOP("FormatPanel", "Quote"), BlockKind::quote, 13.5, QFont::Normal, false,
            Command::quote, nullptr},
        {QT_TRANSLATE_NOOP("FormatPanel", "Bulleted List"), BlockKind::bullet, 13.5, QFont::Normal, false,
            Command::bulletedList, "list.bullet"},
        {QT_TRANSLATE_NOOP("FormatPanel", "Numbered List"), BlockKind::number, 13.5, QFont::Normal, false,
            Command::numberedList, "list.number"},
        {QT_TRANSLATE_NOOP("FormatPanel", "Checklist"), BlockKind::check, 13.5, QFont::Normal, false,
            Command::checklist, "checklist"},
    };
    return rows;
}

FormatPanel::FormatPanel(EditorController& editor, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
{
    setFixedWidth(width);
    setMaximumHeight(maximumHeight);
    setAccessibleName(translated("FormatPanel", QT_TRANSLATE_NOOP("FormatPanel", "Format")));
    setLayoutDirection(Format::isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(12);
    // The content takes its minimum and maximum size from the layout, so the resizable scroll area
    // cannot squeeze the controls together and has to scroll instead.
    column->setSizeConstraint(QLayout::SetMinAndMaxSize);
    // The actions copy this small function and ask the controller for the text view when they run.
    // The explicit return type matters: without it the lambda would return the view by value.
    const auto textView = [this]() -> EditorTextView& { return m_editor.textView(); };

    // Character toggles.
    struct Toggle {
        const char* symbol;
        const char* help;
        Command command;
        std::function<void()> action;
    };
    // refresh fills these chips from an array of flags in the same order: bold, italic, underline,
    // strikethrough, link. A toggle added or moved here needs the same change there.
    const Toggle toggles[] = {
        {"bold", QT_TRANSLATE_NOOP("Tip", "Bold"), Command::bold,
            [textView] { textView().formatter().toggle(InlineStyle::bold); }},
        {"italic", QT_TRANSLATE_NOOP("Tip", "Italic"), Command::italic,
            [textView] { textView().formatter().toggle(InlineStyle::italic); }},
        {"underline", QT_TRANSLATE_NOOP("Tip", "Underline"), Command::underline,
            [textView] { textView().formatter().toggle(InlineStyle::underline); }},
        {"strikethrough", QT_TRANSLATE_NOOP("Tip", "Strikethrough"), Command::strikethrough,
            [textView] { textView().formatter().toggle(InlineStyle::strikethrough); }},
        {"link", QT_TRANSLATE_NOOP("Tip", "Link"), Command::link,
            [textView] { textView().linkField().present(); }},
    };
    // Each run of controls is a named group, one stop for Tab, walked by the arrows.
    auto group = [&](const char* name) {
        auto* box = new QWidget(content);
        Accessible::setKeyGroup(box);
        box->setAccessibleName(translated("FormatPanel", name));
        return box;
    };
    QWidget* characters = group(QT_TRANSLATE_NOOP("FormatPanel", "Text Style"));
    auto* toggleRow = new QHBoxLayout(characters);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->setSpacing(6);
    for (const Toggle& t : toggles) {
        const QString symbol = QString::fromLatin1(t.symbol);
        auto* chip = new FormatChip(
            QSizeF(30, 30), Theme::radius(30), 0.92, iconLook,
            [symbol](QPainter& p, const QRectF& box, const QColor& fg, bool) {
                DuoIcon::paint(p, box.center(), 13, symbol, fg, Theme::isDark(), QFont::DemiBold);
            },
            t.action, characters);
        // The chips share the width of the row equally instead of staying 30 wide; the icon is
        // drawn at the centre of whatever box results.
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tip(chip, t.help, t.command);
        chip->setAccessibleName(translated("Tip", t.help));
        Accessible::setToggle(chip);
        m_toggles.append(chip);
        toggleRow->addWidget(chip, 1);
    }
    column->addWidget(characters);

    // Paragraph styles and lists: a paragraph has one, so they are one group
    // of choices of their own, where a reader counts them.
    QWidget* styles = group(QT_TRANSLATE_NOOP("FormatPanel", "Paragraph Style"));
    auto* stylesColumn = new QVBoxLayout(styles);
    stylesColumn->setContentsMargins(0, 0, 0, 0);
    stylesColumn->setSpacing(column->spacing());
    // Adds the rows from index from up to, but not including, to. Chips are appended to m_styles
    // as they are made, so the sections have to be built in table order, without gaps, for refresh
    // to match them to styleRows().
    auto styleSection = [&](qsizetype from, qsizetype to) {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(1);
        for (qsizetype i = from; i < to; ++i) {
            const StyleRow row = styleRows()[i];
            const QString label = translated("FormatPanel", row.label);
            const QFont font = row.mono ? Paint::monospacedFont(label, row.size, row.weight)
                                        : Paint::systemFont(row.size, row.weight);
            const QString keys = Format::shortcut(row.command);
            const QString symbol = row.symbol ? QString::fromLatin1(row.symbol) : QString();
            // The 10 is the 5 that the content function takes off above and below the text. A font
            // 17.2 high gives 18 + 10 = 28.
            const qreal height = std::ceil(QFontMetricsF(font).height()) + 10;
            auto* chip = new FormatChip(
                QSizeF(width - 2 * inset, height), 7, 0.99,
                [](bool on, bool) {
                    // Hovering changes nothing here; only the paragraph's current style has a
                    // background.
                    const Theme::Colors& c = Theme::colors();
                    return FormatChip::Look {c.ink, on ? Paint::faded(c.fill, 1.8) : QColor(Qt::transparent)};
                },
                [font, label, keys, symbol](QPainter& p, const QRectF& box, const QColor& fg, bool) {
                    // FormatChip::paintEvent gives the painter the chip's own direction before it
                    // calls this, so the painter can be asked for it.
                    const bool rtl = p.layoutDirection() == Qt::RightToLeft;
                    QRectF inner = box.adjusted(10, 5, -10, -5);
                    const QFont small = Paint::systemFont(11, QFont::Medium);
                    p.setFont(small);
                    p.setPen(Theme::colors().inkTertiary);
                    // The shortcut sits on the trailing side. The icon below narrows only the
                    // leading side, so shortcuts line up in rows with and without an icon.
                    p.drawText(inner, Qt::AlignVCenter | Paint::trailingEdge(rtl), keys);
                    if (!symbol.isEmpty()) {
                        // The icon is centred 10 in from the leading edge and the label starts 28
                        // in. For an inner box from 10 to 190, left to right puts them at 20 and
                        // 38; right to left puts the icon at 180 and the label's right edge at
                        // 162.
                        const QPointF centre(
                            rtl ? inner.right() - 10 : inner.left() + 10, inner.center().y());
                        DuoIcon::paint(p, centre, 12.5, symbol, fg, Theme::isDark(), QFont::Normal);
                        inner.adjust(rtl ? 0 : 28, 0, rtl ? -28 : 0, 0);
                    }
                    p.setFont(font);
                    p.setPen(fg);
                    p.drawText(inner, Qt::AlignVCenter | Paint::leadingEdge(rtl), label);
                },
                [textView, kind = row.kind] { textView().engine().toggleBlock(kind); }, styles);
            chip->setAccessibleName(label);
            Accessible::setRadio(chip);
            m_styles.append(chip);
            stack->addWidget(chip);
        }
        stylesColumn->addLayout(stack);
    };
    // Rows 0 to 8 are the text styles and 9 to 11 the lists. A row added to the table moves these
    // bounds.
    styleSection(0, 9);
    auto* between = new Divider(styles);
    Accessible::hide(between);
    stylesColumn->addWidget(between);
    styleSection(9, 12);
    column->addWidget(styles);

    // Indent row.
    QWidget* indents = group(QT_TRANSLATE_NOOP("FormatPanel", "Indentation"));
    // Builds a button that shifts the indent by delta. It is an action and not a state, so its
    // look ignores on, and it joins neither m_toggles nor m_styles; refresh only enables or
    // disables it.
    auto indentButton = [&](const char* symbol, const char* help, Command command, int delta) {
        const QString glyph = QString::fromLatin1(symbol);
        auto* chip = new FormatChip(
            QSizeF(30, 30), Theme::radius(30), 0.92,
            [](bool, bool hovered) {
                const Theme::Colors& c = Theme::colors();
                return FormatChip::Look {c.ink, hovered ? Paint::faded(c.fill, 1.8) : c.fill};
            },
            [glyph](QPainter& p, const QRectF& box, const QColor&, bool) {
                // The content function is not told whether the chip is enabled. It finds out from
                // the paint device, which is the chip itself because paintEvent opens its painter
                // on this; the cast depends on that.
                const bool enabled = p.device() && static_cast<QWidget*>(p.device())->isEnabled();
                const Theme::Colors& c = Theme::colors();
                DuoIcon::paint(p, box.center(), 13, glyph,
                    enabled ? c.ink : Paint::faded(c.inkSecondary, 0.55), Theme::isDark(), QFont::Medium);
            },
            [textView, delta] { textView().engine().changeIndent(delta); }, indents);
        tip(chip, help, command);
        chip->setAccessibleName(translated("Tip", help));
        return chip;
    };
    auto* indentRow = new QHBoxLayout(indents);
    indentRow->setContentsMargins(0, 0, 0, 0);
    indentRow->setSpacing(6);
    m_outdent = indentButton("decrease.indent", QT_TRANSLATE_NOOP("Tip", "Outdent"), Command::outdent, -1);
    m_indent = indentButton("increase.indent", QT_TRANSLATE_NOOP("Tip", "Indent"), Command::indent, +1);
    indentRow->addWidget(m_outdent);
    indentRow->addWidget(m_indent);
    // Takes up the spare width, so the two buttons stay together at the leading end.
    indentRow->addStretch(1);
    column->addWidget(indents);
    column->addWidget(new Divider(content));

    // Font.
    m_fontSection = new QVBoxLayout;
    // The section has a layout of its own so that rebuildGrid can put a new grid under the heading
    // without knowing its place in the column.
    m_fontSection->setSpacing(8);
    m_fontHeading = new QLabel(content);
    m_fontHeading->setFont(Paint::systemFont(11, QFont::DemiBold));
    QPalette palette = m_fontHeading->palette();
    palette.setColor(QPalette::WindowText, Theme::colors().inkTertiary);
    m_fontHeading->setPalette(palette);
    m_fontSection->addWidget(m_fontHeading);
    column->addLayout(m_fontSection);
    // The heading and its section must exist by now, since the grid is added to them. The scroll
    // area has no widget yet, so the grid is first made a child of the panel; adding it to the
    // layout moves it into the content.
    rebuildGrid();
    column->addWidget(new Divider(content));

    // Colours.
    auto colourLine = [&](ColorRow::Kind kind, const QString& key, const char* undo) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* icon = new ColorKindIcon(kind, false, content);
        line->addWidget(icon, 0, Qt::AlignTop);
        line->itemAt(0)->widget()->setContentsMargins(0, 2, 0, 0);
        auto* row = new ColorRow(
            std::nullopt, kind, false, std::nullopt, true,
            [textView, key, undo](const std::optional<QString>& name) {
                textView().formatter().apply(key, name, translated("Undo", undo));
            },
            content);
        line->addWidget(row, 0, Qt::AlignTop);
        line->addStretch(1);
        column->addLayout(line);
        return row;
    };
    m_textColors = colourLine(ColorRow::Kind::text, Keys::color, QT_TRANSLATE_NOOP("Undo", "Text Color"));
    m_highlights
        = colourLine(ColorRow::Kind::highlight, Keys::highlight, QT_TRANSLATE_NOOP("Undo", "Highlight"));
    column->addWidget(new Divider(content));

    // Insert row.
    QWidget* inserts = group(QT_TRANSLATE_NOOP("FormatPanel", "Insert"));
    auto insertButton = [&](const char* symbol, const char* label, const char* help, Command command,
                            std::function<void()> action) {
        const QString glyph = QString::fromLatin1(symbol);
        const QString text = translated("FormatPanel", label);
        auto* chip = new FormatChip(
            QSizeF(100, 30), 8, 0.96,
            [](bool, bool) {
                const Theme::Colors& c = Theme::colors();
                return FormatChip::Look {c.ink, c.fill};
            },
            [glyph, text](QPainter& p, const QRectF& box, const QColor& fg, bool) {
                const QFont font = Paint::systemFont(12.5, QFont::Medium);
                const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
                // Icon, gap and text are centred as one block: 14 for the icon, 6 of gap, then the
                // text. In a box 140 wide with 60 of text the block is 80 wide and starts at 30.
                // Left to right, the icon is centred at 37 and the text starts at 50; right to
                // left, the text starts at 30 and the icon is centred at 103.
                const qreal total = 14 + 6 + textWidth;
                const qreal left = box.center().x() - total / 2;
                const bool rtl = p.layoutDirection() == Qt::RightToLeft;
                DuoIcon::paint(p, QPointF(rtl ? left + total - 7 : left + 7, box.center().y()), 12.5, glyph,
                    fg, Theme::isDark(), QFont::Medium);
                p.setFont(font);
                p.setPen(fg);
                // The extra 1 of width keeps rounding from clipping the last letter.
                p.drawText(QRectF(rtl ? left : left + 20, box.top(), textWidth + 1, box.height()),
                    Qt::AlignVCenter | Paint::leadingEdge(rtl), text);
            },
            std::move(action), inserts);
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        chip->setAccessibleName(text);
        tip(chip, help, command);
        m_inserts.append(chip);
        return chip;
    };
    auto* insertRow = new QHBoxLayout(inserts);
    insertRow->setContentsMargins(0, 0, 0, 0);
    insertRow->setSpacing(6);
    insertRow->addWidget(insertButton("paperclip", QT_TRANSLATE_NOOP("FormatPanel", "Image or File"),
                             QT_TRANSLATE_NOOP("Tip", "Insert image or file"), Command::insertAttachment,
                             [textView] { textView().attachments().choose(); }),
        1);
    insertRow->addWidget(insertButton("minus", QT_TRANSLATE_NOOP("FormatPanel", "Divider"),
                             QT_TRANSLATE_NOOP("Tip", "Insert Divider"), Command::insertDivider,
                             [textView] { textView().engine().insertObjects({Paragraph::rule()}); }),
        1);
    column->addWidget(inserts);

    m_scroll->setWidget(content);
    // The scroll area and the column only lay out: the groups stand in the panel itself.
    for (QWidget* wrapper : {static_cast<QWidget*>(m_scroll), m_scroll->viewport(), content})
        Accessible::setSeeThrough(wrapper);
    // The scroll area fills what it holds with the window's colour; the panel's surface shows through
    // instead.
    content->setAutoFillBackground(false);
    new VeltoScroller(m_scroll->verticalScrollBar(), Qt::Vertical, m_scroll);
    edgeFades(m_scroll, Qt::Vertical, 28);
    // A child of the panel and not of the content, so it stays in place while the column scrolls.
    // It has to exist before the signals below are connected, because updateMoreBelow uses it.
    m_hint = new MoreBelowHint(this);
    m_hint->hide();
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateMoreBelow(); });
    // The range changes when the content or the viewport changes height, for example after a new
    // font grid, even if the scroll position stays the same.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateMoreBelow(); });
    connect(&m_editor.format(), &FormatModel::stateChanged, this, [this] { refresh(); });
    // The format state reads the same for a caret and a selection of one style.
    EditingEngine& engine = m_editor.textView().engine();
    for (const auto signal : {&EditingEngine::selectionChanged, &EditingEngine::selectionTyped})
        connect(&engine, signal, this, [this] { updateFontHeading(); });
    // Every control is reached with Tab and the arrows; a click still leaves the keyboard in the
    // note. The scroll area is no stop of its own.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // FormatChip turns focus off for itself, so this has to run after the controls have been added
    // to the content. Grids made later are outside this pass; rebuildGrid does the same for their
    // chips.
    for (QAbstractButton* control : content->findChildren<QAbstractButton*>())
        if (control->focusPolicy() == Qt::NoFocus)
            control->setFocusPolicy(Qt::TabFocus);
    // The signals report only later changes, so the current state is copied in once here.
    refresh();
}

// Replaces the font grid, because a grid takes its order of scripts only when it is constructed.
// Everything set on the old grid goes with it, so the key group, the name and the focus policy of
// the chips are set again each time.
void FormatPanel::rebuildGrid()
{
    const FormatState& state = m_editor.format().state();
    delete m_grid;
    // Remembers the order this grid was built with; refresh compares it with the state to tell
    // whether the grid can stay.
    m_gridArabicFirst = state.arabicContext;
    m_grid = new FontGrid(
        FontPicker::shownFace(state), state.arabicContext,
        [this](Typeface face) { m_editor.textView().formatter().chooseTypeface(face); },
        m_scroll->widget() ? m_scroll->widget() : this);
    Accessible::setKeyGroup(m_grid);
    m_grid->setAccessibleName(translated("FormatPanel", QT_TRANSLATE_NOOP("FormatPanel", "Font")));
    for (QAbstractButton* chip : m_grid->findChildren<QAbstractButton*>())
        chip->setFocusPolicy(Qt::TabFocus);
    // The heading is the only other item in the section, so adding at the end puts the grid below
    // it.
    m_fontSection->addWidget(m_grid);
}

void FormatPanel::refresh()
{
    const FormatState& state = m_editor.format().state();
    // In the order of the toggles array in the constructor; the loop below pairs them by index.
    const bool on[] = {state.bold, state.italic, state.underline, state.strike, state.link};
    for (qsizetype i = 0; i < m_toggles.size(); ++i)
        m_toggles[i]->setOn(on[i]);
    // Comparing kinds leaves at most one style on, as each kind appears once in the table.
    for (qsizetype i = 0; i < m_styles.size(); ++i)
        m_styles[i]->setOn(styleRows()[i].kind == state.kind);
    m_outdent->setEnabled(outdentEnabled(state));
    m_indent->setEnabled(indentEnabled(state));
    // Usually only the marked face changes and the grid stays. A new grid already marks the shown
    // face in its constructor, so that branch needs no setSelected.
    if (state.arabicContext != m_gridArabicFirst)
        rebuildGrid();
    else
        m_grid->setSelected(FontPicker::shownFace(state));
    m_textColors->setSelected(state.color);
    m_highlights->setSelected(state.highlight);
    updateFontHeading();
}

void FormatPanel::updateFontHeading()
{
    // A face picked with nothing selected changes no text yet, only what is typed next.
    const bool caret = m_editor.textView().engine().selectedRange().length == 0;
    m_fontHeading->setText(caret
            ? translated("FormatPanel", QT_TRANSLATE_NOOP("FormatPanel", "Font for what you type next"))
            : translated("FormatPanel", QT_TRANSLATE_NOOP("FormatPanel", "Font")));
}

void FormatPanel::updateMoreBelow()
{
    // While the column scrolls, the hint has a strip of the panel under the column to itself, so it
    // never covers a control; the strip stays at the end of the column too, so nothing moves then.
    const int needed = m_scroll->widget() ? m_scroll->widget()->sizeHint().height() : 0;
    const int strip = needed > height() ? hintStrip : 0;
    // Changing the margins lays the panel out again, which can change the scroll range and lead
    // back here. Setting them only when they differ ends that loop.
    if (layout() && layout()->contentsMargins().bottom() != strip)
        layout()->setContentsMargins(0, 0, 0, strip);
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    const qreal content = m_scroll->widget() ? m_scroll->widget()->height() : 0;
    const bool more = hasMoreBelow(content, bar->value(), m_scroll->viewport()->height());
    m_moreBelow = more;
    m_hint->setVisible(more);
    // The class has its own width constant, so the widget's width needs the qualified name. The 6
    // makes up for the free margin under the drawn chip, leaving the chip 2 above the panel's
    // edge: in a panel 500 high the hint starts at 470 and the chip covers 476 to 498.
    m_hint->move((QWidget::width() - m_hint->width()) / 2, height() - m_hint->height() - 2 + 6);
    // Keeps the hint above the scroll area, which is its sibling in the panel.
    m_hint->raise();
}

// As tall as the column needs, up to maximumHeight; beyond that the column scrolls.
QSize FormatPanel::sizeHint() const
{
    const int content = m_scroll->widget() ? m_scroll->widget()->sizeHint().height() : 0;
    return QSize(width, std::min(content, maximumHeight));
}

void FormatPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The strip and the hint's position both depend on the panel's height, and a resize need not
    // move the scroll bar or change its range.
    updateMoreBelow();
}

} // namespace velto
