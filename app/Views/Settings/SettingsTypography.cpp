/*
 * Builds the typography page: a live sample, tiles to pick the Latin and Arabic faces, a text size
 * slider and the typing switches. Controls write to Preferences, whose change signals run the
 * follow lambda, which sets the tiles, the percentage and the slider from the stored values. The
 * slider reports the user's changes through onChange, while setValue() does not call it, which
 * keeps slider and setting from calling each other in a circle. Preview listens to Preferences on
 * its own and animates towards a new size. SliderElement lets a screen reader read and move the
 * slider.
 */
#include "app/Views/Settings/SettingsView.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/ElidedLabel.h"
#include "app/Kit/FocusRing.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Pressable.h"
#include "app/Model/Format.h"
#include "app/Views/Settings/SettingsInternal.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace velto {

// MARK: Slider

namespace {

// Width and height of the knob. The value is measured by the knob's centre, so half of it is kept
// free at each end of the track.
constexpr qreal knob = 18;

// Two decimals: the values are shown as whole percents and stored as
// settings, where 0.8500000000000001 would be a surprise.
double twoDecimals(double value)
{
    return std::round(value * 100) / 100;
}

// The slider as one adjustable element: its value a percent, raised and
// lowered a step at a time from where it stands.
class SliderElement final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderElement(VeltoSlider* slider)
        : QAccessibleWidget(slider, QAccessible::Slider)
    {
    }
    VeltoSlider* slider() const { return static_cast<VeltoSlider*>(widget()); }

    // A void pointer keeps no type, so the cast must pick the value interface's own part of the
    // object; returning this directly would point at the QAccessibleWidget part. Other types, such
    // as actions, are left to the base class.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this)
                                                   : QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? Format::percent(slider()->value()) : QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }

    QVariant currentValue() const override { return slider()->value(); }
    // Goes through propose(), so a value set by a reader is clamped and reported through onChange
    // like a drag.
    void setCurrentValue(const QVariant& value) override { slider()->propose(value.toDouble()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->step(); }

    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << increaseAction() << decreaseAction();
    }
    void doAction(const QString& name) override
    {
        // One step from the value as it is now, so raising at the maximum gives the maximum again
        // and propose() drops it.
        if (name == increaseAction() || name == decreaseAction())
            slider()->propose(VeltoSlider::stepped(slider()->value(), name == increaseAction(),
                slider()->minimum(), slider()->maximum(), slider()->step()));
        else
            QAccessibleWidget::doAction(name);
    }
};

// Returning null passes the object on to the other installed factories. The class name is compared
// before the cast, since the factory is asked about objects of other classes too.
QAccessibleInterface* sliderFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(VeltoSlider::staticMetaObject.className()) && object
        && object->isWidgetType())
        return new SliderElement(static_cast<VeltoSlider*>(object));
    return nullptr;
}

} // namespace

VeltoSlider::VeltoSlider(double value, double lo, double hi, double step, QWidget* parent)
    : QWidget(parent)
    , m_value(value)
    , m_lo(lo)
    , m_hi(hi)
    , m_step(step)
{
    setFixedHeight(22);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Before anything asks for the slider's interface; the kit's is installed first so this one is asked
    // first.
    static const bool installed = (Accessible::install(), QAccessible::installFactory(sliderFactory), true);
    Q_UNUSED(installed);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(SettingsText::tr("Text size"));
    FocusRing::attach(this, 11);
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
}

// Turns a position into a value on the step grid. With width 218 the knob's travel is 200, so x 99
// gives t 0.45 and, for a range of 0.85 to 1.6, v 1.1875; that is 23.75 steps of 0.05, rounded to
// 24, or 1.2. Steps count from zero, not from lo, so an end that is no multiple of step is reached
// through the clamp alone. step must not be zero.
double VeltoSlider::dragValue(qreal x, qreal width, double lo, double hi, double step)
{
    // At least 1, so a widget no wider than its knob does not divide by zero.
    const qreal w = std::max<qreal>(width - knob, 1);
    const double t = std::clamp((x - knob / 2) / w, 0.0, 1.0);
    const double v = lo + (hi - lo) * t;
    return std::clamp(twoDecimals(std::round(v / step) * step), lo, hi);
}

// Used by the keys and by a reader's actions. 0.85 up by 0.05 gives 0.9; 1.6 up gives 1.65, which
// the clamp brings back to 1.6.
double VeltoSlider::stepped(double value, bool up, double lo, double hi, double step)
{
    return std::clamp(twoDecimals(up ? value + step : value - step), lo, hi);
}

qreal VeltoSlider::knobOffset(double value, qreal width, double lo, double hi)
{
    const qreal w = std::max<qreal>(width - knob, 1);
    const double f = hi > lo ? std::clamp((value - lo) / (hi - lo), 0.0, 1.0) : 0;
    return w * f;
}

// Changes the value without calling onChange, so the page can push the stored setting in and not
// have it written back. It does not clamp; propose() and stepped() do that before.
void VeltoSlider::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
    if (Accessible::listening(this)) {
        QAccessibleValueChangeEvent event(this, value);
        Accessible::tell(this, event);
    }
}

QSize VeltoSlider::sizeHint() const
{
    return {200, 22};
}

// The way in for drags and readers. The tolerance of 0.001 is far below the page's step of 0.05,
// so it absorbs rounding errors and not real moves. It also keeps a drag within one step from
// writing the setting at each mouse move.
void VeltoSlider::propose(double value)
{
    // A value the setting already has is not written again.
    if (std::abs(value - m_value) <= 0.001)
        return;
    setValue(std::clamp(value, m_lo, m_hi));
    if (onChange)
        onChange(m_value);
}

void VeltoSlider::dragTo(qreal x)
{
    // dragValue() counts from the leading edge, which lies on the right in a right-to-left layout:
    // in a width of 218, x 40 becomes 178.
    const qreal fromLeading = layoutDirection() == Qt::RightToLeft ? width() - x : x;
    propose(dragValue(fromLeading, width(), m_lo, m_hi, m_step));
}

void VeltoSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragTo(event->position().x());
}

void VeltoSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        dragTo(event->position().x());
}

void VeltoSlider::keyPressEvent(QKeyEvent* event)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Left:
    case Qt::Key_Down: {
        // Up raises and Down lowers in both layouts; Left and Right swap, so the key pointing to
        // the larger end raises the value.
        const bool up = event->key() == Qt::Key_Up || event->key() == (rtl ? Qt::Key_Left : Qt::Key_Right);
        const double next = stepped(m_value, up, m_lo, m_hi, m_step);
        if (next != m_value) {
            setValue(next);
            if (onChange)
                onChange(m_value);
        }
        // Accepted at the ends of the range too; an ignored key would go on to the parents, where
        // the scroll pane could take it.
        event->accept();
        return;
    }
    default:
        QWidget::keyPressEvent(event);
    }
}

void VeltoSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (layoutDirection() == Qt::RightToLeft) {
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    const qreal mid = height() / 2.0;
    const qreal offset = knobOffset(m_value, width(), m_lo, m_hi);
    painter.fillPath(Paint::continuousRect(QRectF(0, mid - 2, width(), 4), 2), Paint::faded(Theme::fill(), 2.2));
    painter.fillPath(Paint::continuousRect(QRectF(0, mid - 2, offset + knob / 2, 4), 2), Theme::ink());
    const QRectF thumb(offset, mid - knob / 2, knob, knob);
    Paint::shadow(painter, thumb, 6, {QColor(0, 0, 0, int(0.22 * 255)), 2, QPointF(0, 1)});
    painter.fillPath(Paint::continuousRect(thumb, 6), Theme::ink());
    Paint::innerBorder(painter, thumb, 6, Paint::faded(Theme::paper(), 0.9), 2);
}

// MARK: Section

namespace {

// The sample lines in the chosen faces at the chosen size.
class Preview final : public QWidget {
public:
    explicit Preview(Preferences& prefs, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_prefs(prefs)
        , m_scale(this, prefs.textScale())
    {
        setObjectName(u"preview"_s);
        // Called as the animated scale changes, so the height grows along with the text and the
        // cards below move with it.
        m_scale.onChange = [this] {
            updateGeometry();
            setFixedHeight(heightFor(m_scale.value()));
            update();
        };
        setFixedHeight(heightFor(prefs.textScale()));
        connect(&prefs, &Preferences::textScaleChanged, this,
            [this] { m_scale.animateTo(m_prefs.textScale(), Motion::unlessReduced(this, Motion::fast)); });
        connect(&prefs, &Preferences::editorFontChanged, this, qOverload<>(&QWidget::update));
        connect(&prefs, &Preferences::arabicFontChanged, this, qOverload<>(&QWidget::update));
        connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const qreal s = m_scale.value();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        qreal y = 0;
        // Draws one line at y and moves y on, so the calls below must run from top to bottom.
        // AlignAbsolute keeps left and right as given; without it Qt would swap them for
        // right-to-left text.
        const auto line = [&](const QString& sample, const QFont& font, const QColor& color, bool right, bool arabic) {
            const qreal height = QFontMetricsF(font).height();
            QTextOption option(Qt::Alignment(right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignTop);
            option.setTextDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            option.setWrapMode(QTextOption::NoWrap);
            painter.setFont(font);
            painter.setPen(color);
            painter.drawText(QRectF(0, y, width(), height), sample, option);
            y += height + 6;
        };
        // Each sample starts where its own script starts a line: the English
        // at the left; the Arabic at the right in an Arabic interface, which
        // mirrors the English one's left-aligned column.
        line(u"Weekend by the sea"_s, EditorFonts::font(m_prefs.editorFont(), 21 * s, QFont::Bold),
            Theme::ink(), false, false);
        line(u"Leave early on Saturday, before the traffic."_s,
            EditorFonts::font(m_prefs.editorFont(), 14 * s, QFont::Normal), Theme::inkSecondary(), false,
            false);
        line(u"عطلة على البحر، ننطلق صباح السبت."_s,
            ArabicFonts::font(m_prefs.arabicFont(), 14 * s, QFont::Normal), Theme::inkSecondary(), rtl, true);
    }

private:
    // Must use the same faces, sizes and weights as paintEvent(). The 12 is the two gaps of 6
    // between three lines; the gap after the last is not counted. Rounded up, so 60.2 gives 61 and
    // the last line is not cut.
    int heightFor(qreal s) const
    {
        const qreal total = QFontMetricsF(EditorFonts::font(m_prefs.editorFont(), 21 * s, QFont::Bold)).height()
            + QFontMetricsF(EditorFonts::font(m_prefs.editorFont(), 14 * s, QFont::Normal)).height()
            + QFontMetricsF(ArabicFonts::font(m_prefs.arabicFont(), 14 * s, QFont::Normal)).height() + 12;
        return int(std::ceil(total));
    }

    Preferences& m_prefs;
    Tween m_scale {this};
};

// One face to pick: a sample tile over its name.
class FaceOption final : public QAbstractButton {
public:
    FaceOption(const QString& sample, const QString& title, const QFont& font, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , m_sample(sample)
        , m_font(font)
    {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
        new PressableStyle(this, 0.96, 9);
        // Room for the caption's ink: Arabic letters reach below the interface font's descent.
        const qreal caption = Paint::lineRoom(Paint::systemFont(11, QFont::DemiBold), title).height();
        // 54 for the tile and 6 for the gap, which is why paintEvent() draws the caption from 60.
        // A caption 14.2 high makes 75 in all. It is measured in DemiBold, the weight of the
        // chosen face's caption, though the others are drawn in Normal.
        setFixedHeight(int(54 + 6 + std::ceil(caption)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumWidth(10);
        connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
    }
    void setSelected(bool selected)
    {
        setChecked(selected);
        update();
    }

protected:
    // Empty, so a click does not check the tile by itself; the checked state follows the setting
    // through setSelected().
    void nextCheckState() override { }
    void enterEvent(QEnterEvent* event) override
    {
        m_hover = true;
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        m_hover = false;
        update();
        QAbstractButton::leaveEvent(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(0, 0, width(), 54);
        painter.fillPath(Paint::continuousRect(tile, 9), Theme::paper());
        if (isChecked())
            Paint::innerBorder(painter, tile, 9, Theme::ink(), 2);
        else
            Paint::innerBorder(painter, tile, 9, m_hover ? Paint::faded(Theme::stroke(), 2.2) : Theme::stroke(), 1);
        painter.setFont(m_font);
        painter.setPen(Theme::ink());
        painter.drawText(tile, Qt::AlignCenter | Qt::TextSingleLine, m_sample);
        painter.setFont(Paint::systemFont(11, isChecked() ? QFont::DemiBold : QFont::Normal));
        painter.setPen(isChecked() ? Theme::ink() : Theme::inkSecondary());
        Paint::drawLine(painter, QRectF(0, 60, width(), height() - 60), Qt::AlignHCenter | Qt::AlignTop, text());
    }

private:
    QString m_sample;
    QFont m_font;
    bool m_hover = false;
};

// Equal stretch gives the three columns the same share of the width. Callers place tiles by index
// / 3 and index % 3, so index 4 goes to row 1, column 1.
QGridLayout* faceGrid()
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(12);
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);
    return grid;
}

} // namespace

TypographySettings::TypographySettings(Preferences& prefs, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* cards = SettingsParts::column(this);

    auto* sample = new SettingsCard;
    sample->content()->addWidget(new Preview(prefs));
    cards->addWidget(sample);

    // Gathers the tiles of all groups in one list, so choosing a face in one card also clears the
    // tile chosen in another.
    QList<std::pair<FaceOption*, EditorFont>> latin;
    for (const EditorFontGroup group : EditorFontGroups::allCases()) {
        auto* card = new SettingsCard(EditorFontGroups::title(group));
        QGridLayout* grid = faceGrid();
        int index = 0;
        for (const EditorFont face : EditorFontGroups::faces(group)) {
            auto* option
                = new FaceOption(u"Aa"_s, EditorFonts::title(face), EditorFonts::font(face, 24, QFont::Medium));
            option->setObjectName(u"face:"_s + EditorFonts::toString(face));
            // Only writes the setting; the tile is marked when editorFontChanged runs follow.
            connect(option, &QAbstractButton::clicked, this, [&prefs, face] { prefs.setEditorFont(face); });
            latin.append({option, face});
            grid->addWidget(option, index / 3, index % 3);
            ++index;
        }
        card->content()->addLayout(grid);
        cards->addWidget(card);
    }

    auto* arabicCard = new SettingsCard(SettingsText::tr("Arabic typeface"));
    QGridLayout* arabicGrid = faceGrid();
    QList<std::pair<FaceOption*, ArabicFont>> arabic;
    int index = 0;
    for (const ArabicFont face : ArabicFonts::allCases()) {
        const QString title = Format::isRTL() ? ArabicFonts::arabicTitle(face) : ArabicFonts::title(face);
        auto* option = new FaceOption(u"فيلتو"_s, title, ArabicFonts::font(face, 21, QFont::Medium));
        option->setObjectName(u"arabic:"_s + ArabicFonts::toString(face));
        connect(option, &QAbstractButton::clicked, this, [&prefs, face] { prefs.setArabicFont(face); });
        arabic.append({option, face});
        arabicGrid->addWidget(option, index / 3, index % 3);
        ++index;
    }
    arabicCard->content()->addLayout(arabicGrid);
    cards->addWidget(arabicCard);

    auto* size = new SettingsCard;
    auto* heading = new QHBoxLayout;
    heading->addWidget(new ElidedLabel(SettingsText::tr("Text size"), Paint::systemFont(13, QFont::Medium), Tint(&Theme::ink)), 1);
    auto* percent
        = new ElidedLabel(Format::percent(prefs.textScale()), Paint::systemFont(13, QFont::DemiBold), Tint(&Theme::ink));
    percent->setObjectName(u"percent"_s);
    percent->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    heading->addWidget(percent);
    size->content()->addLayout(heading);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->setSpacing(12);
    sliderRow->addWidget(new ElidedLabel(u"A"_s, Paint::systemFont(11, QFont::Medium), Tint(&Theme::inkSecondary)));
    // 0.75 / 0.05 gives fifteen steps. Both ends are multiples of the step, 17 and 32 of them, so
    // they lie on the grid dragValue() rounds to.
    m_slider = new VeltoSlider(prefs.textScale(), 0.85, 1.6, 0.05);
    m_slider->onChange = [&prefs](double value) { prefs.setTextScale(value); };
    sliderRow->addWidget(m_slider, 1);
    sliderRow->addWidget(new ElidedLabel(u"A"_s, Paint::systemFont(17, QFont::Medium), Tint(&Theme::inkSecondary)));
    size->content()->addLayout(sliderRow);
    cards->addWidget(size);

    auto* typing = new SettingsCard(SettingsText::tr("Typing"));
    typing->content()->addWidget(SettingsParts::toggle(SettingsText::tr("Check spelling while typing"), prefs,
        &Preferences::spellCheck, &Preferences::setSpellCheck, &Preferences::spellCheckChanged));
    typing->content()->addWidget(new Hairline);
    typing->content()->addWidget(SettingsParts::toggle(SettingsText::tr("Correct spelling automatically"), prefs,
        &Preferences::autoCorrect, &Preferences::setAutoCorrect, &Preferences::autoCorrectChanged));
    typing->content()->addWidget(new Hairline);
    typing->content()->addWidget(SettingsParts::toggle(SettingsText::tr("Use smart quotes and dashes"), prefs,
        &Preferences::smartPunctuation, &Preferences::setSmartPunctuation, &Preferences::smartPunctuationChanged));
    cards->addWidget(typing);

    // Copies the lists and pointers, since it runs long after the constructor has returned. The
    // widgets it points to live inside this page, and the connections below use the page as
    // context, so they end with it.
    auto follow = [&prefs, latin, arabic, percent, slider = m_slider] {
        for (const auto& [option, face] : latin)
            option->setSelected(face == prefs.editorFont());
        for (const auto& [option, face] : arabic)
            option->setSelected(face == prefs.arabicFont());
        percent->setText(Format::percent(prefs.textScale()));
        slider->setValue(prefs.textScale());
    };
    // Signals report changes only, so the first state is set by hand.
    follow();
    for (auto changed : {&Preferences::editorFontChanged, &Preferences::arabicFontChanged, &Preferences::textScaleChanged})
        connect(&prefs, changed, this, follow);
}

} // namespace velto
