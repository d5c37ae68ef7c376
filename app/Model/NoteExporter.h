#pragma once

#include "core/Export.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace velto {

class WindowModel;
class TransitionScope;

// Writes one window's notes out as files: the export sheet's request, the
// file panel it leads to, and the writing. Main thread only; exporting every
// note writes in the background.
class NoteExporter final : public QObject {
    Q_OBJECT

public:
    NoteExporter(WindowModel& model, TransitionScope& transitions);

    struct Scope {
        // None: every note of the library.
        std::optional<QString> noteID;
        bool operator==(const Scope&) const = default;
    };
    // What the export sheet shows; none while it is closed.
    const std::optional<Scope>& request() const { return m_request; }
    // The note requestNote() exports: the open note, else the selection the
    // person sees (the outlined card or the picks); never a guest note.
    std::optional<QString> noteToExport() const;
    void requestNote();
    void requestAll();
    void dismiss();
    // Remembers the format, closes the sheet and asks where to write.
    void run(const Scope& scope, ExportFormat format);
    // Writes one note's text to the file in the background; a toast says when that failed.
    void writeNote(const QString& id, const QString& path, ExportFormat format);
    // Writes every library note not in Recently Deleted into the folder in
    // the background, never over a file that is there; a toast says how it went.
    void writeAll(const QString& folder, ExportFormat format);
    // A file name not yet in `used` (lower-cased names), which it joins.
    static QString uniqueName(const QString& name, QSet<QString>& used);
    static constexpr QLatin1StringView formatKey {"exportFormat"};

Q_SIGNALS:
    void requestChanged();

private:
    void setRequest(const std::optional<Scope>& request);
    void writeAside(const RichDocument& doc, const QString& path, ExportFormat format);

    WindowModel& m_model;
    TransitionScope& m_transitions;
    std::optional<Scope> m_request;
};

} // namespace velto
