/*
 * Builds the pop-up formatting bar, works out where it goes and fades it in and out. A static
 * table of items drives the constructor, which makes one button per non-divider item and keeps
 * button, item and on-setter in parallel lists. State arrives through setState or the model's
 * signals, and refresh pushes it to the buttons, the colour rows and the font row. A click goes
 * the other way: run fetches the text view, applies the command and asks the view's format bar to
 * update. Opacity goes through one tween, whose changes land in applyOpacity. Placement is a
 * separate function that works on plain numbers and touches no widget.
 */
#include "app/Editor/FloatingFormatBar.h"

#include "app/Editor/ColorRow.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/FontPicker.h"
#include "app/Editor/FormatChip.h"
#include "app/Kit/Accessible.h"
#include "app/Kit/DuoIcon.h"
#include "app/Kit/IconButton.h"
#include "app/Kit/Paint.h"
#include "app/Kit/TipController.h"
#include "app/Model/Format.h"
#include "core/Codec.h"
#include "core/Theme.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace velto {

namespace {

// The on-test for items with no state of their own: the dividers and the paperclip.
bool never(const FormatState&, const BarRows&)
{
    return false;
}

// The test given here sees only the format state; the wrapper drops the row flags so that it fits
// the signature shared by every item.
BarItem icon(const char* glyph, const char* tip, Command command, std::function<bool(const FormatState&)> on,
             std::function<void(EditorTextView&)> run)
{
    return {BarItem::Kind::icon, QString::fromLatin1(glyph), tip,
            [on](const FormatState& s, const BarRows&) { return on(s); }, std::move(run), command,
            BarItem::Role::toggle};
}

// Makes a button that is on while the paragraph has the given kind. With a glyph the label may be
// null, as the list and quote items pass it; one of the two must be set, since the glyph field
// holds whichever is used.
BarItem block(const char* label, const char* tip, Command command, BlockKind kind,
              BarItem::Kind as = BarItem::Kind::label, const char* glyph = nullptr)
{
    return {as, QString::fromLatin1(glyph ? glyph : label), tip,
        [kind](const FormatState& s, const BarRows&) { return s.kind == kind; },
        [kind](EditorTextView& tv) { tv.engine().toggleBlock(kind); }, command, BarItem::Role::choice};
}

BarItem divider()
{
    return {BarItem::Kind::divider, {}, nullptr, never, {}};
}

// The member pointer picks the flag that lights the button, while the InlineStyle is what a click
// toggles. The two must name the same style, or a click would change one thing and the button show
// another.
BarItem style(const char* glyph, const char* tip, Command command, InlineStyle style, bool FormatState::*field)
{
    return icon(glyph, tip, command, [field](const FormatState& s) { return s.*field; },
                [style](EditorTextView& tv) { tv.formatter().toggle(style); });
}

} // namespace

const QList<BarItem>& barItems()
{
    // Built on the first call and kept, so the returned reference stays valid. Tips and labels are
    // only marked for translation here; the constructor and addButton look them up when a bar is
    // built.
    static const QList<BarItem> items{
        style("bold", QT_TRANSLATE_NOOP("Tip", "Bold"), Command::bold, InlineStyle::bold, &FormatState::bold),
        style("italic", QT_TRANSLATE_NOOP("Tip", "Italic"), Command::italic, InlineStyle::italic,
              &FormatState::italic),
        style("underline", QT_TRANSLATE_NOOP("Tip", "Underline"), Command::underline, InlineStyle::underline,
              &FormatState::underline),
        style("strikethrough", QT_TRANSLATE_NOOP("Tip", "Strikethrough"), Command::strikethrough,
              InlineStyle::strikethrough, &FormatState::strike),
        divider(),
        block(QT_TRANSLATE_NOOP("FormatBar", "H1"), QT_TRANSLATE_NOOP("Tip", "Title"), Command::title, BlockKind::title),
        block(QT_TRANSLATE_NOOP("FormatBar", "H2"), QT_TRANSLATE_NOOP("Tip", "Heading"), Command::heading, BlockKind::heading),
        block(QT_TRANSLATE_NOOP("FormatBar", "H3"), QT_TRANSLATE_NOOP("Tip", "Subheading"), Command::subheading, BlockKind::subheading),
        divider(),
        block(nullptr, QT_TRANSLATE_NOOP("Tip", "Bulleted list"), Command::bulletedList, BlockKind::bullet,
              BarItem::Kind::icon, "list.bullet"),
        block(nullptr, QT_TRANSLATE_NOOP("Tip", "Checklist"), Command::checklist, BlockKind::check,
              BarItem::Kind::icon, "checklist"),
        block(nullptr, QT_TRANSLATE_NOOP("Tip", "Quote"), Command::quote, BlockKind::quote, BarItem::Kind::icon,
              "text.quote"),
        divider(),
        {BarItem::Kind::font, {}, QT_TRANSLATE_NOOP("Tip", "Font"),
         [](const FormatState&, const BarRows& rows) { return rows.fontsOpen; }, {}},
        {BarItem::Kind::colour, {}, QT_TRANSLATE_NOOP("Tip", "Text color and highlight"),
         [](const FormatState&, const BarRows& rows) { return rows.colorsOpen; }, {}},
        icon("link", QT_TRANSLATE_NOOP("Tip", "Link"), Command::link, [](const FormatState& s) { return s.link; },
             [](EditorTextView& tv) { tv.linkField().present(); }),
        {BarItem::Kind::icon, QStringLiteral("paperclip"), QT_TRANSLATE_NOOP("Tip", "Insert image or file"), never,
         [](EditorTextView& tv) { tv.attachments().choose(); }, Command::insertAttachment},
    };
    return items;
}

// Works in viewport coordinates on the whole widget, whose transparent margin of 16 surrounds the
// painted bar. That is why the offsets below look as if they overlap the text.
std::optional<QRectF> floatingBarFrame(const BarPlacement& in)
{
    // FloatingBarPresenter::update dereferences the result without testing it, because it collects
    // selection rectangles only when these same conditions hold. A new reason to return nothing
    // here must be tested there too.
    if (!in.editable || !in.hasSelection || in.objectSelected || in.mouseDown || !in.ready
        || in.selectionRects.isEmpty())
        return std::nullopt;
    const QRectF first = in.selectionRects.first();
    const QRectF last = in.selectionRects.last();
    const qreal w = in.size.width();
    const qreal h = in.size.height();
    // Centred on the first line of the selection, even when the bar ends up below the last one.
    qreal x = first.center().x() - w * 0.5;
    x = std::min(x, in.boundsWidth - w - 8);
    // The left limit is applied last, so it wins when the bar is too wide for both. With a width
    // of 400 in bounds of 300 the line above gives -108, and this one brings it back to 8 when the
    // view starts at 0 and containerX is at most 32.
    x = std::max(x, std::max(in.visible.left() + 8, in.containerX - 24));
    const qreal m = FloatingFormatBar::margin;
    const qreal top = in.visible.top() + in.topInset + 4;
    // Leaves 10 between the painted bar and the line. With h = 70 and a first line at 100, y is
    // 36, and the paint ends at 36 + 70 - 16 = 90.
    qreal y = first.top() - h + 6;
    // Tests the painted top edge, not the widget's. With h = 70 and the view's top at 0, a first
    // line at 60 gives y = -4 and a painted top of 12, which fits under the limit of 4; a first
    // line at 40 gives -8 and sends the bar below.
    if (y + m < top) {
        // The same gap of 10 below: for a last line ending at 60, y is 54 and the paint starts at
        // 70.
        y = last.bottom() - 6;
        // A selection that runs on below the view keeps the bar in it.
        y = std::max(std::min(y, in.visible.bottom() - 4 + m - h), top - m);
    }
    // Only the position is rounded. The size is passed through as measured, since the layout fixes
    // it.
    return QRectF(std::round(x), std::round(y), w, h);
}

// With no face to show, the sample falls back to "Aa" in the shantell face.
FontButtonLabel fontButtonLabel(std::optional<Typeface> shown)
{
    if (!shown)
        return {QStringLiteral("Aa"), Theme::sampleFont(Typeface::shantell, 14, QFont::DemiBold)};
    // A face counts as Arabic when its name is also known to ArabicFonts, so the two name tables
    // have to agree.
    const bool arabic = ArabicFonts::fromString(Typefaces::toString(*shown)).has_value();
    return {arabic ? QString::fromUtf8("\u0623\u0628") : QStringLiteral("Aa"),
            Theme::sampleFont(*shown, 14, QFont::DemiBold)};
}

namespace {

// Uses the same strengths as the icon buttons in the constructor, so that chips and icons look
// alike in one row. Hover makes no difference once a button is on.
FormatChip::Look barLook(bool on, bool hovered)
{
    if (on)
        return {Paint::faded(Qt::black, 0.85), Paint::faded(Qt::white, 0.88)};
    return {Paint::faded(Qt::white, hovered ? 1.0 : 0.78), Paint::faded(Qt::white, hovered ? 0.12 : 0)};
}


// Painted over the bar rather than filled as a background: a child's
// background fill replaces what is under it, so a faint colour would punch
// through the bar to the window.
class BarDivider final : public QWidget {
public:
    explicit BarDivider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(1, 18);
        // Clicks on the line go to the bar beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Paint::faded(Qt::white, 0.14));
    }
};

} // namespace

FloatingFormatBar::FloatingFormatBar(TextViewAccess tv, QWidget* parent)
    : QWidget(parent)
    , m_tv(std::move(tv))
{
    // A click on the bar must not take the keyboard from the text: with the find bar open,
    // FloatingBarPresenter::update hides the bar as soon as the view has no focus.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::ArrowCursor);
    setLayoutDirection(Format::isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    // The tween reports each step here, so the effect follows the running fade.
    m_opacity.onChange = [this] { applyOpacity(); };

    auto* stack = new QVBoxLayout(this);
    // Children start 21 in from the widget's edge: 16 of transparent margin, where the shadow
    // falls, and 5 of padding inside the painted bar.
    const int inset = int(margin + padding);
    stack->setContentsMargins(inset, inset, inset, inset);
    stack->setSpacing(4);
    // Ties the widget's size to the layout's hint, so the bar grows when a row opens and shrinks
    // when it closes.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->setContentsMargins(0, 0, 0, 0);
    for (const BarItem& item : barItems()) {
        if (item.kind == BarItem::Kind::divider) {
            // The row's own spacing of 2 is added to this, which makes 4 on each side of the
            // divider.
            row->addSpacing(4 - 2);
            row->addWidget(new BarDivider(this), 0, Qt::AlignVCenter);
            row->addSpacing(4 - 2);
            continue;
        }
        FormatChip::Content content;
        std::function<void()> action;
        switch (item.kind) {
        case BarItem::Kind::icon: {
            // Drawn dark on the light selected fill, light otherwise.
            auto owner = std::make_shared<QPointer<IconButton>>();
            const QString glyph = item.glyph;
            // The painter is made before the button whose selection it reads, so it reaches the
            // button through a shared holder filled right after construction. While the holder is
            // null the glyph draws as not selected.
            IconGlyph draw = [owner, glyph](QPainter& p, const QRectF& box, bool active) {
                const bool on = *owner && (*owner)->isSelected();
                const QColor colour = on ? Paint::faded(Qt::black, 0.85)
                                         : Paint::faded(Qt::white, active ? 1.0 : 0.78);
                DuoIcon::paint(p, box.center(), 13, glyph, colour, true, QFont::DemiBold);
            };
            IconChip chip{28, IconShape::standard(), Tint(), Tint(Paint::faded(Qt::white, 0.12)), std::nullopt, false,
                          Tint(Paint::faded(Qt::white, 0.88))};
            auto* button = new IconButton(chip, [this, run = item.run] { this->run(run); }, draw, this);
            *owner = button;
            button->setFocusPolicy(Qt::NoFocus);
            addButton(button, item, [button](bool on) { button->setSelected(on); });
            row->addWidget(button, 0, Qt::AlignVCenter);
            // Icon buttons are complete at this point. The other kinds only set content and action
            // in the switch and share the FormatChip made after it.
            continue;
        }
        case BarItem::Kind::label: {
            // Heading levels are named in the interface's language ("H1" is "ع١").
            const QString text = QCoreApplication::translate("FormatBar", item.glyph.toLatin1().constData());
            content = [text](QPainter& p, const QRectF& box, const QColor& fg, bool) {
                p.setFont(Paint::systemFont(12, QFont::Bold));
                p.setPen(fg);
                p.drawText(box, Qt::AlignCenter, text);
            };
            action = [this, run = item.run] { this->run(run); };
            break;
        }
        case BarItem::Kind::font:
            // Reads m_state at paint time rather than copying it, so a repaint is enough to show a
            // new face.
            content = [this](QPainter& p, const QRectF& box, const QColor& fg, bool) {
                const FontButtonLabel label = fontButtonLabel(FontPicker::shownFace(m_state));
                p.setFont(label.font);
                p.setPen(fg);
                p.drawText(box, Qt::AlignCenter, label.text);
            };
            action = [this] { setFontsOpen(!m_rows.fontsOpen); };
            break;
        case BarItem::Kind::colour:
            content = [this](QPainter& p, const QRectF& box, const QColor& fg, bool) {
                const QFont font = Paint::systemFont(13, QFont::Bold);
                const QFontMetricsF metrics(font);
                const qreal letter = metrics.capHeight();
                // Letter, gap of 1.5 and ink strip of 3 are centred as one block. With a cap
                // height of 9 the block is 13.5 high; in a box centred at 14 it starts at 7.25,
                // the baseline is at 16.25 and the strip runs from 17.75 to 20.75.
                const qreal height = letter + 1.5 + 3;
                const qreal top = box.center().y() - height / 2;
                p.setFont(font);
                p.setPen(fg);
                p.drawText(QPointF(box.center().x() - metrics.horizontalAdvance(QStringLiteral("A")) / 2, top + letter),
                           QStringLiteral("A"));
                // The strip turns white when the selection has no single colour to show or the
                // theme has none for it.
                std::optional<QColor> ink = m_state.color ? Theme::textColor(*m_state.color) : std::nullopt;
                p.fillPath(Paint::continuousRect(QRectF(box.center().x() - 6.5, top + letter + 1.5, 13, 3), 1),
                           ink.value_or(Paint::faded(Qt::white, 0.8)));
            };
            action = [this] { setColorsOpen(!m_rows.colorsOpen); };
            break;
        case BarItem::Kind::divider:
            break;
        }
        auto* button = new FormatChip(QSizeF(30, 28), 7, 0.92, barLook, content, action, this);
        addButton(button, item, [button](bool on) { button->setOn(on); });
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    stack->addLayout(row);

    // Makes the pick handler for one colour row. The key is copied into it because it outlives the
    // constructor, while the inner lambda may capture by reference since run calls it before
    // returning. The undo name is translated at the time of the pick.
    auto applyNamed = [this](const QString& key, const char* action) {
        return [this, key, action](const std::optional<QString>& name) {
            run([&](EditorTextView& tv) {
                tv.formatter().apply(key, name, QCoreApplication::translate("Undo", action));
            });
        };
    };
    m_colourRows = new QWidget(this);
    auto* colours = new QVBoxLayout(m_colourRows);
    colours->setContentsMargins(6, 0, 6, 4);
    colours->setSpacing(6);
    const struct {
        ColorRow::Kind kind;
        QString key;
        const char* undo;
    } lines[] = {{ColorRow::Kind::text, Keys::color, QT_TRANSLATE_NOOP("Undo", "Text Color")},
                 {ColorRow::Kind::highlight, Keys::highlight, QT_TRANSLATE_NOOP("Undo", "Highlight")}};
    for (const auto& line : lines) {
        auto* h = new QHBoxLayout;
        h->setSpacing(6);
        h->addWidget(new ColorKindIcon(line.kind, true, m_colourRows), 0, Qt::AlignVCenter);
        // m_noteDark is still empty here; setNoteDark hands the text row its value later.
        auto* colourRow = new ColorRow(std::nullopt, line.kind, true, m_noteDark, false,
                                       applyNamed(line.key, line.undo), m_colourRows);
        h->addWidget(colourRow, 0, Qt::AlignVCenter);
        h->addStretch(1);
        colours->addLayout(h);
        (line.kind == ColorRow::Kind::text ? m_textColors : m_highlights) = colourRow;
    }
    m_colourRows->hide();
    stack->addWidget(m_colourRows);

    m_fontArea = new QWidget(this);
    auto* fontLine = new QHBoxLayout(m_fontArea);
    fontLine->setContentsMargins(2, 0, 2, 0);
    m_fontArea->setFixedHeight(40);
    m_fontArea->hide();
    stack->addWidget(m_fontArea);
    // Has to come last, as refresh uses the colour rows and the font area without null checks.
    refresh();
}

// The setter is passed in because the two button classes name theirs differently, setSelected and
// setOn.
void FloatingFormatBar::addButton(QAbstractButton* button, const BarItem& item, std::function<void(bool)> setOn)
{
    if (item.command)
        tip(button, item.tip, *item.command);
    else
        tip(button, item.tip);
    button->setAccessibleName(QCoreApplication::translate("Tip", item.tip));
    // Told as in the format panel: one state for one thing.
    if (item.role == BarItem::Role::toggle)
        Accessible::setToggle(button);
    else if (item.role == BarItem::Role::choice)
        Accessible::setRadio(button);
    // The three lists share one index, which refresh relies on, so they must grow together.
    m_buttons.append(button);
    m_buttonItems.append(item);
    m_setOn.append(std::move(setOn));
}

// Replaces the row with one made from the current face and script context. The old row is deleted
// at once, so this must not run from inside that row's own pick callback; refresh keeps to that by
// rebuilding only while the font area is hidden.
void FloatingFormatBar::rebuildFontRow()
{
    delete m_fontRow;
    m_fontRow = new FontRow(FontPicker::shownFace(m_state), m_state.arabicContext, true,
                            [this](Typeface face) { run([face](EditorTextView& tv) { tv.formatter().chooseTypeface(face); }); },
                            m_fontArea);
    m_fontRow->setFixedHeight(40);
    // The row scrolls inside whatever width the buttons give the bar.
    m_fontRow->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_fontRow->setMinimumWidth(0);
    m_fontArea->layout()->addWidget(m_fontRow);
}

// The view is asked for at each call and never kept, so a command that comes after the view is
// gone does nothing.
void FloatingFormatBar::run(const std::function<void(EditorTextView&)>& command)
{
    EditorTextView* tv = m_tv ? m_tv() : nullptr;
    if (!tv || !command)
        return;
    command(*tv);
    // The state the command left behind shows at once.
    tv->formatBar().update();
}

void FloatingFormatBar::setState(const FormatState& state)
{
    // The bar is handed its state on every update, so an equal one stops here and spares a refresh
    // and a new layout.
    if (state == m_state)
        return;
    m_state = state;
    refresh();
}

void FloatingFormatBar::setNoteDark(std::optional<bool> noteDark)
{
    m_noteDark = noteDark;
    m_textColors->setNoteDark(noteDark);
}

// Takes over the model's state and rows at once, then follows its signals. Passing null drops the
// connections but leaves the last state and rows showing, and from then on the rows are kept in
// m_rows.
void FloatingFormatBar::setModel(FormatModel* model)
{
    if (m_model == model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (!model)
        return;
    connect(model, &FormatModel::stateChanged, this, [this] { setState(m_model->state()); });
    connect(model, &FormatModel::rowsChanged, this, [this] {
        m_rows = BarRows {m_model->colorsOpen(), m_model->fontsOpen()};
        refresh();
    });
    // Set directly rather than through setState, so that state and rows go into a single refresh.
    m_state = model->state();
    m_rows = BarRows {model->colorsOpen(), model->fontsOpen()};
    refresh();
}

// With a model, m_rows is not written here: it is copied back when the model reports rowsChanged.
// Without one, BarRows itself closes the other row.
void FloatingFormatBar::setColorsOpen(bool open)
{
    if (m_model)
        m_model->setColorsOpen(open);
    else
        m_rows.setColorsOpen(open);
    afterRowToggle();
}

void FloatingFormatBar::setFontsOpen(bool open)
{
    if (m_model)
        m_model->setFontsOpen(open);
    else
        m_rows.setFontsOpen(open);
    afterRowToggle();
}

void FloatingFormatBar::closeRows()
{
    // The rowsChanged handler does the refresh in this case.
    if (m_model) {
        m_model->setColorsOpen(false);
        m_model->setFontsOpen(false);
        return;
    }
    if (m_rows == BarRows())
        return;
    m_rows = BarRows();
    refresh();
}

// Shows the change now and leaves the placing for later. The timer is bound to this bar, so
// nothing runs if the bar is destroyed first.
void FloatingFormatBar::afterRowToggle()
{
    refresh();
    // Re-measured and re-placed on the next turn, once the rows have laid out.
    QTimer::singleShot(0, this, [this] {
        if (EditorTextView* tv = m_tv ? m_tv() : nullptr)
            tv->formatBar().update();
    });
}

void FloatingFormatBar::refresh()
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        m_setOn[i](m_buttonItems[i].on(m_state, m_rows));
        // Repainted even when the on state is unchanged, because the font sample and the ink strip
        // are drawn from m_state and can change on their own.
        m_buttons[i]->update();
    }
    m_textColors->setSelected(m_state.color);
    m_highlights->setSelected(m_state.highlight);
    m_colourRows->setVisible(m_rows.colorsOpen);
    if (m_rows.fontsOpen) {
        // isHidden tells whether the area itself was hidden, whatever the bar's own visibility. So
        // each opening builds a fresh row, and a change while it is open only moves the selection.
        if (!m_fontRow || m_fontArea->isHidden())
            rebuildFontRow();
        else
            m_fontRow->setSelected(FontPicker::shownFace(m_state));
    }
    m_fontArea->setVisible(m_rows.fontsOpen);
    if (layout())
        layout()->activate();
    // Measured after the rows are shown or hidden, as hidden ones take no room in the layout.
    adjustSize();
}

void FloatingFormatBar::fadeTo(double opacity, std::optional<Motion::Curve> curve)
{
    // Set before the tween starts, since its reports read the flag. Only an animated fade to 0
    // sets it; a new fade to 1 clears it, which is how a fade turned back never reaches
    // onFadedOut.
    m_fadingOut = opacity <= 0 && curve.has_value();
    m_opacity.animateTo(opacity, curve);
    applyOpacity();
}

void FloatingFormatBar::applyOpacity()
{
    const double value = m_opacity.value();
    // The effect is only there while the bar is see-through: at rest the
    // children paint straight into the text view.
    if (value >= 1) {
        // Removing the effect also deletes it, so the pointer is cleared right after and the next
        // fade makes a new one.
        if (m_effect)
            setGraphicsEffect(nullptr);
        m_effect = nullptr;
    } else {
        if (!m_effect) {
            m_effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(m_effect);
        }
        m_effect->setOpacity(value);
    }
    if (m_fadingOut && !m_opacity.isRunning() && value <= 0) {
        // Cleared before the call, so one fade reports its end once, even if the callback starts
        // another or applyOpacity runs again.
        m_fadingOut = false;
        if (onFadedOut)
            onFadedOut();
    }
}

void FloatingFormatBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The painted bar is the widget less its margin, the same margin that floatingBarFrame allows
    // for.
    const QRectF bar = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    Paint::shadow(p, bar, radius, {Paint::faded(Qt::black, 0.22), 14, QPointF(0, 6)});
    p.fillPath(Paint::continuousRect(bar, radius), Theme::colors().bar);
    Paint::innerBorder(p, bar, radius, Paint::faded(Qt::white, 0.1), 1);
}

} // namespace velto
