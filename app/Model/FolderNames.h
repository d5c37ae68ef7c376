#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace velto {

class Application;

// Naming folders from one window: the folder whose name is being edited,
// a new folder's free name and a rename. Main thread only.
class FolderNames final : public QObject {
    Q_OBJECT

public:
    explicit FolderNames(Application& app, QObject* parent = nullptr);

    // The folder whose chip shows a name field.
    const std::optional<QString>& renaming() const { return m_renaming; }
    void setRenaming(const std::optional<QString>& id);
    // Adds a folder after the others under the first free "New Folder" name; its id.
    QString create();
    // Ends the editing; a blank or unchanged name keeps the old one.
    void rename(const QString& id, const QString& name);

Q_SIGNALS:
    void renamingChanged();

private:
    Application& m_app;
    std::optional<QString> m_renaming;
};

} // namespace velto
