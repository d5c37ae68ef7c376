#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace velto {

// A file panel a window model asks its window for. The texts are shown as
// given (already translated).
struct FileRequest {
    enum class Kind { openFiles, saveFile, chooseFolder };
    Kind kind = Kind::openFiles;
    // Empty: the panel's own title.
    QString title;
    QString acceptLabel;
    // Added to a saved file's name that has none.
    QString defaultSuffix;
    QString suggestedName;
    QStringList nameFilters;
    // With the chosen paths; never called when the panel is cancelled.
    std::function<void(const QStringList& paths)> chosen;
};

// What a window model needs of the window that shows it. The window outlives
// its model.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual bool isActive() const = 0;
    // Visible and not minimised.
    virtual bool isShown() const = 0;
    // Restores a minimised window, shows it, raises it and activates it.
    virtual void bringForward() = 0;
    virtual void hideWindow() = 0;
    virtual void closeWindow() = 0;
    virtual void showTitle(const QString& title) = 0;
    virtual void askForFiles(FileRequest request) = 0;
};

} // namespace velto
