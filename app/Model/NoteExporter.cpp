/*
 * Takes an export from request to file: a request opens the sheet, run() closes it and has the
 * window's host ask for a path, and the answer starts the writing. Text is converted and written
 * on the background pool, while anything that touches the window is posted back to the main thread
 * through the scheduler, bound to the exporter's lifetime. Unsaved edits are stored before the
 * sheet opens, because the writing reads note bodies from the store and not from the editors.
 */
#include "app/Model/NoteExporter.h"

#include "app/Model/Application.h"
#include "app/Model/Preferences.h"
#include "app/Model/WindowModel.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

namespace velto {

using namespace Qt::StringLiterals;

namespace {

// Writes the text as UTF-8 through a temporary file; the error text on failure.
std::optional<QString> writeText(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray data = text.toUtf8();
    // A short write counts as a failure too. The error text is read before the cancel, and the
    // cancel leaves a file already at the path as it was.
    if (file.write(data) != data.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    // Only the commit puts the new content at the path, so its failure has to be reported like a
    // failed write.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

RichDocument documentOf(Store& store, const QString& id)
{
    // A note without a stored body is decoded from empty data instead of ending the export.
    return RichDocument::decode(store.body(id).value_or(QByteArray()));
}

} // namespace

NoteExporter::NoteExporter(WindowModel& model, TransitionScope& transitions)
    : m_model(model)
    , m_transitions(transitions)
{
}

QString NoteExporter::uniqueName(const QString& name, QSet<QString>& used)
{
    // The number goes before the extension. A dot in first place does not start one, so a second
    // ".plan" becomes ".plan 2".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QString candidate = name;
    // Compared in lower case, so names differing only in case never meet in a folder that ignores
    // it. With "plan.md" and "plan 2.md" taken, "Plan.md" becomes "Plan 3.md".
    for (int n = 2; used.contains(candidate.toLower()); ++n)
        candidate = base + u' ' + QString::number(n) + extension;
    used.insert(candidate.toLower());
    return candidate;
}

void NoteExporter::setRequest(const std::optional<Scope>& request)
{
    // Setting the same request again sends no signal, so dismissing a closed sheet has no effect.
    if (m_request == request)
        return;
    m_request = request;
    Q_EMIT requestChanged();
}

std::optional<QString> NoteExporter::noteToExport() const
{
    const NoteSelection& selection = m_model.selection();
    const bool seen = selection.shown() || !selection.picked().isEmpty();
    // An open note wins over the gallery. There the selected note counts only while its outline or
    // some picks are showing, so nobody exports a note they cannot see is selected.
    const std::optional<QString> id = m_model.openID() ? m_model.openID()
        : seen                                         ? selection.selectedID()
                                                       : std::nullopt;
    if (!id || !m_model.notes().contains(*id) || id->startsWith(Application::guestPrefix))
        return std::nullopt;
    return id;
}

void NoteExporter::requestNote()
{
    const std::optional<QString> id = noteToExport();
    if (!id)
        return;
    // What any window holds unsaved of it is in the export.
    m_model.app().libraryActions().saveOpen({*id});
    // The request is set inside the transition, so that the sheet's appearance is what gets
    // animated.
    m_transitions.run(Transition::sheetIn, [&] { setRequest(Scope {*id}); });
}

void NoteExporter::requestAll()
{
    // Every open note is stored first, as the export may cover any of them.
    m_model.app().openNotes().saveAll();
    m_model.bringForward();
    m_transitions.run(Transition::sheetIn, [&] { setRequest(Scope {}); });
}

void NoteExporter::dismiss()
{
    setRequest(std::nullopt);
}

void NoteExporter::run(const Scope& given, ExportFormat format)
{
    // The sheet's request may be what was passed in; it goes with the sheet.
    const Scope scope = given;
    m_model.app().preferences().store(formatKey, ExportFormats::toString(format));
    m_transitions.run(Transition::sheetOut, [this] { dismiss(); });

    // Without a host there is nobody to ask for a path: the format is still remembered and the
    // sheet closed, but nothing is written.
    WindowHost* host = m_model.host();
    if (!host)
        return;
    const QString extension = ExportFormats::fileExtension(format);
    FileRequest request;
    request.acceptLabel = tr("Export");
    // The panel may answer after the exporter is gone, so its callbacks hold a guarded pointer; an
    // empty list of paths writes nothing.
    const QPointer<NoteExporter> self(this);
    if (scope.noteID) {
        const QString id = *scope.noteID;
        const auto found = m_model.notes().constFind(id);
        if (found == m_model.notes().constEnd())
            return;
        // The text as it is now; edits made while the panel is open are not included.
        const RichDocument doc = documentOf(m_model.app().store(), id);
        request.kind = FileRequest::Kind::saveFile;
        request.nameFilters = {format == ExportFormat::markdown ? tr("Markdown (*.%1)").arg(extension)
                                                                : tr("Plain text (*.%1)").arg(extension)};
        request.defaultSuffix = extension;
        request.suggestedName = NoteExport::fileName(found->title, format);
        request.chosen = [self, doc, format](const QStringList& paths) {
            if (self && !paths.isEmpty())
                self->writeAside(doc, paths.first(), format);
        };
    } else {
        request.kind = FileRequest::Kind::chooseFolder;
        request.title = tr("Choose a folder for your notes.");
        // No notes are captured here: writeAll() gathers them once a folder is chosen, so notes
        // added while the panel is open are included, unlike in the export of a single note.
        request.chosen = [self, format](const QStringList& paths) {
            if (self && !paths.isEmpty())
                self->writeAll(paths.first(), format);
        };
    }
    host->askForFiles(std::move(request));
}

void NoteExporter::writeNote(const QString& id, const QString& path, ExportFormat format)
{
    // Goes straight to the writing, without sheet or panel; an id the library does not hold is
    // ignored.
    if (!m_model.notes().contains(id))
        return;
    writeAside(documentOf(m_model.app().store(), id), path, format);
}

// The file is made and flushed to the disk away from the main thread, which
// a busy disk would hold for as long as that takes.
void NoteExporter::writeAside(const RichDocument& doc, const QString& path, ExportFormat format)
{
    Application& app = m_model.app();
    // Fetched on the main thread, because the worker must not reach through the exporter, which
    // may be gone by then. The exporter is used only inside the posted closure, which its context
    // guards.
    Scheduler* scheduler = &app.scheduler();
    app.background().start([context = Scheduler::Context(this), this, scheduler, doc, path, format] {
        const std::optional<QString> error = writeText(path, NoteExport::exportDocument(doc, format));
        if (!error)
            return;
        // Only a failure is reported; a successful export of one note shows no toast.
        scheduler->post(context, [this, path, error] {
            m_model.showToast(tr("Couldn’t export “%1”: %2").arg(QFileInfo(path).fileName(), *error),
                std::nullopt, u"exclamationmark.triangle"_s);
        });
    });
}

void NoteExporter::writeAll(const QString& folder, ExportFormat format)
{
    // The ids are fixed here on the main thread, and the worker reads each body later. The hash
    // has no set order, so which of two notes with the same title gets the number is not fixed
    // either.
    QStringList ids;
    for (auto it = m_model.notes().cbegin(); it != m_model.notes().cend(); ++it) {
        if (!it->deleted)
            ids.append(it.key());
    }
    Application& app = m_model.app();
    Store* store = &app.store();
    Scheduler* scheduler = &app.scheduler();
    app.background().start([context = Scheduler::Context(this), this, store, scheduler, ids, folder, format] {
        // Files already in the folder are never replaced: their names count as taken.
        QSet<QString> used;
        // Hidden and system entries are listed too, since a name they hold is just as taken as a
        // visible one.
        for (const QString& existing : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System))
            used.insert(existing.toLower());
        int written = 0;
        QStringList failed;
        QString firstError;
        for (const QString& id : ids) {
            const RichDocument doc = documentOf(*store, id);
            // The name joins the set before the write, so it stays taken even if that write fails.
            const QString name = uniqueName(NoteExport::fileName(doc.title(), format), used);
            if (const auto error
                = writeText(QDir(folder).filePath(name), NoteExport::exportDocument(doc, format))) {
                // One failure does not stop the rest. The names are kept for their count, and only
                // the first error text is shown.
                failed.append(name);
                if (firstError.isEmpty())
                    firstError = *error;
            } else {
                ++written;
            }
        }
        // Dropped when the window has gone in the meantime.
        scheduler->post(context, [this, folder, written, failed, firstError] {
            // The button may be pressed much later, so it holds a guarded pointer to the
            // application and its own copy of the folder.
            const auto show = [app = QPointer(&m_model.app()), folder] {
                if (app)
                    app->library().revealFolder(folder);
            };
            // The four outcomes are nothing to export, all written, none written and some written.
            // Show is offered only where at least one file was made.
            if (failed.isEmpty() && written == 0)
                m_model.showToast(tr("There are no notes to export."));
            else if (failed.isEmpty())
                m_model.showToast(
                    tr("Exported %Ln note(s)", nullptr, written), tr("Show"), u"checkmark"_s, show);
            else if (written == 0)
                m_model.showToast(tr("Couldn’t export the notes: %1").arg(firstError), std::nullopt,
                    u"exclamationmark.triangle"_s);
            else
                m_model.showToast(tr("Exported %Ln note(s)", nullptr, written) + u". "_s
                        + tr("%Ln couldn’t be written: %1", nullptr, int(failed.size())).arg(firstError),
                    tr("Show"), u"exclamationmark.triangle"_s, show);
        });
    });
}

} // namespace velto
