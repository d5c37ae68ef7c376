/*
 * Lets a note be written from the system tray without opening the main window, and keeps
 * unfinished text between uses. A click on the tray icon toggles a frameless window, which is
 * built on first use and then only hidden and shown again. Its panel holds the text field, the
 * save row, the recent notes and the footer. Typing clears an old failure, refreshes the save row
 * and books a write of the draft to the preferences; hiding, saving and destruction write it at
 * once. The application object and the scheduler are used until the panel is destroyed, so both
 * have to outlive it. The panel paints the paper behind the field, which is transparent itself.
 */
#include "app/Views/Tray/TrayPanel.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/BrandMark.h"
#include "app/Kit/Icons.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Textures.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "app/Kit/VeltoScroller.h"
#include "app/Kit/WindowLocale.h"
#include "app/Model/Application.h"
#include "app/Model/Format.h"
#include "app/Model/Preferences.h"
#include "core/Theme.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#ifdef VELTO_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include <cstdlib>
#include <utility>

using namespace Qt::StringLiterals;

namespace velto {

// MARK: Capture field

QuickField::QuickField(const QString& placeholder, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_placeholder(placeholder)
{
    setFrameShape(QFrame::NoFrame);
    // Tab moves on to the Save button and does not type a tab character.
    setTabChangesFocus(true);
    setFont(Paint::systemFont(13.5));
    // 8 by 10 around the text, 2 of it the line's own padding.
    document()->setDocumentMargin(2);
    setViewportMargins(6, 8, 6, 8);
    VeltoScrollers::install(this);
    restyle();
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, &QuickField::restyle);
    // The placeholder goes and comes back whole, not only where the text changed.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (std::exchange(m_empty, document()->isEmpty()) != m_empty)
            viewport()->update();
    });
}

// Setting the palette raises a palette change, which comes back through changeEvent(). By then the
// text colour equals the theme's ink, so that call does not restyle again.
void QuickField::restyle()
{
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Window, Qt::transparent);
    colours.setColor(QPalette::Text, Theme::ink());
    colours.setColor(QPalette::PlaceholderText, Theme::inkTertiary());
    colours.setColor(QPalette::Highlight, Theme::selection());
    colours.setColor(QPalette::HighlightedText, Theme::ink());
    setPalette(colours);
    // A viewport that filled itself would cover the paper the panel has painted underneath.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

QRectF QuickField::placeholderRect() const
{
    // Where typed text starts, moved past the caret so the caret stands before the first letter,
    // also one whose ink reaches left of where it starts (the hook of a J).
    const qreal margin = document()->documentMargin();
    // An empty placeholder has no first character to measure. Only a negative bearing moves the
    // text: with margin 2, a caret 1 wide and a bearing of -0.6, left is 2 + 1 + 1 + 0.6 = 4.6;
    // with a positive bearing it is 4.
    const qreal bearing
        = m_placeholder.isEmpty() ? 0 : QFontMetricsF(font()).leftBearing(m_placeholder.at(0));
    const qreal left = margin + cursorWidth() + 1 + std::max<qreal>(0, -bearing);
    return QRectF(viewport()->rect()).adjusted(left, margin, -margin, 0);
}

void QuickField::paintEvent(QPaintEvent* event)
{
    // The base class goes first, so the placeholder is drawn over a finished viewport. The
    // placeholder is held here and never handed to QPlainTextEdit, so it is not drawn twice.
    QPlainTextEdit::paintEvent(event);
    if (!document()->isEmpty() || m_placeholder.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(Theme::inkTertiary());
    painter.drawText(placeholderRect(),
        Qt::AlignTop | Paint::leadingEdge(layoutDirection() == Qt::RightToLeft) | Qt::TextWordWrap,
        m_placeholder);
}

// Testing the one flag, not comparing all modifiers, matters for the keypad: its Enter also
// carries the keypad modifier. The key is consumed even when no callback is set. Return without
// Control goes to the base class and starts a new line.
void QuickField::keyPressEvent(QKeyEvent* event)
{
    const bool submit = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && event->modifiers().testFlag(Qt::ControlModifier);
    if (submit) {
        if (onSubmit)
            onSubmit();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void QuickField::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    // A palette arriving from outside would replace the field's colours. Comparing the text colour
    // notices that and ends the loop that restyle() would otherwise start.
    if (event->type() == QEvent::PaletteChange && palette().color(QPalette::Text) != Theme::ink())
        restyle();
}

// MARK: Rows and buttons

RecentRow::RecentRow(
    NoteMeta note, qreal inset, std::function<QDateTime()> now, std::function<void()> action, QWidget* parent)
    : HoverButton(0.99, std::move(action), parent)
    , m_note(std::move(note))
    , m_inset(inset)
    , m_now(std::move(now))
{
    setAccessibleName(m_note.title.isEmpty() ? tr("New Note") : m_note.title);
}

QSize RecentRow::sizeHint() const
{
    return QSize(int(TrayPanel::width), 30);
}

void RecentRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The hover plate reaches 8 further out than the text, and the label takes those 8 back. With
    // an inset of 16 the plate starts at 8 and the text at 16, in line with the rest of the panel.
    const QRectF rowRect = QRectF(rect()).adjusted(m_inset - 8, 0, -(m_inset - 8), 0);
    applyPress(painter, rowRect);
    if (hover() > 0)
        painter.fillPath(Paint::continuousRect(rowRect, 7), Paint::faded(Theme::fill(), hover()));
    const QRectF label = rowRect.adjusted(8, 0, -8, 0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;

    QFont dateFont = Paint::systemFont(11);
    // The current time is asked for at each paint, so a row that outlives midnight is dated
    // correctly when next drawn. Both times are made local first, so that days are counted as the
    // user sees them.
    const QString date = Format::rowDate(m_note.modified.toLocalTime(), m_now().toLocalTime());
    const qreal dateWidth = QFontMetricsF(dateFont).horizontalAdvance(date);
    painter.setFont(dateFont);
    painter.setPen(Theme::inkTertiary());
    painter.drawText(label, Qt::AlignVCenter | Paint::trailingEdge(rtl), date);

    const QFont titleFont = Paint::systemFont(13);
    const bool untitled = m_note.title.isEmpty();
    const QString title = untitled ? tr("New Note") : m_note.title;
    // The date keeps its full width and the title gets the rest: a label 300 wide with a date of
    // 50 leaves 300 - 50 - 8 = 242. In a very narrow row the room stops at 0.
    const qreal room = std::max<qreal>(0, label.width() - dateWidth - 8);
    const QString shown = QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, room);
    painter.setFont(titleFont);
    painter.setPen(untitled ? Theme::inkTertiary() : Theme::ink());
    QRectF titleRect = label;
    titleRect.setWidth(room);
    // Right to left, the title's box moves to the right end, so the gap stays beside the date, now
    // on the left.
    if (rtl)
        titleRect.moveRight(label.right());
    painter.drawText(titleRect, Qt::AlignVCenter | Paint::leadingEdge(rtl) | Qt::TextSingleLine, shown);
}

FooterButton::FooterButton(const QString& title, std::function<void()> action, QWidget* parent)
    : HoverButton(0.97, std::move(action), parent)
{
    setText(title);
}

QSize FooterButton::sizeHint() const
{
    // Leaves 8 on either side of the text, which the footer's margins in the panel count on.
    const qreal width = QFontMetricsF(Paint::systemFont(12, QFont::Medium)).horizontalAdvance(text());
    return QSize(int(std::ceil(width + 16)), 26);
}

void FooterButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    applyPress(painter, box);
    const qreal hover = this->hover();
    if (hover > 0)
        painter.fillPath(Paint::continuousRect(box, 6), Paint::faded(Theme::fill(), hover));
    painter.setFont(Paint::systemFont(12, QFont::Medium));
    painter.setPen(Paint::mix(Theme::inkSecondary(), Theme::ink(), hover));
    painter.drawText(box, Qt::AlignCenter, text());
}

// MARK: The "Saved" mark

namespace {

// Draws the mark from a tween the panel owns and holds only a reference to it, so the panel has to
// ask for the repaint at each change. The widget keeps its place in the header while nothing is
// shown, so the heading does not move.
class SavedMark final : public QWidget {
public:
    SavedMark(Tween& shown, QWidget* parent)
        : QWidget(parent)
        , m_shown(shown)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(TrayPanel::tr("Saved"));
    }
    QSize sizeHint() const override
    {
        const qreal text = QFontMetricsF(font()).horizontalAdvance(TrayPanel::tr("Saved"));
        return QSize(int(std::ceil(text + 16 + 12)), 18);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qreal shown = m_shown.value();
        if (shown <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A spring may run past 1, and opacity is limited to 0 to 1. The slide below uses the raw
        // value, so at 1.05 the mark briefly stands 0.6 beyond its resting place.
        painter.setOpacity(std::clamp(shown, 0.0, 1.0));
        // Slides in from the trailing edge.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // At 0.25 shown the mark is still (1 - 0.25) * 12 = 9 away, to the right, or to the left
        // in a right-to-left layout.
        const qreal slide = (1 - shown) * 12 * (rtl ? -1 : 1);
        painter.translate(slide, 0);
        QFont label = Paint::systemFont(11.5, QFont::DemiBold);
        const qreal textWidth = QFontMetricsF(label).horizontalAdvance(TrayPanel::tr("Saved"));
        const qreal total = 12 + 4 + textWidth;
        // Left to right, the icon stands at start and the text 12 + 4 = 16 after it, the whole
        // flush with the right edge. Right to left, the text starts at 0 and the icon follows it 4
        // later.
        const qreal start = rtl ? 0 : width() - total;
        const QColor colour = Theme::inkSecondary();
        const QRectF icon(rtl ? start + textWidth + 4 : start, (height() - 12) / 2.0, 12, 12);
        Icons::paint(painter, icon, u"checkmark", colour, QFont::DemiBold);
        painter.setFont(label);
        painter.setPen(colour);
        const QRectF text(rtl ? start : start + 16, 0, textWidth + 1, height());
        painter.drawText(text, Qt::AlignVCenter | Paint::leadingEdge(rtl), TrayPanel::tr("Saved"));
    }

private:
    Tween& m_shown;
};

// A 1 px line in the stroke colour.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::stroke()); }
};

QWidget* divider(QWidget* parent)
{
    return new Divider(parent);
}

} // namespace

// MARK: Panel

TrayPanel::TrayPanel(
    Application& app, Scheduler& scheduler, const MotionContext& motion, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
    , m_scheduler(scheduler)
    , m_actions(std::move(actions))
{
    // Its window carries no menu host to find the motion through.
    motion.attach(this);
    setFixedWidth(int(width));
    setAttribute(Qt::WA_TranslucentBackground);
    // Wired before the mark is made further down, hence the test of the pointer.
    m_savedShown.onChange = [this] {
        if (m_savedMark)
            m_savedMark->update();
    };
    const int side = int(inset);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(side, 14, side, 10);
    header->setSpacing(8);
    header->addWidget(new VeltoMark(15, Tint(&Theme::ink), this));
    auto* heading = new QLabel(tr("Quick Note"), this);
    // refreshSaveRow() finds this label by its object name to colour it; a changed name would
    // leave it uncoloured without any error. The same holds for the "Recent" heading.
    heading->setObjectName(u"heading"_s);
    heading->setFont(BrandFont::font(14, 720, Format::isRTL()));
    header->addWidget(heading);
    header->addStretch(1);
    m_savedMark = new SavedMark(m_savedShown, this);
    header->addWidget(m_savedMark);
    stack->addLayout(header);

    m_field = new QuickField(tr("Jot something down. The first line becomes the title."), this);
    // Heard by what it is for; what the placeholder asks is its description.
    m_field->setAccessibleName(tr("Quick Note"));
    m_field->setAccessibleDescription(m_field->placeholder());
    m_field->setFixedHeight(96);
    m_field->onSubmit = [this] { save(); };
    // What was typed and never saved as a note comes back.
    m_keptDraft = app.preferences().settings().value(draftKey).toString();
    m_field->setPlainText(m_keptDraft);
    m_field->moveCursor(QTextCursor::End);
    // Connected only after the kept draft has been put in. The handler touches the Save button and
    // the hint, which do not exist yet at this point, and restoring a draft is no edit that needs
    // writing.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        setFailure(std::nullopt);
        // Clearing a failure refreshes the row only if there was one, so the Save button needs
        // this call of its own to follow the text.
        refreshSaveRow();
        keepDraftSoon();
    });
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(side, 0, side, 0);
    fieldRow->addWidget(m_field);
    stack->addLayout(fieldRow);

    auto* saveRow = new QHBoxLayout;
    saveRow->setContentsMargins(side, 10, side, 12);
    m_hint = new QLabel(this);
    m_hint->setWordWrap(true);
    m_hint->setFont(Paint::systemFont(11));
    saveRow->addWidget(m_hint, 1);
    VeltoButtonStyle primary;
    primary.kind = VeltoButtonStyle::Kind::primary;
    primary.height = 26;
    m_save = new VeltoButton(tr("Save"), primary, this);
    connect(m_save, &QAbstractButton::clicked, this, &TrayPanel::save);
    saveRow->addWidget(m_save, 0, Qt::AlignVCenter);
    stack->addLayout(saveRow);

    // Line, heading and rows share one container, so the whole section can disappear when there
    // are no notes.
    m_recent = new QWidget(this);
    auto* recent = new QVBoxLayout(m_recent);
    recent->setContentsMargins(0, 0, 0, 8);
    recent->setSpacing(0);
    auto* firstLine = new QHBoxLayout;
    firstLine->setContentsMargins(side, 0, side, 0);
    firstLine->addWidget(divider(m_recent));
    recent->addLayout(firstLine);
    auto* recentHeading = new QLabel(tr("Recent"), m_recent);
    recentHeading->setObjectName(u"recentHeading"_s);
    recentHeading->setFont(Paint::systemFont(11, QFont::DemiBold));
    recentHeading->setContentsMargins(side, 12, side, 4);
    recent->addWidget(recentHeading);
    m_recentRows = new QVBoxLayout;
    m_recentRows->setSpacing(0);
    recent->addLayout(m_recentRows);
    stack->addWidget(m_recent);

    auto* lastLine = new QHBoxLayout;
    lastLine->setContentsMargins(side, 0, side, 0);
    lastLine->addWidget(divider(this));
    stack->addLayout(lastLine);
    auto* footer = new QHBoxLayout;
    // The buttons pad their text by 8, so margins 8 smaller put the text itself at the panel's
    // inset.
    footer->setContentsMargins(side - 8, 8, side - 8, 8);
    footer->setSpacing(2);
    // Wraps each action so that a missing one makes its button do nothing.
    auto run = [](const std::function<void()>& action) {
        return [action] {
            if (action)
                action();
        };
    };
    footer->addWidget(new FooterButton(tr("Open Velto"), run(m_actions.openApp), this));
    footer->addWidget(new FooterButton(tr("Settings…"), run(m_actions.openSettings), this));
    footer->addStretch(1);
    footer->addWidget(new FooterButton(tr("Quit"), run(m_actions.quit), this));
    stack->addLayout(footer);

    connect(&app.index(), &NoteIndex::notesChanged, this, &TrayPanel::rebuildRecent);
    // The labels carry fixed colours that have to be set again after a theme change; the painted
    // surfaces only need a repaint.
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, [this] {
        refreshSaveRow();
        update();
    });
    // The signals report later changes only, so the first state is filled in by hand once all the
    // pieces exist.
    rebuildRecent();
    refreshSaveRow();
}

TrayPanel::~TrayPanel()
{
    // The field is a child widget, deleted only by the base class destructor, so its text can
    // still be read here.
    keepDraft();
}

QString TrayPanel::draft() const
{
    return m_field->toPlainText();
}

bool TrayPanel::canSave() const
{
    // Text of nothing but spaces cannot be saved as a note, yet keepDraft() still keeps it, since
    // that tests the text untrimmed.
    return !draft().trimmed().isEmpty();
}

// Replaced rows remain children until the event loop deletes them; being hidden marks them as
// gone. A row in a closed panel was not hidden itself and still counts.
QList<RecentRow*> TrayPanel::recentRows() const
{
    QList<RecentRow*> rows = m_recent->findChildren<RecentRow*>();
    rows.removeIf([](RecentRow* row) { return row->isHidden(); });
    return rows;
}

void TrayPanel::focusField()
{
    m_field->setFocus(Qt::PopupFocusReason);
}

// A pending write is not pushed back by further typing. During steady typing the draft is
// therefore written again and again, each time one delay after the first edit since the last
// write.
void TrayPanel::keepDraftSoon()
{
    // A kill loses at most the last moment of typing, not the whole draft.
    if (!m_draftKeeping)
        m_draftKeeping = m_scheduler.after(draftKeepDelay, this, [this] { keepDraft(); });
}

// Resets the pending handle before the early return as well, because keepDraftSoon() books nothing
// while it is set. Text equal to what was last stored causes no write, which makes calls from
// several places cheap.
void TrayPanel::keepDraft()
{
    m_draftKeeping.cancel();
    m_draftKeeping = {};
    const QString text = draft();
    if (text == m_keptDraft)
        return;
    Preferences& prefs = m_app.preferences();
    // An emptied field removes the key, so no blank draft is left behind in the settings.
    if (text.isEmpty())
        prefs.forget(draftKey);
    else
        prefs.store(draftKey, text);
    m_keptDraft = text;
}

void TrayPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Closing the window in whatever way ends here, so the draft does not wait for the delay.
    keepDraft();
}

// Control with Return arrives here even while the Save button is disabled, so the text is tested
// again. After a failure the text stays in the field for another try.
void TrayPanel::save()
{
    if (!canSave())
        return;
    switch (m_app.quickCapture(draft())) {
    case Application::CaptureResult::saved:
        // Clearing sends textChanged at once: an old failure goes, Save is disabled and a draft
        // write is booked. The next call does that write immediately and cancels the booking.
        m_field->clear();
        // The note holds it now; it must not come back as a draft.
        keepDraft();
        setSaved(true);
        // Each save hides the mark 1.6 s after itself, a later save's mark included.
        m_scheduler.after(savedSeconds, this, [this] { setSaved(false); });
        break;
    case Application::CaptureResult::failed:
        // A mark left from an earlier save would contradict the failure text.
        setSaved(false);
        setFailure(Application::captureFailedText());
        break;
    case Application::CaptureResult::blank:
        break;
    }
}

// The early return lets a late hiding timer pass without effect when the mark has already gone,
// and a second save while it shows does not replay the entrance.
void TrayPanel::setSaved(bool saved)
{
    if (m_saved == saved)
        return;
    m_saved = saved;
    m_savedShown.animateTo(saved ? 1 : 0, Motion::unlessReduced(this, saved ? Motion::spring : Motion::base));
    m_savedMark->update();
}

void TrayPanel::setFailure(std::optional<QString> failure)
{
    if (m_failure == failure)
        return;
    m_failure = std::move(failure);
    refreshSaveRow();
}

void TrayPanel::refreshSaveRow()
{
    m_save->setEnabled(canSave());
    // One label serves both purposes: a failure takes the shortcut's place and is drawn in the
    // stronger colour, until the next edit clears it.
    m_hint->setText(m_failure ? *m_failure : tr("%1 to save").arg(Format::shortcut(Command::saveQuickNote)));
    Paint::setTextColor(m_hint, m_failure ? Theme::ink() : Theme::inkTertiary());
    // The hint is a label too, but it has no object name, so this loop leaves the colour just set
    // alone.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->objectName() == u"heading")
            Paint::setTextColor(label, Theme::ink());
        else if (label->objectName() == u"recentHeading")
            Paint::setTextColor(label, Theme::inkTertiary());
    }
}

void TrayPanel::rebuildRecent()
{
    // A row may be running its own click when the notes change.
    for (RecentRow* row : recentRows()) {
        // Taken out of the layout and hidden right away, so the old row takes no room next to the
        // new ones and recentRows() skips it while it waits for deletion.
        m_recentRows->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    const QList<NoteMeta> notes = m_app.index().recentNotes();
    m_recent->setVisible(!notes.isEmpty());
    for (const NoteMeta& note : notes) {
        // The callback needs its own copy, because the list of notes ends with this function.
        const QString id = note.id;
        auto* row = new RecentRow(
            note, inset, [app = &m_app] { return app->now(); }, [this, id] { openRecent(id); }, m_recent);
        m_recentRows->addWidget(row);
        // Clears the hidden state immediately, even while the panel is closed. Otherwise
        // recentRows() could miss the row until the layout has shown it.
        row->show();
    }
}

// Brings forward the first window that already has the note and opens one only if there is none,
// so a note does not get a second window from here. The last callback runs in either case; the
// tray item uses it to close the panel.
void TrayPanel::openRecent(const QString& id)
{
    bool shown = false;
    for (RegisteredWindow* model : m_app.windowRegistry().windows()) {
        if (model->openID() == id) {
            // A window that lost its own window object is left alone.
            if (model->hasWindow())
                model->bringForward();
            shown = true;
            break;
        }
    }
    if (!shown)
        m_app.windowRegistry().open(id);
    if (m_actions.opened)
        m_actions.opened();
}

// Has to agree with the translucency of the window around the panel, so the tray item passes both
// the same answer. The flag also picks the corner radius used in painting.
void TrayPanel::setRounded(bool rounded)
{
    if (m_rounded == rounded)
        return;
    m_rounded = rounded;
    setAttribute(Qt::WA_TranslucentBackground, rounded);
    update();
}

void TrayPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const qreal radius = cornerRadius(m_rounded);
    const QPainterPath surface = Paint::continuousRect(box, radius);
    Textures::paintTextured(painter, surface, Theme::panel(), 1);
    Paint::innerBorder(painter, box, radius, Theme::stroke());
    // The field draws no background of its own: its paper is drawn here.
    const QRectF field = m_field->geometry();
    painter.fillPath(Paint::continuousRect(field, 10), Theme::paper());
    Paint::innerBorder(painter, field, 10, Theme::stroke());
}

// MARK: Translucency

bool Translucency::available()
{
    // The prefix also matches longer names such as "wayland-egl".
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(u"wayland"))
        return true;
    if (platform == u"xcb")
        return x11CompositorRunning();
    // Offscreen and the other platforms draw into images with alpha.
    return true;
}

// Asks the X server twice, for the selection's atom and then for its owner. Each step that fails
// counts as no compositor, which leads to square corners, and so does a build without XCB.
bool Translucency::x11CompositorRunning()
{
#ifdef VELTO_HAVE_XCB
    // The native interface is null when the application does not run on X11.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    // A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The first screen in the list gives the name "_NET_WM_CM_S0". A screen that is not in the
    // list has index -1, which is raised to 0.
    const int number = screen ? std::max(0, int(QGuiApplication::screens().indexOf(screen))) : 0;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(number);
    // The argument 1 asks for an existing atom only. If no program has ever used the name, none is
    // created and the reply holds XCB_ATOM_NONE, tested below.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, quint16(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    // XCB replies belong to the caller and are released with free(), so the value is copied out
    // first.
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner)
        return false;
    const bool running = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return running;
#else
    return false;
#endif
}

// MARK: Tray image

QImage MarkImage::image(qreal height, const QColor& color, qreal devicePixelRatio)
{
    // A height of 15 at ratio 2 gives a logical size of 18 by 15 and an image of 36 by 30 pixels.
    // With the ratio set on the image before painting starts, all drawing below uses the logical
    // size.
    const QSizeF size(height * 1.2, height);
    QImage image((size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 1.2 exceeds half the pen's width, 0.825, so round caps and joins are not cut
    // off at the edge.
    const QRectF box = QRectF(QPointF(0, 0), size).adjusted(1.2, 1.2, -1.2, -1.2);
    QPen pen(color, 1.65, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawPath(VeltoMarkPath::path(box));
    return image;
}

// MARK: Tray item

namespace {

// The window the panel opens in. A window of its own, not a popup: Qt
// leaves popups out of what readers are shown, so the panel and its field
// would not be heard. It closes as a menu does, on Escape or when another
// window takes the keyboard, and gives the keyboard back to the window
// that had it.
class PanelWindow final : public QWidget {
public:
    PanelWindow()
        : QWidget(nullptr,
            Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint | Qt::WindowStaysOnTopHint)
    {
        setWindowTitle(TrayPanel::tr("Quick Note"));
        Accessible::setRole(this, QAccessible::Dialog);
    }

    void open()
    {
        // activeWindow() knows only windows of this application. The panel does not remember
        // itself, or Escape would hand the keyboard back to the window being closed.
        if (QWidget* before = QApplication::activeWindow(); before && before != this)
            m_before = before;
        show();
        raise();
        activateWindow();
    }

protected:
    bool event(QEvent* event) override
    {
        // Hiding can itself cause a deactivation, and a window already hidden needs no second
        // hide.
        if (event->type() == QEvent::WindowDeactivate && isVisible())
            hide();
        return QWidget::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            // Asked before the panel goes: once it has gone, the window
            // system may have handed the keyboard elsewhere.
            if (m_before && m_before->isVisible())
                m_before->activateWindow();
            hide();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    QPointer<QWidget> m_before;
};

} // namespace

// Only stores what the panel will need; the icon is made by setShown() and the window by
// showPanel(), each on first use.
TrayIcon::TrayIcon(Application& app, Scheduler& scheduler, const MotionContext& motion,
    TrayPanel::Actions actions, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_scheduler(scheduler)
    , m_motion(motion)
    , m_actions(std::move(actions))
{
}

TrayIcon::~TrayIcon()
{
    // The window has no parent that would delete it. Deleting it destroys the panel too, which
    // writes its draft on the way out, so the application object must still exist here.
    delete m_window;
}

bool TrayIcon::inTray() const
{
    return m_tray && m_tray->isVisible();
}

// The wish is recorded even when the desktop has no tray; no icon is made then, and a later call
// tries again. Hiding keeps the icon and the window for the next time.
void TrayIcon::setShown(bool shown)
{
    m_shown = shown;
    if (!shown) {
        if (m_tray)
            m_tray->hide();
        if (m_window)
            m_window->hide();
        return;
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(this);
        QIcon icon;
        // One image for ordinary and one for double-density screens, 18 by 15 and 36 by 30 pixels.
        for (qreal ratio : {1.0, 2.0})
            icon.addPixmap(QPixmap::fromImage(MarkImage::image(15, Theme::ink(), ratio)));
        m_tray->setIcon(icon);
        m_tray->setToolTip(u"Velto"_s);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Other activations, such as a middle click, do not open the panel.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                togglePanel();
        });
    }
    m_tray->show();
}

TrayPanel* TrayIcon::panel() const
{
    return m_window ? m_window->findChild<TrayPanel*>() : nullptr;
}

void TrayIcon::keepDraft()
{
    if (TrayPanel* view = panel())
        view->keepDraft();
}

void TrayIcon::togglePanel()
{
    if (m_window && m_window->isVisible()) {
        m_window->hide();
        return;
    }
    std::optional<QRect> anchor;
    // Some platforms report no geometry for a tray icon; the panel is then placed by the mouse
    // pointer.
    if (m_tray && m_tray->isVisible() && !m_tray->geometry().isEmpty())
        anchor = m_tray->geometry();
    showPanel(anchor);
}

void TrayIcon::showPanel(std::optional<QRect> anchor)
{
    if (!m_window) {
        auto* window = new PanelWindow;
        // Round corners need a see-through window; without a compositor its corners would show black.
        const bool rounded = Translucency::available();
        window->setAttribute(Qt::WA_TranslucentBackground, rounded);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        TrayPanel::Actions actions = m_actions;
        // A guarded pointer, because an action may still be called after the window has been
        // deleted.
        QPointer<QWidget> host = window;
        // Leaving the panel for a window or for the settings closes it.
        auto closing = [host](std::function<void()> action) {
            return [host, action] {
                // Hides first, so the panel is out of the way before another window comes up.
                if (host)
                    host->hide();
                if (action)
                    action();
            };
        };
        actions.openApp = closing(m_actions.openApp);
        actions.openSettings = closing(m_actions.openSettings);
        // Wrapped even if the owner gave no callback, so a click on a recent note still closes the
        // panel.
        actions.opened = closing(m_actions.opened);
        auto* view = new TrayPanel(m_app, m_scheduler, m_motion, actions, window);
        view->setRounded(rounded);
        layout->addWidget(view);
        Format::applyLocale(window);
        m_window = window;
    }
    // Placed before it is shown, so it does not appear elsewhere and jump. The field is focused
    // last, once the window is up and has asked for the keyboard.
    placePanel(anchor);
    static_cast<PanelWindow*>(m_window.data())->open();
    if (TrayPanel* view = panel())
        view->focusField();
}

// Take a screen of 1920 by 1080, all of it available, a 24 by 24 icon at 1800, 1050 and a panel of
// 320 by 400. Centred on 1811 it starts at x 1651; y would be 1073 + 4 = 1077, too low, so it
// becomes 1050 - 400 - 4 = 646. Clamping then limits x to 1919 - 320 - 4 = 1595.
void TrayIcon::placePanel(std::optional<QRect> anchor)
{
    // The number of recent notes may have changed since the last opening, so the size is worked
    // out anew before it is used.
    m_window->adjustSize();
    const QSize size = m_window->sizeHint();
    const QPoint at = anchor ? anchor->center() : QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(at);
    // A point between screens belongs to none, and the primary one is used. With no screen at all,
    // the panel's own rectangle serves as the bounds.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect bounds = screen ? screen->availableGeometry() : QRect(at, size);
    QPoint origin(at.x() - size.width() / 2, anchor ? anchor->bottom() + 4 : at.y() + 8);
    // A tray at the bottom of the screen opens the panel upwards.
    if (origin.y() + size.height() > bounds.bottom())
        origin.setY((anchor ? anchor->top() : at.y()) - size.height() - 4);
    // std::clamp needs its upper limit not to be below the lower one. The inner maximum ensures
    // that for a panel wider than the screen, which then starts 4 from the left edge; the vertical
    // clamp does the same.
    origin.setX(std::clamp(
        origin.x(), bounds.left() + 4, std::max(bounds.left() + 4, bounds.right() - size.width() - 4)));
    origin.setY(std::clamp(
        origin.y(), bounds.top() + 4, std::max(bounds.top() + 4, bounds.bottom() - size.height() - 4)));
    m_window->move(origin);
}

} // namespace velto
