/*
 * Asks the desktop's file manager over the session bus to show one item, and opens the enclosing
 * folder through the desktop's URL handler when there is no bus or the call fails.
 */
#include "app/Model/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace velto::FileManager {

void openFolder(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void showItem(const QString& path)
{
    // Both fallbacks need this: /home/a/b.txt gives /home/a.
    const QString folder = QFileInfo(path).absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList {QUrl::fromLocalFile(path).toString()} << QString();
    // Asked without waiting, so a file manager that never answers cannot freeze the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000));
    // Three seconds without a reply count as an error too. The lambda holds its own copy of the
    // folder, since showItem() has returned by then.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* done) {
        if (done->isError())
            openFolder(folder);
        done->deleteLater();
    });
}

} // namespace velto::FileManager
