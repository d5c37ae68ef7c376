/*
 * Builds the application over sample notes in a temporary folder and paints its window into an
 * image. The constructor makes the folders and notes through the application's own calls, moving a
 * clock of its own so that each note gets its age, then opens a window whose editor, gallery and
 * settings are supplied here. Work runs only when it is driven: settle alternates background tasks
 * with the scheduler, and grab also steps the preview clock until the thumbnails are drawn. The
 * shell, the renderer and the application must be torn down in that order.
 */
#include "AppScene.h"

#include "NoteScreens.h"
#include "Screens.h"

#include "app/Editor/EditorController.h"
#include "app/Editor/MediaImages.h"
#include "app/Editor/ObjectCell.h"
#include "app/Kit/Motion.h"
#include "app/Model/Format.h"
#include "app/Model/WindowModel.h"
#include "app/Shell/NotePanels.h"
#include "app/Views/Gallery/GalleryView.h"
#include "app/Views/Previews/NotePreview.h"
#include "app/Views/Previews/NotePreviewPictures.h"
#include "app/Views/Settings/SettingsView.h"
#include "core/Document.h"
#include "core/Theme.h"
#include "support/WindowPixels.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QSettings>

#include <algorithm>
#include <span>

using namespace Qt::StringLiterals;

namespace velto::screens {

namespace {

// A harbour at dusk, as a JPEG file's bytes.
QByteArray photo()
{
    QImage image(1200, 800, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 800);
    sky.setColorAt(0, QColor(0x7f, 0xb6, 0xe0));
    sky.setColorAt(1, QColor(0xf3, 0xd9, 0xb1));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x4a, 0x6b, 0x4f));
    painter.drawPolygon(
        QPolygonF({{0, 800}, {0, 520}, {260, 380}, {520, 560}, {820, 330}, {1200, 600}, {1200, 800}}));
    painter.setBrush(QColor(0xff, 0xe9, 0xa8));
    painter.drawEllipse(QPointF(900, 200), 70, 70);
    painter.end();
    QByteArray bytes;
    // The buffer writes straight into the array, which is declared first so that it outlives the
    // buffer.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// One note to capture. The folder is a position in the list of folder names, which has the same
// order in both languages: 0 travel, 1 work, 2 recipes, 3 home.
struct Sample {
    const char* text; // first line the title, as quick capture takes it
    int hoursAgo;
    int folder; // -1: none
    bool pinned;
};

const Sample english[] = {
    {"Reading list\nBooks for the winter: three novels and the essay collection Sam lent me.", 2, -1, true},
    {"Groceries\nEggs, flour, lemons, olive oil, coffee beans", 3, -1, false},
    {"Standup notes\nRelease moved to Thursday; review the migration plan.", 5, 1, false},
    {"Garden plan\nTomatoes along the fence, herbs by the door.", 26, 3, false},
    {"Recipe: lentil soup\nOnion, carrot, celery; cumin and a squeeze of lemon at the end.", 30, 2, false},
    {"Piano practice\nScales for ten minutes, then the nocturne.", 60, -1, false},
    {"Gift ideas\nA good pen for Dad, a plant for Mia.", 80, -1, false},
};

const Sample arabic[] = {
    {"قائمة القراءة\nكتب الشتاء: ثلاث روايات ومجموعة المقالات التي أعارني إياها سامي.", 2, -1, true},
    {"مشتريات\nبيض، طحين، ليمون، زيت زيتون، قهوة", 3, -1, false},
    {"ملاحظات الاجتماع\nتأجل الإصدار إلى الخميس؛ نراجع خطة النقل.", 5, 1, false},
    {"خطة الحديقة\nطماطم على طول السور، وأعشاب عند الباب.", 26, 3, false},
    {"Budget 2026\n1. Rent\n2. Savings\n3. Travel", 30, -1, false},
    {"حصة البيانو\nعشر دقائق من السلالم، ثم مقطوعة شوبان.", 60, -1, false},
    {"أفكار للهدايا\nقلم جيد لأبي، ونبتة لمريم.", 80, 2, false},
};

} // namespace

// The appearance is the first member of AppScene, so this reads the theme before the application
// is made, and the destructor puts it back after all the other members are gone.
AppScene::KeepAppearance::KeepAppearance()
    : dark(Theme::isDark())
{
}

AppScene::KeepAppearance::~KeepAppearance()
{
    Theme::setDark(dark);
}

AppScene::AppScene()
    : clock(screensNow())
{
    const bool rtl = Format::isRTL();
    prefs = std::make_unique<Preferences>(
        std::make_unique<QSettings>(folder.filePath(u"settings.conf"_s), QSettings::IniFormat),
        folder.filePath(u"autostart"_s));
    Application::Setup setup;
    setup.switches.data = folder.filePath(u"data"_s);
    // A fixed copy: the clock is moved for each note below, and the ages are all counted from this
    // one moment.
    const QDateTime now = clock;
    // The application asks for the time through this, so setting the member is enough to change
    // what it takes for now. It captures the scene, which must outlive the application.
    setup.now = [this] { return clock; };
    app = std::make_unique<Application>(*prefs, scheduler, dnsSd, std::move(setup));
    settle();

    const QStringList folderNames = rtl ? QStringList {u"سفر"_s, u"عمل"_s, u"وصفات"_s, u"المنزل"_s}
                                        : QStringList {u"Travel"_s, u"Work"_s, u"Recipes"_s, u"Home"_s};
    QList<Folder> made;
    for (int i = 0; i < folderNames.size(); ++i) {
        // Within this loop the name hides the member that holds the temporary directory.
        Folder folder;
        folder.id = u"folder-%1"_s.arg(i);
        folder.name = folderNames[i];
        folder.sort = i;
        folder.created = now.addDays(-30);
        made << folder;
        folders << folder.id;
    }
    app->index().setFolders(made);

    // Oldest first, each at its own time.
    QList<Sample> samples;
    for (const Sample& sample : rtl ? std::span<const Sample>(arabic) : std::span<const Sample>(english))
        samples << sample;
    // Ages fall as the list goes on, for the English notes 80, 60, 30, 26, 5, 3, 2 hours, so the
    // clock only moves forward from one capture to the next.
    std::sort(samples.begin(), samples.end(),
        [](const Sample& a, const Sample& b) { return a.hoursAgo > b.hoursAgo; });
    for (const Sample& sample : samples) {
        // A note 26 hours old is captured with the clock 93,600 seconds back.
        clock = now.addSecs(-3600 * sample.hoursAgo);
        app->quickCapture(QString::fromUtf8(sample.text));
        settle();
        // The first recent note is taken to be the one just captured. That rests on the rising
        // clock and on settling first, so that the work the capture queued has run.
        const QString id = app->index().recentNotes().first().id;
        app->index().modifyNotes([&](QHash<QString, NoteMeta>& notes) {
            // A folder of -1 must not reach the list as an index; such a note keeps the folder it
            // was captured with.
            if (sample.folder >= 0)
                notes[id].folder = folders[sample.folder];
            notes[id].pinned = sample.pinned;
        });
    }

    // The note with a title, lists and a picture: the newest.
    clock = now.addSecs(-600);
    app->quickCapture(rtl ? u"عطلة في لشبونة"_s : u"Weekend in Lisbon"_s);
    settle();
    pictureNote = app->index().recentNotes().first().id;
    app->index().modifyNotes(
        [&](QHash<QString, NoteMeta>& notes) { notes[pictureNote].folder = folders[0]; });
    // Stays empty if the note gives no attachment files or the picture cannot be added; the note
    // is then written without it.
    std::optional<Paragraph> picture;
    if (std::optional<AttachmentFiles> files = app->attachmentFiles(pictureNote))
        picture = files->add(photo(), u"harbour.jpg"_s, MediaType::image, 1.5);
    QList<Paragraph> paragraphs;
    if (rtl)
        paragraphs = {line(BlockKind::title, u"عطلة في لشبونة"_s),
            line(BlockKind::body, u"الترام والبلاط والحلويات. نحجز القطار إلى سينترا يوم الثلاثاء."_s),
            line(BlockKind::bullet, u"الترام ٢٨ من مارتيم مونيز"_s),
            line(BlockKind::bullet, u"حي ألفاما عند الغروب"_s), line(BlockKind::number, u"نحجز الفندق"_s),
            line(BlockKind::number, u"نشتري بطاقات القطار"_s),
            line(BlockKind::check, u"جواز السفر"_s, 0, true), line(BlockKind::check, u"الخرائط"_s)};
    else
        paragraphs = {line(BlockKind::title, u"Weekend in Lisbon"_s),
            line(BlockKind::body, u"Trams, tiles and pastéis. Book the train to Sintra for Tuesday."_s),
            line(BlockKind::bullet, u"Tram 28 from Martim Moniz"_s),
            line(BlockKind::bullet, u"Alfama at sunset"_s), line(BlockKind::number, u"Book the hotel"_s),
            line(BlockKind::number, u"Buy the train tickets"_s),
            line(BlockKind::check, u"Passport"_s, 0, true), line(BlockKind::check, u"Maps"_s)};
    if (picture)
        paragraphs << *picture;
    paragraphs << line(BlockKind::body, rtl ? u"نعود مساء الأحد."_s : u"Back on Sunday evening."_s);
    // The text saved further down gets this time, five minutes after the capture. The constructor
    // does not move the clock again.
    clock = now.addSecs(-300);

    // The previews have a clock apart from the application's scheduler, so settling does not
    // advance it; grab does that itself.
    renderer = std::make_unique<NotePreview>(previewClock, *pictures(), folder.filePath(u"Previews"_s));
    AppShell::Setup parts;
    // The editor draws from the screens' cache, so the picture waits for its pictures.
    parts.editor = [this](SpellChecker& checker, const Styler::AttachmentFactory&) {
        return std::make_unique<EditorController>(scheduler, checker, ObjectCell::factory(pictures()));
    };
    // The gallery's pictures are built on the renderer and on a pointer to the application's
    // store, so the gallery may not be used once either is gone.
    parts.gallery = [this](WindowModel& model, NotePreview&) -> QWidget* {
        auto* gallery = new GalleryView(model);
        gallery->setPictures(std::make_unique<NotePreviewPictures>(
            *renderer, NotePreviewSource::of(*app),
            [store = &app->store()](const QString& id) { return store->head(id); }, previewClock));
        return gallery;
    };
    parts.settings = [this](KitServices& kit) -> QWidget* { return new SettingsView(*app, kit); };
    parts.panel = NotePanels::make;
    parts.join = NotePanels::join;
    shell = std::make_unique<AppShell>(*app, scheduler, files, std::move(parts));
    window = shell->openWindow(WindowSeed());
    // Its animations move only when a picture moves the still clock.
    stillMotion().attach(window);
    window->resize(NoteWindow::defaultSize);
    // The text is saved under the note's id, then the note is closed, and settling runs the work
    // both leave behind.
    app->libraryActions().saveText(pictureNote, RichDocument(paragraphs));
    model().closeNote();
    settle();
}

AppScene::~AppScene()
{
    // The shell goes first because its views were built on the renderer and the application.
    shell.reset();
    // Its workers read the store: they finish before the store goes.
    renderer.reset();
    app.reset();
}

WindowModel& AppScene::model() const
{
    return window->model();
}

GalleryView& AppScene::gallery() const
{
    // Looked up at each call and dereferenced at once, so the window must already hold a gallery.
    return *window->findChild<GalleryView*>();
}

void AppScene::settle()
{
    // Finished background work may queue something on the scheduler, and running that may start
    // more background work, so the two take turns. The fixed count ends the loop even if they keep
    // feeding each other.
    for (int round = 0; round < 20; ++round) {
        if (app)
            app->background().waitForDone(10'000);
        scheduler.runPending();
    }
}

QImage AppScene::grab()
{
    // The appearance read at construction is set again, whatever the theme has become since.
    Theme::setDark(appearance.dark);
    window->show();
    settle();
    // Stays on for the whole of the drawing and is turned off before returning, so a return added
    // in between would leave it on for later pictures.
    screens::reduceMotion(true);
    // A first paint asks for the thumbnails and the note's pictures; they arrive; then the picture.
    test::windowPixels(*window);
    // Done once a few rounds in a row find nothing queued and nothing being drawn.
    for (int round = 0, quiet = 0; round < 200 && quiet < 4; ++round) {
        renderer->setScrolling(false);
        renderer->waitForBackground(10'000);
        previewClock.advance(0.25);
        settle();
        // One busy round sets the count back to zero: quiet, quiet, busy needs four more quiet
        // rounds. A single quiet round is not enough, as the settling before it may only just have
        // delivered something that asks for another drawing. After 200 rounds the picture is taken
        // regardless.
        quiet = renderer->queuedJobs() == 0 && !renderer->isDrawing() ? quiet + 1 : 0;
    }
    // Once the workers are done, their results still have to be delivered through the event loop
    // and the scheduler before the last paint can show them.
    pictures()->waitForWorkers(30'000);
    QCoreApplication::processEvents();
    settle();
    // What the window itself shows, painted as on the desktop.
    QImage image = test::windowPixels(*window);
    screens::reduceMotion(false);
    return image;
}

} // namespace velto::screens
