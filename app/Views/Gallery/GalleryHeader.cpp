/*
 * Draws and runs the strip above the gallery's notes: the title, an offline pill, sort and select
 * buttons, the search field and a scrolling row of folder chips, plus a fade of the same textured
 * paper. Clicks and keys call into WindowModel; its signals come back to SearchField::follow,
 * FolderChips::rebuild or refresh, and GalleryHeader::refresh, which read the model afresh.
 * GalleryHeader::refresh gathers facts, lets GalleryRules decide which pieces show, and lays out
 * again at once. Chips can be replaced from inside their own event handlers, so old ones are
 * deleted later and their key actions are queued.
 */
#include "app/Views/Gallery/GalleryHeader.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/BrandMark.h"
#include "app/Kit/ContextMenu.h"
#include "app/Kit/DuoIcon.h"
#include "app/Kit/EdgeFades.h"
#include "app/Kit/IconButton.h"
#include "app/Kit/Icons.h"
#include "app/Kit/MenuHost.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Pressable.h"
#include "app/Kit/Textures.h"
#include "app/Kit/TipController.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "app/Kit/VeltoScroller.h"
#include "app/Model/Application.h"
#include "app/Model/Format.h"
#include "app/Model/WindowModel.h"
#include "app/Views/Gallery/GalleryRules.h"
#include "app/Views/Gallery/GalleryText.h"
#include "app/Views/Gallery/GalleryTiles.h"
#include "core/Theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace velto {

namespace {

// Colours go into the palette as plain values and do not follow the theme by themselves, which is
// why SearchField calls this again on themeDidChange.
void styleEditor(QLineEdit* edit, const QFont& font)
{
    edit->setFrame(false);
    edit->setFont(font);
    // The owning widgets paint their own accent border, so the native macOS focus ring would be a
    // second one.
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = edit->palette();
    // A transparent base lets the rounded background painted by the parent widget show through the
    // editor.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Theme::ink());
    palette.setColor(QPalette::PlaceholderText, Theme::inkTertiary());
    palette.setColor(QPalette::Highlight, Theme::selection());
    palette.setColor(QPalette::HighlightedText, Theme::ink());
    edit->setPalette(palette);
}

bool isKey(QEvent* event, int key)
{
    // The type test has to come first, as it makes the cast valid. Modifiers are not looked at, so
    // Shift+Escape counts as Escape.
    return event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key;
}

} // namespace

// MARK: Sort menu

std::vector<MenuEntry> SortMenu::entries(WindowModel& model)
{
    // Read on each call: make gives its button a callback and not a finished list, so the tick
    // matches the mode at the moment the callback runs.
    const SortMode mode = model.list().sortMode();
    auto row = [&model, mode](const char* title, const QString& icon, SortMode value) {
        MenuRow r;
        r.title = GalleryText::tr(title);
        r.icon = icon;
        r.checked = mode == value;
        // The value is captured by copy because the action runs long after this lambda's arguments
        // are gone.
        r.action = [&model, value] { model.setSortMode(value); };
        return MenuEntry::makeRow(std::move(r));
    };
    return {row(QT_TRANSLATE_NOOP("Gallery", "Recent"), QStringLiteral("clock"), SortMode::recent),
        row(QT_TRANSLATE_NOOP("Gallery", "Custom"), QStringLiteral("hand.draw"), SortMode::custom)};
}

// The paint callback must exist before the button whose state it asks for, so it shares an empty
// QPointer that is filled once the button is made. While that pointer is null the arrows paint at
// full strength.
MenuButton* SortMenu::make(WindowModel& model, QWidget* parent)
{
    // Resting (while a search orders the notes) the arrows fade, as a disabled menu row does.
    auto owner = std::make_shared<QPointer<QWidget>>();
    const IconGlyph arrows = duoGlyph(
        QStringLiteral("arrow.up.arrow.down"), 17, Tint(Theme::inkSecondary), Tint(Theme::inkSecondary));
    auto* button = new MenuButton([&model] { return entries(model); }, 32, IconShape::roundedSquare(8),
        Tint(Theme::fill),
        [owner, arrows](QPainter& painter, const QRectF& box, bool active) {
            painter.save();
            // Multiplied into the current opacity, so a fade already set on the painter is kept:
            // 0.5 becomes 0.2.
            if (*owner && !(*owner)->isEnabled())
                painter.setOpacity(painter.opacity() * 0.4);
            arrows(painter, box, active);
            painter.restore();
        },
        parent);
    *owner = button;
    button->setAccessibleName(GalleryText::tr("Sort"));
    tip(button, QT_TRANSLATE_NOOP("Tip", "Sort"));
    return button;
}

// MARK: Search field

SearchField::SearchField(WindowModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_edit(new QLineEdit(this))
{
    setFixedHeight(fieldHeight);
    // The minimum is where BaselineRow stops when it squeezes a row that is too narrow; the
    // maximum caps the width the field asks for.
    setMinimumWidth(narrowestWidth);
    setMaximumWidth(fieldWidth);
    m_edit->setPlaceholderText(GalleryText::tr("Search"));
    m_edit->setAccessibleName(GalleryText::tr("Search"));
    styleEditor(m_edit, Paint::systemFont(13));
    IconChip chip;
    chip.diameter = 20;
    chip.resting = Tint();
    chip.fill = Tint(Theme::fill);
    // The button empties the model's text, not the editor's: textChanged then runs follow, which
    // clears the editor and hides the button. Moving the focus to the editor keeps the keyboard
    // off a hidden button.
    m_clear = new IconButton(
        chip,
        [this] {
            m_model.search().setText(QString());
            m_edit->setFocus(Qt::OtherFocusReason);
        },
        [](QPainter& p, const QRectF& box, bool) {
            const qreal side = Icons::boxFor(12);
            Icons::paint(p, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                u"xmark.square.fill", Theme::inkTertiary());
        },
        this);
    m_clear->setAccessibleName(GalleryText::tr("Clear search"));
    auto* layout = new QHBoxLayout(this);
    placeEditor(layout);
    layout->setSpacing(6);
    m_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(m_edit);
    layout->addWidget(m_clear);
    setFocusProxy(m_edit);
    // The filter sees keys before the line edit does, which lets Down and Escape leave the field.
    m_edit->installEventFilter(this);
    m_focus.onChange = [this] { update(); };
    // textEdited fires for the user's typing but not for setText, so the text that follow writes
    // into the editor is not sent back to the model.
    connect(m_edit, &QLineEdit::textEdited, this,
        [this](const QString& text) { m_model.search().setText(text); });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { m_model.openFirstFound(); });
    connect(&model.search(), &NoteSearch::textChanged, this, &SearchField::follow);
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, [this] {
        styleEditor(m_edit, Paint::systemFont(13));
        update();
    });
    // Takes over a search already in the model and settles whether the clear button shows before
    // the first paint.
    follow();
}

void SearchField::placeEditor(QLayout* layout)
{
    // The magnifier stands at the leading edge; layouts do not turn their margins round on their own.
    const int leading = 10 + int(Icons::boxFor(12)) + 6;
    if (layoutDirection() == Qt::RightToLeft)
        layout->setContentsMargins(6, 0, leading, 0);
    else
        layout->setContentsMargins(leading, 0, 6, 0);
}

void SearchField::changeEvent(QEvent* event)
{
    // The layout is null until the constructor has made it, and a direction change can arrive
    // before that.
    if (event->type() == QEvent::LayoutDirectionChange && layout()) {
        placeEditor(layout());
        // Puts the new margins into effect at once, so that the editor does not stay on the old
        // side until a posted relayout.
        layout()->activate();
    }
    QWidget::changeEvent(event);
}

qreal SearchField::textBaseline() const
{
    // The line edit fills the field's height and centres its line as QLineEdit does, in whole pixels.
    const QFontMetrics metrics(m_edit->font());
    // The division drops the half pixel. For a field 32 high and a font 16 high with an ascent of
    // 13, (32 - 16 + 1) / 2 gives 8 and the baseline lies at 21. BaselineRow places the whole
    // field by this value.
    return (fieldHeight - metrics.height() + 1) / 2 + metrics.ascent();
}

void SearchField::follow()
{
    // Typing comes back here by way of the model. Skipping an equal text keeps the cursor and the
    // undo history, which setText would reset.
    if (m_edit->text() != m_model.search().text())
        m_edit->setText(m_model.search().text());
    m_clear->setVisible(!m_model.search().text().isEmpty());
}

bool SearchField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        // Only the animation starts here; the event still goes on to the line edit, which needs it
        // for its cursor.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            m_focus.animateTo(
                event->type() == QEvent::FocusIn ? 1 : 0, Motion::unlessReduced(this, Motion::fast));
        for (const int key : {Qt::Key_Down, Qt::Key_Escape}) {
            if (!isKey(event, key))
                continue;
            // m_leavingKey names the key just for the length of the model call. The former value
            // is put back instead of an empty one, so a key handled within another does not wipe
            // out the outer one.
            const std::optional<int> outer = std::exchange(m_leavingKey, key);
            if (key == Qt::Key_Down)
                m_model.focusList();
            else
                m_model.escape();
            m_leavingKey = outer;
            // Stops the key here, so the line edit does not act on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SearchField::paintEvent(QPaintEvent*)
{
    const Theme::Colors& colors = Theme::colors();
    // Runs from 0 without focus to 1 with it, and both the fill and the border follow it. Halfway,
    // the border gets 0.75 * 0.5 = 0.375 of the accent.
    const qreal f = m_focus.value();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.fillPath(Paint::continuousRect(r, 8), Paint::mix(colors.fill, colors.card, f));
    if (f > 0)
        Paint::innerBorder(p, r, 8, Paint::faded(colors.accent, 0.75 * f), 1.5);
    const qreal icon = Icons::boxFor(12);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Mirrored for right to left: in a field 200 wide with an icon of 12, the icon starts at 178
    // instead of 10.
    const QRectF box(rtl ? width() - 10 - icon : 10, (fieldHeight - icon) / 2, icon, icon);
    Icons::paint(p, box, u"magnifyingglass", colors.inkTertiary, QFont::Medium);
}

// MARK: Chip

Chip::Chip(const QString& title, const QString& icon, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_title(title)
    , m_icon(icon)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCheckable(true);
    setAccessibleName(title);
    // A chip shows one scope of the notes, as a tab shows its page: heard as
    // a tab, selected while its scope shows.
    Accessible::setRole(this, QAccessible::PageTab);
    // The size is taken from the title once, here, so m_title must already be set. A folder with a
    // new name gets a new chip from FolderChips::rebuild.
    setFixedSize(sizeHint());
    m_pressable = new PressableStyle(this, 0.95, 9);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    Paint::followTheme(this);
}

// Being selected wins over hovering. The paper colour goes with the dark-on-light swap in
// background, which fills a selected chip with ink, so the two functions must keep the same order
// of cases.
QColor Chip::ink(bool selected, bool hovered)
{
    const Theme::Colors& colors = Theme::colors();
    return selected ? colors.paper : hovered ? colors.ink : colors.inkSecondary;
}

// Selected comes before highlighted, so a highlight set on the selected chip does not show until
// the selection moves on.
QColor Chip::background(bool selected, bool highlighted)
{
    const Theme::Colors& colors = Theme::colors();
    return selected ? colors.ink : highlighted ? Paint::faded(colors.accent, 0.22) : colors.card;
}

QSize Chip::sizeHint() const
{
    const qreal text = QFontMetricsF(Paint::systemFont(13, QFont::DemiBold)).horizontalAdvance(m_title);
    // Padding, icon, gap, text, padding, measured in the font that paintEvent uses. An icon of 14
    // and a text of 40.3 give 86.3, rounded up to 87 so that the last letter is not cut.
    return QSize(int(std::ceil(13 + Icons::boxFor(11) + 6 + text + 13)), height);
}

void Chip::setSelected(bool selected)
{
    // refresh calls this for its chips on each change of scope or highlight; the early return
    // keeps those whose state stays the same from being announced and repainted.
    if (m_selected == selected)
        return;
    m_selected = selected;
    setChecked(selected);
    Accessible::selectionChanged(this);
    update();
}

void Chip::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

void Chip::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Chip::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Uses the same rounded shape that paintEvent fills, so a press in a cut-off corner does not count
// as a click.
bool Chip::hitButton(const QPoint& pos) const
{
    return Paint::continuousRect(rect(), 8).contains(pos);
}

void Chip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Comes before any drawing, so that whatever it does to the painter covers background, icon
    // and text alike.
    m_pressable->apply(p, rect());
    const QRectF r = rect();
    p.fillPath(Paint::continuousRect(r, 8), background(m_selected, m_highlighted));
    if (!m_selected)
        Paint::innerBorder(p, r, 8, Theme::stroke());
    const QColor color = ink(m_selected, m_hover);
    const qreal icon = Icons::boxFor(11);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF iconBox(rtl ? width() - 13 - icon : 13, (height - icon) / 2, icon, icon);
    DuoIcon::paint(p, iconBox, m_icon, color, Theme::isDark());
    p.setFont(Paint::systemFont(13, QFont::DemiBold));
    p.setPen(color);
    // The 32 is padding, gap and padding (13 + 6 + 13). With a width of 87 and an icon of 14 the
    // text box is 41 wide: from 33 to 74 left to right, from 13 to 54 right to left, where the
    // icon starts at 60.
    const QRectF textBox = rtl ? QRectF(13, 0, width() - 32 - icon, height)
                               : QRectF(19 + icon, 0, width() - 32 - icon, height);
    p.drawText(textBox, Qt::AlignVCenter | Paint::leadingEdge(rtl) | Qt::TextSingleLine, m_title);
}

// MARK: Folder chip

FolderChip::FolderChip(WindowModel& model, const Folder& folder, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_folder(folder)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The chip, or its name field, is the folder: this only holds it.
    Accessible::setSeeThrough(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The form is settled here for the chip's lifetime: either m_edit or m_chip is set, and the
    // other stays null. Starting or ending a rename makes FolderChips::rebuild create a new
    // FolderChip in the other form.
    if (model.folderNames().renaming() == folder.id) {
        m_edit = new QLineEdit(this);
        m_edit->setPlaceholderText(GalleryText::tr("Folder name"));
        m_edit->setAccessibleName(GalleryText::tr("Folder name"));
        styleEditor(m_edit, Paint::systemFont(13, QFont::DemiBold));
        m_edit->setText(folder.name);
        layout->setContentsMargins(13 + int(Icons::boxFor(11)) + 6, 0, 13, 0);
        layout->addWidget(m_edit);
        m_edit->installEventFilter(this);
        auto fit = [this] {
            // The slack of 8 leaves room for the cursor, and the width stays between 70 and 160: a
            // text of 40 gives 70, one of 100 gives 108, one of 200 gives 160. The widget's own
            // size comes after, because sizeHint reads the editor's width.
            const qreal text = QFontMetricsF(m_edit->font()).horizontalAdvance(m_edit->text()) + 8;
            m_edit->setFixedWidth(int(std::clamp(text, qreal(70), qreal(160))));
            setFixedSize(sizeHint());
        };
        connect(m_edit, &QLineEdit::textChanged, this, fit);
        connect(m_edit, &QLineEdit::returnPressed, this, &FolderChip::submit);
        // The name was set before textChanged was connected, so the first fit has to be asked for.
        fit();
        setFocusProxy(m_edit);
    } else {
        const SidebarItem& scope = model.list().sidebar();
        // The action holds the folder's id by value, since the folder passed in need not outlive
        // this constructor.
        m_chip = new Chip(
            folder.name, QStringLiteral("folder"),
            [&model, id = folder.id] { model.setSidebar(SidebarItem::folder(id)); }, this);
        m_chip->setAccessibleName(GalleryText::tr("%1 folder").arg(folder.name));
        m_chip->setSelected(scope.folderID() == folder.id);
        // Keys of the desktop's file views on the focused chip: F2 renames, Delete deletes.
        m_chip->installEventFilter(this);
        Accessible::setShortcut(m_chip, QKeySequence(Qt::Key_F2));
        layout->addWidget(m_chip);
        setFixedSize(m_chip->sizeHint());
    }
    auto* menu = new ContextMenuHook(this, [&model, id = folder.id] { return menuEntries(model, id); });
    menu->about = [name = GalleryText::tr("%1 folder").arg(folder.name)](bool) { return name; };
    if (m_edit) {
        // Typing replaces the old name.
        m_edit->setFocus(Qt::OtherFocusReason);
        m_edit->selectAll();
    }
}

// The rows hold the model and the folder's id but not the chip, which a rebuild may have replaced
// by the time a row is chosen.
std::vector<MenuEntry> FolderChip::menuEntries(WindowModel& model, const QString& id)
{
    MenuRow rename;
    rename.title = GalleryText::tr("Rename");
    rename.icon = QStringLiteral("pencil");
    rename.action = [&model, id] { model.folderNames().setRenaming(id); };
    // This text only shows the key in the menu; eventFilter is what acts on F2 and Delete while
    // the chip has the focus.
    rename.shortcut = QKeySequence(Qt::Key_F2).toString(QKeySequence::NativeText);
    MenuRow remove;
    remove.title = GalleryText::tr("Delete Folder");
    remove.icon = QStringLiteral("trash");
    remove.destructive = true;
    remove.action = [&model, id] { model.commands().deleteFolder(id); };
    remove.shortcut = QKeySequence(Qt::Key_Delete).toString(QKeySequence::NativeText);
    return {
        MenuEntry::makeRow(std::move(rename)), MenuEntry::separator(), MenuEntry::makeRow(std::move(remove))};
}

QSize FolderChip::sizeHint() const
{
    if (m_chip)
        return m_chip->sizeHint();
    // Repeats the layout margins of the editing form: padding, icon and gap before the editor,
    // padding after it.
    return QSize(13 + int(Icons::boxFor(11)) + 6 + m_edit->width() + 13, Chip::height);
}

// Reached both from Return and from the editor losing focus. The check lets a save through only
// while this folder is still the one being renamed, so after Escape the focus loss that follows
// does not store the discarded text.
void FolderChip::submit()
{
    if (m_model.folderNames().renaming() == m_folder.id)
        m_model.folderNames().rename(m_folder.id, m_edit->text());
}

bool FolderChip::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends ShortcutOverride first; accepting it makes the key arrive as an ordinary KeyPress
    // instead of setting off a window shortcut. So the first event is only claimed, and the second
    // does the work.
    if (watched == m_chip
        && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out, so the keypad's Delete counts too, whereas Ctrl+Delete or
        // Shift+F2 passes through.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (key->key() == Qt::Key_F2 || key->key() == Qt::Key_Delete)) {
            // The chip's keys come before the window's Delete Note.
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                // Either rebuilds the chips: run once this chip's key is done.
                WindowModel* model = &m_model;
                const bool rename = key->key() == Qt::Key_F2;
                // The queued call captures the model and a copy of the id, not this chip, which
                // may be deleted before it runs. With the model as its context, the call is
                // dropped if the model goes first.
                QMetaObject::invokeMethod(
                    model,
                    [model, rename, id = m_folder.id] {
                        if (rename)
                            model->folderNames().setRenaming(id);
                        else
                            model->commands().deleteFolder(id);
                    },
                    Qt::QueuedConnection);
            }
            return true;
        }
    }
    if (watched == m_edit) {
        if (isKey(event, Qt::Key_Escape)) {
            // Ending the rename comes before the editor loses its focus, which is what lets submit
            // tell a cancel from a save.
            m_model.folderNames().setRenaming(std::nullopt);
            return true;
        }
        // Clicking elsewhere saves the name. The event is not swallowed, so the line edit still
        // handles its own loss of focus.
        if (event->type() == QEvent::FocusOut)
            submit();
    }
    return QWidget::eventFilter(watched, event);
}

void FolderChip::paintEvent(QPaintEvent*)
{
    // In the other form the Chip inside paints itself and this holder stays bare.
    if (!m_edit)
        return;
    const Theme::Colors& colors = Theme::colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.fillPath(Paint::continuousRect(r, 8), colors.card);
    Paint::innerBorder(p, r, 8, Paint::faded(colors.accent, 0.8), 1.5);
    const qreal icon = Icons::boxFor(11);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    DuoIcon::paint(p, QRectF(rtl ? width() - 13 - icon : 13, (height() - icon) / 2, icon, icon), u"folder",
        colors.inkSecondary, Theme::isDark(), QFont::DemiBold);
}

// MARK: Folder chips

FolderChips::FolderChips(WindowModel& model, QWidget* parent)
    : QScrollArea(parent)
    , m_model(model)
    , m_row(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    // The row keeps its own size, which SetFixedSize below ties to the layout's size hint; what
    // does not fit is reached by scrolling.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The chips take the keyboard; the strip scrolls to the one focused.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    m_row->setAutoFillBackground(false);
    m_layout = new QHBoxLayout(m_row);
    // The 3 above and below the chips make up the 6 added to Chip::height in setFixedHeight and
    // sizeHint.
    m_layout->setContentsMargins(margin + 1, 3, margin + 1, 3);
    m_layout->setSpacing(8);
    m_layout->setSizeConstraint(QLayout::SetFixedSize);
    // Takes ownership of the row, which was made without a parent, and also turns its background
    // filling on, so the call that turns it off must come after this one.
    setWidget(m_row);
    // The scroll area would paint the row's window colour behind the chips.
    m_row->setAutoFillBackground(false);
    setFixedHeight(Chip::height + 6);
    VeltoScrollers::install(this, Qt::Horizontal);
    edgeFades(this, Qt::Horizontal, 36);
    // A row inside a scroll area moves when the strip scrolls and resizes when its chips change,
    // so watching both tells the frames' listener of each shift.
    m_row->installEventFilter(this);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &FolderChips::framesMoved);
    // Folders, guest notes (which decide on the Live chip) and the name being edited change which
    // chips exist, so these rebuild. A new scope only changes how they look, so sidebarChanged
    // just refreshes and the focus stays put.
    connect(&model.app().index(), &NoteIndex::foldersChanged, this, &FolderChips::rebuild);
    connect(&model.app().index(), &NoteIndex::guestNotesChanged, this, &FolderChips::rebuild);
    connect(&model.folderNames(), &FolderNames::renamingChanged, this, &FolderChips::rebuild);
    connect(&model.list(), &NoteList::sidebarChanged, this, &FolderChips::refresh);
    rebuild();
}

QSize FolderChips::sizeHint() const
{
    return QSize(m_row->sizeHint().width(), Chip::height + 6);
}

QList<QWidget*> FolderChips::chips() const
{
    // In the order in which they stand on the row. The New Folder button is not among them;
    // rebuild and wheelEvent add it at the end themselves.
    QList<QWidget*> all;
    if (m_all)
        all << m_all;
    for (FolderChip* chip : m_folders)
        all << chip;
    if (m_live)
        all << m_live;
    return all;
}

FolderChip* FolderChips::folderChip(const QString& id) const
{
    for (FolderChip* chip : m_folders)
        if (chip->folder().id == id)
            return chip;
    return nullptr;
}

bool FolderChips::showsLive(const Application& app)
{
    return !app.index().guestNotes().isEmpty();
}

void FolderChips::rebuild()
{
    // The keyboard stays on the row: on the same folder's new chip (after a
    // rename), else on All (the folder is gone).
    std::optional<QString> focused;
    if (QWidget* focus = QApplication::focusWidget(); focus && m_row->isAncestorOf(focus)) {
        // Three cases share one string: "+" for the New Folder button, a folder's id for its chip
        // or name field, and an empty string for All or Live, which both end up on All.
        focused = focus == m_newFolder ? QStringLiteral("+") : QString();
        for (FolderChip* chip : std::as_const(m_folders))
            if (chip->isAncestorOf(focus))
                focused = chip->folder().id;
    }
    // The old chips go later: one of them may be the editor whose focus loss
    // brought us here.
    const auto children = m_row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        // Deletion waits for the event loop, so the old widgets are taken out of the layout and
        // hidden now; otherwise they would take up room beside the new ones.
        m_layout->removeWidget(child);
        child->hide();
        child->deleteLater();
    }
    // The old chips still exist at this point, but folderChip and refresh must not find them any
    // more.
    m_folders.clear();
    m_all = new Chip(
        GalleryText::tr("All"), QStringLiteral("square.grid.2x2"),
        [this] { m_model.setSidebar(SidebarItem::all()); }, m_row);
    m_layout->addWidget(m_all);
    for (const Folder& folder : m_model.app().index().folders()) {
        auto* chip = new FolderChip(m_model, folder, m_row);
        m_folders << chip;
        m_layout->addWidget(chip);
    }
    // Reset before the test, so that without guest notes no pointer to the old Live chip is left
    // for chips and refresh to use.
    m_live = nullptr;
    if (showsLive(m_model.app())) {
        m_live = new Chip(
            GalleryText::tr("Live"), QStringLiteral("dot.radiowaves.left.and.right"),
            [this] { m_model.setSidebar(SidebarItem::live()); }, m_row);
        m_layout->addWidget(m_live);
    }
    IconChip chip;
    chip.diameter = 30;
    chip.shape = IconShape::roundedSquare(8);
    chip.resting = Tint(Theme::fill);
    chip.fill = Tint(Theme::fill, 1.8);
    chip.outline = Tint(Theme::stroke);
    m_newFolder = new IconButton(
        chip, [this] { m_model.newFolder(); },
        [](QPainter& p, const QRectF& box, bool) {
            const qreal side = Icons::boxFor(13);
            const QRectF icon(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
            Icons::paint(p, icon, u"folder.badge.plus", Paint::faded(Theme::ink(), 0.35));
            Icons::paint(p, icon, u"folder.badge.plus", Theme::ink());
        },
        m_row);
    m_newFolder->setAccessibleName(GalleryText::tr("New Folder"));
    tip(m_newFolder, QT_TRANSLATE_NOOP("Tip", "New folder"), Command::newFolder);
    m_layout->addWidget(m_newFolder);
    QList<QWidget*> shown = chips();
    shown << m_newFolder;
    // A widget added to a parent already on screen starts out hidden, and a layout leaves hidden
    // widgets out of its size. Showing them has to come before adjustSize below.
    for (QWidget* widget : shown)
        widget->show();
    refresh();
    m_row->adjustSize();
    // A folder being renamed takes the keyboard over whatever had it before. Its constructor
    // already asked for the focus, but before the chip was shown and the row had its new size, so
    // the request is repeated here after scrolling to it.
    if (FolderChip* renaming
        = m_model.folderNames().renaming() ? folderChip(*m_model.folderNames().renaming()) : nullptr) {
        ensureWidgetVisible(renaming, margin, 0);
        renaming->editor()->setFocus(Qt::OtherFocusReason);
        renaming->editor()->selectAll();
    } else if (focused) {
        // Begins with the fallback, then looks for the same folder's new chip. One in its editing
        // form has no chip to focus and leaves the fallback in place.
        QWidget* again = *focused == QStringLiteral("+") ? static_cast<QWidget*>(m_newFolder) : m_all;
        if (FolderChip* same = folderChip(*focused); same && same->chip())
            again = same->chip();
        again->setFocus(Qt::OtherFocusReason);
    }
    if (onRebuilt)
        onRebuilt();
    // Listeners hear of new frames even if neither the row's position nor its size changed, as
    // when two folders swap places.
    framesMoved();
}

void FolderChips::refresh()
{
    const SidebarItem& scope = m_model.list().sidebar();
    m_all->setSelected(scope.kind() == SidebarItem::Kind::all);
    m_all->setHighlighted(m_highlighted == QStringLiteral("all"));
    // The folder whose name is being edited has no Chip inside and is skipped.
    for (FolderChip* chip : m_folders)
        if (chip->chip()) {
            chip->chip()->setSelected(scope.folderID() == chip->folder().id);
            chip->chip()->setHighlighted(m_highlighted == chip->folder().id);
        }
    if (m_live)
        m_live->setSelected(scope.kind() == SidebarItem::Kind::live);
}

// The keys are those of frames: "all" or a folder's id. Live has no key there, so it is never
// highlighted.
void FolderChips::setHighlighted(const std::optional<QString>& key)
{
    if (m_highlighted == key)
        return;
    m_highlighted = key;
    refresh();
}

QHash<QString, QRectF> FolderChips::frames(const QWidget* in) const
{
    QHash<QString, QRectF> frames;
    auto add = [&](const QString& key, const QWidget* chip) {
        // Both corners are mapped to the window and subtracted, so the chip and the other widget
        // need only share a window, not a line of parents. A chip at (140, 60) and a widget at
        // (100, 50) give (40, 10), scrolling included.
        frames.insert(key,
            QRectF(chip->mapTo(in->window(), QPoint(0, 0)) - in->mapTo(in->window(), QPoint(0, 0)),
                QSizeF(chip->size())));
    };
    if (m_all)
        add(QStringLiteral("all"), m_all);
    for (const FolderChip* chip : m_folders)
        add(chip->folder().id, chip);
    return frames;
}

void FolderChips::framesMoved()
{
    if (onFramesChanged)
        onFramesChanged();
}

bool FolderChips::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_row && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        framesMoved();
    return QScrollArea::eventFilter(watched, event);
}

// Finds the scroll position that brings the next or previous chip to the margin. With starts less
// margin of 0, 90 and 200, a step on from 120 goes to 200 and a step back to 90; if the maximum is
// 150, the step on ends at 150. The search expects starts in ascending order.
int FolderChips::snap(const QList<int>& starts, int value, int direction, int maximum)
{
    int target = value;
    if (direction > 0) {
        const auto next
            = std::find_if(starts.begin(), starts.end(), [&](int s) { return s - margin > value; });
        target = next == starts.end() ? maximum : *next - margin;
    } else if (direction < 0) {
        const auto previous
            = std::find_if(starts.rbegin(), starts.rend(), [&](int s) { return s - margin < value; });
        target = previous == starts.rend() ? 0 : *previous - margin;
    }
    // The inner max keeps the upper bound from falling below 0, since std::clamp is undefined for
    // crossed bounds.
    return std::clamp(target, 0, std::max(maximum, 0));
}

void FolderChips::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    // A plain wheel turns only vertically, so its vertical turn moves the strip sideways; a real
    // horizontal delta goes first.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    if (step == 0 || horizontalScrollBar()->maximum() == 0) {
        // With nothing to scroll, the ignored event goes on to the parent widget instead of ending
        // here.
        event->ignore();
        return;
    }
    QList<QWidget*> all = chips();
    all << m_newFolder;
    QList<int> starts;
    // A chip's x is relative to the row, which is the same scale as the scroll bar's value.
    for (const QWidget* chip : all)
        starts << chip->x();
    QScrollBar* bar = horizontalScrollBar();
    // Only the sign of the turn counts: -120 and -30 both move on by one chip.
    bar->setValue(snap(starts, bar->value(), step < 0 ? 1 : -1, bar->maximum()));
    event->accept();
}

// MARK: Header

namespace {

// The baseline of one line of text centred in a box of a height, from the box's top.
qreal centredBaseline(qreal height, const QFont& font)
{
    // For a height of 32, an ascent of 12 and a descent of 4, the line starts at (32 - 16) / 2 = 8
    // and its baseline lies at 20.
    const QFontMetricsF metrics(font);
    return (height - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent();
}

// A row whose children stand on one line: each child's last text baseline
// (the bottom of one without text) lies on the lowest of them. Children are
// laid out leading to trailing with the given spacing; a child with stretch
// takes the width left over. In a row too narrow for them, children give way
// down to their minimum widths, the last first.
class BaselineRow final : public QLayout {
public:
    using Baseline = std::function<qreal(const QWidget&)>;

    explicit BaselineRow(int spacing)
        : m_spacing(spacing)
    {
    }
    ~BaselineRow() override
    {
        // A layout must delete its own items. The widgets in them belong to their parent widget
        // and are left alone.
        for (const Entry& entry : m_entries)
            delete entry.item;
    }
    // The baseline is measured from the widget's own top, and gapAfter comes on top of the common
    // spacing.
    void add(QWidget* widget, Baseline baseline, int stretch = 0, int gapAfter = 0)
    {
        addChildWidget(widget);
        m_entries.append({new QWidgetItem(widget), std::move(baseline), stretch, gapAfter});
        invalidate();
    }

    // An item that comes this way has no baseline, so visible skips it and it is neither measured
    // nor placed.
    void addItem(QLayoutItem* item) override { m_entries.append({item, {}, 0, 0}); }
    int count() const override { return int(m_entries.size()); }
    QLayoutItem* itemAt(int index) const override
    {
        return index >= 0 && index < m_entries.size() ? m_entries[index].item : nullptr;
    }
    QLayoutItem* takeAt(int index) override
    {
        if (index < 0 || index >= m_entries.size())
            return nullptr;
        // The caller owns the item from here on; the destructor no longer sees it.
        return m_entries.takeAt(index).item;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    QSize sizeHint() const override { return measure(false); }
    QSize minimumSize() const override { return measure(true); }

    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        const QRect area = rect.marginsRemoved(contentsMargins());
        const QList<const Entry*> shown = visible();
        QList<int> widths;
        int fixed = 0;
        int stretch = 0;
        // Each starts at its full width; when the row is short, the last give
        // way first (the search field before the title's words).
        for (const Entry* entry : shown) {
            widths << entry->item->sizeHint().width();
            fixed += widths.last();
            stretch += entry->stretch;
        }
        fixed += gaps(shown);
        // Room left over goes to children with stretch. Full widths of 300, 100 and 200 with gaps
        // of 44 need 644, so an area of 700 leaves 56 for the title. Spare and shortage cannot
        // both be above 0.
        const int spare = std::max(0, area.width() - fixed);
        int over = fixed - area.width();
        // With the same widths, minimums of 60, 100 and 120 and an area of 500, the row is 144
        // over: the last child gives 80, the middle one nothing and the first 64, which ends at
        // 236, 100 and 120. If all are at their minimum, the row runs past its area.
        for (qsizetype i = shown.size() - 1; i >= 0 && over > 0; --i) {
            const int give = std::min(over, widths[i] - shown[i]->item->minimumSize().width());
            // A child whose minimum exceeds its hint would yield a negative amount and must not
            // grow here.
            if (give > 0) {
                widths[i] -= give;
                over -= give;
            }
        }
        const qreal line = baseline(shown);
        const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
        int x = area.left();
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const Entry* entry = shown[i];
            const QSize hint = entry->item->sizeHint();
            const int width
                = widths[i] + (entry->stretch ? spare * entry->stretch / std::max(1, stretch) : 0);
            // A child is pushed down by what its baseline lacks to the common line: with the line
            // at 29, a button whose baseline is at 20 starts 9 below the top.
            const int top = area.top() + int(std::lround(line - entry->baseline(*entry->item->widget())));
            QRect box(x, top, width, hint.height());
            // Positions are worked out left to right and then mirrored within the area. QRect's
            // right edge is inclusive, so in an area from 0 to 99 a box from 0 to 29 moves to 70
            // and ends at 99.
            if (rtl)
                box.moveLeft(area.left() + area.right() - box.right());
            entry->item->setGeometry(box);
            x += width + m_spacing + entry->gapAfter;
        }
    }

private:
    struct Entry {
        QLayoutItem* item;
        Baseline baseline;
        int stretch;
        int gapAfter;
    };

    QList<const Entry*> visible() const
    {
        QList<const Entry*> shown;
        // isHidden is true only for widgets hidden themselves, whereas isVisible would also be
        // false for all of them before the window opens and the row would measure as empty.
        for (const Entry& entry : m_entries)
            if (entry.item->widget() && !entry.item->widget()->isHidden() && entry.baseline)
                shown << &entry;
        return shown;
    }
    int gaps(const QList<const Entry*>& shown) const
    {
        int total = 0;
        // The last child shown adds neither spacing nor its own gapAfter.
        for (qsizetype i = 0; i + 1 < shown.size(); ++i)
            total += m_spacing + shown[i]->gapAfter;
        return total;
    }
    static qreal baseline(const QList<const Entry*>& shown)
    {
        qreal line = 0;
        for (const Entry* entry : shown)
            line = std::max(line, entry->baseline(*entry->item->widget()));
        return line;
    }
    QSize measure(bool minimum) const
    {
        const QList<const Entry*> shown = visible();
        const qreal line = baseline(shown);
        int width = gaps(shown);
        int bottom = 0;
        for (const Entry* entry : shown) {
            const QSize hint = entry->item->sizeHint();
            // A child with stretch counts with its minimum even in the preferred size, so a long
            // title does not make the header ask for more width; setGeometry still starts it at
            // its full width.
            width += minimum || entry->stretch ? entry->item->minimumSize().width() : hint.width();
            // The row is as high as the lowest bottom edge after the shift to the common line: 9
            // down and 32 high makes 41.
            bottom = std::max(
                bottom, int(std::lround(line - entry->baseline(*entry->item->widget()))) + hint.height());
        }
        const QMargins m = contentsMargins();
        return QSize(width + m.left() + m.right(), bottom + m.top() + m.bottom());
    }

    QList<Entry> m_entries;
    int m_spacing;
};

// Reads the title and the search state from the model whenever it measures or paints, and connects
// to none of its signals: GalleryHeader::refresh calls follow to have it catch up.
class TitleBlock final : public QWidget {
public:
    TitleBlock(WindowModel& model, QWidget* parent)
        : QWidget(parent)
        , m_model(model)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        Paint::followTheme(this);
        // The page's title, as a reader moving by headings meets it first.
        Accessible::setRole(this, QAccessible::Heading);
        follow();
    }
    void follow()
    {
        // The name is set only when it differs, so refreshes for other reasons do not announce the
        // title again.
        if (accessibleName() != m_model.list().title())
            setAccessibleName(m_model.list().title());
        updateGeometry();
        update();
    }
    static QFont titleFont() { return BrandFont::font(30, 760, Format::isRTL()); }
    static QFont subtitleFont() { return Paint::systemFont(12.5, QFont::Medium); }
    QSize sizeHint() const override
    {
        const QFontMetricsF title(titleFont());
        qreal h = title.height();
        // The count's line adds its height and a gap of 2, the same offset at which paintEvent
        // draws it.
        if (m_model.search().searching())
            h += 2 + QFontMetricsF(subtitleFont()).height();
        return QSize(int(std::ceil(title.horizontalAdvance(m_model.list().title()))), int(std::ceil(h)));
    }
    // Lets BaselineRow squeeze the title down to 60, where paintEvent shortens it with an
    // ellipsis.
    QSize minimumSizeHint() const override { return QSize(60, sizeHint().height()); }
    // The title's baseline, which the count under it while searching leaves where it is.
    static qreal titleBaseline() { return QFontMetricsF(titleFont()).ascent(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme::Colors& colors = Theme::colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Qt::Alignment leading = Paint::leadingEdge(layoutDirection() == Qt::RightToLeft);
        const QFontMetricsF title(titleFont());
        p.setFont(titleFont());
        p.setPen(colors.ink);
        p.drawText(QRectF(0, 0, width(), title.height()), Qt::AlignVCenter | leading | Qt::TextSingleLine,
            title.elidedText(m_model.list().title(), Qt::ElideRight, width()));
        if (m_model.search().searching()) {
            p.setFont(subtitleFont());
            p.setPen(colors.inkTertiary);
            int count = 0;
            for (const NoteSection& section : m_model.list().sections())
                count += int(section.notes.size());
            p.drawText(QRectF(0, title.height() + 2, width(), QFontMetricsF(subtitleFont()).height()),
                Qt::AlignVCenter | leading, GalleryRules::subtitle(count));
        }
    }

private:
    WindowModel& m_model;
};

} // namespace

GalleryHeader::GalleryHeader(WindowModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 14, 0, 12);
    column->setSpacing(14);
    auto* row = new BaselineRow(16);
    row->setContentsMargins(26, 0, 26, 0);
    m_titleBlock = new TitleBlock(model, this);
    m_pill = new OfflinePill(this);
    m_sort = SortMenu::make(model, this);
    m_select = new VeltoButton(QString(), {VeltoButtonStyle::Kind::quiet, 32, false}, this);
    connect(m_select, &QAbstractButton::clicked, this, [this] {
        // The same condition as picking in refresh, so the button's words match what a click does.
        // Picked notes count even outside pick mode.
        if (m_model.selection().pickMode() || !m_model.selection().picked().isEmpty())
            m_model.selection().clearPicked();
        else
            m_model.selection().beginPicking();
    });
    m_search = new SearchField(model, this);
    // The children stand on the title's line and stay there when a search puts its count under the
    // title, so the field being typed in never moves; the text-less sort button stands level with the
    // Select button always beside it, as high as it.
    row->add(
        m_titleBlock, [](const QWidget&) { return TitleBlock::titleBaseline(); }, 1, 12);
    row->add(m_pill, [](const QWidget& w) { return centredBaseline(w.height(), OfflinePill::font()); });
    row->add(m_sort,
        [](const QWidget& w) { return centredBaseline(w.sizeHint().height(), VeltoButton::labelFont()); });
    row->add(m_select,
        [](const QWidget& w) { return centredBaseline(w.sizeHint().height(), VeltoButton::labelFont()); });
    // The cast holds because this function is only ever called with m_search, the widget it is
    // added with.
    row->add(m_search, [](const QWidget& w) { return static_cast<const SearchField&>(w).textBaseline(); });
    column->addLayout(row);
    m_chips = new FolderChips(model, this);
    column->addWidget(m_chips);
    Paint::followTheme(this);
    for (auto signal : {&NoteList::sectionsChanged, &NoteList::sidebarChanged})
        connect(&model.list(), signal, this, &GalleryHeader::refresh);
    for (auto signal : {&NoteSelection::pickedChanged, &NoteSelection::pickModeChanged})
        connect(&model.selection(), signal, this, &GalleryHeader::refresh);
    connect(&model, &WindowModel::windowTitleChanged, this, &GalleryHeader::refresh);
    connect(&model.search(), &NoteSearch::textChanged, this, &GalleryHeader::refresh);
    connect(&model.app().index(), &NoteIndex::foldersChanged, this, &GalleryHeader::refresh);
    connect(&model.app().index(), &NoteIndex::notesChanged, this, &GalleryHeader::refresh);
    connect(&model.app().index(), &NoteIndex::guestNotesChanged, this, &GalleryHeader::refresh);
    refresh();
}

QString GalleryHeader::subtitle() const
{
    int count = 0;
    for (const NoteSection& section : m_model.list().sections())
        count += int(section.notes.size());
    return GalleryRules::subtitle(count);
}

// Reachability is pushed in from outside rather than read from the model, so it is kept in a
// member for later refreshes.
void GalleryHeader::setReachable(bool reachable)
{
    if (m_reachable == reachable)
        return;
    m_reachable = reachable;
    refresh();
}

// May be called at any time and any number of times, as it derives everything from the model and
// m_reachable. Pieces are shown or hidden first and the title follows, because both change the
// size that the layout works out at the end.
void GalleryHeader::refresh()
{
    GalleryRules::Facts facts;
    facts.scope = m_model.list().sidebar().kind();
    facts.hasSections = !m_model.list().sections().isEmpty();
    facts.searching = m_model.search().searching();
    facts.allCount = m_model.list().allCount();
    facts.hasFolders = !m_model.app().index().folders().isEmpty();
    facts.liveChip = FolderChips::showsLive(m_model.app());
    facts.reachable = m_reachable;
    const bool picking = m_model.selection().pickMode() || !m_model.selection().picked().isEmpty();
    facts.picking = picking;
    const GalleryRules::Pieces pieces = GalleryRules::pieces(facts);
    m_pill->setVisible(pieces.offlinePill);
    m_sort->setVisible(pieces.sortMenu);
    // Results come in the search's own order: the menu keeps its place, resting.
    m_sort->setEnabled(!facts.searching);
    m_select->setVisible(pieces.selectButton);
    m_select->setTitle(GalleryRules::selectTitle(picking));
    tipText(m_select, GalleryRules::selectTip(picking));
    m_search->setVisible(pieces.searchField);
    m_chips->setVisible(pieces.chips);
    static_cast<TitleBlock*>(m_titleBlock)->follow();
    // The gallery asks for the new height at once, before a posted relayout.
    layout()->invalidate();
    layout()->activate();
    // Tells the parent layout that the height may have changed, for instance when a search adds
    // its count or the chips go.
    updateGeometry();
}

// The width plays no part: a narrow row squeezes its children and does not wrap, so the height
// stays the same.
int GalleryHeader::heightForWidth(int) const
{
    return layout()->sizeHint().height();
}

void GalleryHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QPainterPath area;
    area.addRect(QRectF(rect()));
    Textures::paintTextured(p, area, Theme::colors().paper, 1.0);
}

HeaderFade::HeaderFade(QWidget* parent)
    : QWidget(parent)
{
    // The strip only paints, so clicks and hovering reach what lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Paint::followTheme(this);
}

void HeaderFade::paintEvent(QPaintEvent*)
{
    // Sized in device pixels so that the texture stays sharp: 200 by 20 at a ratio of 2 makes 400
    // by 40, while the painting below goes on in the widget's own units. The fade is built in an
    // image because masking on the widget itself would also wipe out what is already drawn behind
    // it.
    QImage strip(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    strip.setDevicePixelRatio(devicePixelRatioF());
    // A new QImage holds undefined pixels until it is filled.
    strip.fill(Qt::transparent);
    {
        QPainter s(&strip);
        QPainterPath area;
        area.addRect(QRectF(rect()));
        Textures::paintTextured(s, area, Theme::colors().paper, 1.0);
        // Keeps the paper in proportion to the mask's alpha: whole at the top, half at mid-height,
        // nothing at the bottom. Only the mask's alpha matters, not its black. The block ends this
        // painter before the image is drawn.
        s.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient mask(0, 0, 0, height());
        mask.setColorAt(0, Qt::black);
        mask.setColorAt(1, Qt::transparent);
        s.fillRect(QRectF(rect()), mask);
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), strip);
}

} // namespace velto
