#include "core/Attachments.h"

#include "platform/FileIO.h"
#include "platform/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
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

constexpr QDir::Filters everyEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

} // namespace

AttachmentFiles::AttachmentFiles(QString directory)
    : m_directory(std::move(directory))
{
}

bool AttachmentFiles::isSafe(QStringView name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.startsWith(u'.');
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

bool AttachmentFiles::has(const QString& name) const
{
    const auto file = path(name);
    return file && QFileInfo::exists(*file);
}

std::optional<qint64> AttachmentFiles::size(const QString& name) const
{
    const auto file = path(name);
    if (!file)
        return std::nullopt;
    // A folder has a size attribute too, but no bytes anyone could be served.
    const QFileInfo info(*file);
    if (!info.isFile())
        return std::nullopt;
    return info.size();
}

std::optional<QByteArray> AttachmentFiles::read(const QString& name, qint64 offset, qint64 length) const
{
    const auto file = path(name);
    if (!file || offset < 0 || length < 0)
        return std::nullopt;
    QFile in(*file);
    if (!in.open(QIODevice::ReadOnly) || !in.seek(offset))
        return std::nullopt;
    // The length comes from a peer's request: never allocate more than the file can give.
    const qint64 wanted = std::min(length, std::max<qint64>(in.size() - offset, 0));
    QByteArray bytes(wanted, Qt::Uninitialized);
    const qint64 got = in.read(bytes.data(), wanted);
    if (got < 0)
        return std::nullopt;
    bytes.truncate(got);
    return bytes;
}

bool AttachmentFiles::begin(const QString& name)
{
    if (!isSafe(name) || !makeDirectory())
        return false;
    const QString transfer = transferPath(name);
    QFile::remove(transfer);
    QFile out(transfer);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool AttachmentFiles::append(const QString& name, QByteArrayView data)
{
    if (!isSafe(name))
        return false;
    QFile out(transferPath(name));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly))
        return false;
    return out.write(data.data(), data.size()) == data.size() && out.flush();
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
    if (!makeDirectory() || !QFile::copy(sourcePath, *path(name)))
        return std::nullopt;
    return Paragraph::attachment(Media(name, type.value_or(MediaTypes::forFile(original)), std::nullopt,
        std::nullopt, ratio, original, size(name)));
}

std::optional<Paragraph> AttachmentFiles::add(QByteArrayView data, const QString& originalName,
    std::optional<MediaType> type, std::optional<double> ratio)
{
    const QString name = newName(originalName);
    if (!makeDirectory() || !FileIO::writeAtomically(*path(name), data))
        return std::nullopt;
    return Paragraph::attachment(Media(name, type.value_or(MediaTypes::forFile(originalName)), std::nullopt,
        std::nullopt, ratio, originalName, qint64(data.size())));
}

bool AttachmentFiles::copy(const QString& name, const AttachmentFiles& other)
{
    if (!isSafe(name) || !other.has(name))
        return false;
    if (has(name))
        return true;
    return makeDirectory() && QFile::copy(*other.path(name), *path(name));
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
    return QDir().mkpath(m_directory);
}

QString AttachmentFiles::transferPath(const QString& name) const
{
    return QDir(m_directory).filePath(name + QStringLiteral(".part"));
}

} // namespace velto
