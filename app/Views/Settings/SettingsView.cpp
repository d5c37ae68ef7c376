/*
 * Builds the settings window: a rail of section tabs beside a scrolling pane that holds one
 * section at a time, and the card, row and hairline widgets that sections are made of. A click on
 * a tab goes through choose(), while open() and reopen() show a section without storing it. They
 * end in showSection(), which asks current() for the section, marks the rail and builds the
 * section's widget unless it is the one already built. m_enter drives the fade and slide of a
 * newly chosen section.
 */
#include "app/Views/Settings/SettingsView.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/BrandMark.h"
#include "app/Kit/DuoIcon.h"
#include "app/Kit/EdgeFades.h"
#include "app/Kit/ElidedLabel.h"
#include "app/Kit/MenuHost.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Pressable.h"
#include "app/Kit/Textures.h"
#include "app/Kit/VeltoScroller.h"
#include "app/Model/Application.h"
#include "app/Model/Format.h"
#include "app/Views/Settings/SettingsInternal.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace velto {

namespace {

// The order of the rail from top to bottom, and so of m_rail, which railItem() indexes by the
// enum's number; the order here must therefore match the enum's. A new section also needs an entry
// in kNames, a title and a case in makeSection().
constexpr std::array<SettingsSection, 5> kSections {SettingsSection::general, SettingsSection::appearance,
    SettingsSection::typography, SettingsSection::storage, SettingsSection::about};

// A section's stored name and the symbol of its rail item.
struct SectionNames {
    SettingsSection section;
    const char16_t* name;
    const char16_t* symbol;
};
// The names are written to the settings by choose(). If one is changed, a choice stored under the
// old name is no longer found and stored() falls back to general.
constexpr SectionNames kNames[] {
    {SettingsSection::general, u"general", u"gearshape"},
    {SettingsSection::appearance, u"appearance", u"paintpalette"},
    {SettingsSection::typography, u"typography", u"pencil.line"},
    {SettingsSection::storage, u"storage", u"externaldrive"},
    {SettingsSection::about, u"about", u"info.square"},
};

const SectionNames& namesOf(SettingsSection section)
{
    for (const SectionNames& names : kNames) {
        if (names.section == section)
            return names;
    }
    return kNames[0];
}

// A surface filled with a theme colour and the paper grain.
class TexturedPanel : public QWidget {
public:
    // Takes the colour as a function and calls it at each paint, so a theme change needs only a
    // repaint.
    TexturedPanel(QColor (*color)(), qreal strength, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_color(color)
        , m_strength(strength)
    {
        connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QPainterPath area;
        area.addRect(rect());
        Textures::paintTextured(painter, area, m_color(), m_strength);
    }

private:
    QColor (*m_color)();
    qreal m_strength;
};

// One section in the rail.
class RailItem final : public QAbstractButton {
public:
    RailItem(SettingsSection section, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , m_section(section)
    {
        setText(SettingsSections::title(section));
        // A tab of the rail, selected while its section shows.
        Accessible::setRole(this, QAccessible::PageTab);
        setAccessibleName(text());
        setCheckable(true);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(32);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        new PressableStyle(this, 0.97, 9);
        m_look.onChange = [this] { update(); };
        connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
    }
    SettingsSection section() const { return m_section; }
    // Called for each item whenever a section is shown, so a reader is told only when the state
    // has really changed.
    void setSelected(bool selected)
    {
        const bool changed = selected != isChecked();
        setChecked(selected);
        follow();
        if (changed)
            Accessible::selectionChanged(this);
    }

protected:
    void nextCheckState() override { } // choosing is the view's work
    void enterEvent(QEnterEvent* event) override
    {
        m_hover = true;
        follow();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        m_hover = false;
        follow();
        QAbstractButton::leaveEvent(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        // 0 at rest, 1 hovered, 2 selected.
        const qreal look = m_look.value();
        // At look 0.5 the background is the hover fill at half strength and the text halfway to
        // ink; at 1.5 the background is halfway from the hover fill to ink and the text halfway
        // from ink to paper. Both formulas meet at 1, so the animation has no jump.
        const QColor hoverFill = Theme::fill();
        const QColor background = look <= 1 ? Paint::faded(hoverFill, look) : Paint::mix(hoverFill, Theme::ink(), look - 1);
        painter.fillPath(Paint::continuousRect(box, 8), background);
        const QColor rest = Theme::inkSecondary();
        const QColor foreground
            = look <= 1 ? Paint::mix(rest, Theme::ink(), look) : Paint::mix(Theme::ink(), Theme::paper(), look - 1);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // In an item 160 wide the icon covers 10 to 28 and the label 37 to 150; right to left, the
        // icon covers 132 to 150 and the label 10 to 123, so the gap of 9 stays between them.
        const QRectF icon(rtl ? box.right() - 10 - 18 : 10, 0, 18, box.height());
        DuoIcon::paint(painter, icon.center(), 13, SettingsSections::symbol(m_section), foreground, Theme::isDark(),
            QFont::Medium);
        painter.setFont(Paint::systemFont(13, isChecked() ? QFont::DemiBold : QFont::Medium));
        painter.setPen(foreground);
        const QRectF label = rtl ? QRectF(10, 0, box.width() - 10 - 18 - 9 - 10, box.height())
                                 : QRectF(10 + 18 + 9, 0, box.width() - 10 - 18 - 9 - 10, box.height());
        painter.drawText(label, Qt::AlignVCenter | Paint::leadingEdge(rtl), text());
    }

private:
    void follow()
    {
        // Selected wins over hovered, so the pointer does not change a selected item's look. An
        // item that loses its selection passes through the hover look on its way to rest.
        const qreal target = isChecked() ? 2 : m_hover ? 1 : 0;
        m_look.animateTo(target, Motion::unlessReduced(this, Motion::fast));
    }

    SettingsSection m_section;
    bool m_hover = false;
    Tween m_look {this, 0};
};

} // namespace

// MARK: Sections

std::span<const SettingsSection> SettingsSections::allCases()
{
    return kSections;
}

QString SettingsSections::toString(SettingsSection section)
{
    return QString::fromUtf16(namesOf(section).name);
}

// The match is exact, including case: storage is found, Storage is not.
std::optional<SettingsSection> SettingsSections::fromString(QStringView name)
{
    for (const SettingsSection section : kSections)
        if (name == toString(section))
            return section;
    return std::nullopt;
}

QString SettingsSections::title(SettingsSection section)
{
    switch (section) {
    case SettingsSection::general:
        return SettingsText::tr("General");
    case SettingsSection::appearance:
        return SettingsText::tr("Appearance");
    case SettingsSection::typography:
        return SettingsText::tr("Typography");
    case SettingsSection::storage:
        return SettingsText::tr("Storage");
    case SettingsSection::about:
        return SettingsText::tr("About");
    }
    return {};
}

QString SettingsSections::symbol(SettingsSection section)
{
    return QString::fromUtf16(namesOf(section).symbol);
}

// MARK: Card, row, hairline

namespace {

class CardPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = Paint::continuousRect(rect(), 12);
        Textures::paintTextured(painter, shape, Theme::card(), 0.6);
        Paint::innerBorder(painter, rect(), 12, Theme::stroke(), 1);
    }
};

} // namespace

SettingsCard::SettingsCard(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    if (!title.isEmpty()) {
        // A named group: a reader says the card's title as it enters it.
        Accessible::setRole(this, QAccessible::Grouping);
        setAccessibleName(title);
        auto* label = new ElidedLabel(title, Paint::systemFont(12, QFont::DemiBold), Tint(&Theme::inkSecondary));
        Accessible::setRole(label, QAccessible::Heading);
        label->setContentsMargins(2, 0, 0, 0);
        auto* line = new QHBoxLayout;
        line->setContentsMargins(2, 0, 0, 0);
        line->addWidget(label);
        stack->addLayout(line);
    }
    m_panel = new CardPanel;
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, m_panel, qOverload<>(&QWidget::update));
    m_content = new QVBoxLayout(m_panel);
    m_content->setContentsMargins(16, 16, 16, 16);
    m_content->setSpacing(14);
    stack->addWidget(m_panel);
}

// A detail that is given but empty still creates the label, so setDetail() can fill it later; with
// std::nullopt the row has its title alone. The trailing widget goes into the row's layout, which
// makes the row its parent.
SettingsRow::SettingsRow(const QString& title, std::optional<QString> detail, QWidget* trailing, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new ElidedLabel(title, Paint::systemFont(13, QFont::Medium), Tint(&Theme::ink)));
    if (detail) {
        // Cut in the middle, so the start and the end of a long path both stay readable.
        m_detail = new ElidedLabel(*detail, Paint::systemFont(11.5), Tint(&Theme::inkSecondary), Qt::ElideMiddle);
        m_detail->setObjectName(u"detail"_s);
        texts->addWidget(m_detail);
    }
    row->addLayout(texts, 1);
    if (trailing) {
        // A control with no words of its own is named by its row.
        if (trailing->accessibleName().isEmpty())
            trailing->setAccessibleName(title);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

void SettingsRow::setDetail(const QString& detail)
{
    if (m_detail)
        m_detail->setText(detail);
}

Hairline::Hairline(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
}

void Hairline::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Theme::stroke());
}

// MARK: Window

SettingsView::SettingsView(Application& app, KitServices& kit, UpdateControls* updater, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
    , m_updater(updater)
{
    setWindowTitle(SettingsText::tr("Settings"));
    setObjectName(u"settings"_s);
    setFixedWidth(windowWidth);
    setMinimumHeight(minimumWindowHeight);
    resize(windowWidth, minimumWindowHeight);
    // Children inherit the direction, and the painting code of the rail and the slider reads it
    // from layoutDirection().
    setLayoutDirection(Format::isRTL() ? Qt::RightToLeft : Qt::LeftToRight);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* rail = new TexturedPanel(&Theme::panel, 1);
    rail->setFixedWidth(railWidth);
    auto* railColumn = new QVBoxLayout(rail);
    railColumn->setContentsMargins(10, 0, 10, 0);
    railColumn->setSpacing(2);
    auto* brand = new QHBoxLayout;
    brand->setContentsMargins(10, 44, 10, 16);
    brand->setSpacing(8);
    brand->addWidget(new VeltoMark(18, Tint(&Theme::ink)));
    brand->addWidget(new ElidedLabel(SettingsText::tr("Velto"), BrandFont::font(16, 720, Format::isRTL()), Tint(&Theme::ink)), 1);
    railColumn->addLayout(brand);
    // The sections' tabs, held together as one list of tabs.
    auto* tabs = new QWidget;
    Accessible::setRole(tabs, QAccessible::PageTabList);
    tabs->setAccessibleName(SettingsText::tr("Sections"));
    auto* tabColumn = new QVBoxLayout(tabs);
    tabColumn->setContentsMargins(0, 0, 0, 0);
    tabColumn->setSpacing(railColumn->spacing());
    for (const SettingsSection section : kSections) {
        auto* item = new RailItem(section);
        connect(item, &QAbstractButton::clicked, this, [this, section] { choose(section); });
        m_rail.append(item);
        tabColumn->addWidget(item);
    }
    railColumn->addWidget(tabs);
    railColumn->addStretch(1);
    root->addWidget(rail);

    auto* divider = new TexturedPanel(&Theme::stroke, 0);
    divider->setFixedWidth(1);
    root->addWidget(divider);

    auto* paneBack = new TexturedPanel(&Theme::paper, 1);
    auto* paneLayout = new QVBoxLayout(paneBack);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    m_pane = new QScrollArea;
    m_pane->setFrameShape(QFrame::NoFrame);
    m_pane->setWidgetResizable(true);
    m_pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The pane is no stop of its own: it scrolls to the control the keyboard reaches.
    m_pane->setFocusPolicy(Qt::NoFocus);
    // Transparent, so the textured panel behind the pane shows through.
    m_pane->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    m_column = new QWidget;
    // Holds the title at 0, the section at 1 and the stretch last; showSection() inserts at 1 and
    // relies on this. The stretch keeps a short section at the top.
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(28, 34, 28, 28);
    column->setSpacing(18);
    m_title = new ElidedLabel(QString(), BrandFont::font(24, 740, Format::isRTL()), Tint(&Theme::ink));
    // Measured while the text is empty and then fixed, so the section below starts at the same
    // height whatever the title.
    m_title->setFixedHeight(m_title->sizeHint().height() + 2);
    Accessible::setRole(m_title, QAccessible::Heading);
    m_title->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    column->addWidget(m_title);
    column->addStretch(1);
    m_pane->setWidget(m_column);
    VeltoScrollers::install(m_pane, Qt::Vertical);
    edgeFades(m_pane, Qt::Vertical, 28);
    paneLayout->addWidget(m_pane);
    root->addWidget(paneBack, 1);

    // Applies one state of the entrance to the section. At 0.4 the opacity is 0.4 and the top
    // margin (1 - 0.4) * 6 = 3.6, rounded to 4; at 1 the margin is 0.
    m_enter.onChange = [this] {
        if (!m_section)
            return;
        // The fade lives only while it runs: an effect also changes how the
        // section is painted at rest.
        if (m_enter.isRunning() && !m_section->graphicsEffect())
            m_section->setGraphicsEffect(new QGraphicsOpacityEffect(m_section));
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_section->graphicsEffect()))
            effect->setOpacity(m_enter.value());
        // Passing null also deletes the effect, so the next run makes a new one.
        if (!m_enter.isRunning())
            m_section->setGraphicsEffect(nullptr);
        m_section->setContentsMargins(0, int(std::round((1 - m_enter.value()) * 6)), 0, 0);
    };
    new MenuHost(this, kit);
    // Must come after m_enter.onChange is set, because showSection(false) calls it directly.
    showSection(false);
}

SettingsView::~SettingsView() = default;

// A missing or unknown name gives general.
SettingsSection SettingsView::stored(const QSettings& settings)
{
    return SettingsSections::fromString(settings.value(sectionKey).toString()).value_or(SettingsSection::general);
}

// With nothing shown, an initial of about and a stored storage, the answer is about.
SettingsSection SettingsView::resolve(
    std::optional<SettingsSection> shown, std::optional<SettingsSection> initial, SettingsSection stored)
{
    return shown.value_or(initial.value_or(stored));
}

SettingsSection SettingsView::current() const
{
    return resolve(m_shown, m_initial, stored(m_app.preferences().settings()));
}

QAbstractButton* SettingsView::railItem(SettingsSection section) const
{
    // value() gives null for an index outside the list, which open() tests for.
    return m_rail.value(int(section));
}

// Runs on a click on a rail tab. m_shown is set before showSection(), which finds the section
// through current(). With an initial section given, the choice is not stored, so the remembered
// one stays.
void SettingsView::choose(SettingsSection section)
{
    m_shown = section;
    if (!m_initial)
        m_app.preferences().store(sectionKey, SettingsSections::toString(section));
    showSection(true);
}

// Shows a section without storing it or animating, and puts the focus on its tab so the keyboard
// starts there.
void SettingsView::open(SettingsSection section)
{
    m_shown = section;
    showSection(false);
    if (QAbstractButton* tab = railItem(section))
        tab->setFocus(Qt::OtherFocusReason);
}

void SettingsView::reopen()
{
    // Cleared first, or current() would return the section last shown instead of the initial or
    // stored one.
    m_shown.reset();
    open(current());
    // Opening is no choice: the remembered section stays as it was.
    m_shown.reset();
}

// m_built is the section whose widget stands in the column and m_section is that widget, so the
// two must change together. The rail is marked before the early return, which keeps it in step
// with current() even when nothing is built.
void SettingsView::showSection(bool animated)
{
    const SettingsSection section = current();
    for (QAbstractButton* item : m_rail)
        static_cast<RailItem*>(item)->setSelected(static_cast<RailItem*>(item)->section() == section);
    // Choosing the section already shown keeps its content as it is.
    if (m_built == section)
        return;
    m_built = section;
    m_title->setText(SettingsSections::title(section));
    auto* column = static_cast<QVBoxLayout*>(m_column->layout());
    if (m_section) {
        // Deletion waits for the event loop, so the old section is taken out of the layout and
        // hidden at once; otherwise both would show for a moment.
        column->removeWidget(m_section);
        m_section->hide();
        // Still a child until it goes, so it never outlives the view and the core it watches.
        m_section->deleteLater();
    }
    m_section = makeSection(section);
    column->insertWidget(1, m_section);
    // A section opens at its top, its title in view, wherever the last one was scrolled to.
    m_pane->verticalScrollBar()->setValue(0);
    // Set back to 0 before animating, so each chosen section enters from the start even if the
    // last entrance was still running.
    m_enter.jumpTo(animated ? 0 : 1);
    // Without animation the callback is run by hand, which sets the new section's margin and
    // leaves no effect on it.
    if (animated)
        m_enter.animateTo(1, Motion::unlessReduced(this, Motion::base));
    else
        m_enter.onChange();
}

// Builds a fresh widget at each change of section, so what a section keeps only in its widgets is
// lost when it is left. The result has no parent until showSection() inserts it into the column.
QWidget* SettingsView::makeSection(SettingsSection section)
{
    Preferences& prefs = m_app.preferences();
    switch (section) {
    case SettingsSection::general:
        return new GeneralSettings(m_app, m_updater);
    case SettingsSection::appearance:
        return new AppearanceSettings(prefs);
    case SettingsSection::typography:
        return new TypographySettings(prefs);
    case SettingsSection::storage:
        return new StorageSettings(m_app);
    case SettingsSection::about:
        return new AboutSettings;
    }
    return new QWidget;
}

void SettingsView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Theme::panel());
}

} // namespace velto
