#pragma once

#include "core/Boxed.h"

#include <QByteArray>
#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <new>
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

struct Run {
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;

    Run() = default;
    explicit Run(QString text, bool bold = false, bool italic = false, bool underline = false,
                 bool strike = false, std::optional<QString> link = std::nullopt,
                 std::optional<QString> color = std::nullopt, std::optional<QString> highlight = std::nullopt,
                 std::optional<QString> typeface = std::nullopt);

    const std::optional<QString>& link() const { return rare().link; }
    const std::optional<QString>& color() const { return rare().color; }
    const std::optional<QString>& highlight() const { return rare().highlight; }
    const std::optional<QString>& typeface() const { return rare().typeface; }
    void setLink(std::optional<QString> value) { setRare(&Rare::link, std::move(value)); }
    void setColor(std::optional<QString> value) { setRare(&Rare::color, std::move(value)); }
    void setHighlight(std::optional<QString> value) { setRare(&Rare::highlight, std::move(value)); }
    void setTypeface(std::optional<QString> value) { setRare(&Rare::typeface, std::move(value)); }

    bool sameStyle(const Run& other) const;
    bool operator==(const Run& other) const { return text == other.text && sameStyle(other); }

private:
    struct Rare : QSharedData {
        std::optional<QString> link;
        std::optional<QString> color;
        std::optional<QString> highlight;
        std::optional<QString> typeface;
        bool sameAs(const Rare& other) const
        {
            return link == other.link && color == other.color && highlight == other.highlight
                && typeface == other.typeface;
        }
    };
    const Rare& rare() const { return m_rare ? *m_rare : s_none; }
    void setRare(std::optional<QString> Rare::*field, std::optional<QString> value);
    static QExplicitlySharedDataPointer<const Rare> share(Rare&& made);

    static const Rare s_none;
    // Links, colours and faces are rare, so the four live together behind one
    // pointer, absent while all four are, and the common run stays small.
    // Runs share them: copies do, and so do runs made one after another with
    // the same ones (every code span of a note holds the one set).
    QExplicitlySharedDataPointer<const Rare> m_rare;
};

// A paragraph's runs. Most paragraphs hold one run or none, so the first is
// held inline and a paragraph of one run costs no allocation of its own; from
// the second on, all of them live together on the heap. Reads, copies and
// compares like a list of runs.
class RunList {
public:
    using value_type = Run;
    using size_type = qsizetype;
    using difference_type = qsizetype;
    using reference = Run&;
    using const_reference = const Run&;
    using iterator = Run*;
    using const_iterator = const Run*;

    RunList() = default;
    RunList(std::initializer_list<Run> runs);
    RunList(const QList<Run>& runs);
    RunList(QList<Run>&& runs);
    RunList(const RunList& other);
    RunList(RunList&& other) noexcept;
    RunList& operator=(const RunList& other);
    RunList& operator=(RunList&& other) noexcept;
    ~RunList();

    qsizetype size() const { return isSpilled() ? m_spill->size : (m_spill ? 1 : 0); }
    bool isEmpty() const { return size() == 0; }
    bool empty() const { return isEmpty(); }

    Run* data() { return isSpilled() ? m_spill->runs() : &m_first; }
    const Run* data() const { return isSpilled() ? m_spill->runs() : &m_first; }
    iterator begin() { return data(); }
    iterator end() { return data() + size(); }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size(); }

    Run& operator[](qsizetype i) { return data()[i]; }
    const Run& operator[](qsizetype i) const { return data()[i]; }
    // The run at i, or an empty run when there is none.
    Run value(qsizetype i) const { return i >= 0 && i < size() ? data()[i] : Run(); }
    Run& first() { return data()[0]; }
    const Run& first() const { return data()[0]; }
    Run& last() { return data()[size() - 1]; }
    const Run& last() const { return data()[size() - 1]; }
    Run& front() { return first(); }
    const Run& front() const { return first(); }
    Run& back() { return last(); }
    const Run& back() const { return last(); }

    // By value: the run may be one of this list's own.
    void append(Run run);
    void removeLast();
    void clear();
    void reserve(qsizetype count);

    QList<Run> toList() const { return QList<Run>(begin(), end()); }

    friend bool operator==(const RunList& a, const RunList& b);

private:
    // Every run once there have been two: the count, the room, then the runs, in one block.
    struct Spill {
        qsizetype size;
        qsizetype capacity;
        Run* runs() { return std::launder(reinterpret_cast<Run*>(this + 1)); }
    };
    static_assert(sizeof(Spill) % alignof(Run) == 0);

    // The value of m_spill while the one run is held inline; never dereferenced.
    static Spill* single() { return &s_single; }
    bool isSpilled() const { return m_spill && m_spill != single(); }
    static Spill* allocate(qsizetype capacity);
    static void release(Spill* spill);
    // Moves the runs into a block with room for `capacity`.
    void grow(qsizetype capacity);

    static Spill s_single;
    Run m_first;
    // None, single(), or the block of all the runs.
    Spill* m_spill = nullptr;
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
    RunList runs;
    // Only a media paragraph has one; most documents hold none.
    Boxed<Media> media;
    // The number a numbered item shows when it does not go on from the item
    // before, as a list written to start at 5 or continued after a paragraph.
    std::optional<qint64> start;

    Paragraph() = default;
    Paragraph(BlockKind kind, qint64 indent = 0, bool checked = false, RunList runs = {},
        std::optional<Media> media = std::nullopt);

    static Paragraph rule();
    static Paragraph attachment(Media media);

    QString text() const;
    bool operator==(const Paragraph&) const = default;

    // Restores the object invariants; the readers call it after filling the fields.
    void sanitizeObject();
};

// Digests of everything operator== compares, kept in step with it: a
// stored version whose digest matches the shown text's is taken for it.
size_t qHash(const Run& run, size_t seed = 0) noexcept;
size_t qHash(const Media& media, size_t seed = 0) noexcept;
size_t qHash(const Paragraph& paragraph, size_t seed = 0) noexcept;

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

size_t qHash(const RichDocument& doc, size_t seed = 0) noexcept;

namespace HandOrder {
double between(std::optional<double> before, std::optional<double> after);
QList<double> renumber(qsizetype count);
} // namespace HandOrder

// As their JSON, for tests and logs.
QDebug operator<<(QDebug debug, const Run& run);
QDebug operator<<(QDebug debug, const Paragraph& paragraph);
QDebug operator<<(QDebug debug, const RichDocument& document);

} // namespace velto

Q_DECLARE_TYPEINFO(velto::Run, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(velto::RunList, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(velto::Media, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(velto::Paragraph, Q_RELOCATABLE_TYPE);
