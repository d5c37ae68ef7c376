#pragma once

#include "core/Import.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace velto {

class WindowModel;

// Makes notes of files dropped on, opened with or imported into one window.
// Main thread only; the files are read in the background.
class NoteImporter final : public QObject {
    Q_OBJECT

public:
    explicit NoteImporter(WindowModel& model);

    // Reads the local files in the background and makes notes of them in
    // the window's folder; `then` runs once they are added.
    void importFiles(const QList<QUrl>& urls, std::function<void()> then);
    // The file panel that picks notes to import.
    void openPanel();
    // The name patterns the import panel offers.
    static QStringList patterns();
    // What the person reads when a file is refused.
    static QString rejectionText(NoteImport::Rejection rejection);
    // What the person reads while a long import goes on: the file, which of
    // how many, and how far it has come.
    static QString progressText(const QString& name, qsizetype index, qsizetype count, double fraction);
    // An import shows how far it has come once it has taken this long.
    static constexpr double progressDelay = 0.5;

private:
    // A file as the background read it.
    struct Read {
        NoteImport::Outcome outcome;
        QString name;
        QString title;
        QString preview;
        // Opened, it is read away from the main thread.
        bool large = false;
    };
    // The files in their order.
    void add(QList<Read> files, const std::optional<QString>& folder);

    // How far one import has come; touched on the main thread only.
    struct Progress;
    void showProgress(Progress& progress);

    WindowModel& m_model;
};

} // namespace velto
