#include "core/Attachments.h"

#include "core/StoreFiles.h"
#include "platform/FileIO.h"
#include "platform/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace velto {

namespace {

constexpr qsizetype maxExtensionLength = 8;

bool isShortAsciiAlphanumeric(QStringView text)
{
    if (text.isEmpty() || text.size() > maxExtensionLength)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
    });
}

// Removes one entry without following it: a link to a folder goes, the folder it names stays.
void removeEntry(const QFileInfo& entry)
{
    if (entry.isDir() && !entry.isSymLink())
        QDir(entry.filePath()).removeRecursively();
    else
        QFile::remove(entry.filePath());
}

// A stored file opened for reading, without following a link and without
// blocking on a pipe; only a regular file opens.
struct StoredFile {
    int fd = -1;
    struct stat info {};

    explicit StoredFile(const QString& path)
        : fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC))
    {
        if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(fd);
            fd = -1;
        }
    }
    ~StoredFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    StoredFile(const StoredFile&) = delete;
    StoredFile& operator=(const StoredFile&) = delete;
    explicit operator bool() const { return fd >= 0; }
};

Paragraph attachment(const QString& file, MediaType type, std::optional<double> ratio, const QString& original,
    std::optional<qint64> size)
{
    // A caller's ratio passes the same checks as one read from a note.
    std::optional<Media> media = Media::validated(file, MediaTypes::toString(type), std::nullopt, std::nullopt,
        ratio, original, size ? std::optional<double>(double(*size)) : std::nullopt);
    return Paragraph::attachment(media.value_or(Media(file, type)));
}

constexpr QDir::Filters everyEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

} // namespace

AttachmentFiles::AttachmentFiles(QString directory)
    : m_directory(std::move(directory))
{
}

bool AttachmentFiles::isSafe(QStringView name)
{
    // A control character would reach the file system as another name (a NUL ends it there).
    const bool hasControl = std::any_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f;
    });
    return !name.isEmpty() && !hasControl && !name.contains(u'/') && !name.contains(u'\\')
        && !name.startsWith(u'.');
}

QString AttachmentFiles::newName(QStringView name)
{
    QString result = Uuid::create();
    const QStringView ext = FileIO::pathExtension(name);
    if (isShortAsciiAlphanumeric(ext))
        result += u'.' + ext.toString().toLower();
    return result;
}

std::optional<QString> AttachmentFiles::path(const QString& name) const
{
    if (!isSafe(name))
        return std::nullopt;
    return QDir(m_directory).filePath(name);
}

std::optional<QUrl> AttachmentFiles::url(const QString& name) const
{
    const auto file = path(name);
    if (!file)
        return std::nullopt;
    return QUrl::fromLocalFile(*file);
}

// Only a regular file is a stored file: a link planted in the folder is
// never followed, so it cannot serve what it points at.
bool AttachmentFiles::has(const QString& name) const
{
    const auto file = path(name);
    struct stat info;
    return file && ::lstat(QFile::encodeName(*file).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<qint64> AttachmentFiles::size(const QString& name) const
{
    const auto file = path(name);
    if (!file)
        return std::nullopt;
    const StoredFile in(*file);
    if (!in)
        return std::nullopt;
    return in.info.st_size;
}

std::optional<QByteArray> AttachmentFiles::read(const QString& name, qint64 offset, qint64 length) const
{
    const auto file = path(name);
    if (!file || offset < 0 || length < 0)
        return std::nullopt;
    const StoredFile in(*file);
    if (!in)
        return std::nullopt;
    // The length comes from a peer's request: never allocate more than the file can give.
    const qint64 wanted = std::min(length, std::max<qint64>(in.info.st_size - offset, 0));
    return FileIO::readAt(in.fd, offset, wanted);
}

bool AttachmentFiles::begin(const QString& name)
{
    if (!isSafe(name) || !makeDirectory())
        return false;
    const QByteArray transfer = QFile::encodeName(transferPath(name));
    ::unlink(transfer.constData());
    const int fd = ::open(transfer.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
        FileIO::privateFileMode);
    if (fd < 0)
        return false;
    ::fchmod(fd, FileIO::privateFileMode);
    return ::close(fd) == 0;
}

bool AttachmentFiles::append(const QString& name, QByteArrayView data)
{
    if (!isSafe(name))
        return false;
    const int fd
        = ::open(QFile::encodeName(transferPath(name)).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = FileIO::writeAll(fd, data.data(), data.size());
    return ::close(fd) == 0 && written;
}

bool AttachmentFiles::finish(const QString& name)
{
    const auto file = path(name);
    // One rename over the old file: a failure leaves the stored file as it was.
    return file && FileIO::replace(transferPath(name), *file);
}

void AttachmentFiles::abandon(const QString& name)
{
    if (isSafe(name))
        QFile::remove(transferPath(name));
}

std::optional<Paragraph> AttachmentFiles::add(
    const QString& sourcePath, std::optional<MediaType> type, std::optional<double> ratio)
{
    const QString original = QFileInfo(sourcePath).fileName();
    const QString name = newName(original);
    if (!makeDirectory()
        || !StoreFiles::copyFileAtomically(QFile::encodeName(sourcePath), QFile::encodeName(*path(name))))
        return std::nullopt;
    return attachment(name, type.value_or(MediaTypes::forFile(original)), ratio, original, size(name));
}

std::optional<Paragraph> AttachmentFiles::add(QByteArrayView data, const QString& originalName,
    std::optional<MediaType> type, std::optional<double> ratio)
{
    const QString name = newName(originalName);
    if (!makeDirectory() || !FileIO::writeAtomically(*path(name), data))
        return std::nullopt;
    return attachment(name, type.value_or(MediaTypes::forFile(originalName)), ratio, originalName, data.size());
}

bool AttachmentFiles::copy(const QString& name, const AttachmentFiles& other)
{
    if (!isSafe(name) || !other.has(name))
        return false;
    if (has(name))
        return true;
    return makeDirectory()
        && StoreFiles::copyFileAtomically(QFile::encodeName(*other.path(name)), QFile::encodeName(*path(name)));
}

void AttachmentFiles::prune(const QSet<QString>& keeping)
{
    const QDir dir(m_directory);
    for (const QFileInfo& entry : dir.entryInfoList(everyEntry)) {
        if (!keeping.contains(entry.fileName()))
            removeEntry(entry);
    }
    if (dir.exists() && dir.entryList(everyEntry).isEmpty())
        QDir().rmdir(m_directory);
}

bool AttachmentFiles::makeDirectory() const
{
    return FileIO::makeFolders(m_directory);
}

// Hidden, so no stored name can take it: receiving "U" never touches a
// stored "U.part", and a half-received file is never has().
QString AttachmentFiles::transferPath(const QString& name) const
{
    return QDir(m_directory).filePath(u'.' + name + QStringLiteral(".part"));
}

} // namespace velto
