/*
 * Puts a sheet over its parent widget in which the person picks a file format and starts or
 * cancels an export. The present() function reads the pending request and the stored format, and
 * builds the sheet with callbacks into the model's exporter. A click on a format tile moves the
 * selection through choose(), and runExport() hands the current scope and format to the run
 * callback. Neither button closes the sheet: it stays until the exporter reports that its request
 * is gone, and then leave() fades it out and deletes it. One animated value, m_appear, drives both
 * the entrance and the exit, and m_leaving tells the two apart.
 */
#include "app/Views/Window/ExportSheet.h"
#include "app/Kit/Accessible.h"

#include "app/Kit/BrandMark.h"
#include "app/Kit/DuoIcon.h"
#include "app/Kit/ElidedLabel.h"
#include "app/Kit/Icons.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Panels.h"
#include "app/Kit/Pressable.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "app/Model/Application.h"
#include "app/Model/Format.h"
#include "app/Model/Preferences.h"
#include "core/Theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QVBoxLayout>

namespace velto {

using namespace Qt::StringLiterals;

namespace {

// The sheet's texts, under one context the translation tools can see.
struct ExportText {
    Q_DECLARE_TR_FUNCTIONS(ExportSheet)
};

// These measures are shared by heightForWidth(), which reserves the space, and paintEvent(), which
// fills it, so a change to the layout in one needs the same change in the other.
constexpr qreal labelPadding = 12;
constexpr qreal labelRadius = 12;
constexpr qreal titleRowHeight = 18;
constexpr qreal labelSpacing = 10;
constexpr qreal samplePadding = 10;
constexpr qreal sampleSpacing = 2;

// The header's symbol.
class HeaderIcon final : public QWidget {
public:
    explicit HeaderIcon(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(24, 24);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        DuoIcon::paint(p, QRectF(rect()).center(), 18, u"arrow.up.doc", Theme::ink(), Theme::isDark());
    }
};

} // namespace

// MARK: ExportChoice

ExportChoice::ExportChoice(ExportFormat format, QWidget* parent)
    : QAbstractButton(parent)
    , m_format(format)
    , m_pressable(new PressableStyle(this, 0.98, labelRadius))
{
    setAccessibleName(name(format));
    Accessible::setRadio(this);
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The overload is named because update() exists in several forms, and the signal needs the one
    // without arguments.
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
}

QString ExportChoice::name(ExportFormat format)
{
    return format == ExportFormat::text ? ExportText::tr("Plain text") : ExportText::tr("Markdown");
}

QString ExportChoice::symbol(ExportFormat format)
{
    return format == ExportFormat::text ? u"text.alignleft"_s : u"number"_s;
}

QStringList ExportChoice::sampleLines(ExportFormat format)
{
    // A note the person might have written, in their language; only the marks are the format's.
    const QString title = ExportText::tr("Weekend plan");
    const QString done = ExportText::tr("Passport");
    const QString item = ExportText::tr("Maps");
    // Each format gives the same four lines, the second one empty, so the samples differ only in
    // their marks. "Passport" becomes "☑ Passport" as text and "- [x] Passport" as Markdown, and
    // only Markdown can show the bold around "Maps".
    if (format == ExportFormat::text)
        return {title, QString(), u"☑ "_s + done, u"• "_s + item};
    return {u"# "_s + title, QString(), u"- [x] "_s + done, u"- **"_s + item + u"**"_s};
}

void ExportChoice::setSelected(bool selected)
{
    // choose() calls this on every tile, so the early return keeps a tile whose state did not
    // change from announcing a selection change.
    if (m_selected == selected)
        return;
    m_selected = selected;
    setChecked(selected);
    Accessible::selectionChanged(this);
    update();
}

QFont ExportChoice::sampleFont() const
{
    return sampleFont(m_format);
}

QFont ExportChoice::sampleFont(ExportFormat format)
{
    // A monospaced face has no Arabic letters: an Arabic sample takes the interface's.
    return format == ExportFormat::markdown ? Paint::monospacedFont(sampleLines(format).join(u' '), 11)
                                            : Paint::systemFont(11);
}

qreal ExportChoice::sampleLineHeight() const
{
    return QFontMetricsF(sampleFont()).height();
}

// The width is ignored because long sample lines are elided, not wrapped. With four lines of
// height 14, the sample takes 2 * 10 + 4 * 14 + 3 * 2 = 82, and the tile 2 * 12 + 18 + 10 + 82 =
// 134. Rounding up keeps a fractional font height from cutting into the last line.
int ExportChoice::heightForWidth(int) const
{
    // Both choices take the taller sample's height, so they stand as one
    // row with their titles on one line, whichever font each sample uses.
    qreal sample = 0;
    for (const ExportFormat format : ExportFormats::allCases()) {
        const qsizetype lines = sampleLines(format).size();
        const qreal lineHeight = QFontMetricsF(sampleFont(format)).height();
        sample = std::max(sample, 2 * samplePadding + lines * lineHeight + (lines - 1) * sampleSpacing);
    }
    return int(std::ceil(2 * labelPadding + titleRowHeight + labelSpacing + sample));
}

QSize ExportChoice::sizeHint() const
{
    // The vertical size policy is Fixed, so this height is what holds the tiles at the shared
    // height, while the width is only a starting point that the layout may stretch.
    return {183, heightForWidth(183)};
}

void ExportChoice::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    m_pressable->apply(p, box);
    const QPainterPath shape = Paint::continuousRect(box, labelRadius);
    p.fillPath(shape, Theme::card());

    const QRectF inner = box.adjusted(labelPadding, labelPadding, -labelPadding, -labelPadding);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool dark = Theme::isDark();

    // The title row runs with the interface direction.
    qreal x = rtl ? inner.right() : inner.left();
    const qreal step = rtl ? -1 : 1;
    const qreal middle = inner.top() + titleRowHeight / 2;
    const QRectF check(rtl ? x - 16 : x, middle - 8, 16, 16);
    if (m_selected) {
        Icons::paint(p, check, u"square.fill", Paint::faded(Theme::ink(), 0.3));
        Icons::paint(p, check, checkSymbol(true), Theme::ink());
    } else {
        Icons::paint(p, check, checkSymbol(false), Paint::faded(Theme::inkTertiary(), 0.7));
    }
    x += step * (16 + 6);
    const qreal iconBox = Icons::boxFor(12);
    DuoIcon::paint(p, QPointF(x + step * iconBox / 2, middle), 12, symbol(m_format), Theme::ink(), dark);
    x += step * (iconBox + 6);
    p.setPen(Theme::ink());
    p.setFont(Paint::systemFont(13.5, QFont::DemiBold));
    // The name gets whatever width the check box and icon left over, measured from the cursor to
    // the far edge, and is elided to fit it.
    const QRectF nameBox = rtl ? QRectF(inner.left(), inner.top(), x - inner.left(), titleRowHeight)
                               : QRectF(x, inner.top(), inner.right() - x, titleRowHeight);
    const QString shownName = p.fontMetrics().elidedText(name(m_format), Qt::ElideRight, int(nameBox.width()));
    p.drawText(nameBox, Qt::AlignVCenter | Paint::leadingEdge(rtl), shownName);

    // The sample shows a file's contents.
    const QRectF sample(inner.left(), inner.top() + titleRowHeight + labelSpacing, inner.width(),
                        inner.bottom() - (inner.top() + titleRowHeight + labelSpacing));
    p.fillPath(Paint::continuousRect(sample, 8), Theme::paper());
    p.setPen(Theme::inkSecondary());
    p.setFont(sampleFont());
    const QFontMetricsF metrics(sampleFont());
    const qreal lineHeight = sampleLineHeight();
    const QRectF text = sample.adjusted(samplePadding, samplePadding, -samplePadding, -samplePadding);
    qreal y = text.top();
    // Every line reads in the direction of the note's words, as an editor shows the file: "- [x]"
    // before an Arabic word stands at the line's right, whatever letter the mark holds.
    const QStringList lines = sampleLines(m_format);
    // The direction is settled once for the joined text, where the title's first letter with a
    // direction comes first. Judged line by line, the Latin "x" in "- [x]" would turn an Arabic
    // line to the left.
    const bool rightToLeft = lines.join(u'\n').isRightToLeft();
    p.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    for (const QString& line : lines) {
        // The width is measured with the same font the painter holds, so the elided line fits its
        // box.
        const QString shown = metrics.elidedText(line.isEmpty() ? u" "_s : line, Qt::ElideRight, text.width());
        p.drawText(QRectF(text.left(), y, text.width(), lineHeight),
            Paint::edge(rightToLeft) | Qt::AlignVCenter, shown);
        y += lineHeight + sampleSpacing;
    }

    // The transform is cleared before the press effect is applied a second time, so that the two
    // do not multiply. The border comes last to lie over the fill and the sample.
    p.resetTransform();
    m_pressable->apply(p, box);
    if (m_selected)
        Paint::innerBorder(p, box, labelRadius, Theme::ink(), borderWidth(true));
    else
        Paint::innerBorder(p, box, labelRadius, Theme::stroke(), borderWidth(false));
}

// MARK: ExportSheet

ExportFormat ExportSheet::initialFormat(const QVariant& stored)
{
    // Only the exact string "text" selects plain text. A missing setting, a value of another type
    // or an unknown word all fall back to Markdown.
    return stored.typeId() == QMetaType::QString && stored.toString() == u"text" ? ExportFormat::text
                                                                               : ExportFormat::markdown;
}

QString ExportSheet::title(const Scope& scope)
{
    return scope.noteID ? ExportText::tr("Export Note") : ExportText::tr("Export All Notes");
}

ExportSheet::ExportSheet(Scope scope, ExportFormat format, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_scope(std::move(scope))
    , m_format(format)
    , m_actions(std::move(actions))
{
    // The sheet itself must be able to hold the keyboard focus, as showEvent() gives it the focus
    // so that Escape and Return reach keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title(m_scope));
    Accessible::setRole(this, QAccessible::Dialog);
    Accessible::setModal(this);
    m_scrim = new Scrim(this);
    // The scrim lets clicks through to the sheet, whose mouseReleaseEvent() decides whether they
    // fell outside the card.
    m_scrim->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_card = new PanelSurface(16, Tint(&Theme::card), this);
    const QMargins shadow = Panels::shadowMargins();
    // The card widget includes its shadow, so the shadow margins are added to make the visible
    // surface cardWidth wide.
    m_card->setFixedWidth(cardWidth + shadow.left() + shadow.right());
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(22, 22, 22, 22); // inside the surface's own shadow margins
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_icon = new HeaderIcon;
    header->addWidget(m_icon);
    m_title = new ElidedLabel(title(m_scope), BrandFont::font(19, 720, Format::isRTL()), Tint(&Theme::ink));
    Accessible::setRole(m_title, QAccessible::Heading);
    header->addWidget(m_title);
    header->addStretch(1);
    column->addLayout(header);

    // One named group of exclusive choices.
    auto* group = new QWidget;
    Accessible::setRole(group, QAccessible::Grouping);
    group->setAccessibleName(ExportText::tr("File format"));
    auto* choices = new QHBoxLayout(group);
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(10);
    for (const ExportFormat each : ExportFormats::allCases()) {
        auto* choice = new ExportChoice(each);
        choice->setSelected(each == m_format);
        // The format is captured by value, as the loop variable is gone by the time of a click.
        connect(choice, &QAbstractButton::clicked, this, [this, each] { choose(each); });
        choices->addWidget(choice, 1);
        m_choices << choice;
    }
    column->addWidget(group);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new VeltoButton(ExportText::tr("Cancel"), {VeltoButtonStyle::Kind::quiet, 30, false});
    connect(cancel, &QAbstractButton::clicked, this, &ExportSheet::cancel);
    buttons->addWidget(cancel);
    m_cancel = cancel;
    auto* run = new VeltoButton(ExportText::tr("Export"), {VeltoButtonStyle::Kind::primary, 30, false});
    connect(run, &QAbstractButton::clicked, this, &ExportSheet::runExport);
    buttons->addWidget(run);
    m_export = run;
    column->addLayout(buttons);

    // Runs for the entrance and the exit alike. The sheet is deleted only when the animation has
    // stopped and leave() has set m_leaving; without that flag the end of the entrance would
    // delete it too.
    m_appear.onChange = [this] {
        Panels::fadeWhileMoving(m_card, m_appear, entranceScale);
        if (m_leaving && !m_appear.isRunning())
            deleteLater();
    };

    restyle();
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, &ExportSheet::restyle);
    if (parent) {
        // The sheet is not in a layout of its parent, so it watches the parent's resize events to
        // keep covering it.
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    layoutCard();
}

// Returns null when no export is requested. The parent owns the sheet, but the sheet also deletes
// itself after leave(), so a caller that keeps the pointer must expect it to go stale.
ExportSheet* ExportSheet::present(QWidget* parent, WindowModel& model)
{
    const std::optional<Scope> request = model.exporter().request();
    if (!request)
        return nullptr;
    // The callbacks hold a guarded pointer, so they do nothing once the model has been destroyed.
    const QPointer<WindowModel> bound(&model);
    Actions actions {
        [bound] {
            if (bound)
                bound->exporter().dismiss();
        },
        [bound](const Scope& scope, ExportFormat format) {
            if (bound)
                bound->exporter().run(scope, format);
        },
    };
    const QVariant stored = model.app().preferences().settings().value(NoteExporter::formatKey);
    auto* sheet = new ExportSheet(*request, initialFormat(stored), std::move(actions), parent);
    NoteExporter* exporter = &model.exporter();
    // With the sheet as context object, the connection ends when the sheet is destroyed. A new
    // request while the sheet is up only changes its scope and title; an empty one makes it leave.
    connect(exporter, &NoteExporter::requestChanged, sheet, [sheet, exporter] {
        if (const auto& now = exporter->request())
            sheet->setScope(*now);
        else
            sheet->leave();
    });
    sheet->show();
    sheet->raise();
    return sheet;
}

QWidget* ExportSheet::card() const
{
    return m_card;
}

ExportChoice* ExportSheet::choice(ExportFormat format) const
{
    for (ExportChoice* each : m_choices)
        if (each->format() == format)
            return each;
    return nullptr;
}

QString ExportSheet::titleText() const
{
    return m_title->text();
}

// The chosen format is left as it is, so a request for another scope does not undo the person's
// choice.
void ExportSheet::setScope(const Scope& scope)
{
    m_scope = scope;
    m_title->setText(title(scope));
    setAccessibleName(title(scope));
}

void ExportSheet::choose(ExportFormat format)
{
    m_format = format;
    for (ExportChoice* each : m_choices)
        each->setSelected(each->format() == format);
}

void ExportSheet::cancel()
{
    // Once the sheet is leaving, a further press must not dismiss a request that may have been
    // made since.
    if (m_leaving)
        return;
    // The callback is copied to a local first, since calling it may lead to the sheet's removal
    // and with it the end of m_actions.
    if (const auto dismiss = m_actions.dismiss)
        dismiss();
}

void ExportSheet::runExport()
{
    if (m_leaving)
        return;
    // The owner may take the sheet down while running.
    const auto run = m_actions.run;
    const Scope scope = m_scope;
    const ExportFormat format = m_format;
    if (run)
        run(scope, format);
}

void ExportSheet::leave()
{
    if (m_leaving)
        return;
    m_leaving = true;
    // While the sheet fades, clicks already go to the widgets beneath it, and the focus is handed
    // back now and not at the end of the fade.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_scrim->hide();
    m_focusReturn.giveBack(this);
    const auto curve = Motion::unlessReduced(this, entrance);
    // With reduced motion there is no curve, and a hidden sheet has nothing to fade, so it is
    // deleted directly. Otherwise the deletion is left to the m_appear callback.
    if (!curve || !isVisible()) {
        deleteLater();
        return;
    }
    m_appear.animateTo(0, curve);
}

void ExportSheet::restyle()
{
    // A repaint is enough after a theme change, because the card and title were given their
    // colours as functions of the theme, not as fixed values.
    update();
}

void ExportSheet::layoutCard()
{
    m_scrim->setGeometry(rect());
    // The height follows from the fixed width where the layout supports that; -1 marks that it
    // does not, and the size hint is used.
    const int height = m_card->hasHeightForWidth() ? m_card->heightForWidth(m_card->width()) : -1;
    const QSize size(m_card->width(), height > 0 ? height : m_card->sizeHint().height());
    // The surface is centred, not the shadows around it.
    const QMargins shadow = Panels::shadowMargins();
    const QSize surface = size.shrunkBy(shadow);
    // The origin is the surface's corner, and the card then starts further out by the shadow. With
    // a sheet of 800 by 600, a surface of 400 by 300 and shadows of 20, the surface starts at
    // (200, 150) and the card at (180, 130).
    const QPoint origin((width() - surface.width()) / 2, (this->height() - surface.height()) / 2);
    m_card->setGeometry(QRect(origin - QPoint(shadow.left(), shadow.top()), size));
}

bool ExportSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutCard();
    }
    // The resize is only observed: passing it to the base class lets the parent still handle it.
    return QWidget::eventFilter(watched, event);
}

void ExportSheet::showEvent(QShowEvent* event)
{
    layoutCard();
    m_appear.animateTo(1, Motion::unlessReduced(this, entrance));
    // Applied once by hand, so the card has the look of the animation's current value before its
    // first paint.
    Panels::fadeWhileMoving(m_card, m_appear, entranceScale);
    // The previous focus has to be noted before setFocus(), or the sheet would be remembered as
    // the place to return to.
    m_focusReturn.take(this);
    setFocus(Qt::OtherFocusReason);
    QWidget::showEvent(event);
}

void ExportSheet::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        cancel();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        runExport();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ExportSheet::mouseReleaseEvent(QMouseEvent* event)
{
    // The shadow counts as outside, so a left click released on it cancels just as one on the
    // scrim does, while a click on an empty part of the surface does nothing.
    const QRect surface = m_card->geometry().marginsRemoved(Panels::shadowMargins());
    if (event->button() == Qt::LeftButton && !surface.contains(event->position().toPoint()))
        cancel();
}

} // namespace velto
