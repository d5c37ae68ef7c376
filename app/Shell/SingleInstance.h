#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace velto {

// What one launch asks of the application: files and links to open, and the
// desktop entry's actions.
struct LaunchRequest {
    QList<QUrl> files;
    QStringList links;
    bool newNote = false;
    bool newWindow = false;

    bool operator==(const LaunchRequest&) const = default;
    bool isEmpty() const { return files.isEmpty() && links.isEmpty() && !newNote && !newWindow; }

    // The command line without the program name. Paths are taken relative to
    // `folder`; "--language <code>" belongs to the relaunch and is skipped.
    static LaunchRequest parse(const QStringList& arguments, const QString& folder);
    QByteArray encode() const;
    // None for anything but a request this build encoded.
    static std::optional<LaunchRequest> decode(QByteArrayView bytes);

    static constexpr QLatin1StringView newNoteOption {"--new-note"};
    static constexpr QLatin1StringView newWindowOption {"--new-window"};
};

// Keeps one running application per user and data folder. The first launch
// listens on a socket in the user's private runtime folder; a later launch
// hands its request over and exits.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // In the user's runtime folder, named by the data folder so that each
    // VELTO_DATA runs its own instance.
    static QString defaultSocketPath(const std::optional<QString>& dataFolder);

    // Gives the request to the running instance: waits at most `connectMs` to
    // reach it, then `answerMs` for it to confirm, long enough for an instance
    // that is busy starting on a loaded machine. False when none answered.
    bool handOver(const LaunchRequest& request, int connectMs = 3000, int answerMs = 30000) const;
    // Becomes the running instance; a socket left behind by a crashed one is
    // replaced, but never one a live instance still accepts on. False when the
    // socket cannot be made or is taken.
    bool listen();
    const QString& socketPath() const { return m_path; }

    // A request handed over by a later launch, on the main thread.
    std::function<void(const LaunchRequest&)> onRequest;

    // A request larger than this is refused and its connection closed.
    static constexpr qsizetype maximumBytes = 1 << 20;

private:
    void accept();
    void read(QLocalSocket* socket);

    QString m_path;
    QLocalServer* m_server = nullptr;
};

} // namespace velto
