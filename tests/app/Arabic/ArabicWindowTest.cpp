#include "AppFakes.h"

#include "app/Editor/EditorController.h"
#include "app/Editor/FormatChip.h"
#include "app/Editor/FormatPanel.h"
#include "app/Kit/BrandMark.h"
#include "app/Kit/Icons.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/MenuHost.h"
#include "app/Kit/Motion.h"
#include "app/Kit/Textures.h"
#include "app/Kit/TipController.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "app/Model/Commands.h"
#include "app/Model/Format.h"
#include "app/Model/WindowModel.h"
#include "app/Shell/AppShell.h"
#include "app/Shell/FileOpenQueue.h"
#include "app/Shell/NotePanels.h"
#include "app/Shell/NoteWindow.h"
#include "app/Views/Gallery/GalleryHeader.h"
#include "app/Views/Gallery/GalleryMenus.h"
#include "app/Views/Gallery/GalleryRules.h"
#include "app/Views/Gallery/GalleryText.h"
#include "app/Views/Gallery/GalleryTiles.h"
#include "app/Views/Gallery/GalleryView.h"
#include "app/Views/Gallery/SelectionBar.h"
#include "app/Views/Settings/SettingsView.h"
#include "app/Views/Window/DetailView.h"
#include "app/Views/Window/ExportSheet.h"
#include "app/Views/Window/RootView.h"
#include "core/Markdown.h"
#include "core/Store.h"
#include "core/Theme.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "support/WindowPixels.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSettings>
#include <QTreeView>
#include <QWindow>

// Hands a key to a window as the desktop does, through shortcuts and the
// menu bar's mnemonics (exported by Qt Gui for its own tests).
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key,
    Qt::KeyboardModifiers modifiers, const QString& text = QString(), bool repeat = false, ushort count = 1);

using namespace Qt::StringLiterals;

namespace velto::test {
namespace {

// Where a picture holds ink in a box (logical points): the first and last
// column whose pixels stand out from the paper at the box's top-left corner.
struct Ink {
    qreal first = 0;
    qreal last = -1;
    bool any() const { return last >= first; }
};

Ink inkIn(const QImage& image, const QRectF& box)
{
    const qreal scale = image.devicePixelRatio();
    const QRect pixels = QRectF(box.topLeft() * scale, box.size() * scale).toAlignedRect() & image.rect();
    Ink ink;
    int first = image.width(), last = -1;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        const int ground = image.pixelColor(pixels.left(), pixels.top()).lightness();
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (std::abs(image.pixelColor(x, y).lightness() - ground) > 60) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    if (last >= 0) {
        ink.first = first / scale;
        ink.last = (last + 1) / scale;
    }
    return ink;
}

// A box of a widget in its window's coordinates.
QRectF inWindow(const QWidget& widget, const QRectF& box)
{
    return box.translated(widget.mapTo(widget.window(), QPoint()));
}

// The note window of the application as it runs in Arabic: seven notes in
// three sections, two of them in Recently Deleted; opened, then resized.
class ArabicWindow : public ::testing::Test, public AppFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Format::isRTL());
        now = QDateTime(QDate(2026, 3, 10), QTime(20, 36), Qt::UTC);
        QSettings(dir.file(u"settings.conf"_s), QSettings::IniFormat).setValue(u"appLanguage"_s, u"arabic"_s);
        const struct {
            const char16_t* text;
            int hoursAgo;
            bool pinned;
            bool deleted;
        } samples[] = {
            {u"قائمة القراءة\nكتب الشتاء وثلاث روايات", 1, true, false},
            {u"مشتريات\nبيض وطحين وليمون وزيت وقهوة", 2, false, false},
            {u"خطة الحديقة\nطماطم على طول السور", 3, false, false},
            {u"حصة البيانو\nعشر دقائق من السلالم", 30, false, false},
            {u"أفكار للهدايا\nقلم جيد لأبي", 31, false, false},
            {u"ملاحظات قديمة\nلم تعد لازمة", 40, false, true},
            {u"مسودة\nسطر واحد", 50, false, true},
        };
        Store store(Store::defaultPath(switches.data), Store::defaultLibraryRoot(switches.data));
        int n = 0;
        for (const auto& sample : samples) {
            const QString text = QString::fromUtf16(sample.text);
            NoteMeta meta;
            meta.id = u"n%1"_s.arg(n++);
            meta.title = text.section(u'\n', 0, 0);
            meta.preview = text.section(u'\n', 1);
            meta.pinned = sample.pinned;
            meta.created = meta.modified = now->addSecs(-3600 * sample.hoursAgo);
            if (sample.deleted)
                meta.deleted = *now;
            store.insert(meta, Markdown::parse(text, true));
            ids << meta.id;
        }
        store.flush();
        start();
        settle();

        AppShell::Setup parts;
        parts.editor = [this](SpellChecker& checker, const Styler::AttachmentFactory& cells) {
            return std::make_unique<EditorController>(scheduler, checker, cells);
        };
        parts.gallery = [](WindowModel& model, NotePreview&) -> QWidget* { return new GalleryView(model); };
        parts.panel = NotePanels::make;
        parts.join = NotePanels::join;
        shell = std::make_unique<AppShell>(*app, scheduler, files, std::move(parts));
        window = shell->openWindow(WindowSeed());
        settle();
        // Opened at its first size, then made larger by the person.
        window->resize(1224, 860);
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        shell.reset();
        app.reset();
    }

    void settle()
    {
        for (int round = 0; round < 6; ++round) {
            ASSERT_TRUE(app->background().waitForDone(patienceMs));
            scheduler.runPending();
            QCoreApplication::processEvents();
        }
    }
    WindowModel& model() const { return window->model(); }
    GalleryView& gallery() const { return *window->findChild<GalleryView*>(); }
    DetailView& detail() const { return *window->findChild<DetailView*>(); }
    QImage picture() { return windowPixels(*window); }

    FileOpenQueue files {scheduler};
    std::unique_ptr<AppShell> shell;
    NoteWindow* window = nullptr;
    QStringList ids;
};

TEST_F(ArabicWindow, RecentlyDeletedHeadingReadsFromTheLeadingEdge)
{
    GalleryView& g = gallery();
    g.setScrollY(g.scrollArea()->verticalScrollBar()->maximum());
    const QImage image = picture();
    ASSERT_TRUE(g.page().trashHeading);
    const QRectF heading = inWindow(g, g.page().trashHeading->translated(0, -g.scrollY()));
    const QFontMetricsF title(SectionTitle::font());
    const qreal titleStart = heading.right() - title.horizontalAdvance(GalleryText::tr("Recently Deleted"));
    const qreal countWidth = QFontMetricsF(SectionTitle::font()).horizontalAdvance(Format::number(2));

    // The title ends at the leading edge, over the grid's first card.
    EXPECT_NEAR(inkIn(image, heading).last, heading.right(), 2.5);
    // The count stands 8 before it; between the count and "Empty", at the far end, lies only paper.
    EXPECT_TRUE(
        inkIn(image, QRectF(titleStart - 8 - countWidth - 3, heading.top(), countWidth + 4, heading.height()))
            .any());
    const QRectF empty = inWindow(*g.emptyTrashButton(), g.emptyTrashButton()->rect());
    EXPECT_NEAR(empty.left(), heading.left(), 1);
    const QRectF between(
        empty.right() + 1, heading.top(), titleStart - 8 - countWidth - 4 - empty.right(), heading.height());
    ASSERT_GT(between.width(), 100);
    EXPECT_FALSE(inkIn(image, between).any());
}

TEST_F(ArabicWindow, SectionTitlesStandOverTheFirstCardsRightEdge)
{
    GalleryView& g = gallery();
    const QImage image = picture();
    int titled = 0;
    for (const GalleryLayout::Grid& grid : g.page().grids) {
        if (!grid.title || grid.id == u"trash"_s)
            continue;
        const QRectF box = inWindow(g, grid.title->translated(0, -g.scrollY()));
        if (box.bottom() > g.height())
            continue;
        QString first;
        for (const NoteSection& section : model().list().sections())
            if (section.id == grid.id)
                first = section.notes.first().id;
        const QRectF card = inWindow(g, *g.cardFrame(first));
        EXPECT_NEAR(inkIn(image, box).last, card.right(), 2.5) << qPrintable(grid.id);
        ++titled;
    }
    EXPECT_GE(titled, 2);
}

// The scope's title stands at the leading margin, with the result count
// under it while searching.
TEST_F(ArabicWindow, TitleBlockStandsAtTheLeadingMargin)
{
    for (const QString& search : {QString(), u"خطة"_s}) {
        model().search().setText(search);
        settle();
        GalleryView& g = gallery();
        GalleryHeader& header = *g.header();
        const QRectF block = inWindow(header, header.titleBlock()->geometry());
        const QImage image = picture();
        const qreal margin = inWindow(g, QRectF(g.rect())).right() - 26;
        EXPECT_NEAR(block.right(), margin, 0.5) << qPrintable(search);
        const qreal line = QFontMetricsF(BrandFont::font(30, 760, true)).height();
        const QRectF titleLine(block.left(), block.top(), block.width(), line);
        EXPECT_NEAR(inkIn(image, titleLine).last, margin, 2.5) << qPrintable(search);
        if (!search.isEmpty()) {
            const QRectF count(
                block.left(), titleLine.bottom() + 4, block.width(), block.bottom() - titleLine.bottom() - 4);
            EXPECT_NEAR(inkIn(image, count).last, margin, 2.5);
        }
    }
}

// The header's 32 pt controls stand side by side on one line, the sort
// button no higher than Select and the search field.
TEST_F(ArabicWindow, SortSelectAndSearchStandLevel)
{
    GalleryHeader& header = *gallery().header();
    const QList<QWidget*> controls {
        static_cast<QWidget*>(header.sortMenu()), header.selectButton(), header.searchField()};
    for (QWidget* control : controls) {
        ASSERT_TRUE(control->isVisible());
        EXPECT_EQ(control->height(), 32);
        EXPECT_NEAR(
            inWindow(*control, control->rect()).top(), inWindow(*controls[1], controls[1]->rect()).top(), 1)
            << control->metaObject()->className();
    }
}

// A search that starts moves none of the header's controls: the count
// line under the title is taller in Arabic, and they stand on the title's line.
TEST_F(ArabicWindow, StartingASearchMovesNoHeaderControl)
{
    GalleryHeader& header = *gallery().header();
    const QList<QWidget*> controls {
        static_cast<QWidget*>(header.sortMenu()), header.selectButton(), header.searchField()};
    QList<QRectF> before;
    for (QWidget* control : controls)
        before << inWindow(*control, control->rect());
    model().search().setText(u"خطة"_s);
    settle();
    for (qsizetype i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(controls[i]->isVisible()) << controls[i]->metaObject()->className();
        EXPECT_EQ(inWindow(*controls[i], controls[i]->rect()), before[i])
            << controls[i]->metaObject()->className();
    }
}

// The window goes no smaller than 620 by 440 points of content; there, the
// header's controls and the selection bar stand whole inside the gallery.
TEST_F(ArabicWindow, AtItsSmallestTheWindowCutsNothing)
{
    model().selection().beginPicking();
    model().selection().setPicked({ids[1]});
    window->resize(1, 1);
    settle();
    EXPECT_EQ(window->root().size(), QSize(620, 440));
    GalleryView& g = gallery();
    GalleryHeader& header = *g.header();
    QList<QRect> boxes;
    for (QWidget* control : QList<QWidget*> {
             header.titleBlock(), header.sortMenu(), header.selectButton(), header.searchField()}) {
        const QRect box(control->mapTo(&g, QPoint()), control->size());
        EXPECT_GE(box.left(), 26) << control->metaObject()->className();
        EXPECT_LE(box.right() + 1, g.width() - 26) << control->metaObject()->className();
        for (const QRect& other : std::as_const(boxes))
            EXPECT_FALSE(box.intersects(other)) << control->metaObject()->className();
        boxes << box;
    }
    SelectionBar& bar = *g.selectionBar();
    const QRectF pill = bar.pillRect().translated(bar.mapTo(&g, QPoint()));
    EXPECT_GE(pill.left(), 16);
    EXPECT_LE(pill.right(), g.width() - 16);
    for (const QString& title : bar.titles()) {
        const QAbstractButton* button = bar.button(title);
        EXPECT_TRUE(pill.contains(QRectF(button->mapTo(&g, QPoint()), button->size()))) << qPrintable(title);
    }
}

// Not choosing notes, the narrowest window still shows the whole title: the
// search field gives way before the title's words.
TEST_F(ArabicWindow, AtItsSmallestTheTitleKeepsItsWords)
{
    window->resize(1, 1);
    settle();
    GalleryHeader& header = *gallery().header();
    ASSERT_TRUE(header.sortMenu()->isVisibleTo(&gallery()));
    EXPECT_GE(header.titleBlock()->width(), header.titleBlock()->sizeHint().width());
    EXPECT_LT(header.searchField()->width(), SearchField::fieldWidth);
}

// The bar's buttons lead with their icon: at their right, the title to its left.
TEST_F(ArabicWindow, SelectionBarButtonsLeadWithTheirIcon)
{
    model().selection().beginPicking();
    model().selection().setPicked({ids[1]});
    settle();
    SelectionBar& bar = *window->findChild<SelectionBar*>();
    const QImage image = picture();
    const qreal icon = Icons::boxFor(13);
    for (const QString& title :
        {GalleryText::tr("Pin"), GalleryText::tr("Duplicate"), GalleryText::tr("Delete")}) {
        QAbstractButton* button = bar.button(title);
        ASSERT_TRUE(button) << qPrintable(title);
        const QRectF box = inWindow(*button, button->rect());
        EXPECT_TRUE(inkIn(image, QRectF(box.right() - 12 - icon, box.top(), icon, box.height())).any());
        // The room between icon and title, on the icon's left.
        EXPECT_FALSE(
            inkIn(image, QRectF(box.right() - 12 - icon - 6, box.top() + 4, 5, box.height() - 8)).any())
            << qPrintable(title);
        EXPECT_NEAR(inkIn(image, box).first, box.left() + 12, 2.5) << qPrintable(title);
    }
}

// The back chevron stands at the leading (right) end, after the word, and
// points outward, away from it.
TEST_F(ArabicWindow, BackChevronPointsOutwardAtTheRight)
{
    model().open(ids[1]);
    settle();
    BackButton& back = *detail().backButton();
    const QImage image = picture();
    const QRectF box = inWindow(back, back.rect());
    const Ink all = inkIn(image, box);
    ASSERT_TRUE(all.any());
    EXPECT_NEAR(all.last, box.right() - 8, 1.5);
    // The chevron's own columns: where its strokes are furthest apart, it opens.
    const qreal scale = image.devicePixelRatio();
    const QRectF chevron(all.last - 6, box.top(), 6, box.height());
    auto spread = [&](qreal x) {
        int top = image.height(), bottom = -1;
        const int column = int(x * scale);
        const int ground = image.pixelColor(column, int(box.top() * scale)).lightness();
        for (int y = int(box.top() * scale); y < int(box.bottom() * scale); ++y)
            if (std::abs(image.pixelColor(column, y).lightness() - ground) > 60) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        return bottom - top;
    };
    EXPECT_GT(spread(chevron.left() + 1), spread(chevron.right() - 1.5) + 6);
    EXPECT_FALSE(inkIn(image, QRectF(chevron.left() - 4, box.top(), 3, box.height())).any())
        << "the word stands apart, to the chevron's left";
}

// The open note's paper is one grained sheet with the footer under it: the
// window's grain, tiled from its corner, over the paper colour.
TEST_F(ArabicWindow, NotePaperIsOneGrainedSheetWithItsFooter)
{
    model().open(ids[1]);
    settle();
    const QImage image = picture();
    QImage sheet(image.size(), QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(image.devicePixelRatio());
    {
        QPainter painter(&sheet);
        QPainterPath all;
        all.addRect(QRectF(QPointF(), QSizeF(image.size()) / image.devicePixelRatio()));
        Textures::paintTextured(painter, all, Theme::paper(), 1);
    }
    QWidget& column = *detail().editorColumn();
    const QRectF area = inWindow(column, column.rect());
    const struct {
        const char* what;
        QRectF box;
    } places[] = {
        {"note paper", QRectF(area.left() + area.width() * 0.3, area.top() + area.height() * 0.6, 200, 60)},
        {"footer", QRectF(area.left() + 40, area.bottom() - 6, 120, 5)},
    };
    const qreal scale = image.devicePixelRatio();
    for (const auto& place : places) {
        const QRect pixels = QRectF(place.box.topLeft() * scale, place.box.size() * scale).toAlignedRect();
        QSet<QRgb> seen;
        int worst = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QColor shown = image.pixelColor(x, y);
                const QColor expected = sheet.pixelColor(x, y);
                worst = std::max({worst, std::abs(shown.red() - expected.red()),
                    std::abs(shown.green() - expected.green()), std::abs(shown.blue() - expected.blue())});
                seen.insert(shown.rgb());
            }
        EXPECT_GT(seen.size(), 8) << place.what << " is grained";
        EXPECT_LE(worst, 1) << place.what;
    }
}

// Counted texts write their numbers in the interface's digits, as the times
// beside them are.
TEST_F(ArabicWindow, CountsAreWrittenInArabicIndicDigits)
{
    auto latinDigits = [](const QString& text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    auto arabicDigits = [](const QString& text) {
        return std::any_of(
            text.begin(), text.end(), [](QChar c) { return c >= u'\u0660' && c <= u'\u0669'; });
    };
    model().commands().trashMany({ids[1], ids[2], ids[3]});
    settle();
    ASSERT_TRUE(model().toast());
    const QString toast = model().toast()->message;
    model().open(ids[0]);
    for (int round = 0; round < 20 && detail().footerText().isEmpty(); ++round) {
        scheduler.advance(0.5);
        settle();
    }
    const struct {
        const char* what;
        QString text;
    } texts[] = {
        {"toast", toast},
        {"footer", detail().footerText()},
        {"result count", GalleryRules::subtitle(12)},
        {"picked count", SelectionBar::countText(3)},
        {"heading level", Commands::title(Command::heading4)},
        {"text size", Format::percent(1.0)},
        {"file size", Format::fileSize(2'540'000)},
        {"version in About", Format::version(GeneralSettings::versionText())},
    };
    for (const auto& t : texts) {
        EXPECT_TRUE(arabicDigits(t.text)) << t.what << ": " << qPrintable(t.text);
        EXPECT_FALSE(latinDigits(t.text)) << t.what << ": " << qPrintable(t.text);
    }
}

// Each menu of the bar opens with Alt and a letter of its title, and the
// title is drawn whole: the only ink its letter's mark adds is a short line
// under that letter. Qt would draw the word cut in two at the marked letter,
// its joined letters taking their separate forms.
TEST_F(ArabicWindow, MenuTitlesOpenWithAltAndALetterAndStayJoined)
{
    QMenuBar* bar = window->menuBar();
    const QList<QAction*> menus = bar->actions();
    ASSERT_GE(menus.size(), 6);
    QSet<QChar> letters;
    for (QAction* menu : menus) {
        const QString title = menu->text();
        const qsizetype mark = title.indexOf(u'&');
        ASSERT_GE(mark, 0) << qPrintable(title);
        const QChar letter = title.at(mark + 1);
        EXPECT_FALSE(letters.contains(letter)) << qPrintable(title) << " shares its letter";
        letters.insert(letter);
        QWindow* handle = window->windowHandle();
        qt_handleKeyEvent(handle, QEvent::KeyPress, letter.unicode(), Qt::AltModifier, QString(letter));
        qt_handleKeyEvent(handle, QEvent::KeyRelease, letter.unicode(), Qt::AltModifier, QString(letter));
        QCoreApplication::processEvents();
        EXPECT_TRUE(menu->menu()->isVisible()) << qPrintable(title);
        menu->menu()->close();
        bar->setActiveAction(nullptr);
        QCoreApplication::processEvents();
    }

    const QImage marked = picture();
    QStringList titles;
    for (QAction* menu : menus) {
        titles << menu->text();
        menu->setText(QString(menu->text()).remove(u'&'));
    }
    const QImage plain = picture();
    for (qsizetype i = 0; i < menus.size(); ++i)
        menus[i]->setText(titles[i]);
    ASSERT_EQ(marked.size(), plain.size());
    const qreal scale = marked.devicePixelRatio();
    for (QAction* menu : menus) {
        const QRect item = bar->actionGeometry(menu).translated(bar->mapTo(window, QPoint()));
        const QRect pixels(item.topLeft() * scale, item.size() * scale);
        QRect changed;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (marked.pixel(x, y) != plain.pixel(x, y))
                    changed |= QRect(x, y, 1, 1);
        const QString title = QString(menu->text()).remove(u'&');
        ASSERT_FALSE(changed.isEmpty()) << qPrintable(title) << " shows no mark";
        EXPECT_LE(changed.height(), 3 * scale) << qPrintable(title);
        EXPECT_LT(changed.width(), pixels.width() / 2) << qPrintable(title);
    }
}

// The standard file dialogs of the Arabic window (Save As of an exported
// note, Import), over a folder holding a file and a folder: every label,
// button, column and place in Arabic and whole, dates and sizes in
// Arabic-Indic digits. Run at one pixel a point as well, where a word that
// only just fits at two is cut.
class ArabicFileDialog : public ArabicWindow {
protected:
    QFileDialog* openDialog(const std::function<void()>& ask)
    {
        ask();
        settle();
        auto* dialog = window->findChild<QFileDialog*>();
        if (!dialog)
            return nullptr;
        QFile file(folder.file(u"رحلة.md"_s));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(2'540, 'x'));
        file.flush();
        file.setFileTime(QDateTime(QDate(2026, 3, 9), QTime(18, 5)), QFileDevice::FileModificationTime);
        file.close();
        QDir(folder.path()).mkdir(u"صور"_s);
        dialog->setDirectory(folder.path());
        return dialog;
    }
    TempDir folder;
};

bool hasLatinLetter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128 && c.isLetter(); });
}

bool hasLatinDigit(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

TEST_F(ArabicFileDialog, SaveAsAndImportSpeakArabicAndCutNothing)
{
    const struct {
        const char* what;
        std::function<void()> ask;
        const char16_t* title;
        const char16_t* accept;
    } dialogs[] = {
        {"save as", [this] { model().exporter().run({ids[0]}, ExportFormat::markdown); }, u"حفظ باسم",
            u"تصدير"},
        {"import", [this] { model().importer().openPanel(); }, u"استيراد", u"استيراد"},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.what);
        QFileDialog* dialog = openDialog(d.ask);
        ASSERT_TRUE(dialog);
        auto* list = dialog->findChild<QTreeView*>(u"treeView"_s);
        ASSERT_TRUE(list && list->isVisible());
        const QAbstractItemModel* files = list->model();
        auto rowOf = [&](const QString& name) {
            for (int row = 0; row < files->rowCount(list->rootIndex()); ++row)
                if (files->index(row, 0, list->rootIndex()).data().toString() == name)
                    return row;
            return -1;
        };
        const QString fileName = u"رحلة.md"_s;
        ASSERT_TRUE(waitForEvents([&] {
            const int row = rowOf(fileName);
            return row >= 0 && !files->index(row, 3, list->rootIndex()).data().toString().isEmpty();
        }));
        QCoreApplication::processEvents();

        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf16(d.title));
        QStringList words {dialog->windowTitle()};
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->isVisible()) {
                words << label->text();
                EXPECT_GE(label->width(), label->sizeHint().width()) << qPrintable(label->text());
            }
        QStringList buttons;
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->isVisible() && !button->text().isEmpty()) {
                buttons << button->text();
                EXPECT_GE(button->width(), button->sizeHint().width()) << qPrintable(button->text());
            }
        EXPECT_TRUE(buttons.contains(QString::fromUtf16(d.accept))) << qPrintable(buttons.join(u", "_s));
        EXPECT_TRUE(buttons.contains(u"إلغاء"_s)) << qPrintable(buttons.join(u", "_s));
        words << buttons;
        for (int column = 0; column < files->columnCount(list->rootIndex()); ++column)
            if (!list->isColumnHidden(column))
                words << files->headerData(column, Qt::Horizontal).toString();
        for (const QString& word : std::as_const(words))
            EXPECT_FALSE(hasLatinLetter(word)) << qPrintable(word);

        // The file's row: its size, kind and date in the interface's words and digits.
        const int row = rowOf(fileName);
        const QString size = files->index(row, 1, list->rootIndex()).data().toString();
        const QString kind = files->index(row, 2, list->rootIndex()).data().toString();
        const QString date = files->index(row, 3, list->rootIndex()).data().toString();
        EXPECT_EQ(size, Format::fileSize(2'540));
        EXPECT_EQ(kind, u"ملف md"_s);
        EXPECT_FALSE(hasLatinDigit(date)) << qPrintable(date);
        EXPECT_TRUE(date.contains(u'٩')) << qPrintable(date);
        const int folderRow = rowOf(u"صور"_s);
        ASSERT_GE(folderRow, 0);
        EXPECT_EQ(files->index(folderRow, 2, list->rootIndex()).data().toString(), u"مجلد"_s);

        // The places at the side, whole inside the dialog, and each name whole.
        auto* places = dialog->findChild<QListView*>(u"sidebar"_s);
        ASSERT_TRUE(places && places->isVisible());
        const QWidget* side = places->parentWidget();
        EXPECT_TRUE(side->rect().contains(QRect(places->mapTo(side, QPoint()), places->size())))
            << places->geometry().right() << " beyond " << side->rect().right();
        ASSERT_GT(places->model()->rowCount(), 0);
        for (int i = 0; i < places->model()->rowCount(); ++i) {
            const QModelIndex place = places->model()->index(i, 0);
            EXPECT_LE(places->sizeHintForIndex(place).width(), places->viewport()->width())
                << qPrintable(place.data().toString());
        }
        dialog->reject();
        settle();
    }
}

// Keys are named in Arabic beside the Arabic titles they stand by; the
// modifiers and letters are written as the keys print them.
TEST_F(ArabicWindow, KeyNamesAreArabic)
{
    const struct {
        Command command;
        const char16_t* shown;
    } cases[] = {
        {Command::deleteNote, u"حذف"},
        {Command::openSelected, u"إدخال"},
        {Command::leaveNote, u"هروب"},
        {Command::allNotes, u"Alt+اليسار"},
        {Command::openInNewWindow, u"Ctrl+Alt+إدخال"},
        {Command::bold, u"Ctrl+B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format::shortcut(c.command), Format::leftToRight(QString::fromUtf16(c.shown)))
            << Commands::englishTitle(c.command).toStdString();
}

// The export sheet's samples are a note the person might have written: in
// their language, only the marks being the format's.
TEST_F(ArabicWindow, ExportSamplesAreArabic)
{
    EXPECT_EQ(ExportChoice::sampleLines(ExportFormat::text),
        QStringList({u"خطة العطلة"_s, QString(), u"☑ جواز السفر"_s, u"• الخرائط"_s}));
    EXPECT_EQ(ExportChoice::sampleLines(ExportFormat::markdown),
        QStringList({u"# خطة العطلة"_s, QString(), u"- [x] جواز السفر"_s, u"- **الخرائط**"_s}));

    // Every line reads right to left from the sample's right edge, the
    // checked item's too, though its mark holds a Latin x.
    model().open(ids[0]);
    settle();
    // Shown at once, not faded in on the still clock.
    shell->kit().motion.setReduceMotion([] { return true; });
    model().exporter().requestNote();
    settle();
    const QImage image = picture();
    shell->kit().motion.setReduceMotion({});
    const QList<ExportChoice*> choices = window->findChildren<ExportChoice*>();
    ASSERT_EQ(choices.size(), 2);
    for (ExportChoice* choice : choices) {
        const QRectF box = inWindow(*choice, choice->rect()).adjusted(12, 12, -12, -12);
        const QRectF text = box.adjusted(10, 18 + 10 + 10, -10, -10);
        const qreal line = choice->sampleLineHeight();
        for (const int index : {0, 2, 3}) {
            const QRectF row(text.left(), text.top() + index * (line + 2), text.width(), line);
            const Ink ink = inkIn(image, row);
            ASSERT_TRUE(ink.any()) << index;
            EXPECT_NEAR(ink.last, text.right(), 2.5) << index;
            EXPECT_GT(ink.first, text.left() + 20) << index;
        }
    }
}

// Every shortcut the Arabic window writes beside a label (tooltips of the
// note's toolbar, rows of the card menu) is isolated as one left-to-right unit.
TEST_F(ArabicWindow, ShortcutsStandAsOneLeftToRightUnit)
{
    model().open(ids[0]);
    settle();
    auto isolated
        = [](const QString& keys) { return keys.startsWith(QChar(0x2066)) && keys.endsWith(QChar(0x2069)); };
    int seen = 0;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const auto [label, keys] = TipController::split(tipOf(widget));
        if (!keys)
            continue;
        ++seen;
        EXPECT_TRUE(isolated(*keys)) << qPrintable(label);
    }
    EXPECT_GE(seen, 4);
    const NoteMeta note = app->index().notes().value(ids[0]);
    int rows = 0;
    for (const MenuEntry& entry : GalleryMenus::entries(model(), note)) {
        if (!entry.isRow() || entry.row.shortcut.isEmpty())
            continue;
        ++rows;
        EXPECT_TRUE(isolated(entry.row.shortcut)) << qPrintable(entry.row.title);
    }
    EXPECT_GE(rows, 1);
}

// A screen reader names the action a button offers in Arabic too: the
// action's identifier stays "Press", what is said is Qt's Arabic for it.
TEST_F(ArabicWindow, ButtonActionsAreNamedInArabic)
{
    QAbstractButton* button = gallery().header()->selectButton();
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(node && node->actionInterface());
    const QString press = QAccessibleActionInterface::pressAction();
    ASSERT_TRUE(node->actionInterface()->actionNames().contains(press));
    const QString said = node->actionInterface()->localizedActionName(press);
    EXPECT_FALSE(said.isEmpty());
    EXPECT_NE(said, press);
}

// Every row of every menu of the bar reads in Arabic; only the Latin
// typefaces keep their own names.
TEST_F(ArabicWindow, EveryMenuRowIsArabic)
{
    QStringList faces;
    for (const Typeface face : Typefaces::latin())
        faces << Typefaces::title(face);
    for (const EditorFont face : EditorFonts::allCases())
        faces << EditorFonts::title(face);
    const auto arabic = [](const QString& text) {
        return std::any_of(
            text.cbegin(), text.cend(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
    };
    QStringList english;
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            const QString text = QString(action->text()).remove(u'&');
            if (!arabic(text) && !faces.contains(text))
                english << text;
            if (action->menu())
                walk(action->menu());
        }
    };
    for (QAction* menu : window->menuBar()->actions())
        if (menu->menu())
            walk(menu->menu());
    EXPECT_EQ(english, QStringList());
}

// The format panel's paragraph styles are mirrored like the rest of it:
// each label (in ink, with its icon) at the right, its shortcut (in the
// faint ink) at the left.
TEST_F(ArabicWindow, FormatPanelStyleRowsLeadFromTheRight)
{
    model().open(ids[1]);
    settle();
    model().togglePanel(NotePanel::format);
    settle();
    // Once it has slid in.
    scheduler.advance(1);
    settle();
    auto* panel = window->findChild<FormatPanel*>();
    ASSERT_NE(panel, nullptr);
    const QImage image = picture();
    const qreal scale = image.devicePixelRatio();
    const int dark = (Theme::ink().lightness() + Theme::inkTertiary().lightness()) / 2;
    int rows = 0;
    for (FormatChip* row : panel->styles()) {
        SCOPED_TRACE(row->accessibleName().toStdString());
        const QRectF box = inWindow(*row, row->rect());
        if (!row->isVisible() || box.bottom() > window->height())
            continue;
        ++rows;
        // The label's strokes, the only ones as dark as the ink, lie in the right half.
        qreal first = box.right();
        qreal last = box.left();
        const QRect pixels = QRectF(box.topLeft() * scale, box.size() * scale).toAlignedRect() & image.rect();
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (image.pixelColor(x, y).lightness() < dark) {
                    first = std::min(first, x / scale);
                    last = std::max(last, x / scale);
                }
        ASSERT_LT(first, last);
        EXPECT_GT(first, box.center().x());
        // Up to the row's inner edge, 10 in; a list's icon stands 14 in.
        EXPECT_GE(last, box.right() - 16);
        EXPECT_LE(last, box.right() - 8);
        // Its shortcut starts at the left.
        EXPECT_TRUE(inkIn(image, QRectF(box.left() + 8, box.top(), 20, box.height())).any());
    }
    EXPECT_GE(rows, 9);
}

// A card's spoken description is an Arabic sentence: its parts stand apart
// by the Arabic comma.
TEST_F(ArabicWindow, CardDescriptionsUseTheArabicComma)
{
    GalleryView& g = gallery();
    for (const QString& id : model().list().visibleIDs()) {
        const QString said = g.card(app->index().notes().value(id)).spokenDescription(*now);
        EXPECT_TRUE(said.contains(u"\u060C "_s)) << qPrintable(said);
        EXPECT_FALSE(said.contains(u','));
    }
}

} // namespace
} // namespace velto::test
