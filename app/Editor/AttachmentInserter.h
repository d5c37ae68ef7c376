#pragma once

#include "core/Attachments.h"
#include "platform/Lifetime.h"
#include "platform/Scheduler.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QMimeData;

namespace velto {

class EditingEngine;
class EditorTextView;

// Files, pictures and videos put into a view's note: copied into the open
// note's attachment store once measured off the main thread, then inserted
// as objects, into the note they were meant for or nowhere.
class AttachmentInserter final {
public:
    AttachmentInserter(EditorTextView& view, EditingEngine& engine, Scheduler& scheduler);
    AttachmentInserter(const AttachmentInserter&) = delete;
    AttachmentInserter& operator=(const AttachmentInserter&) = delete;

    // The open note's attachment store; none while no note with one is loaded.
    const std::shared_ptr<AttachmentFiles>& files() const { return m_files; }
    void setFiles(std::shared_ptr<AttachmentFiles> files);
    // Counts note changes, so a late action knows whether its note is still here.
    quint64 generation() const { return m_generation; }

    // Copies the files into the store once their shapes are measured, then
    // inserts them as one step.
    void insert(const QStringList& paths);
    void insertImage(const QByteArray& data, const QString& name);
    // Asks for files to insert.
    void choose();

    struct Pasted {
        QList<QUrl> urls;
        // PNG data.
        QByteArray image;

        bool operator==(const Pasted&) const = default;
    };
    // Local files first; a text beats a picture that comes with it.
    static std::optional<Pasted> onPasteboard(const QMimeData* data);

private:
    EditorTextView& m_view;
    EditingEngine& m_engine;
    Scheduler& m_scheduler;
    std::shared_ptr<AttachmentFiles> m_files;
    quint64 m_generation = 0;
    Lifetime m_lifetime;
};

} // namespace velto
