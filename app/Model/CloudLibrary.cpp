/*
 * Finds the folder a cloud-synced library lives in and carries it from one launch to the next. The
 * path from chosenFolder() goes into resolve(), which checks the disk and answers with a State;
 * remember() stores a ready State's folder under rootKey, where cachedRoot() finds it at a later
 * start.
 */
#include "app/Model/CloudLibrary.h"

#include "platform/FileIO.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace velto {

using namespace Qt::StringLiterals;

QDebug CloudLibrary::operator<<(QDebug debug, const State& state)
{
    // Puts the caller's spacing back on return, since the ready case turns it off.
    const QDebugStateSaver saver(debug);
    switch (state.kind) {
    case State::Kind::ready:
        debug.nospace() << "ready(" << state.folder << ')';
        break;
    case State::Kind::checking:
        debug << "checking";
        break;
    case State::Kind::signedOut:
        debug << "signedOut";
        break;
    case State::Kind::notConfigured:
        debug << "notConfigured";
        break;
    }
    return debug;
}

QString CloudLibrary::chosenFolder(const QSettings& settings, const std::optional<QString>& override)
{
    // An override wins even when it is empty, and resolve() then answers notConfigured.
    if (override)
        return *override;
    return settings.value(folderKey).toString();
}

std::optional<QString> CloudLibrary::cachedRoot(const QSettings& settings)
{
    const QString path = settings.value(rootKey).toString();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    return QDir::cleanPath(path);
}

CloudLibrary::State CloudLibrary::resolve(const QString& chosenFolder)
{
    if (chosenFolder.isEmpty())
        return State::notConfigured();
    // Tested before makeFolders(), so a missing cloud folder gives signedOut and nothing is
    // created at its path.
    if (!QFileInfo(chosenFolder).isDir())
        return State::signedOut();
    const QString library = QDir(chosenFolder).filePath(u"Velto"_s);
    if (!FileIO::makeFolders(library))
        return State::notConfigured();
    return State::ready(QDir::cleanPath(library));
}

void CloudLibrary::remember(QSettings& settings, const State& state)
{
    switch (state.kind) {
    case State::Kind::ready:
        settings.setValue(rootKey, state.folder);
        break;
    case State::Kind::signedOut:
        settings.remove(rootKey);
        break;
    case State::Kind::checking:
    case State::Kind::notConfigured:
        break;
    }
}

} // namespace velto
