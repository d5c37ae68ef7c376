#include "core/BundledFontsInternal.h"
#include "core/Theme.h"

#include "platform/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>

#include <fontconfig/fontconfig.h>

#include <future>

namespace velto {

namespace {

struct Registered {
    bool done = false;
    // The folder as read by prepare(), and whether fontconfig took it.
    std::future<std::pair<QString, bool>> prepared;
    QString folder;
    // The family of one of the folder's fonts, by which the toolkit is seen to know them.
    QString probe;
    QPointer<QObject> keeper;
};

Registered& registered()
{
    static Registered state;
    return state;
}

QStringList fontFiles(const QDir& dir)
{
    return dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
}

// The program's folder, also before there is an application object.
QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

QString firstFolderWithFonts()
{
    QStringList folders;
    if (const QString bin = programFolder(); !bin.isEmpty())
        folders << bin + QStringLiteral("/../share/velto/Fonts");
#ifdef VELTO_BUILD_FONTS_DIR
    folders << QStringLiteral(VELTO_BUILD_FONTS_DIR);
#endif
    for (const QString& folder : folders) {
        const QDir dir(folder);
        if (!fontFiles(dir).isEmpty())
            return QDir::cleanPath(dir.absolutePath());
    }
    return {};
}

// The family of a font fontconfig holds from the folder; empty when it holds none.
QString familyFrom(const QString& folder)
{
    FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetApplication);
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch
            && QByteArray(reinterpret_cast<const char*>(file)).startsWith(prefix)
            && FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
            return QString::fromUtf8(reinterpret_cast<const char*>(family));
    }
    return {};
}

bool addFolder(const QString& folder)
{
    return FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(QFile::encodeName(folder).constData()));
}

// The toolkit reads fontconfig's fonts when it first lists them, and lists
// them again after any application font is removed: taking one away makes it
// read them afresh.
void relist(const QString& folder)
{
    const QStringList files = fontFiles(QDir(folder));
    if (files.isEmpty())
        return;
    const int id = QFontDatabase::addApplicationFont(QDir(folder).filePath(files.first()));
    if (id >= 0)
        QFontDatabase::removeApplicationFont(id);
}

} // namespace

void BundledFonts::prepare()
{
    Registered& state = registered();
    if (state.done || state.prepared.valid())
        return;
    // Nothing else touches fontconfig before the first font is resolved.
    state.prepared = std::async(std::launch::async, [] {
        const QString folder = firstFolderWithFonts();
        return std::pair(folder, !folder.isEmpty() && addFolder(folder));
    });
}

void BundledFonts::registerFonts()
{
    Registered& state = registered();
    if (state.done)
        return;
    state.done = true;
    bool added = false;
    if (state.prepared.valid()) {
        std::tie(state.folder, added) = state.prepared.get();
    } else {
        state.folder = firstFolderWithFonts();
        added = !state.folder.isEmpty() && addFolder(state.folder);
    }
    if (state.folder.isEmpty())
        return;
    if (!added) {
        qCWarning(lcFonts) << "Cannot register the fonts in" << state.folder;
        return;
    }
    state.probe = familyFrom(state.folder);
    // Removing any application font clears fontconfig's application fonts,
    // the folder's with them: it goes back before the toolkit lists again.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        state.keeper = new QObject(app);
        QObject::connect(app, &QGuiApplication::fontDatabaseChanged, state.keeper, [] {
            const Registered& now = registered();
            if (familyFrom(now.folder).isEmpty())
                addFolder(now.folder);
        });
    }
    // Listed before the folder was there, the toolkit would not know its fonts.
    if (!state.probe.isEmpty() && !QFontDatabase::hasFamily(state.probe))
        relist(state.folder);
}

void BundledFontsInternal::forget()
{
    Registered& state = registered();
    const QString folder = state.folder;
    delete state.keeper.data();
    state = Registered();
    FcConfigAppFontClear(nullptr);
    if (!folder.isEmpty())
        relist(folder);
}

QList<int> BundledFontsInternal::registerEachFile()
{
    QList<int> ids;
    const QDir dir(firstFolderWithFonts());
    for (const QString& file : fontFiles(dir))
        ids << QFontDatabase::addApplicationFont(dir.filePath(file));
    return ids;
}

} // namespace velto
