#pragma once

#include "core/Document.h"
#include "core/LiveFileStore.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace velto {

// The flat folder of one note's attachment files. Holds nothing but the
// folder, so it may be used from any thread; the folder is created on the
// first write.
class AttachmentFiles final : public LiveFileStore {
public:
    explicit AttachmentFiles(QString directory);

    const QString& directory() const { return m_directory; }

    // Not empty, no "/" or "\", and no leading "." (which also rules out "." and "..").
    static bool isSafe(QStringView name);
    // A fresh upper-case UUID, keeping a short alphanumeric extension in lower case.
    static QString newName(QStringView name);

    std::optional<QString> path(const QString& name) const;
    std::optional<QUrl> url(const QString& name) const;

    bool has(const QString& name) const override;
    std::optional<qint64> size(const QString& name) const override;
    std::optional<QByteArray> read(const QString& name, qint64 offset, qint64 length) const override;
    bool begin(const QString& name) override;
    bool append(const QString& name, QByteArrayView data) override;
    bool finish(const QString& name) override;
    void abandon(const QString& name) override;

    std::optional<Paragraph> add(const QString& sourcePath, std::optional<MediaType> type,
                                 std::optional<double> ratio);
    std::optional<Paragraph> add(QByteArrayView data, const QString& originalName, std::optional<MediaType> type,
                                 std::optional<double> ratio);
    bool copy(const QString& name, const AttachmentFiles& other);
    void prune(const QSet<QString>& keeping);

private:
    bool makeDirectory() const;
    QString transferPath(const QString& name) const;

    QString m_directory;
};

} // namespace velto
