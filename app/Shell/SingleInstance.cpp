/*
 * Turns a launch's command line into a request, sends it as one line of JSON over a local socket
 * to the instance already listening, and waits for a one-byte answer. handOver() is the sending
 * side; listen(), accept() and read() are the receiving side, and both rely on the same encode()
 * and decode() pair. accept() is connected only once listen() has set m_server, so it can use the
 * server without a null test. A decoded request leaves through the onRequest callback.
 */
#include "app/Shell/SingleInstance.h"

#include "app/Model/AppLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace velto {

namespace {

// read() sends this byte once a request has decoded; handOver() counts any other byte as a
// failure.
constexpr char kReceived = '\x06';

bool isLink(const QString& argument)
{
    // "C:" style drive letters do not occur here, so any scheme of two or more
    // letters marks a URL; a plain path has none.
    const QUrl url(argument, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() > 1;
}

} // namespace

LaunchRequest LaunchRequest::parse(const QStringList& arguments, const QString& folder)
{
    LaunchRequest request;
    const QDir base(folder);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // The extra step skips the language code as well; if the option comes last, the index
        // passes the end and the loop stops.
        if (argument == u"--language") {
            ++i;
        } else if (argument == newNoteOption) {
            request.newNote = true;
        } else if (argument == newWindowOption) {
            request.newWindow = true;
        } else if (argument.startsWith(u'-')) {
            // Unknown options are dropped, so a file whose name starts with a dash has to be given
            // as "./-name".
            continue;
        } else if (isLink(argument)) {
            const QUrl url(argument);
            if (url.isLocalFile())
                request.files.append(QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile())));
            else
                request.links.append(argument);
        } else if (!argument.isEmpty()) {
            // From "/home/ana", "../b.md" becomes "/home/b.md"; an absolute argument ignores the
            // folder. Empty arguments are left out because they would resolve to the folder
            // itself.
            request.files.append(QUrl::fromLocalFile(QDir::cleanPath(base.absoluteFilePath(argument))));
        }
    }
    return request;
}

QByteArray LaunchRequest::encode() const
{
    QJsonArray fileList;
    for (const QUrl& file : files)
        fileList.append(file.toLocalFile());
    QJsonObject object;
    object.insert(u"files"_s, fileList);
    object.insert(u"links"_s, QJsonArray::fromStringList(links));
    object.insert(u"newNote"_s, newNote);
    object.insert(u"newWindow"_s, newWindow);
    // Compact JSON has no line breaks and escapes those inside strings, so the newline added by
    // handOver() can mark the end of the request.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<LaunchRequest> LaunchRequest::decode(QByteArrayView bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue files = object.value(u"files"), links = object.value(u"links");
    const QJsonValue newNote = object.value(u"newNote"), newWindow = object.value(u"newWindow");
    // A missing key yields an undefined value, which fails these tests too: all four keys are
    // required.
    if (!files.isArray() || !links.isArray() || !newNote.isBool() || !newWindow.isBool())
        return std::nullopt;
    LaunchRequest request;
    for (const QJsonValue& file : files.toArray()) {
        // Only absolute paths: the sender resolved them in its own folder.
        if (!file.isString() || !QFileInfo(file.toString()).isAbsolute())
            return std::nullopt;
        request.files.append(QUrl::fromLocalFile(file.toString()));
    }
    for (const QJsonValue& link : links.toArray()) {
        if (!link.isString())
            return std::nullopt;
        request.links.append(link.toString());
    }
    request.newNote = newNote.toBool();
    request.newWindow = newWindow.toBool();
    return request;
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_path(std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath(const std::optional<QString>& dataFolder)
{
    // Qt makes sure the runtime folder belongs to this user alone (0700).
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    const QString data = dataFolder.value_or(QString());
    // Hashing the absolute path gives a relative and an absolute spelling of one folder the same
    // socket. Sixteen hex digits keep the name short, as Unix limits the length of socket paths.
    const QByteArray digest
        = QCryptographicHash::hash(QFileInfo(data).absoluteFilePath().toUtf8(), QCryptographicHash::Sha256);
    const QString name = data.isEmpty()
        ? u"velto.socket"_s
        : u"velto-%1.socket"_s.arg(QString::fromLatin1(digest.toHex().left(16)));
    return QDir(folder).filePath(name);
}

bool SingleInstance::handOver(const LaunchRequest& request, int connectMs, int answerMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(connectMs))
        return false;
    socket.write(request.encode() + '\n');
    if (!socket.waitForBytesWritten(answerMs))
        return false;
    // Each wait has its own limit. A refused request ends here too, since read() closes the
    // connection without answering.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(answerMs))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kReceived;
}

bool SingleInstance::listen()
{
    if (m_server)
        return true;
    // An instance too busy to answer handOver() still accepts: taking its
    // socket (listening with access options replaces the file) would leave two
    // instances, the first deaf to later launches.
    QLocalSocket probe;
    probe.connectToServer(m_path);
    if (probe.waitForConnected(1000)) {
        qCWarning(lcApp) << "Another instance holds" << m_path;
        return false;
    }
    // Nothing accepts there, so a socket still there was left behind.
    QLocalServer::removeServer(m_path);
    auto* server = new QLocalServer(this);
    // The option takes effect only if it is set before listen().
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_path)) {
        qCWarning(lcApp) << "Cannot listen for later launches:" << server->errorString();
        // m_server stays null after a failure, so a later call can try again.
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // Bytes that came before readyRead was connected raise no further signal, hence the direct
        // call.
        read(socket);
    }
}

void SingleInstance::read(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        // Without a newline the request is incomplete and the next readyRead continues it, up to 1
        // << 20 = 1048576 waiting bytes.
        if (socket->bytesAvailable() > maximumBytes)
            socket->abort();
        return;
    }
    // The extra byte leaves room for the newline after a request of exactly maximumBytes.
    const QByteArray line = socket->readLine(maximumBytes + 1);
    const std::optional<LaunchRequest> request = LaunchRequest::decode(line.trimmed());
    if (!request) {
        socket->abort();
        return;
    }
    // Answered before onRequest runs, so the launch waiting in handOver() is not held up by the
    // work it asked for.
    socket->putChar(kReceived);
    socket->flush();
    socket->disconnectFromServer();
    if (onRequest)
        onRequest(*request);
}

} // namespace velto
