/*
 * Draws the kit's controls, icons, dialogs, toasts and surfaces in chosen states, and returns each
 * picture as a QImage from a VELTO_SCREEN body. Most bodies build widgets on a Board or Backdrop,
 * force states with setters or hand-made events, move the still clock on and then grab the widget;
 * the icon sheet paints straight into an image instead. The clock, the motion object and the
 * reduced-motion switch are shared through the screens helpers, so a body that turns reduced
 * motion on turns it off again after its grab. Order matters throughout: state first, then clock,
 * then grab.
 */
#include "Screens.h"

#include "app/Kit/BrandMark.h"
#include "app/Kit/DialogView.h"
#include "app/Kit/DropPanel.h"
#include "app/Kit/DuoIcon.h"
#include "app/Kit/EdgeFades.h"
#include "app/Kit/FocusRing.h"
#include "app/Kit/IconButton.h"
#include "app/Kit/Icons.h"
#include "app/Kit/InputMode.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/MenuHost.h"
#include "app/Kit/Motion.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Panels.h"
#include "app/Kit/SearchHighlight.h"
#include "app/Kit/SegmentedControl.h"
#include "app/Kit/Spinner.h"
#include "app/Kit/Textures.h"
#include "app/Kit/ToastView.h"
#include "app/Kit/Toggle.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "app/Kit/VeltoTextField.h"
#include "core/Theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDirIterator>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTextLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

namespace velto {
namespace {

// Moves the shared still clock on by 2 so that changes begun by earlier setters and events have
// time to play out. Call it after the last state change and before the grab, since a change made
// later gets none of that time.
void settle()
{
    screens::stillClock().advance(2);
}

// A sheet of paper holding captioned rows of controls.
class Board : public QWidget {
public:
    // Attaches the shared still motion to the board before any row exists. The column is installed
    // as the board's layout, so the board owns it and m_column needs no delete.
    Board()
    {
        screens::stillMotion().attach(this);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 20, 24, 20);
        column->setSpacing(14);
        m_column = column;
    }

    // Returns the new line with its caption already in it, for the caller to append controls.
    // Adding the line to the column gives the label, and widgets added to the line later, the
    // board as parent, so they are destroyed with it. Callers end a row with a stretch to keep
    // controls packed at the left, or leave it out to let a control use the remaining width.
    QHBoxLayout* row(const QString& caption)
    {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        auto* label = new QLabel(caption);
        // Without this a QLabel guesses the format, and a caption that looked like markup would be
        // rendered as rich text.
        label->setTextFormat(Qt::PlainText);
        // One fixed width lines up the controls of all rows: they start at 24 margin + 110 caption
        // + 12 spacing = 146.
        label->setFixedWidth(110);
        label->setFont(Paint::systemFont(11, QFont::Medium));
        Paint::setTextColor(label, Theme::inkTertiary());
        line->addWidget(label);
        m_column->addLayout(line);
        return line;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Theme::paperTexture());
    }

private:
    // Owned by the board as its layout; kept so that row() can append lines to it.
    QVBoxLayout* m_column;
};

// Delivers an enter event straight to the widget, without moving the real pointer. No leave event
// follows, so several widgets on one board can be hovered at the same time. sendEvent returns
// after delivery, which is why the event can live on the stack.
void hover(QWidget* widget)
{
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(widget, &enter);
}

// Sends a left button press with no release, so the widget is still held down when the picture is
// taken. Callers hover the widget first, as a real pointer would enter before it clicks.
void press(QWidget* widget)
{
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(6, 6), QPointF(6, 6), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &down);
}

// Lays out one row per button kind, with the same four states in each: at rest, hovered, pressed
// and disabled. A last row shows a primary button with other size settings. The board lives on the
// stack and takes its buttons with it when the function returns.
VELTO_SCREEN(kit_buttons)
{
    screens::reduceMotion(true);
    Board board;
    using Kind = VeltoButtonStyle::Kind;
    const std::pair<Kind, const char*> kinds[] = {
        {Kind::primary, "primary"}, {Kind::quiet, "quiet"}, {Kind::destructive, "destructive"}, {Kind::plain, "plain"}};
    for (const auto& [kind, name] : kinds) {
        auto* line = board.row(QString::fromLatin1(name));
        auto* rest = new VeltoButton(QStringLiteral("Save Note"), {kind, 30, false});
        auto* hovered = new VeltoButton(QStringLiteral("Hovered"), {kind, 30, false});
        auto* pressed = new VeltoButton(QStringLiteral("Pressed"), {kind, 30, false});
        auto* disabled = new VeltoButton(QStringLiteral("Disabled"), {kind, 30, false});
        // Disabled is a widget property, so unlike hover and press it needs no event.
        disabled->setEnabled(false);
        for (QWidget* w : {static_cast<QWidget*>(rest), static_cast<QWidget*>(hovered),
                           static_cast<QWidget*>(pressed), static_cast<QWidget*>(disabled)})
            line->addWidget(w);
        line->addStretch();
        // The events go out once the buttons belong to the board, and the pressed button gets its
        // enter event before its press.
        hover(hovered);
        hover(pressed);
        press(pressed);
    }
    // No stretch follows in this row, which leaves the button the full remainder of the 620 wide
    // board: 620 - 48 for margins - 110 caption - 12 spacing = 450.
    auto* wideRow = board.row(QStringLiteral("wide, 36 high"));
    wideRow->addWidget(new VeltoButton(QStringLiteral("Join Shared Note"), {Kind::primary, 36, true}));
    settle();
    const QImage image = screens::grab(board, QSize(620, 300));
    screens::reduceMotion(false);
    return image;
}

// Shows icon buttons in three settings: bar icons, outlined ones, and a small clear button at rest
// beside a hovered copy.
VELTO_SCREEN(kit_icon_buttons)
{
    screens::reduceMotion(true);
    Board board;
    // Both groups of buttons take their glyphs from here, so they share tints and weight; the
    // outlined row asks for 13 instead of the default 14.
    auto glyph = [](const char* name, qreal size = 14) {
        return duoGlyph(QString::fromLatin1(name), size, Tint(Theme::ink), Tint(Theme::inkSecondary), QFont::Medium);
    };
    auto* bar = board.row(QStringLiteral("bar icons 32"));
    const char* barIcons[] = {"person.2", "textformat", "pin", "trash", "person.badge.plus", "gearshape"};
    // The position picks the special states: 1 (textformat) gets the style's true flag, 2 (pin) is
    // hovered and 5 (gearshape) is disabled. Reordering barIcons moves these states to other
    // icons.
    int i = 0;
    for (const char* name : barIcons) {
        auto* button = new IconButton({32, IconShape::standard(), Tint(), Tint(Theme::fill), {}, i == 1, {}}, {},
                                      glyph(name));
        bar->addWidget(button);
        if (i == 2)
            hover(button);
        if (i == 5)
            button->setEnabled(false);
        ++i;
    }
    bar->addStretch();
    auto* outlined = board.row(QStringLiteral("outlined 30"));
    for (const char* name : {"folder.badge.plus", "bold", "italic", "underline", "strikethrough", "link"}) {
        // The string_view makes the comparison look at the text; comparing two char pointers would
        // compare addresses.
        auto* button = new IconButton({30, IconShape::roundedSquare(8), Tint(Theme::fill), Tint(Theme::fill, 1.8),
                                       Tint(Theme::stroke), std::string_view(name) == "italic", {}},
                                      {}, glyph(name, 13));
        outlined->addWidget(button);
    }
    outlined->addStretch();
    auto* small = board.row(QStringLiteral("clear search 20"));
    auto* clear = new IconButton({20, IconShape::standard(), Tint(), Tint(Theme::fill), {}, false, {}}, {},
                                 duoGlyph(QStringLiteral("xmark.square.fill"), 12, Tint(Theme::inkTertiary),
                                          Tint(Theme::inkTertiary)));
    small->addWidget(clear);
    // A second, identically styled button, so that the hovered look can be judged against the
    // resting one next to it.
    auto* hoveredClear = new IconButton({20, IconShape::standard(), Tint(), Tint(Theme::fill), {}, false, {}}, {},
                                        duoGlyph(QStringLiteral("xmark.square.fill"), 12, Tint(Theme::inkTertiary),
                                                 Tint(Theme::inkTertiary)));
    small->addWidget(hoveredClear);
    hover(hoveredClear);
    small->addStretch();
    settle();
    const QImage image = screens::grab(board, QSize(520, 190));
    screens::reduceMotion(false);
    return image;
}

// Every icon of the set, outline over its faint fill, at two sizes.
VELTO_SCREEN(kit_icons)
{
    // Collects the names from the resource folder itself, so an icon added there appears on the
    // sheet without a change here.
    QStringList names;
    for (QDirIterator it(QStringLiteral(":/icons")); it.hasNext();) {
        // Keeps what follows the last slash and cuts four characters, the length of an extension
        // such as .svg; ":/icons/pin.svg" would become "pin". A file with a longer or shorter
        // extension would give a wrong name.
        const QString name = it.next().section(u'/', -1).chopped(4);
        // A fill drawn on its own counts; the layers under outlines do not.
        if (!name.endsWith(QStringLiteral(".fill")) || !Icons::exists(name.chopped(5)))
            names << name;
    }
    // Directory iteration promises no order, so sorting keeps each icon in the same cell from run
    // to run.
    names.sort();
    const int columns = 6, cellW = 150, cellH = 64;
    // Rounds up so that a partly filled last row still gets its height: 13 names give (13 + 5) / 6
    // = 3 rows.
    const int rows = int((names.size() + columns - 1) / columns);
    // The image has twice the pixels in each direction, and the ratio of 2 set before the painter
    // opens lets all drawing below use logical units: 900 units across cover 1800 pixels.
    QImage image(QSize(columns * cellW, rows * cellH) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    QPainter p(&image);
    // A QImage built from a size starts with undefined pixels, so the paper must cover the whole
    // area before anything is drawn.
    p.fillRect(QRect(0, 0, columns * cellW, rows * cellH), Theme::paperTexture());
    p.setRenderHint(QPainter::TextAntialiasing);
    for (int i = 0; i < names.size(); ++i) {
        // Integer remainder and quotient give column and row: i = 8 lands in column 2 of row 1,
        // with its origin at (300, 64).
        const QPointF origin((i % columns) * cellW, (i / columns) * cellH);
        DuoIcon::paint(p, origin + QPointF(24, 24), 20, names[i], Theme::ink(), Theme::isDark());
        DuoIcon::paint(p, origin + QPointF(62, 24), 13, names[i], Theme::inkSecondary(), Theme::isDark(),
                       QFont::Medium);
        p.setPen(Theme::inkTertiary());
        p.setFont(Paint::systemFont(9.5));
        // The text box ends 148 across and 60 down, inside the 150 by 64 cell, so a name stays out
        // of the neighbouring cells.
        p.drawText(QRectF(origin + QPointF(6, 44), QSizeF(cellW - 8, 16)), Qt::AlignLeft | Qt::AlignVCenter,
                   names[i]);
    }
    return image;
}

// Shows toggles that are on, off, explained by a second text, and disabled.
VELTO_SCREEN(kit_toggles)
{
    screens::reduceMotion(true);
    Board board;
    // Has no parent yet; addLayout below hands it and its toggles to the board. Nesting one column
    // in a single row puts all four toggles under one caption, and the stretch factor of 1 gives
    // them the width beside it.
    auto* column = new QVBoxLayout;
    column->setSpacing(16);
    column->addWidget(new VeltoToggle(QStringLiteral("Show in menu bar"), std::nullopt, true));
    column->addWidget(new VeltoToggle(QStringLiteral("Check spelling while typing"), std::nullopt, false));
    column->addWidget(new VeltoToggle(
        QStringLiteral("Keep the computer awake while sharing"),
        QStringLiteral("Others can keep editing a shared note only while this computer is awake and online. "
                       "Turn this off to let it sleep as usual."),
        true));
    auto* disabled = new VeltoToggle(QStringLiteral("Sync with cloud folder"),
                                     QStringLiteral("Choose a cloud folder first."), false);
    disabled->setEnabled(false);
    column->addWidget(disabled);
    board.row(QStringLiteral("toggles"))->addLayout(column, 1);
    settle();
    const QImage image = screens::grab(board, QSize(560, 250));
    screens::reduceMotion(false);
    return image;
}

// Shows segmented controls with different choices and directions, then text fields that are empty,
// filled and focused.
VELTO_SCREEN(kit_segmented_and_fields)
{
    screens::reduceMotion(true);
    Board board;
    // Each option pairs an id with its label, and the constructor's second argument names the
    // chosen id rather than a position in the list.
    const QList<VeltoSegmented::Option> modes{
        {0, QStringLiteral("Automatic")}, {1, QStringLiteral("Light")}, {2, QStringLiteral("Dark")}};
    auto* first = new VeltoSegmented(modes, 0);
    first->setFixedWidth(300);
    auto rowOf = [&](const char* caption, QWidget* widget) {
        QHBoxLayout* line = board.row(QString::fromLatin1(caption));
        line->addWidget(widget);
        line->addStretch();
    };
    rowOf("segmented", first);
    auto* second = new VeltoSegmented({{0, QStringLiteral("Plain text")}, {1, QStringLiteral("Markdown")}}, 1);
    second->setFixedWidth(300);
    rowOf("second chosen", second);
    auto* rtl = new VeltoSegmented(modes, 1);
    // Set on this control alone, so the board and the other rows keep their own direction.
    rtl->setLayoutDirection(Qt::RightToLeft);
    rtl->setFixedWidth(300);
    rowOf("right to left", rtl);
    // No option has the id 9, which is how this row gets a control with nothing chosen.
    auto* none = new VeltoSegmented(modes, 9);
    none->setFixedWidth(300);
    rowOf("nothing chosen", none);
    // By now rowOf has placed all four on the board. Showing them earlier, while they had no
    // parent, would have opened each as a window of its own.
    for (auto* line : {first, second, rtl, none})
        line->show();

    auto* empty = new VeltoField(QStringLiteral("Paste an invite link"), true);
    board.row(QStringLiteral("field, empty"))->addWidget(empty);
    auto* filled = new VeltoField(QStringLiteral("Paste an invite link"), true);
    filled->setText(QStringLiteral("velto://join/4F2KQ9XD7M"));
    board.row(QStringLiteral("monospaced text"))->addWidget(filled);
    auto* focused = new VeltoField(QStringLiteral("Folder name"), false);
    focused->setText(QStringLiteral("Recipes"));
    board.row(QStringLiteral("focused"))->addWidget(focused);
    // Sent directly because the board is never activated here, so real keyboard focus could not be
    // relied on. It goes to the inner editor, the widget that takes the typing, and does not
    // change which widget Qt itself regards as focused.
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(focused->editor(), &in);
    settle();
    const QImage image = screens::grab(board, QSize(520, 330));
    screens::reduceMotion(false);
    return image;
}

// A window's content with something to dim: a few rows of text on the panel colour.
class Backdrop : public QWidget {
protected:
    // Fills the widget with the textured panel colour, then draws a heading and six cards in two
    // rows of three.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        Textures::paintTextured(p, [&] { QPainterPath r; r.addRect(rect()); return r; }(), Theme::panel(), 1);
        p.setPen(Theme::ink());
        p.setFont(Paint::systemFont(15, QFont::DemiBold));
        p.drawText(QPointF(28, 44), QStringLiteral("All Notes"));
        p.setFont(Paint::systemFont(13));
        for (int i = 0; i < 6; ++i) {
            // Steps of 190 and 150 leave gaps of 20 between cards of 170 by 130: i = 4 starts at x
            // = 28 + 190 = 218 and y = 70 + 150 = 220. The lower row ends at 350, so a shorter
            // window cuts it off.
            const QRectF card(28 + (i % 3) * 190, 70 + (i / 3) * 150, 170, 130);
            p.fillPath(Paint::continuousRect(card, 14), Theme::card());
            p.setPen(Theme::inkSecondary());
            p.drawText(card.adjusted(14, 14, -14, -14), QStringLiteral("Weekend plan\nPassport, maps, chargers"));
        }
    }
};

// Shows a dialog with a message and a Delete action over the backdrop. The window is its parent,
// so the one grab contains both, and the dialog is destroyed with it.
VELTO_SCREEN(kit_dialog)
{
    screens::reduceMotion(true);
    Backdrop window;
    // Sized before the dialog is made, so the dialog finds its parent at the final size. The grab
    // below passes no size of its own.
    window.resize(620, 400);
    DialogRequest request{QUuid::createUuid(), QStringLiteral("Delete “Weekend plan” permanently?"),
                          QStringLiteral("This can’t be undone."), QStringLiteral("Delete"), true, true, {}};
    auto* dialog = new DialogView(request, {}, &window);
    window.show();
    dialog->show();
    settle();
    const QImage image = screens::grab(window);
    window.hide();
    screens::reduceMotion(false);
    return image;
}

// The counterpart to the delete dialog: a long title, no message text, an OK label, and both
// request flags false.
VELTO_SCREEN(kit_dialog_plain)
{
    screens::reduceMotion(true);
    Backdrop window;
    window.resize(620, 330);
    DialogRequest request{QUuid::createUuid(),
                          QStringLiteral("This note was changed on another device while you were editing it"),
                          QString(), QStringLiteral("OK"), false, false, {}};
    auto* dialog = new DialogView(request, {}, &window);
    window.show();
    dialog->show();
    settle();
    const QImage image = screens::grab(window);
    window.hide();
    screens::reduceMotion(false);
    return image;
}

// Shows a drop panel around real controls rather than placeholder content, opened over the
// backdrop.
VELTO_SCREEN(kit_drop_panel)
{
    screens::reduceMotion(true);
    Backdrop window;
    window.resize(620, 360);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Share live"));
    title->setFont(BrandFont::font(16, 720, false));
    Paint::setTextColor(title, Theme::ink());
    column->addWidget(title);
    column->addWidget(new VeltoToggle(QStringLiteral("Keep awake while sharing"), std::nullopt, true));
    column->addWidget(new VeltoButton(QStringLiteral("Start Sharing"), {VeltoButtonStyle::Kind::primary, 32, true}));
    // Less the 16 margin on each side, this leaves 268 for the title, toggle and button.
    content->setFixedWidth(300);
    auto* panel = new DropPanel({}, content, &window);
    window.show();
    panel->show();
    settle();
    const QImage image = screens::grab(window);
    window.hide();
    screens::reduceMotion(false);
    return image;
}

// Stacks three toasts, 70 apart, one of them with an Undo label, to compare them in one picture.
VELTO_SCREEN(kit_toasts)
{
    screens::reduceMotion(true);
    Backdrop window;
    window.resize(620, 260);
    window.show();
    auto* plain = new ToastView({QUuid::createUuid(), QStringLiteral("Note duplicated"), std::nullopt, {},
                                 QStringLiteral("checkmark")},
                                {}, {}, &window);
    // Centres the toast across the 620 wide window; one 220 wide would start at (620 - 220) / 2 =
    // 200. The width is read before the toast is shown, so this relies on ToastView having its
    // size once constructed.
    plain->move((620 - plain->width()) / 2, 40);
    auto* undo = new ToastView({QUuid::createUuid(), QStringLiteral("Moved 3 notes to Trash"), QStringLiteral("Undo"),
                                {}, QStringLiteral("trash")},
                               {}, {}, &window);
    undo->move((620 - undo->width()) / 2, 110);
    auto* warn = new ToastView({QUuid::createUuid(), QStringLiteral("Could not reach the shared note"), std::nullopt,
                                {}, QStringLiteral("exclamationmark.triangle")},
                               {}, {}, &window);
    warn->move((620 - warn->width()) / 2, 180);
    // The window was already visible when the toasts were created, and Qt keeps children added to
    // a visible parent hidden until they are shown themselves.
    for (auto* t : {plain, undo, warn})
        t->show();
    settle();
    const QImage image = screens::grab(window);
    window.hide();
    screens::reduceMotion(false);
    return image;
}

// Shows the brand mark at four sizes, the brand font in Latin and Arabic, spinners, and marked
// search terms. Reduced motion is left alone here, and the clock is moved by a chosen small step
// instead of settle(), because the spinners are meant to be caught mid-turn.
VELTO_SCREEN(kit_brand_spinner_highlight)
{
    Board board;
    auto* marks = board.row(QStringLiteral("brand mark"));
    for (const qreal size : {15.0, 20.0, 32.0, 56.0})
        marks->addWidget(new VeltoMark(size, Tint(Theme::ink)));
    auto* title = new QLabel(QStringLiteral("Velto notes"));
    title->setFont(BrandFont::font(22, 720, false));
    Paint::setTextColor(title, Theme::ink());
    marks->addWidget(title);
    auto* arabic = new QLabel(QStringLiteral("ملاحظات"));
    arabic->setFont(BrandFont::font(22, 720, true));
    Paint::setTextColor(arabic, Theme::ink());
    marks->addWidget(arabic);
    marks->addStretch();
    auto* spinners = board.row(QStringLiteral("spinner"));
    for (const qreal size : {14.0, 18.0, 28.0})
        spinners->addWidget(new VeltoSpinner(size));
    spinners->addStretch();
    auto* highlight = board.row(QStringLiteral("search terms"));
    class Snippet : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override
        {
            // Text and terms differ on purpose: "Café" has an accent and "NOTE" is in capitals,
            // while the terms are plain lower case. Also, "note" is the start of "notes", so two
            // terms match at the same place.
            const QString text = QStringLiteral("Café notes: the cafe by the station keeps its NOTE board");
            QTextLayout layout(text, Paint::systemFont(13));
            layout.setFormats(SearchHighlight::highlighted(text, {QStringLiteral("cafe"), QStringLiteral("note"),
                                                                 QStringLiteral("notes")}));
            // A QTextLayout takes lines only between beginLayout and endLayout. Just one is
            // created, so words that do not fit the widget's width are not drawn.
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(width());
            layout.endLayout();
            QPainter p(this);
            p.setPen(Theme::ink());
            layout.draw(&p, QPointF(0, 4));
        }
    };
    auto* snippet = new Snippet;
    // A bare QWidget has no size hint, so without a minimum the layout could squeeze the snippet
    // to nothing.
    snippet->setMinimumSize(400, 24);
    highlight->addWidget(snippet, 1);
    // Shown before the clock moves, so the spinners are already on screen when the time passes.
    board.show();
    screens::stillClock().advance(0.3); // the spinners a third of a turn on
    const QImage image = screens::grab(board, QSize(560, 220));
    board.hide();
    return image;
}

// Shows three painted surfaces above two scrolling lists, one vertical and one horizontal, whose
// edges fade.
VELTO_SCREEN(kit_surfaces_and_fades)
{
    screens::reduceMotion(true);
    class Surfaces : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.fillRect(rect(), Theme::paperTexture());
            Panels::paintSurface(p, QRectF(24, 24, 180, 120), 14);
            Panels::paintSurface(p, QRectF(232, 24, 180, 120), 14, Theme::panel());
            // The card paper is painted as a plain rectangle, so the clip rounds its corners.
            // Restoring afterwards matters: the captions sit at y = 164, below the clip's end at
            // 144, and would vanish if it stayed.
            p.save();
            p.setClipPath(Paint::continuousRect(QRectF(440, 24, 150, 120), 14));
            Textures::paintCardPaper(p, QRectF(440, 24, 150, 120), Theme::isDark(), 1);
            p.restore();
            p.setPen(Theme::inkTertiary());
            p.setFont(Paint::systemFont(11));
            p.drawText(QPointF(32, 164), QStringLiteral("panel surface"));
            p.drawText(QPointF(240, 164), QStringLiteral("surface in panel colour"));
            p.drawText(QPointF(448, 164), QStringLiteral("card paper"));
        }
    } window;
    // There is no layout in this window, so both lists are placed by hand below the captions: 24
    // to 304 across for the first, 330 to 596 for the second.
    window.resize(620, 400);
    auto* list = new QListWidget(&window);
    list->setGeometry(24, 190, 280, 190);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hiding the bars does not stop scrolling; the hidden bar still holds the position and is set
    // below.
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, Theme::card());
    palette.setColor(QPalette::Text, Theme::ink());
    list->setPalette(palette);
    list->setFont(Paint::systemFont(13));
    // Thirty rows cannot fit in a height of 190, which guarantees content beyond the edge to
    // scroll to.
    for (int i = 1; i <= 30; ++i)
        list->addItem(QStringLiteral("Row %1 of a list that scrolls").arg(i));
    edgeFades(list, Qt::Vertical, 28);
    auto* strip = new QListWidget(&window);
    strip->setGeometry(330, 190, 266, 40);
    strip->setFlow(QListView::LeftToRight);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setPalette(palette);
    strip->setFont(Paint::systemFont(13));
    // The trailing spaces keep neighbouring labels apart in the left-to-right flow.
    for (const char* chip : {"Recipes", "Travel", "Work", "Ideas", "Reading", "Garden"})
        strip->addItem(QString::fromLatin1(chip) + QStringLiteral("   "));
    edgeFades(strip, Qt::Horizontal, 24);
    window.show();
    // Has to follow show(): a scroll bar clamps its value to its range, and the range is known
    // once the rows are laid out.
    list->verticalScrollBar()->setValue(6); // scrolled into the middle: both ends fade
    settle();
    const QImage image = screens::grab(window);
    window.hide();
    screens::reduceMotion(false);
    return image;
}

// The keyboard focus ring on each kind of control, one focused control per window.
VELTO_SCREEN(kit_focus_rings)
{
    screens::reduceMotion(true);
    // Factories rather than finished widgets, so each control is made inside the pass that owns
    // its board. std::function lets lambdas returning different widget types share one array.
    const std::function<QWidget*()> makers[] = {
        [] { return new VeltoButton(QStringLiteral("Save Note"), {VeltoButtonStyle::Kind::primary, 30, false}); },
        [] {
            return new IconButton({32, IconShape::standard(), Tint(), Tint(Theme::fill), {}, false, {}}, {},
                                  duoGlyph(QStringLiteral("pin"), 14, Tint(Theme::ink), Tint(Theme::inkSecondary),
                                           QFont::Medium));
        },
        [] {
            auto* toggle = new VeltoToggle(QStringLiteral("Show in menu bar"), std::nullopt, true);
            toggle->setFixedWidth(240);
            return toggle;
        },
        [] {
            auto* control = new VeltoSegmented({{0, QStringLiteral("Light")}, {1, QStringLiteral("Dark")}}, 1);
            control->setFixedWidth(200);
            return control;
        },
    };
    const QSize cell(440, 70);
    // Room for a grid of two by two cells, 880 by 140 logical units at double density. A fifth
    // maker would need a third row here.
    QImage image(QSize(cell.width() * 2, cell.height() * 2) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    QPainter out(&image);
    // Rings show to keyboard users, as each board's menu host finds them.
    KitServices kit {screens::stillClock()};
    int i = 0;
    for (const auto& make : makers) {
        Board board;
        QWidget* control = make();
        auto* line = board.row(QString());
        line->addWidget(control);
        line->addStretch();
        board.resize(cell);
        // The host is a child of the board and goes with it at the end of the pass, while the kit
        // it refers to is declared outside the loop and outlives every board.
        new MenuHost(&board, kit);
        board.show();
        // Focus takes effect in a visible, active window, so showing and activating come before
        // setFocus. Keyboard mode is then set again for each board, ahead of the settle and grab.
        QApplication::setActiveWindow(&board);
        control->setFocus();
        kit.inputMode.setKeyboard(true);
        settle();
        // Cells fill left to right, then down: i = 3 goes to (440, 70).
        out.drawImage(QPoint((i % 2) * cell.width(), (i / 2) * cell.height()), screens::grab(board, cell));
        board.hide();
        ++i;
    }
    screens::reduceMotion(false);
    return image;
}

} // namespace
} // namespace velto
