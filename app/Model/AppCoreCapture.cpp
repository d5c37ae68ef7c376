/*
 * Turns captured text into a stored note and picks the newest titled notes out of the index. A
 * capture goes into the index first and then into the store; if the store does not hold it
 * afterwards, the index entry is taken out again, so the two agree.
 */
#include "app/Model/AppCore.h"

#include "app/Model/AppLog.h"
#include "core/Markdown.h"
#include "platform/Uuid.h"

#include <algorithm>

namespace velto {

AppCore::CaptureResult AppCore::quickCapture(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return CaptureResult::blank;
    const RichDocument doc = Markdown::parse(trimmed, true);

    NoteMeta row;
    row.id = Uuid::create();
    row.title = doc.title();
    row.preview = doc.preview();
    row.created = m_now();
    // Without a window the row keeps the folder it was constructed with.
    if (WindowModel* front = frontWindow())
        row.folder = front->folderScope();
    row.modified = m_now();

    modifyNotes([&](auto& notes) { notes.insert(row.id, row); });
    m_store->insert(row, doc);
    // The insert waits for the store, so a row that is not there now was
    // never written: saying "saved" would lose the note at the next launch.
    if (!m_store->meta(row.id)) {
        qCWarning(lcApp) << "Quick capture could not store its note" << row.id;
        modifyNotes([&](auto& notes) { notes.remove(row.id); });
        return CaptureResult::failed;
    }
    rebuildWindows();
    return CaptureResult::saved;
}

QString AppCore::captureFailedText()
{
    return tr("The note could not be saved. Your text is still here.");
}

QList<NoteMeta> AppCore::recentNotes() const
{
    QList<NoteMeta> rows;
    for (const NoteMeta& row : m_notes) {
        if (!row.deleted && !row.title.isEmpty())
            rows.append(row);
    }
    // The index is a hash, so notes with equal modified times have no fixed order among
    // themselves.
    std::stable_sort(rows.begin(), rows.end(),
        [](const NoteMeta& a, const NoteMeta& b) { return a.modified > b.modified; });
    if (rows.size() > 5)
        rows.resize(5);
    return rows;
}

} // namespace velto
