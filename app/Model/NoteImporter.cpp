/*
 * Turns files into notes for one window. The local URLs are read one after another in the
 * background, and the results go back to the main thread in a single post, where add makes notes
 * of them and reports the outcome in a toast. One shared Progress object ties together the delayed
 * toast, the background's reports and that closing step, and its fields change only on the main
 * thread once the reading has started. The file panel feeds the same path.
 */
#include "app/Model/NoteImporter.h"

#include "app/Model/Application.h"
#include "app/Model/Format.h"
#include "app/Model/WindowModel.h"
#include "platform/Uuid.h"

#include <QFileInfo>

#include <algorithm>

namespace velto {

using namespace Qt::StringLiterals;

// Lives as long as any step of its import still holds it. `shown` lets later reports redraw the
// toast, and `done` keeps it from being drawn again once the import has ended.
struct NoteImporter::Progress {
    Toast toast;
    QString name;
    qsizetype index = 0;
    qsizetype count = 0;
    double fraction = 0;
    bool shown = false;
    bool done = false;
    Scheduler::Handle delay;
};

NoteImporter::NoteImporter(WindowModel& model)
    : m_model(model)
{
}

QStringList NoteImporter::patterns()
{
    QStringList patterns;
    for (const char* extension :
        {"md", "markdown", "mdown", "mkd", "txt", "text", "log", "html", "htm", "xhtml"})
        patterns << u"*."_s + QLatin1StringView(extension);
    return patterns;
}

QString NoteImporter::rejectionText(NoteImport::Rejection rejection)
{
    switch (rejection) {
    case NoteImport::Rejection::tooLarge:
        return tr("That file is too large.");
    case NoteImport::Rejection::binary:
        return tr("That file isn’t text.");
    case NoteImport::Rejection::unsupported:
        return tr("Velto can’t open that kind of file.");
    }
    return {};
}

// The fraction is clamped and then cut, not rounded: 0.427 gives 42 and 1.3 gives 100. The index
// counts from zero, so index 1 of 3 files reads as 2 of 3. The values go into one arg() call,
// which fills the places in a single pass, so a file name containing %1 stays as it is.
QString NoteImporter::progressText(const QString& name, qsizetype index, qsizetype count, double fraction)
{
    const QLocale locale = Format::locale();
    const QString percent = locale.toString(int(std::clamp(fraction, 0.0, 1.0) * 100));
    if (count > 1)
        return tr("Importing %1 of %2: %3… %4%", "file number, files, file name, percent")
            .arg(locale.toString(index + 1), locale.toString(count), locale.quoteString(name), percent);
    return tr("Importing %1… %2%", "file name, percent").arg(locale.quoteString(name), percent);
}

void NoteImporter::showProgress(Progress& progress)
{
    if (progress.done)
        return;
    progress.shown = true;
    progress.toast.message = progressText(progress.name, progress.index, progress.count, progress.fraction);
    m_model.showToast(progress.toast);
}

void NoteImporter::importFiles(const QList<QUrl>& given, std::function<void()> then)
{
    // URLs that are not local files are dropped; when none is left nothing starts, and `then` is
    // not called.
    QList<QUrl> urls;
    for (const QUrl& url : given) {
        if (url.isLocalFile())
            urls.append(url);
    }
    if (urls.isEmpty())
        return;
    if (m_model.hasWindow())
        m_model.bringForward();
    m_model.saveOpenNote();
    Application& app = m_model.app();
    // Taken now, since the sidebar may show another scope by the time the files are read.
    const std::optional<QString> folder = m_model.list().sidebar().folderID();
    // A long import shows how far it has come, once it has taken a while.
    auto progress = std::make_shared<Progress>();
    progress->toast.icon = u"doc.text"_s;
    progress->count = urls.size();
    // Until the first report arrives, the toast names the first file at 0%.
    progress->name = QFileInfo(urls.first().toLocalFile()).fileName();
    progress->delay
        = app.scheduler().after(progressDelay, this, [this, progress] { showProgress(*progress); });
    app.background().start([context = Scheduler::Context(this), this, scheduler = &app.scheduler(), urls,
                               folder, then = std::move(then), progress] {
        QList<Read> files;
        for (qsizetype index = 0; index < urls.size(); ++index) {
            const QUrl& url = urls[index];
            const QFileInfo info(url.toLocalFile());
            // Refers to locals of this loop pass, while the work it posts carries its own copies.
            // Before the delay has run out a report only updates the fields, so the toast starts
            // from the latest ones.
            const auto tell = [&](double fraction) {
                scheduler->post(context, [this, progress, index, name = info.fileName(), fraction] {
                    progress->index = index;
                    progress->name = name;
                    progress->fraction = fraction;
                    if (progress->shown)
                        showProgress(*progress);
                });
            };
            Read file {NoteImport::outcome(url, tell), info.fileName(), {}, {},
                info.size() > OpenNotes::readAsideBytes};
            // Read here too: a title or preview can take a pass over a long paragraph.
            if (const auto* doc = std::get_if<RichDocument>(&file.outcome)) {
                file.title = doc->title();
                file.preview = doc->preview();
            }
            files.append(std::move(file));
        }
        // Dropped when the window has gone in the meantime.
        scheduler->post(context, [this, files = std::move(files), folder, then, progress]() mutable {
            // Set before add runs, so that showProgress draws nothing from here on and cannot
            // cover the toast that add puts up.
            progress->done = true;
            progress->delay.cancel();
            add(std::move(files), folder);
            // Nothing came of it to say: the progress goes.
            if (progress->shown && m_model.toast() && m_model.toast()->id == progress->toast.id)
                m_model.dismissToast();
            if (then)
                then();
        });
    });
}

void NoteImporter::add(QList<Read> files, const std::optional<QString>& folder)
{
    Application& app = m_model.app();
    const QDateTime now = app.now();
    QStringList created;
    QList<NoteImport::Rejection> rejections;
    QStringList rejected;
    for (Read& file : files) {
        if (const auto* rejection = std::get_if<NoteImport::Rejection>(&file.outcome)) {
            rejections.append(*rejection);
            rejected.append(Format::locale().quoteString(file.name));
            continue;
        }
        NoteMeta note;
        note.id = Uuid::create();
        // The folder may have gone while the files were read.
        note.folder = m_model.list().folderName(folder) ? folder : std::nullopt;
        note.title = file.title;
        note.preview = file.preview;
        // A millisecond apart, so a newest-first list keeps the files' order.
        note.created = now.addMSecs(-qint64(created.size()));
        // Three files added at time t get t, t − 1 ms and t − 2 ms. A refused file takes no step,
        // as only added notes are counted.
        note.modified = note.created;
        // Handed over whole: a long note is stored, written and let go of on the store's queue.
        // The note opened next shares its paragraphs rather than reading them back.
        RichDocument doc = std::get<RichDocument>(std::move(file.outcome));
        // Only the first note is opened below, so only that one brings its text along. The copy
        // has to be made before doc is moved into addNote.
        if (file.large)
            app.openNotes().readAside(note.id, created.isEmpty() ? std::optional(doc) : std::nullopt);
        app.libraryActions().addNote(note, std::move(doc));
        created.append(note.id);
    }
    if (!created.isEmpty()) {
        m_model.search().setText(QString());
        // The live scope lists no library notes, so the new ones would stay out of sight there.
        if (m_model.list().sidebar().kind() == SidebarItem::Kind::live)
            m_model.setSidebar(SidebarItem::all());
        m_model.animatedRebuild();
        m_model.open(created.first());
        QString text = created.size() == 1 ? tr("Added to Velto")
                                           : tr("Added %Ln note(s)", nullptr, int(created.size()));
        // Which ones follow the sentence, so they can be found again.
        if (!rejections.isEmpty())
            text += u' ' + tr("Some files couldn’t be opened.") + u' '
                + Format::locale().createSeparatedList(rejected);
        m_model.showToast(
            text, WindowModel::undoTitle(), u"checkmark"_s, [model = QPointer(&m_model), created] {
                if (model)
                    model->commands().undoImport(created);
            });
        return;
    }
    if (rejections.isEmpty())
        return;
    // Reached only when no file became a note; several refusals share one toast, which gives the
    // reason for the first.
    m_model.showToast(rejectionText(rejections.first()), std::nullopt, u"exclamationmark.triangle"_s);
}

void NoteImporter::openPanel()
{
    WindowHost* host = m_model.host();
    if (!host)
        return;
    FileRequest request;
    request.kind = FileRequest::Kind::openFiles;
    request.title = tr("Import");
    request.acceptLabel = tr("Import");
    request.nameFilters = {tr("Notes") + u" ("_s + patterns().join(u' ') + u')'};
    // The answer may come after the importer is gone, so it is held by a pointer that turns null.
    request.chosen = [self = QPointer(this)](const QStringList& paths) {
        if (!self)
            return;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        self->importFiles(urls, {});
    };
    host->askForFiles(std::move(request));
}

} // namespace velto
