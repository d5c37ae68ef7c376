#include "AppScene.h"
#include "Screens.h"

#include "app/Kit/KitServices.h"
#include "app/Kit/MenuBarStyle.h"
#include "app/Kit/Motion.h"
#include "app/Kit/Paint.h"
#include "app/Kit/TipController.h"
#include "app/Kit/VeltoMenu.h"
#include "app/Model/Format.h"
#include "app/Model/NoteExporter.h"
#include "app/Model/WindowModel.h"
#include "app/Views/Gallery/GalleryMenus.h"
#include "app/Views/Gallery/GalleryView.h"
#include "app/Views/Settings/SettingsView.h"
#include "core/Palette.h"
#include "core/Theme.h"
#include "support/WindowPixels.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace velto::screens {

namespace {

QImage noteOpen(AppScene& scene, const QString& id)
{
    scene.model().open(id);
    scene.settle();
    return scene.grab();
}

// The note of a given title.
QString titled(AppScene& scene, const QString& title)
{
    for (const NoteMeta& note : scene.app->index().notes())
        if (note.title == title)
            return note.id;
    return {};
}

// The window with one of its menu bar's menus open over it, drawn where it
// opens: the menu is shown as its own window and taken from its backing
// store, painted as the desktop gets it.
QImage withMenu(AppScene& scene, int index)
{
    QImage image = scene.grab();
    QMenuBar* bar = scene.window->menuBar();
    const QList<QAction*> menus = bar->actions();
    if (index >= menus.size() || !menus[index]->menu())
        return image;
    QMenu* menu = menus[index]->menu();
    const QRect title = bar->actionGeometry(menus[index]);
    const QPoint at
        = bar->mapTo(scene.window, scene.window->isRightToLeft() ? title.bottomRight() : title.bottomLeft());
    menu->ensurePolished();
    menu->adjustSize();
    const QPoint corner = scene.window->isRightToLeft() ? at - QPoint(menu->width(), 0) : at;
    menu->popup(scene.window->mapToGlobal(corner));
    QCoreApplication::processEvents();
    const QImage shown = test::windowPixels(*menu);
    menu->hide();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // What a desktop shows of the menu's window: its rounded card.
    painter.setClipPath(Paint::continuousRect(QRectF(corner, menu->size()), MenuBarStyle::panelRadius));
    painter.drawImage(QRectF(corner, menu->size()), shown);
    return image;
}

// size: a window taller than the usual one shows the whole section.
QImage settingsSection(SettingsSection section, QSize size = {})
{
    AppScene scene;
    scene.shell->openSettings();
    auto* window = scene.shell->settingsWindow();
    auto* view = window ? window->findChild<SettingsView*>() : nullptr;
    if (!view)
        return {};
    screens::stillMotion().attach(window);
    if (size.isValid())
        window->resize(size);
    // Shown, as a person sees it: a section chosen in a window never shown
    // stays hidden, and one chosen in a shown window is shown by the event loop.
    window->show();
    screens::reduceMotion(true);
    view->choose(section);
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::processEvents();
        scene.settle();
    }
    screens::reduceMotion(false);
    Theme::setDark(scene.appearance.dark);
    return grab(*window, window->size());
}

// The application in a look of its own; the look goes back to the default after.
QImage inLook(PaletteName palette, Grain grain, double scale, bool noteOpen)
{
    QImage image;
    {
        AppScene scene;
        scene.prefs->setPalette(palette);
        scene.prefs->setGrain(grain);
        scene.prefs->setTextScale(scale);
        if (noteOpen) {
            scene.model().open(scene.pictureNote);
            scene.settle();
        }
        image = scene.grab();
    }
    Theme::setPalette(PaletteName::graphite);
    Theme::setGrain(Grain::soft);
    Theme::setScale(1.0);
    return image;
}

// Registers one screen per palette and per grain, named after it.
const bool looksAdded = [] {
    for (const PaletteName palette : PaletteNames::allCases())
        add(u"app_palette_"_s + PaletteNames::toString(palette),
            [palette] { return inLook(palette, Grain::soft, 1.0, false); });
    for (const Grain grain : Grains::allCases())
        add(u"app_grain_"_s + Grains::toString(grain),
            [grain] { return inLook(PaletteName::graphite, grain, 1.0, false); });
    return true;
}();

// The window as a person leaves it after opening it: resized, with notes in
// Recently Deleted, then drawn by the desktop's own path; scrolled to its end
// when asked.
QImage resizedWithTrash(AppScene& scene, QSize size, bool toEnd = false)
{
    scene.window->show();
    scene.settle();
    scene.model().commands().trash(titled(scene, Format::isRTL() ? u"مشتريات"_s : u"Groceries"_s));
    // Trashed at the same moment, the two would be ordered by their random ids.
    scene.clock = scene.clock.addSecs(1);
    scene.model().commands().trash(titled(scene, Format::isRTL() ? u"حصة البيانو"_s : u"Piano practice"_s));
    scene.model().dismissToast();
    scene.settle();
    scene.window->resize(size);
    QCoreApplication::processEvents();
    if (toEnd)
        scene.gallery().setScrollY(scene.gallery().scrollArea()->verticalScrollBar()->maximum());
    return scene.grab();
}

// The window's file dialog as `ask` opens it, over a folder holding a note
// file and a folder, with its list read in.
QImage fileDialog(AppScene& scene, const std::function<void()>& ask)
{
    scene.window->show();
    scene.settle();
    ask();
    scene.settle();
    auto* dialog = scene.window->findChild<QFileDialog*>();
    if (!dialog)
        return {};
    // One folder for every picture of the run: a dialog opens where the last one was left.
    static QTemporaryDir folder;
    QFile file(QDir(folder.path()).filePath(Format::isRTL() ? u"رحلة الربيع.md"_s : u"Spring trip.md"_s));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(2'540, 'x'));
    file.flush();
    file.setFileTime(screensNow().addDays(-1), QFileDevice::FileModificationTime);
    file.close();
    QDir(folder.path()).mkdir(Format::isRTL() ? u"صور"_s : u"Pictures"_s);
    dialog->setDirectory(folder.path());
    auto* list = dialog->findChild<QTreeView*>();
    QDeadlineTimer deadline(30'000);
    while (list && !deadline.hasExpired()) {
        const QAbstractItemModel* files = list->model();
        const QModelIndex root = list->rootIndex();
        bool ready = files->rowCount(root) == 2;
        for (int row = 0; ready && row < 2; ++row)
            ready = !files->index(row, 3, root).data().toString().isEmpty();
        if (ready)
            break;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    QCoreApplication::processEvents();
    const QImage image = test::windowPixels(*dialog);
    dialog->reject();
    scene.settle();
    return image;
}

// Save As of an exported note.
QImage saveAsDialog()
{
    AppScene scene;
    return fileDialog(
        scene, [&scene] { scene.model().exporter().run({scene.pictureNote}, ExportFormat::markdown); });
}

} // namespace

VELTO_SCREEN(arabic_file_dialog_save_as_1x)
{
    return saveAsDialog();
}

VELTO_SCREEN(arabic_file_dialog_save_as)
{
    return saveAsDialog();
}

VELTO_SCREEN(file_dialog_save_as_1x)
{
    return saveAsDialog();
}

VELTO_SCREEN(arabic_file_dialog_import_1x)
{
    AppScene scene;
    return fileDialog(scene, [&scene] { scene.model().importer().openPanel(); });
}

VELTO_SCREEN(arabic_export_sheet)
{
    AppScene scene;
    scene.model().open(scene.pictureNote);
    scene.settle();
    screens::reduceMotion(true);
    scene.model().exporter().requestNote();
    scene.settle();
    QImage image = scene.grab();
    screens::reduceMotion(false);
    return image;
}

VELTO_SCREEN(arabic_menu_bar_note)
{
    AppScene scene;
    scene.model().open(scene.pictureNote);
    scene.settle();
    return withMenu(scene, 3);
}

VELTO_SCREEN(arabic_menu_bar_edit)
{
    AppScene scene;
    return withMenu(scene, 1);
}

VELTO_SCREEN(gallery_search_started)
{
    AppScene scene;
    scene.window->show();
    scene.settle();
    scene.model().search().setText(u"plan"_s);
    scene.settle();
    return scene.grab();
}

VELTO_SCREEN(app_text_size_85)
{
    return inLook(PaletteName::graphite, Grain::soft, 0.85, true);
}

VELTO_SCREEN(app_text_size_160)
{
    return inLook(PaletteName::graphite, Grain::soft, 1.6, true);
}

VELTO_SCREEN(app_note_with_picture)
{
    AppScene scene;
    return noteOpen(scene, scene.pictureNote);
}

VELTO_SCREEN(arabic_gallery)
{
    AppScene scene;
    return scene.grab();
}

VELTO_SCREEN(arabic_gallery_resized)
{
    AppScene scene;
    return resizedWithTrash(scene, QSize(1224, 860), true);
}

VELTO_SCREEN(arabic_gallery_resized_searching)
{
    AppScene scene;
    scene.model().search().setText(u"خطة"_s);
    return resizedWithTrash(scene, QSize(1224, 860));
}

VELTO_SCREEN(arabic_gallery_narrowest)
{
    AppScene scene;
    scene.model().selection().beginPicking();
    return resizedWithTrash(scene, QSize(1, 1));
}

VELTO_SCREEN(arabic_note_resized)
{
    AppScene scene;
    scene.window->show();
    scene.settle();
    scene.window->resize(1224, 860);
    QCoreApplication::processEvents();
    return noteOpen(scene, scene.pictureNote);
}

VELTO_SCREEN(gallery_narrowest)
{
    AppScene scene;
    scene.model().selection().beginPicking();
    return resizedWithTrash(scene, QSize(1, 1));
}

VELTO_SCREEN(arabic_note)
{
    AppScene scene;
    return noteOpen(scene, scene.pictureNote);
}

VELTO_SCREEN(arabic_note_written_left_to_right)
{
    AppScene scene;
    return noteOpen(scene, titled(scene, u"Budget 2026"_s));
}

VELTO_SCREEN(arabic_menu_bar_file)
{
    AppScene scene;
    return withMenu(scene, 0);
}

VELTO_SCREEN(arabic_menu_bar_format)
{
    AppScene scene;
    scene.model().open(scene.pictureNote);
    scene.settle();
    return withMenu(scene, 4);
}

// The Format menu with its text colours open beside it.
VELTO_SCREEN(arabic_menu_bar_format_text_color)
{
    AppScene scene;
    scene.model().open(scene.pictureNote);
    scene.settle();
    QImage image = withMenu(scene, 4);
    QMenu* format = scene.window->menuBar()->actions().at(4)->menu();
    const QString title = QCoreApplication::translate("velto::VeltoCommands", "Text Color");
    for (QAction* row : format->actions()) {
        if (!row->menu() || row->text().remove(u'&') != title)
            continue;
        // Placed as withMenu placed the Format menu, then beside its row.
        const QMenuBar* bar = scene.window->menuBar();
        const QRect heading = bar->actionGeometry(bar->actions().at(4));
        const bool rtl = scene.window->isRightToLeft();
        const QPoint at = bar->mapTo(scene.window, rtl ? heading.bottomRight() : heading.bottomLeft());
        format->adjustSize();
        const QPoint menuCorner = rtl ? at - QPoint(format->width(), 0) : at;
        const QRect rowRect = format->actionGeometry(row).translated(menuCorner);
        QMenu* colours = row->menu();
        colours->ensurePolished();
        colours->adjustSize();
        const QPoint corner = rtl ? QPoint(rowRect.left() - colours->width(), rowRect.top())
                                  : QPoint(rowRect.right(), rowRect.top());
        colours->popup(scene.window->mapToGlobal(corner));
        QCoreApplication::processEvents();
        const QImage shown = test::windowPixels(*colours);
        colours->hide();
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(
            Paint::continuousRect(QRectF(corner, colours->size()), MenuBarStyle::panelRadius));
        painter.drawImage(QRectF(corner, colours->size()), shown);
    }
    return image;
}

VELTO_SCREEN(arabic_card_menu)
{
    AppScene scene;
    GalleryView& gallery = scene.gallery();
    const NoteMeta note = scene.app->index().notes().value(scene.pictureNote);
    const QRectF card = *gallery.cardFrame(note.id);
    MenuController& menus = scene.shell->kit().menus;
    menus.setPointerSource([] { return std::optional<QPointF>(); });
    screens::reduceMotion(true);
    menus.present(GalleryMenus::entries(scene.model(), note),
        QPointF(gallery.mapTo(scene.window, card.center().toPoint())), scene.window);
    QImage image = scene.grab();
    menus.close();
    screens::reduceMotion(false);
    menus.setPointerSource({});
    return image;
}

VELTO_SCREEN(arabic_settings_general)
{
    return settingsSection(SettingsSection::general);
}

VELTO_SCREEN(arabic_settings_appearance)
{
    return settingsSection(SettingsSection::appearance);
}

VELTO_SCREEN(arabic_settings_typography)
{
    return settingsSection(SettingsSection::typography);
}

// Small Arabic captions at one pixel a point: theme, texture and face names,
// the segmented controls, the version (written as it is, in Western digits).
VELTO_SCREEN(arabic_settings_general_1x)
{
    return settingsSection(SettingsSection::general);
}

VELTO_SCREEN(arabic_settings_appearance_1x)
{
    return settingsSection(SettingsSection::appearance);
}

VELTO_SCREEN(arabic_settings_typography_1x)
{
    return settingsSection(SettingsSection::typography);
}

// Down to the Arabic faces, whose captions reach lowest.
VELTO_SCREEN(arabic_settings_typography_whole_1x)
{
    return settingsSection(SettingsSection::typography, QSize(720, 1500));
}

VELTO_SCREEN(arabic_settings_about_1x)
{
    return settingsSection(SettingsSection::about);
}

VELTO_SCREEN(arabic_gallery_1x)
{
    AppScene scene;
    return scene.grab();
}

VELTO_SCREEN(arabic_note_1x)
{
    AppScene scene;
    return noteOpen(scene, scene.pictureNote);
}

VELTO_SCREEN(arabic_menu_bar_format_1x)
{
    AppScene scene;
    scene.model().open(scene.pictureNote);
    scene.settle();
    return withMenu(scene, 4);
}

VELTO_SCREEN(menu_bar_format_1x)
{
    AppScene scene;
    scene.model().open(scene.pictureNote);
    scene.settle();
    return withMenu(scene, 4);
}

VELTO_SCREEN(menu_bar_format)
{
    AppScene scene;
    scene.model().open(scene.pictureNote);
    scene.settle();
    return withMenu(scene, 4);
}

// Shortcuts that end in punctuation, in right-to-left text: the View menu
// (text size), a tooltip and the note's toolbar.
VELTO_SCREEN(arabic_shortcuts)
{
    AppScene scene;
    scene.model().open(scene.pictureNote);
    scene.settle();
    // Under the middle of the toolbar, where the note's buttons stand.
    const QRectF box(scene.window->width() / 2.0 - 15, 40, 30, 30);
    scene.shell->kit().tips.show(
        Format::helpText(QCoreApplication::translate("Tip", "Quote"), Command::quote), box, scene.window);
    scene.settle();
    QImage image = withMenu(scene, 2);
    scene.shell->kit().tips.hide();
    return image;
}

// The narrowest Arabic window, not choosing notes: the title keeps its words.
VELTO_SCREEN(arabic_window_narrowest)
{
    AppScene scene;
    return resizedWithTrash(scene, QSize(1, 1));
}

VELTO_SCREEN(arabic_window_narrowest_1x)
{
    AppScene scene;
    return resizedWithTrash(scene, QSize(1, 1));
}

VELTO_SCREEN(window_narrowest)
{
    AppScene scene;
    return resizedWithTrash(scene, QSize(1, 1));
}

} // namespace velto::screens
