/*
 * Builds the card where a link or code is entered to join a shared note, and the lines under the
 * field: an error or the pending join, the notes still waited for, and nearby devices that share.
 * State comes in through setState(), and rebuildLines() replaces the old lines with ones made from
 * that state and the last error. Clicks and keys go out through the callbacks in Actions, each
 * tested before it is called, so the sheet does no joining itself. After join() opens a note, the
 * sheet may no longer exist.
 */
#include "app/Views/Share/ShareViews.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/BrandMark.h"
#include "app/Kit/DuoIcon.h"
#include "app/Kit/EdgeFades.h"
#include "app/Kit/ElidedLabel.h"
#include "app/Kit/IconButton.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Panels.h"
#include "app/Kit/Spinner.h"
#include "app/Kit/TipController.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "app/Kit/VeltoScroller.h"
#include "app/Kit/VeltoTextField.h"
#include "app/Model/Format.h"
#include "core/Theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velto {


namespace {

// A small clock glyph that takes no input.
class Glyph final : public QWidget {
public:
    Glyph(QString symbol, qreal size, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
        , m_size(size)
    {
        // Leaves two points around the symbol on each side: a size of 12 gives a 16 by 16 widget.
        setFixedSize(int(size + 4), int(size + 4));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        DuoIcon::paint(painter, QRectF(rect()).center(), m_size, m_symbol, Theme::inkTertiary(), Theme::isDark());
    }

private:
    QString m_symbol;
    qreal m_size;
};

} // namespace

// Text for the one join the user is waiting on now. An owner that is set means the name is known
// but the device wasn't reached; without one the search is still on.
QString JoinSheet::statusLine(const Waiting& waiting)
{
    if (waiting.owner)
        return ShareText::tr("Couldn’t reach %1. Velto will keep trying.").arg(*waiting.owner);
    return ShareText::tr("Looking for the owner…");
}

QString JoinSheet::waitingText(const Waiting& waiting)
{
    if (waiting.owner)
        return ShareText::tr("Waiting for %1…").arg(*waiting.owner);
    return ShareText::tr("Waiting for the owner…");
}

// Finds the entry whose id equals the pending code. A code with no matching entry gives nothing,
// just as no code does, so rebuildLines() then shows no pending line.
std::optional<JoinSheet::Waiting> JoinSheet::pending(const State& state)
{
    if (!state.pendingCode)
        return std::nullopt;
    for (const Waiting& waiting : state.waiting)
        if (waiting.id == *state.pendingCode)
            return waiting;
    return std::nullopt;
}

QList<NearbyDevice> JoinSheet::sharing(const QList<NearbyDevice>& devices)
{
    QList<NearbyDevice> list;
    for (const NearbyDevice& device : devices)
        if (device.sharing)
            list.append(device);
    return list;
}

JoinSheet::JoinSheet(Actions actions, QWidget* parent)
    : CardSheet(14, cardWidth, 20, parent)
    , m_actions(std::move(actions))
{
    setAccessibleName(ShareText::tr("Join a Shared Note"));
    Accessible::setRole(this, QAccessible::Dialog);
    Accessible::setModal(this);
    QVBoxLayout* column = this->column();
    column->setSpacing(14);

    m_title = new QLabel(ShareText::tr("Join a Shared Note"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(BrandFont::font(19, 720, Format::isRTL()));
    column->addWidget(m_title);

    m_field = new VeltoField(ShareText::tr("Link or code"), true);
    m_field->onSubmit = [this] { join(); };
    // m_join is made further down, so nothing may change the field's text before the constructor
    // gets there. Text of spaces alone counts as empty and keeps the button disabled.
    m_field->onTextChange = [this](const QString& text) { m_join->setEnabled(!text.trimmed().isEmpty()); };
    column->addWidget(m_field);

    m_lines = new QWidget;
    auto* lines = new QVBoxLayout(m_lines);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(14);
    column->addWidget(m_lines);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new VeltoButton(ShareText::tr("Cancel"), {VeltoButtonStyle::Kind::quiet, 30, false});
    cancel->setObjectName(u"cancel"_s);
    connect(cancel, &QAbstractButton::clicked, this, [this] { close(); });
    buttons->addWidget(cancel);
    m_join = new VeltoButton(ShareText::tr("Join"), {VeltoButtonStyle::Kind::primary, 30, false});
    m_join->setObjectName(u"join"_s);
    m_join->setEnabled(false);
    connect(m_join, &QAbstractButton::clicked, this, [this] { join(); });
    buttons->addWidget(m_join);
    column->addLayout(buttons);

    restyle();
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, &JoinSheet::restyle);
    // Runs once with the initial state, so the lines' visibility and the card's layout are settled
    // before the first setState().
    rebuildLines();
}

QAbstractButton* JoinSheet::joinButton() const
{
    return m_join;
}

// Leaves m_error alone, so an error from the last join stays on screen while new states arrive.
void JoinSheet::setState(const State& state)
{
    m_state = state;
    rebuildLines();
}

void JoinSheet::restyle()
{
    Paint::setTextColor(m_title, Theme::ink());
    update();
}

// Starts from nothing each time rather than updating lines in place, so no widget in m_lines may
// be kept across a call.
void JoinSheet::rebuildLines()
{
    auto* column = static_cast<QVBoxLayout*>(m_lines->layout());
    // takeAt() hands over the layout item but not its widget, so both need freeing. The widget is
    // hidden and detached at once, yet deleted later, because a click on a button in these very
    // lines can lead back here while its handler is still running.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }

    // An error takes the place of the pending line; the two never show together.
    if (m_error) {
        auto* error = new QLabel(*m_error);
        error->setObjectName(u"error"_s);
        error->setTextFormat(Qt::PlainText); // the reason may quote what was typed
        error->setWordWrap(true);
        error->setFont(Paint::systemFont(12));
        Paint::setTextColor(error, Theme::textColor(u"red").value_or(VeltoButtonStyle::red()));
        column->addWidget(error);
    } else if (const auto waiting = pending(m_state)) {
        auto* line = new QWidget;
        line->setObjectName(u"pending"_s);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new VeltoSpinner(14));
        // Being offline overrides the owner's status, since neither form of that text would hold
        // without a network.
        const QString text = m_state.networkReachable ? statusLine(*waiting) : ShareText::tr("You’re offline");
        auto* label = new ElidedLabel(text, Paint::systemFont(12), Tint(&Theme::inkSecondary));
        label->setObjectName(u"pendingText"_s);
        row->addWidget(label, 1);
        column->addWidget(line);
    }

    if (!m_state.waiting.isEmpty()) {
        auto* block = new QWidget;
        block->setObjectName(u"waiting"_s);
        auto* rows = new QVBoxLayout(block);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(6);
        for (const Waiting& waiting : m_state.waiting) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(new Glyph(u"clock"_s, 12));
            row->addWidget(new ElidedLabel(waitingText(waiting), Paint::systemFont(12.5), Tint(&Theme::inkSecondary)), 1);
            IconChip chip {22, IconShape::standard(), Tint(), Tint(&Theme::fill)};
            // The callback takes the id behind a "live:" prefix, so an id of abc is passed as
            // live:abc. The key is captured by value because the click comes long after this loop
            // has ended.
            const QString key = QStringLiteral("live:") + waiting.id;
            auto* leave = new IconButton(chip,
                [this, key] {
                    if (m_actions.leaveNote)
                        m_actions.leaveNote(key);
                },
                duoGlyph(u"xmark"_s, 10, Tint(&Theme::inkTertiary), Tint(&Theme::inkTertiary), QFont::DemiBold));
            leave->setObjectName(u"leave:"_s + waiting.id);
            leave->setAccessibleName(ShareText::tr("Leave"));
            tip(leave, QT_TRANSLATE_NOOP("Tip", "Leave"));
            row->addWidget(leave);
            rows->addLayout(row);
        }
        column->addWidget(block);
    }

    const QList<NearbyDevice> devices = sharing(m_state.nearby);
    // With no sharing device the strip is left out altogether instead of standing empty.
    if (!devices.isEmpty())
        column->addWidget(nearbyStrip(devices, m_state.nearbyAsk, [this](const NearbyDevice& device) {
            if (m_actions.knock)
                m_actions.knock(device);
        }));
    // A hidden widget takes no room in the outer column, so an empty block adds no second gap of
    // 14 between the field and the buttons. The card is laid out last, once its content is final.
    m_lines->setVisible(column->count() > 0);
    layoutCard();
}

// Clears the old error and the field first, so a failed attempt shows its reason over an empty
// field. The text is read before the field is cleared.
void JoinSheet::join()
{
    m_error.reset();
    const QString link = m_field->text();
    m_field->setText(QString());
    // Without a join action the outcome holds no code, and control goes to the error branch below.
    const Outcome outcome = m_actions.join ? m_actions.join(link) : Outcome {std::nullopt, std::nullopt, {}};
    QPointer<JoinSheet> self(this);
    if (outcome.code) {
        // The code is stored before the note is opened, since opening may end this sheet and
        // m_actions with it.
        if (m_actions.setPendingCode)
            m_actions.setPendingCode(outcome.code);
        // Opening the guest note closes the sheet, which may delete it.
        if (outcome.openNow && m_actions.openGuestNote)
            m_actions.openGuestNote(*outcome.openNow);
    } else {
        m_error = outcome.error;
    }
    // The guard turns null if the sheet was deleted during the calls above; touching a member then
    // would be use after free.
    if (self)
        rebuildLines();
}

// What Cancel does: unlike a click on the backdrop, it also drops the pending code. Hiding the
// sheet is left to the close action, called last, after the sheet's own fields are reset.
void JoinSheet::close()
{
    m_field->setText(QString());
    m_error.reset();
    if (m_actions.setPendingCode)
        m_actions.setPendingCode(std::nullopt);
    if (m_actions.close)
        m_actions.close();
}

void JoinSheet::showEvent(QShowEvent* event)
{
    CardSheet::showEvent(event);
    // Puts the keyboard in the field each time the sheet is shown, so a link can be pasted
    // straight away.
    m_field->editor()->setFocus(Qt::OtherFocusReason);
}

void JoinSheet::backdropClicked()
{
    // The backdrop hides the sheet and keeps what it waits for.
    if (m_actions.close)
        m_actions.close();
}

void JoinSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The key is accepted even while Join is disabled, so Return goes no further than this
        // sheet.
        event->accept();
        if (m_join->isEnabled())
            join();
        return;
    }
    CardSheet::keyPressEvent(event);
}

} // namespace velto
