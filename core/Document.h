#pragma once

#include "core/Boxed.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

class QDebug;

namespace velto {

enum class BlockKind {
    title,
    heading,
    subheading,
    h4,
    h5,
    h6,
    body,
    mono,
    quote,
    bullet,
    number,
    check,
    rule,
    media,
};

namespace BlockKinds {
std::span<const BlockKind> allCases();
QString toString(BlockKind kind);
std::optional<BlockKind> fromString(QStringView name);
bool isHeading(BlockKind kind);
std::optional<int> headingLevel(BlockKind kind);
bool isList(BlockKind kind);
bool isObject(BlockKind kind);
// Levels outside 1...6 are clamped.
BlockKind heading(qint64 level);
} // namespace BlockKinds

enum class MediaType { image, video, file };

namespace MediaTypes {
std::span<const MediaType> allCases();
QString toString(MediaType type);
std::optional<MediaType> fromString(QStringView name);
// Chosen by the lower-cased extension of the last path component.
MediaType forFile(QStringView fileName);
} // namespace MediaTypes

enum class MediaAlign { start, end };

namespace MediaAligns {
QString toString(MediaAlign align);
std::optional<MediaAlign> fromString(QStringView name);
} // namespace MediaAligns

enum class InkColor { gray, red, orange, yellow, lime, green, teal, blue, indigo, purple, pink, brown };

namespace InkColors {
std::span<const InkColor> allCases();
QString toString(InkColor color);
std::optional<InkColor> fromString(QStringView name);
} // namespace InkColors

enum class Typeface {
    shantell,
    caveat,
    patrick,
    fraunces,
    figtree,
    nunito,
    literata,
    newsreader,
    garamond,
    sans,
    serif,
    mono,
    marhey,
    ruqaa,
    amiri,
    naskh,
    kufi,
    baloo,
    plex,
};

namespace Typefaces {
std::span<const Typeface> allCases();
std::span<const Typeface> latin();
std::span<const Typeface> arabic();
QString toString(Typeface face);
std::optional<Typeface> fromString(QStringView name);
bool isArabic(Typeface face);
// "Sans", "Serif" and "Mono" go through the translation table; the rest are fixed.
QString title(Typeface face);
} // namespace Typefaces

// Links, colours and faces are rare, so they live behind pointers and the
// common run stays small.
struct Run {
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    Boxed<QString> link;
    Boxed<QString> color;
    Boxed<QString> highlight;
    Boxed<QString> typeface;

    Run() = default;
    explicit Run(QString text, bool bold = false, bool italic = false, bool underline = false,
                 bool strike = false, std::optional<QString> link = std::nullopt,
                 std::optional<QString> color = std::nullopt, std::optional<QString> highlight = std::nullopt,
                 std::optional<QString> typeface = std::nullopt);

    bool sameStyle(const Run& other) const;
    bool operator==(const Run&) const = default;
};

struct Media {
    static constexpr double minWidth = 0.2;

    QString file;
    MediaType type = MediaType::file;
    std::optional<double> width;
    std::optional<MediaAlign> align;
    std::optional<double> ratio;
    std::optional<QString> name;
    std::optional<qint64> size;

    Media() = default;
    Media(QString file, MediaType type, std::optional<double> width = std::nullopt,
          std::optional<MediaAlign> align = std::nullopt, std::optional<double> ratio = std::nullopt,
          std::optional<QString> name = std::nullopt, std::optional<qint64> size = std::nullopt);

    // The checked constructor for outside data: none only for an unusable file name.
    static std::optional<Media> validated(const std::optional<QString>& file, const std::optional<QString>& type,
                                          std::optional<double> width, const std::optional<QString>& align,
                                          std::optional<double> ratio, const std::optional<QString>& name,
                                          std::optional<double> size);

    double fraction() const { return width.value_or(1.0); }
    bool operator==(const Media&) const = default;
};

struct Paragraph {
    BlockKind kind = BlockKind::body;
    bool checked = false;
    qint64 indent = 0;
    QList<Run> runs;
    // Only a media paragraph has one; most documents hold none.
    Boxed<Media> media;

    Paragraph() = default;
    Paragraph(BlockKind kind, qint64 indent = 0, bool checked = false, QList<Run> runs = {},
              std::optional<Media> media = std::nullopt);

    static Paragraph rule();
    static Paragraph attachment(Media media);

    QString text() const;
    bool operator==(const Paragraph&) const = default;

    // Restores the object invariants; the readers call it after filling the fields.
    void sanitizeObject();
};

struct RichDocument {
    qint64 version = 1;
    QList<Paragraph> paragraphs;

    RichDocument() : RichDocument(QList<Paragraph>{}) {}
    // An empty list becomes one empty title paragraph.
    explicit RichDocument(QList<Paragraph> paragraphs);

    static const RichDocument& empty();
    // Keeps the list as given, even when empty (the JSON reader's form).
    static RichDocument raw(qint64 version, QList<Paragraph> paragraphs);

    QByteArray encoded() const;
    static RichDocument decode(QByteArrayView json);

    QStringList attachmentNames() const;
    bool hasObjects() const;

    QString plainText() const;
    bool isBlank() const;
    QString title() const;
    QString preview() const;
    RichDocument cardExcerpt() const;

    bool operator==(const RichDocument&) const = default;
};

namespace HandOrder {
double between(std::optional<double> before, std::optional<double> after);
QList<double> renumber(qsizetype count);
} // namespace HandOrder

// As their JSON, for tests and logs.
QDebug operator<<(QDebug debug, const Run& run);
QDebug operator<<(QDebug debug, const Paragraph& paragraph);

} // namespace velto

Q_DECLARE_TYPEINFO(velto::Run, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(velto::Media, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(velto::Paragraph, Q_RELOCATABLE_TYPE);
