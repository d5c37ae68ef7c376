#pragma once

#include <QDebug>
#include <QString>

#include <optional>

class QSettings;

namespace velto {

// Whether the library can live in a cloud-synced folder, and where. A folder
// kept in step by whatever sync client the user runs counts as the cloud: the
// user chooses it (the "cloudFolder" setting, or $VELTO_CLOUD_FOLDER), and the
// library then lives in <cloud folder>/Velto.
namespace CloudLibrary {

struct State {
    enum class Kind {
        // The library folder can be used; `folder` is it.
        ready,
        // No answer yet.
        checking,
        // The chosen cloud folder is not there (its sync client signed out or unmounted).
        signedOut,
        // No cloud folder is chosen, or its library folder cannot be made.
        notConfigured,
    };

    Kind kind = Kind::checking;
    QString folder;

    static State ready(QString folder) { return {Kind::ready, std::move(folder)}; }
    static State checking() { return {Kind::checking, {}}; }
    static State signedOut() { return {Kind::signedOut, {}}; }
    static State notConfigured() { return {Kind::notConfigured, {}}; }
    bool isReady() const { return kind == Kind::ready; }

    bool operator==(const State&) const = default;
};

QDebug operator<<(QDebug debug, const State& state);

// The settings key of the remembered library folder, kept as first stored.
inline constexpr QLatin1StringView rootKey("iCloudLibraryRoot");
// The settings key of the chosen cloud folder.
inline constexpr QLatin1StringView folderKey("cloudFolder");

// The folder a development run names in place of it when it names one,
// else the "cloudFolder" setting; empty when none.
QString chosenFolder(const QSettings& settings, const std::optional<QString>& override);
// The remembered library folder, when it still exists.
std::optional<QString> cachedRoot(const QSettings& settings);
// Looks at the chosen folder and makes <folder>/Velto. May block on a slow
// mount, so runs off the main thread; it touches no settings.
State resolve(const QString& chosenFolder);
// Keeps the outcome of resolve() for the next launch: a ready folder is
// remembered, a missing cloud folder forgets it, anything else leaves it.
void remember(QSettings& settings, const State& state);

} // namespace CloudLibrary

} // namespace velto
