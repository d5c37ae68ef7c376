/*
 * Shows the main pane of a window: the gallery while no note is open, otherwise the editor column
 * with its footer, under a bar of buttons and an optional drop panel. Signals from the model and
 * the note index lead to refresh(), which reads their state anew, pushes it into the child
 * widgets, swaps the panel and ends with layoutBar(). Clicks go the other way, as calls to the
 * model or its commands. layoutBar() places children by hand and skips hidden icons, so visibility
 * has to be settled before it runs. The footer also listens to save failures itself, because its
 * mark can appear without a refresh.
 */
#include "app/Views/Window/DetailView.h"
#include "app/Kit/Accessible.h"

#include "app/Kit/AvatarStack.h"
#include "app/Kit/DropPanel.h"
#include "app/Kit/DuoIcon.h"
#include "app/Kit/Icons.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Pressable.h"
#include "app/Kit/Textures.h"
#include "app/Kit/TipController.h"
#include "app/Model/Application.h"
#include "app/Model/Format.h"
#include "app/Model/WindowModel.h"
#include "app/Views/Window/NotSavedMark.h"
#include "core/Theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velto {

namespace {

// The word count and the last edit under the open note.
// While the open note is not saved, the mark follows the text, centred with it.
class EditorFooter final : public QWidget {
public:
    EditorFooter(WindowModel& model, QWidget* parent)
        : QWidget(parent)
        , m_mark(new NotSavedMark(this))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // 9 above the text, 15 for its line and 10 below, 34 in all. textBox() takes the 19 off
        // again, so the numbers have to change together.
        setFixedHeight(9 + 15 + 10);
        Accessible::setRole(this, QAccessible::StatusBar);
        // place() reads whether the mark is hidden, and Qt calls the slots of a signal in the
        // order they were connected, so follow() has to come before the two connects.
        m_mark->follow(model);
        // After the mark has shown or hidden itself.
        connect(&model, &WindowModel::openIDChanged, this, &EditorFooter::place);
        connect(&model.app().saveFailures(), &SaveFailures::unsavedIDsChanged, this, &EditorFooter::place);
        place();
    }
    void setText(const QString& text)
    {
        // refresh() calls this on every change it hears of, often with the same text; the return
        // spares a new layout and repaint.
        if (m_text == text)
            return;
        m_text = text;
        setAccessibleName(text);
        place();
        update();
    }
    const QString& text() const { return m_text; }
    const NotSavedMark& mark() const { return *m_mark; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor paper = Theme::paper();
        QLinearGradient fade(0, 0, 0, 10);
        fade.setColorAt(0, Paint::faded(paper, 0));
        fade.setColorAt(1, paper);
        painter.fillRect(QRectF(0, 0, width(), 10), fade);
        QPainterPath rest;
        rest.addRect(QRectF(0, 10, width(), height() - 10));
        Textures::paintTextured(painter, rest, paper, 1);
        painter.setFont(Paint::systemFont(11.5, QFont::Medium));
        painter.setPen(Theme::inkTertiary());
        painter.drawText(textBox(), Qt::AlignCenter, shownText());
    }
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    // The separator is added only while the mark stands after the text. It is drawn and measured
    // but stays out of text() and the accessible name.
    QString shownText() const { return m_mark->isHidden() ? m_text : m_text + Format::separator(true); }
    qreal textWidth() const
    {
        // Has to be the font paintEvent() draws with, otherwise the mark would overlap the text or
        // stand away from it.
        return QFontMetricsF(Paint::systemFont(11.5, QFont::Medium)).horizontalAdvance(shownText());
    }
    // The text and the mark side by side, the pair centred.
    QRectF textBox() const
    {
        if (m_mark->isHidden())
            return QRectF(0, 9, width(), height() - 19);
        // With a width of 400, a text of 150 and a mark of 80, the pair starts at (400 - 230) / 2
        // = 85. Left to right, the text covers 85 to 235 and the mark starts at 235; right to
        // left, the mark starts at 85 and the text at 165.
        const qreal text = textWidth();
        const qreal start = (width() - text - m_mark->width()) / 2;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        return QRectF(rtl ? start + m_mark->width() : start, 9, text, height() - 19);
    }
    void place()
    {
        // isHidden() tells only whether the mark itself was hidden, so it gives the right answer
        // even before the window is shown, when isVisible() would still be false.
        if (m_mark->isHidden()) {
            update();
            return;
        }
        // The size comes first because textBox() uses the mark's width to centre the pair.
        m_mark->resize(m_mark->sizeHint());
        const QRectF text = textBox();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const qreal x = rtl ? text.left() - m_mark->width() : text.right();
        m_mark->move(qRound(x), qRound(text.center().y() - m_mark->height() / 2.0));
        update();
    }

    NotSavedMark* m_mark;
    QString m_text;
};

// The band under the header bar, fading into what lies below it.
class TitleBand final : public QWidget {
public:
    // The colour is a function asked at each paint, so when a note opens or closes the band needs
    // only an update() to change.
    TitleBand(std::function<QColor()> color, QWidget* parent)
        : QWidget(parent)
        , m_color(std::move(color))
    {
        // The band is raised above the content and reaches below the bar, so clicks there have to
        // pass through to what lies under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor colour = m_color();
        QPainterPath band;
        band.addRect(QRectF(0, 0, width(), DetailView::barHeight));
        Textures::paintTextured(painter, band, colour, 1);
        // layoutBar() makes the band 14 taller than the bar; the fade fills those 14 and lets
        // scrolled content dissolve before it reaches the buttons.
        QLinearGradient fade(0, DetailView::barHeight, 0, height());
        fade.setColorAt(0, colour);
        fade.setColorAt(1, Paint::faded(colour, 0));
        painter.fillRect(QRectF(0, DetailView::barHeight, width(), height() - DetailView::barHeight), fade);
    }

private:
    std::function<QColor()> m_color;
};

// Paper behind the open note.
class PaperColumn final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QPainterPath all;
        all.addRect(rect());
        Textures::paintTextured(painter, all, Theme::paper(), 1);
    }
};

} // namespace

// MARK: Back button

BackButton::BackButton(std::function<void()> action, QWidget* parent)
    : HoverButton(0.95, std::move(action), parent)
{
    setAccessibleName(tr("Back to all notes"));
    tipText(this, Format::helpText(tr("Back to all notes"), Command::leaveNote));
    Accessible::setShortcut(this, Commands::keys(Command::leaveNote));
}

namespace {

// The chevron of the back button: a symbol of 12 pt text, semibold.
constexpr qreal backPadding = 8;
constexpr qreal backSpacing = 5;
const QFont::Weight chevronWeight = QFont::DemiBold;

qreal chevronSide()
{
    return Icons::boxFor(12);
}

// The rectangle of the chevron's strokes within its square box, scaled from fractions of the box
// to pixels. With a side of 20, a left of 0.3 and a width of 0.4 become 6 and 8.
QRectF chevronInk(bool rtl)
{
    const QRectF unit = Icons::inkRect(rtl ? u"chevron.forward" : u"chevron.backward", chevronWeight);
    const qreal side = chevronSide();
    return QRectF(unit.left() * side, unit.top() * side, unit.width() * side, unit.height() * side);
}

} // namespace

QSize BackButton::sizeHint() const
{
    // The same font, word and spacing as in paintEvent(); the sum is rounded up so that the word
    // is not cut by a fraction of a pixel.
    const qreal text = QFontMetricsF(Paint::systemFont(13, QFont::Medium)).horizontalAdvance(tr("Notes"));
    const qreal chevron = chevronInk(false).width();
    return QSize(int(std::ceil(backPadding + chevron + backSpacing + text + backPadding)), 28);
}

void BackButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    applyPress(painter, box);
    const qreal hover = this->hover();
    if (hover > 0)
        painter.fillPath(Paint::continuousRect(box, 7), Paint::faded(Theme::fill(), hover));
    // The same hover value drives the fill's opacity and the text colour, so both change in step.
    const QColor colour = Paint::mix(Theme::inkSecondary(), Theme::ink(), hover);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The chevron's strokes, not its square, stand the padding from the edge and the spacing from the word.
    const QRectF ink = chevronInk(rtl);
    const qreal side = chevronSide();
    const qreal inkLeft = rtl ? box.right() - backPadding - ink.width() : backPadding;
    // Moves the box back by the empty space before the strokes: with the strokes 6 inside the box
    // and a padding of 8, the box starts at 2 and the strokes at 8.
    const QRectF chevron(inkLeft - ink.left(), (box.height() - side) / 2, side, side);
    Icons::paint(painter, chevron, rtl ? u"chevron.forward" : u"chevron.backward", colour, chevronWeight);
    painter.setFont(Paint::systemFont(13, QFont::Medium));
    painter.setPen(colour);
    const qreal lead = backPadding + ink.width() + backSpacing;
    const QRectF text = rtl ? box.adjusted(backPadding, 0, -lead, 0) : box.adjusted(lead, 0, -backPadding, 0);
    painter.drawText(text, Qt::AlignVCenter | Paint::leadingEdge(rtl), tr("Notes"));
}

// MARK: Trash notice

namespace {

class RestoreButton final : public QAbstractButton {
public:
    RestoreButton(QWidget* parent)
        : QAbstractButton(parent)
        , m_pressable(new PressableStyle(this, 0.95, 9))
    {
        // Looked up in the TrashNotice translation context, since this class has no Q_OBJECT and
        // so no context of its own.
        setText(TrashNotice::tr("Restore"));
    }
    QSize sizeHint() const override
    {
        const qreal width = QFontMetricsF(Paint::systemFont(12.5, QFont::DemiBold)).horizontalAdvance(text());
        return QSize(int(std::ceil(width + 20)), 24);
    }

protected:
    // paintEvent() picks the fill's strength by underMouse(), so entering and leaving each have to
    // ask for a repaint.
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        m_pressable->apply(painter, box);
        painter.fillPath(
            Paint::continuousRect(box, 6), Paint::faded(Theme::accent(), underMouse() ? 0.85 : 1));
        painter.setFont(Paint::systemFont(12.5, QFont::DemiBold));
        painter.setPen(Theme::paper());
        painter.drawText(box, Qt::AlignCenter, text());
    }

private:
    PressableStyle* m_pressable;
};

} // namespace

TrashNotice::TrashNotice(std::function<void()> restore, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_label = new QLabel(tr("In Recently Deleted"), this);
    m_label->setFont(Paint::systemFont(12.5, QFont::Medium));
    row->addWidget(m_label);
    m_restore = new RestoreButton(this);
    connect(m_restore, &QAbstractButton::clicked, this, [restore = std::move(restore)] { restore(); });
    row->addWidget(m_restore);
    // The label keeps the colour it was given, unlike the widgets that read the theme while
    // painting, so it has to be set again when the theme changes.
    auto restyle = [this] { Paint::setTextColor(m_label, Theme::inkSecondary()); };
    restyle();
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, restyle);
}

// MARK: Live mark

LiveMark::LiveMark(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text());
}

// The accessible name, the width and the painted word all come from text(), so a change renews all
// three. refresh() calls this before layoutBar(), which then places the mark at its new width.
void LiveMark::setViewOnly(bool viewOnly)
{
    if (m_viewOnly == viewOnly)
        return;
    m_viewOnly = viewOnly;
    setAccessibleName(text());
    updateGeometry();
    update();
}

QString LiveMark::text() const
{
    return m_viewOnly ? tr("View only") : tr("Live");
}

QSize LiveMark::sizeHint() const
{
    const qreal width = QFontMetricsF(Paint::systemFont(11.5, QFont::DemiBold)).horizontalAdvance(text());
    // Edge 10, icon 14, gap 6, text, edge 10: a text of 40 gives 80. paintEvent() lays out with
    // the same numbers.
    return QSize(int(std::ceil(10 + 14 + 6 + width + 10)), 26);
}

void LiveMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    painter.fillPath(Paint::continuousRect(box, 8), Paint::faded(Theme::fill(), 1.8));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF icon(rtl ? box.right() - 10 - 14 : 10, (box.height() - 14) / 2, 14, 14);
    DuoIcon::paint(painter, icon, u"dot.radiowaves.left.and.right", Theme::ink(), Theme::isDark());
    painter.setFont(Paint::systemFont(11.5, QFont::DemiBold));
    painter.setPen(Paint::faded(Theme::ink(), 0.85));
    const QRectF text = rtl ? box.adjusted(10, 0, -(10 + 14 + 6), 0) : box.adjusted(10 + 14 + 6, 0, -10, 0);
    painter.drawText(text, Qt::AlignVCenter | Paint::leadingEdge(rtl), this->text());
}

// MARK: Detail view

DetailView::DetailView(WindowModel& model, Parts parts, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_parts(std::move(parts))
{
    // An empty widget stands in when no gallery is given, so the rest of the class can use
    // m_gallery without a null check.
    m_gallery = m_parts.gallery ? m_parts.gallery : new QWidget;
    m_gallery->setParent(this);

    m_column = new PaperColumn(this);
    auto* column = new QVBoxLayout(m_column);
    // The column covers the whole view, bar included, so that its paper runs up behind the band;
    // the top margin keeps the editor below the bar.
    column->setContentsMargins(0, barHeight, 0, 0);
    column->setSpacing(0);
    if (m_parts.editor)
        column->addWidget(m_parts.editor, 1);
    else
        column->addStretch(1);
    // Has to be an EditorFooter: footerText(), showsNotSaved() and refresh() cast the member back
    // to it with static_cast.
    m_footer = new EditorFooter(model, m_column);
    column->addWidget(m_footer);

    m_band = new TitleBand([this] { return bandColor(); }, this);
    Accessible::hide(m_band);
    m_back = new BackButton([this] { m_model.closeNote(); }, this);
    m_trash = new TrashNotice(
        [this] {
            // The note is looked up at the click, not when the button is made, so the command goes
            // to the note open at that moment. The pin button does the same.
            if (const std::optional<QString> id = openID())
                m_model.commands().restore(*id, false);
        },
        this);
    m_avatars = new AvatarStack({}, this);
    m_avatars->setCursor(Qt::PointingHandCursor);
    // Clicks on the avatars are caught in eventFilter(), which opens the same panel as the share
    // icon.
    m_avatars->installEventFilter(this);
    m_share = new BarIcon(
        u"person.2"_s, tr("Share live"), [this] { m_model.togglePanel(NotePanel::share); }, this);
    m_format = new BarIcon(
        u"textformat"_s, tr("Format"), [this] { m_model.togglePanel(NotePanel::format); }, this);
    m_format->setHelp(tr("Format"), Command::showFormatting);
    m_pin = new BarIcon(
        u"pin"_s, tr("Pin note"),
        [this] {
            if (const std::optional<QString> id = openID())
                m_model.commands().togglePin(*id);
        },
        this);
    m_delete = new BarIcon(
        u"trash"_s, tr("Delete note"), [this] { confirmDelete(); }, this);
    m_join = new BarIcon(
        u"person.badge.plus"_s, tr("Join a shared note"), [this] { m_model.setJoinSheetShown(true); }, this);
    m_join->setHelp(tr("Join a shared note"), Command::joinSharedNote);
    m_settings = new BarIcon(
        u"gearshape"_s, tr("Settings"),
        [this] {
            // Calling an empty std::function throws, so a missing handler makes the button do
            // nothing.
            if (m_parts.openSettings)
                m_parts.openSettings();
        },
        this);
    m_settings->setHelp(tr("Settings"), Command::settings);
    m_live = new LiveMark(this);

    Application& app = model.app();
    for (auto changed : {&WindowModel::openIDChanged, &WindowModel::panelChanged})
        connect(&model, changed, this, &DetailView::refresh);
    connect(&app.index(), &NoteIndex::notesChanged, this, &DetailView::refresh);
    connect(&app.index(), &NoteIndex::sharedIDsChanged, this, &DetailView::refresh);
    connect(&app.index(), &NoteIndex::peerListsChanged, this, &DetailView::refresh);
    connect(&app.index(), &NoteIndex::guestNotesChanged, this, &DetailView::refresh);
    connect(&app.index(), &NoteIndex::guestRolesChanged, this, &DetailView::refresh);
    // refreshPanel() compares only the kind of panel, not the note. Without this, a panel built
    // for one note would stay open over the next.
    connect(&model, &WindowModel::openIDChanged, this, [this] {
        // Another note, or none: its side panel goes at once.
        if (m_model.panel())
            m_model.closePanel();
    });
    connect(&model, &WindowModel::wordCountsChanged, this, &DetailView::refresh);
    // qOverload picks the update() without arguments. Colours are read while painting, so a
    // repaint is enough here.
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
    refresh();
}

std::optional<QString> DetailView::openID() const
{
    return m_model.openID();
}

bool DetailView::showsNote() const
{
    return openID().has_value();
}

QList<BarIcon*> DetailView::barIcons() const
{
    // Listed from the leading to the trailing edge, the reverse of the order in which layoutBar()
    // places them.
    QList<BarIcon*> shown;
    for (BarIcon* icon : {m_share, m_format, m_pin, m_delete, m_join, m_settings}) {
        if (!icon->isHidden())
            shown.append(icon);
    }
    return shown;
}

QWidget* DetailView::sidePanel() const
{
    return m_panel.data();
}

QString DetailView::footerText() const
{
    return static_cast<EditorFooter*>(m_footer)->text();
}

bool DetailView::showsNotSaved() const
{
    return !static_cast<EditorFooter*>(m_footer)->mark().isHidden();
}

// Matches what lies behind the band: the column's paper under an open note, the panel colour of
// paintEvent() otherwise.
QColor DetailView::bandColor() const
{
    return showsNote() ? Theme::paper() : Theme::panel();
}

QString DetailView::footerText(const std::optional<QDateTime>& modified, int words, int selectedWords,
    const QDateTime& now, bool arriving)
{
    const QLocale locale = Format::locale();
    // Arriving wins over any counts. Otherwise 120 words with 5 selected give "5 of 120 word(s)",
    // and with none selected "120 word(s)", before translation. tr() fills %Ln and leaves %1 for
    // arg().
    const QString count = arriving ? tr("Opening…")
        : selectedWords >= 1       ? tr("%1 of %Ln word(s)", nullptr, words).arg(locale.toString(selectedWords))
                                   : tr("%Ln word(s)", nullptr, words);
    if (!modified)
        return count;
    return tr("Edited %1").arg(Format::editedAfterWord(*modified, now)) + Format::separator(true) + count;
}

void DetailView::confirmDelete()
{
    const std::optional<QString> id = openID();
    if (!id)
        return;
    const std::optional<NoteMeta> note = m_model.app().index().notes().contains(*id)
        ? std::optional<NoteMeta>(m_model.app().index().notes().value(*id))
        : std::nullopt;
    // Deleting takes two steps: a note not yet in the trash, or not found in the index, is moved
    // there without a question. Only a note already marked deleted gets the permanent deletion
    // below.
    if (!note || !note->deleted) {
        m_model.commands().trash(*id);
        return;
    }
    WindowModel* model = &m_model;
    // The id is fixed when the question is asked, so the answer deletes the note it was about. The
    // callback holds the model and not this view.
    const QString doomed = *id;
    m_model.confirm(tr("Delete this note permanently?"), tr("This can’t be undone."), tr("Delete"), true,
        true, [model, doomed] {
            model->closeNote();
            model->commands().deletePermanently({doomed});
        });
}

// Safe to call at any time and as often as wanted, since nothing is carried over from the last
// call except the panel shown. The steps at the end rely on the visibility set above them.
void DetailView::refresh()
{
    const std::optional<QString> id = openID();
    const bool open = id.has_value();
    Application& app = m_model.app();
    // Stays empty when the index does not hold the open note. The note then counts as neither
    // trashed nor pinned, and the footer shows no date.
    const std::optional<NoteMeta> note = open && app.index().notes().contains(*id)
        ? std::optional<NoteMeta>(app.index().notes().value(*id))
        : std::nullopt;
    const bool trashed = note && note->deleted;
    const bool live = open && app.index().isLive(*id);

    m_gallery->setVisible(!open);
    m_column->setVisible(open);
    m_back->setVisible(open);
    m_trash->setVisible(trashed);
    const QList<Peer> peers = open ? app.index().peerLists().value(*id) : QList<Peer>();
    // A single peer is not worth a stack: the avatars appear from two on, and only while the note
    // is live.
    m_avatars->setVisible(live && peers.size() >= 2);
    m_avatars->setPeers(peers);
    for (BarIcon* icon : {m_share, m_format, m_pin, m_delete})
        icon->setVisible(open);
    m_join->setVisible(!open);
    m_settings->setVisible(!open);
    m_share->setSymbol(live ? u"person.2.fill"_s : u"person.2"_s);
    m_share->setSelected(m_model.panel() == NotePanel::share);
    m_format->setSelected(m_model.panel() == NotePanel::format);
    const bool pinned = note && note->pinned;
    m_pin->setSymbol(pinned ? u"pin.slash"_s : u"pin"_s);
    m_pin->setHelp(pinned ? tr("Unpin note") : tr("Pin note"), Command::pinNote);
    if (trashed)
        m_delete->setHelp(tr("Delete permanently"));
    else
        m_delete->setHelp(tr("Delete note"), Command::deleteNote);
    // In the trash only deleting and restoring are left, so these three stay visible but cannot be
    // used.
    for (BarIcon* icon : {m_share, m_format, m_pin})
        icon->setEnabled(!trashed);
    m_live->setVisible(live);
    m_live->setViewOnly(open && m_model.liveRole() == PeerRole::viewer);

    const WindowEditor::WordCounts counts = m_model.editor().wordCounts();
    static_cast<EditorFooter*>(m_footer)->setText(
        footerText(note ? std::optional<QDateTime>(note->modified.toLocalTime()) : std::nullopt, counts.words,
            counts.selected, m_model.app().now().toLocalTime(), counts.arriving));
    refreshPanel();
    // Comes after the visibility, the peers, the live mark and the panel, as it reads sizes and
    // hidden states and raises the panel last.
    layoutBar();
    update();
    m_band->update();
}

void DetailView::refreshPanel()
{
    // Without an open note no panel is wanted, even while the model still names one.
    const std::optional<NotePanel> wanted = openID() ? m_model.panel() : std::nullopt;
    // Nothing to do when the right panel is up or none is wanted. If the same panel is wanted but
    // its widget is gone, m_panel is null and it is built again.
    if (wanted == m_panelShown && (m_panel || !wanted))
        return;
    QPointer<DropPanel> old = m_panel;
    m_panel = nullptr;
    m_panelShown = wanted;
    QWidget* content = wanted && m_parts.panel ? m_parts.panel(m_model, *wanted) : nullptr;
    if (content) {
        WindowModel* model = &m_model;
        m_panel = new DropPanel([model] { model->closePanel(); }, content, this);
        // The other panel taking the place of one takes on where the keys go back to.
        if (!old)
            m_panelReturn.take(m_panel);
        // Given its place before show(), so that it does not first appear at a default size.
        m_panel->setGeometry(rect().adjusted(0, barHeight, 0, 0));
        m_panel->show();
        m_panel->raise();
    }
    if (old) {
        // However the last panel closes (its toggle, its button, its menu
        // item, Escape, a click beside it), the keyboard goes back to where
        // it was before the panel opened.
        if (!m_panel)
            m_panelReturn.giveBack(old);
        // The close may have been started by the old panel's own callback, so it is deleted only
        // once control is back in the event loop.
        old->deleteLater();
    }
}

void DetailView::layoutBar()
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Takes the distance from the leading edge and mirrors it for right to left: in a view 800
    // wide, a widget 60 wide at 14 lands at x 14, or at 800 - 14 - 60 = 726.
    auto place = [&](QWidget* widget, int leading, int width, int height) {
        const int x = rtl ? this->width() - leading - width : leading;
        widget->setGeometry(x, (barHeight - height) / 2, width, height);
    };
    place(m_back, 14, m_back->sizeHint().width(), 28);
    const QSize notice = m_trash->sizeHint();
    m_trash->setGeometry(
        (width() - notice.width()) / 2, (barHeight - notice.height()) / 2, notice.width(), notice.height());
    // The trailing group, from the trailing edge inwards.
    int trailing = 14;
    QList<QWidget*> group {m_settings, m_join, m_delete, m_pin, m_format, m_share};
    for (QWidget* icon : group) {
        // A hidden icon takes no slot, so the others close up. In a view 800 wide the first shown
        // icon gets a leading distance of 800 - 14 - 32 = 754, the next one 718.
        if (icon->isHidden())
            continue;
        place(icon, width() - trailing - 32, 32, 32);
        trailing += 32 + 4;
    }
    if (!m_avatars->isHidden()) {
        const QSize size = m_avatars->sizeHint();
        // The loop has already left a gap of 4 after the last icon; 4 more make it 8.
        place(m_avatars, width() - trailing - 4 - size.width(), size.width(), size.height());
    }
    const QSize mark = m_live->sizeHint();
    place(m_live, width() - 16 - mark.width(), mark.width(), mark.height());
    // place() centred the mark in the bar; this keeps its mirrored x and drops it to 8 below the
    // bar.
    m_live->move(m_live->x(), barHeight + 8);
    m_gallery->setGeometry(rect().adjusted(0, barHeight, 0, 0));
    m_column->setGeometry(rect());
    m_band->setGeometry(0, 0, width(), barHeight + 14);
    // Each raise() puts a widget on top of its siblings, so the order of the calls is the
    // stacking: band over content, then the bar's widgets, then the panel, which thereby covers
    // the live mark and the band's fade.
    m_band->raise();
    if (m_panel)
        m_panel->setGeometry(rect().adjusted(0, barHeight, 0, 0));
    for (QWidget* top : {static_cast<QWidget*>(m_back), static_cast<QWidget*>(m_trash),
             static_cast<QWidget*>(m_avatars), static_cast<QWidget*>(m_live)})
        top->raise();
    for (QWidget* icon : group)
        icon->raise();
    if (m_panel)
        m_panel->raise();
}

bool DetailView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_avatars && event->type() == QEvent::MouseButtonRelease) {
        m_model.togglePanel(NotePanel::share);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DetailView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new size changes no visibility or text, so the layout alone is enough and no refresh() is
    // needed.
    layoutBar();
}

void DetailView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QPainterPath all;
    all.addRect(rect());
    Textures::paintTextured(painter, all, Theme::panel(), 1);
}

} // namespace velto
