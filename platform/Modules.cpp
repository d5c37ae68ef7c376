/*
 * Finds a module's shared library by name, loads it and calls its velto_module function, whose
 * returned pointer is what the caller gets. The results live in one process-wide table behind a
 * mutex, so a name is searched for once and later calls get the stored pointer, null included.
 */
#include "platform/Modules.h"

#include "platform/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

#include <mutex>

namespace velto {

namespace {

using Entry = const void* (*)();

struct Loaded {
    std::mutex lock;
    QHash<QByteArray, const void*> entries;
};

Loaded& loaded()
{
    static Loaded state;
    return state;
}

const void* open(const QByteArray& name)
{
    const QString file = QStringLiteral("libvelto_%1.so").arg(QString::fromLatin1(name));
    QStringList tried;
    for (const QString& folder : Modules::folders()) {
        const QString path = QDir(folder).filePath(file);
        if (!QFileInfo::exists(path))
            continue;
        QLibrary library(path);
        // Objects made by a module live as long as the process.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        // A library that fails to load does not end the search; a later folder may hold one that
        // works.
        if (!library.load()) {
            tried << library.errorString();
            continue;
        }
        if (const auto entry = reinterpret_cast<Entry>(library.resolve("velto_module")))
            return entry();
        tried << QStringLiteral("%1 has no entry").arg(path);
    }
    if (tried.isEmpty())
        tried << QStringLiteral("%1 is in none of %2").arg(file, Modules::folders().join(u", "));
    qCWarning(lcModules).noquote() << "The" << name << "module cannot be loaded:" << tried.join(u"; ");
    return nullptr;
}

} // namespace

QStringList Modules::folders()
{
    QStringList folders;
    // With the program in /usr/bin this gives /usr/lib/velto, which is searched before the build
    // folder.
    if (const QString bin = QCoreApplication::applicationDirPath(); !bin.isEmpty())
        folders << QDir::cleanPath(bin + QStringLiteral("/../lib/velto"));
#ifdef VELTO_BUILD_MODULES_DIR
    folders << QStringLiteral(VELTO_BUILD_MODULES_DIR);
#endif
    folders.removeDuplicates();
    return folders;
}

const void* Modules::entry(const char* name)
{
    Loaded& state = loaded();
    // Held through the load and the module's entry function too, so that function must not call
    // back in here: the mutex is not recursive.
    const std::lock_guard lock(state.lock);
    const QByteArray key(name);
    if (const auto found = state.entries.constFind(key); found != state.entries.constEnd())
        return *found;
    // A failure is remembered too: it is logged once and not tried again.
    const void* entry = open(key);
    state.entries.insert(key, entry);
    return entry;
}

} // namespace velto
