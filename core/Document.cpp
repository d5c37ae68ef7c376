/*
 * Holds the value types of a rich document and the rules that keep them well formed. Enum values
 * turn into stored names through tables indexed by their number, and back through a lookup that
 * may find nothing. A document is a list of paragraphs, each with a list of styled runs or one
 * media object; constructors and sanitizeObject drop field combinations that make no sense.
 * Storage is tuned for many plain runs: rarely used style fields live in shared immutable sets,
 * and a list with a single run needs no heap block. The digests walk the same tree from document
 * to run, threading one seed through.
 */
#include "core/Document.h"

#include <QHashFunctions>

#include "core/Attachments.h"
#include "core/EnumNames.h"
#include "platform/FileIO.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace velto {

namespace {

using EnumNames::lookup;
using EnumNames::enumerate;

// toString indexes this table with the enumerator's number, so the names must stand in the enum's
// order. A kind added in one place only shifts the names after it or reads past the end. The same
// holds for the name tables below.
constexpr std::array<QStringView, 14> kBlockKindNames = {
    u"title", u"heading", u"subheading", u"h4",    u"h5",     u"h6",    u"body",
    u"mono",  u"quote",   u"bullet",     u"number", u"check", u"rule", u"media",
};
constexpr auto kBlockKinds = enumerate<BlockKind, 14>();

constexpr std::array<QStringView, 3> kMediaTypeNames = {u"image", u"video", u"file"};
constexpr auto kMediaTypes = enumerate<MediaType, 3>();

constexpr std::array<QStringView, 2> kMediaAlignNames = {u"start", u"end"};

constexpr std::array<QStringView, 12> kInkColorNames = {
    u"gray", u"red", u"orange", u"yellow", u"lime", u"green",
    u"teal", u"blue", u"indigo", u"purple", u"pink", u"brown",
};
constexpr auto kInkColors = enumerate<InkColor, 12>();

// Latin faces come first and Arabic ones after; latin(), arabic() and isArabic() all split the
// list at kLatinCount, so a new Latin face goes before marhey and raises that count.
constexpr std::array<QStringView, 19> kTypefaceNames = {
    u"shantell", u"caveat", u"patrick", u"fraunces", u"figtree", u"nunito", u"literata",
    u"newsreader", u"garamond", u"sans", u"serif", u"mono", u"marhey", u"ruqaa",
    u"amiri", u"naskh", u"kufi", u"baloo", u"plex",
};
constexpr auto kTypefaces = enumerate<Typeface, 19>();
constexpr std::size_t kLatinCount = 12;

// Halves away from zero, as std::round does.
double roundTo(double value, double scale)
{
    // With scale 1000, 0.33349 becomes 333.49, then 333, then 0.333.
    return std::round(value * scale) / scale;
}

} // namespace

// MARK: BlockKind

std::span<const BlockKind> BlockKinds::allCases() { return kBlockKinds; }
QString BlockKinds::toString(BlockKind kind) { return kBlockKindNames[std::size_t(kind)].toString(); }
std::optional<BlockKind> BlockKinds::fromString(QStringView name) { return lookup<BlockKind>(kBlockKindNames, name); }

// Relies on title to h6 being the lowest six values; title counts as a heading too.
bool BlockKinds::isHeading(BlockKind kind) { return kind <= BlockKind::h6; }

std::optional<int> BlockKinds::headingLevel(BlockKind kind)
{
    if (!isHeading(kind))
        return std::nullopt;
    // title is 0 and so level 1; h6 is 5 and so level 6. heading() is the inverse.
    return int(kind) + 1;
}

bool BlockKinds::isList(BlockKind kind)
{
    return kind == BlockKind::bullet || kind == BlockKind::number || kind == BlockKind::check;
}

bool BlockKinds::isObject(BlockKind kind) { return kind == BlockKind::rule || kind == BlockKind::media; }

BlockKind BlockKinds::heading(qint64 level)
{
    // Levels out of range go to the nearest end: 0 gives title, 9 gives h6, while 3 gives
    // subheading.
    return BlockKind(std::clamp<qint64>(level, 1, 6) - 1);
}

// MARK: MediaType, MediaAlign

std::span<const MediaType> MediaTypes::allCases() { return kMediaTypes; }
QString MediaTypes::toString(MediaType type) { return kMediaTypeNames[std::size_t(type)].toString(); }
std::optional<MediaType> MediaTypes::fromString(QStringView name) { return lookup<MediaType>(kMediaTypeNames, name); }

MediaType MediaTypes::forFile(QStringView fileName)
{
    static const QSet<QString> images = {
        QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("avif"),
        QStringLiteral("bmp"), QStringLiteral("tif"), QStringLiteral("tiff"),
    };
    static const QSet<QString> videos = {
        QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
        QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("avi"),
    };
    // Lower case first, because the sets hold lower-case names only: "PHOTO.JPG" must still be an
    // image. An extension in neither set makes a plain file.
    const QString ext = FileIO::pathExtension(fileName).toString().toLower();
    if (images.contains(ext))
        return MediaType::image;
    if (videos.contains(ext))
        return MediaType::video;
    return MediaType::file;
}

QString MediaAligns::toString(MediaAlign align) { return kMediaAlignNames[std::size_t(align)].toString(); }
std::optional<MediaAlign> MediaAligns::fromString(QStringView name)
{
    return lookup<MediaAlign>(kMediaAlignNames, name);
}

// MARK: InkColor, Typeface

std::span<const InkColor> InkColors::allCases() { return kInkColors; }
QString InkColors::toString(InkColor color) { return kInkColorNames[std::size_t(color)].toString(); }
std::optional<InkColor> InkColors::fromString(QStringView name) { return lookup<InkColor>(kInkColorNames, name); }

std::span<const Typeface> Typefaces::allCases() { return kTypefaces; }
std::span<const Typeface> Typefaces::latin() { return std::span(kTypefaces).first(kLatinCount); }
std::span<const Typeface> Typefaces::arabic() { return std::span(kTypefaces).subspan(kLatinCount); }
QString Typefaces::toString(Typeface face) { return kTypefaceNames[std::size_t(face)].toString(); }
std::optional<Typeface> Typefaces::fromString(QStringView name) { return lookup<Typeface>(kTypefaceNames, name); }
bool Typefaces::isArabic(Typeface face) { return std::size_t(face) >= kLatinCount; }

QString Typefaces::title(Typeface face)
{
    // The generic faces are translated; the others are proper names, shown in their own script
    // whatever the interface language.
    switch (face) {
    case Typeface::shantell: return QStringLiteral("Shantell");
    case Typeface::caveat: return QStringLiteral("Caveat");
    case Typeface::patrick: return QStringLiteral("Patrick Hand");
    case Typeface::fraunces: return QStringLiteral("Fraunces");
    case Typeface::figtree: return QStringLiteral("Figtree");
    case Typeface::nunito: return QStringLiteral("Nunito");
    case Typeface::literata: return QStringLiteral("Literata");
    case Typeface::newsreader: return QStringLiteral("Newsreader");
    case Typeface::garamond: return QStringLiteral("Garamond");
    case Typeface::sans: return QCoreApplication::translate("Velto", "Sans");
    case Typeface::serif: return QCoreApplication::translate("Velto", "Serif");
    case Typeface::mono: return QCoreApplication::translate("Velto", "Mono");
    case Typeface::marhey: return QStringLiteral("مرحي");
    case Typeface::ruqaa: return QStringLiteral("رقعة");
    case Typeface::amiri: return QStringLiteral("أميري");
    case Typeface::naskh: return QStringLiteral("نسخ");
    case Typeface::kufi: return QStringLiteral("كوفي");
    case Typeface::baloo: return QStringLiteral("بالو");
    case Typeface::plex: return QStringLiteral("بلكس");
    }
    // Reached only by a value outside the enum.
    return {};
}

// MARK: Run

namespace {

// The sets of rare fields this thread made last: a run made with the same
// ones shares one of them instead of a set of its own.
template <typename Set> class RecentSets {
public:
    // Returns a kept set equal to the new one, or else stores the new one. A set pushed out of its
    // slot lives on for as long as some run still refers to it.
    QExplicitlySharedDataPointer<const Set> share(Set&& made)
    {
        for (const auto& set : m_sets) {
            if (set && set->sameAs(made))
                return set;
        }
        QExplicitlySharedDataPointer<const Set> set(new Set(std::move(made)));
        // The slots are used in a ring: exchange yields the slot to fill and moves m_next on, from
        // 7 back to 0, so the ninth distinct set replaces the first.
        m_sets[std::exchange(m_next, (m_next + 1) % m_sets.size())] = set;
        return set;
    }

private:
    std::array<QExplicitlySharedDataPointer<const Set>, 8> m_sets;
    std::size_t m_next = 0;
};

} // namespace

Run::Run(QString text, bool bold, bool italic, bool underline, bool strike, std::optional<QString> link,
    std::optional<QString> color, std::optional<QString> highlight, std::optional<QString> typeface)
    : text(std::move(text))
    , bold(bold)
    , italic(italic)
    , underline(underline)
    , strike(strike)
{
    // A run with none of the four fields allocates nothing and keeps m_rare null, which sameStyle
    // and setRare both count on.
    if (link || color || highlight || typeface) {
        Rare made;
        made.link = std::move(link);
        made.color = std::move(color);
        made.highlight = std::move(highlight);
        made.typeface = std::move(typeface);
        m_rare = share(std::move(made));
    }
}

const Run::Rare Run::s_none;

// The member pointer picks which of the four optional fields to change, so one body serves them
// all.
void Run::setRare(std::optional<QString> Rare::*field, std::optional<QString> value)
{
    if (!m_rare && !value)
        return;
    // Works on a copy, since other runs may share the present set and must not change along with
    // this one.
    Rare made = rare();
    made.*field = std::move(value);
    // Absent while all four are, so that equal runs compare equal.
    if (made.sameAs(Rare())) {
        m_rare.reset();
        return;
    }
    m_rare = share(std::move(made));
}

QExplicitlySharedDataPointer<const Run::Rare> Run::share(Rare&& made)
{
    // One cache for each thread, so searching it and replacing a slot need no lock.
    thread_local RecentSets<Rare> recent;
    return recent.share(std::move(made));
}

bool Run::sameStyle(const Run& other) const
{
    // The text is not compared. Runs sharing one set are settled by the pointer alone, as are two
    // plain runs; only distinct sets are compared by value. A run with a set never matches one
    // without, which is right only because a set with all four fields absent is not kept.
    return bold == other.bold && italic == other.italic && underline == other.underline
        && strike == other.strike
        && (m_rare == other.m_rare || (m_rare && other.m_rare && m_rare->sameAs(*other.m_rare)));
}

// MARK: RunList

RunList::Spill RunList::s_single;

// The list has three forms: m_spill null means empty, single() means one run held in m_first, and
// any other pointer is a heap block owned by this list alone. Code that changes m_spill must keep
// m_first in step with it.
RunList::RunList(std::initializer_list<Run> runs)
{
    reserve(qsizetype(runs.size()));
    for (const Run& run : runs)
        append(run);
}

RunList::RunList(const QList<Run>& runs)
{
    reserve(runs.size());
    for (const Run& run : runs)
        append(run);
}

RunList::RunList(QList<Run>&& runs)
{
    reserve(runs.size());
    // Iterating by mutable reference detaches the list if it is shared, so moving the runs out
    // does not disturb another holder.
    for (Run& run : runs)
        append(std::move(run));
    runs.clear();
}

RunList::RunList(const RunList& other)
{
    const qsizetype count = other.size();
    if (count > 1) {
        m_spill = allocate(count);
        std::uninitialized_copy_n(other.data(), count, m_spill->runs());
        // The size says how many runs are constructed, and release destroys exactly that many, so
        // it is set only once the copies exist.
        m_spill->size = count;
    } else if (count == 1) {
        m_first = other.first();
        m_spill = single();
    }
}

// A null m_spill is what makes the source empty; whatever remains in its m_first no longer counts.
RunList::RunList(RunList&& other) noexcept
    : m_first(std::move(other.m_first))
    , m_spill(std::exchange(other.m_spill, nullptr))
{
}

RunList& RunList::operator=(const RunList& other)
{
    // The copy is finished before this list is touched, so a failed allocation leaves the old
    // contents in place.
    if (this != &other)
        *this = RunList(other);
    return *this;
}

RunList& RunList::operator=(RunList&& other) noexcept
{
    if (this != &other) {
        // Must come before m_spill is overwritten, or the block held until now would leak.
        clear();
        m_first = std::move(other.m_first);
        m_spill = std::exchange(other.m_spill, nullptr);
    }
    return *this;
}

RunList::~RunList()
{
    // The marker for a single run is a shared static object and must not be freed.
    if (isSpilled())
        release(m_spill);
}

RunList::Spill* RunList::allocate(qsizetype capacity)
{
    // One allocation holds the header and room for the runs. That room is raw memory with size 0,
    // so runs must be constructed in it, not assigned.
    void* block = ::operator new(sizeof(Spill) + std::size_t(capacity) * sizeof(Run));
    return new (block) Spill {0, capacity};
}

void RunList::release(Spill* spill)
{
    // Mirrors allocate: the runs are destroyed by hand and the raw block is given back, as a plain
    // delete would know nothing of the runs.
    std::destroy_n(spill->runs(), spill->size);
    ::operator delete(spill);
}

// Moves the runs, inline or spilled, into a new block. The capacity must be at least size(), since
// nothing here checks it.
void RunList::grow(qsizetype capacity)
{
    const qsizetype count = size();
    Spill* bigger = allocate(capacity);
    std::uninitialized_move_n(data(), count, bigger->runs());
    bigger->size = count;
    // The old runs are moved-from but still constructed: release destroys those in a block, while
    // the inline one is reset to an empty run.
    if (isSpilled())
        release(m_spill);
    else
        m_first = Run();
    m_spill = bigger;
}

// The run arrives by value, so appending one of the list's own runs still works after grow has
// moved them elsewhere.
void RunList::append(Run run)
{
    if (!m_spill) {
        m_first = std::move(run);
        m_spill = single();
        return;
    }
    // The second run moves the list to a block of 2; after that a full block doubles to 4, 8 and
    // so on, which keeps appending cheap on average.
    if (!isSpilled() || m_spill->size == m_spill->capacity)
        grow(std::max<qsizetype>(2 * size(), 2));
    new (m_spill->runs() + m_spill->size) Run(std::move(run));
    ++m_spill->size;
}

// Does nothing harmful on an empty list. A block that was reserved but never filled has size 0,
// which the check below allows for; it is then freed, and its reserved room is lost.
void RunList::removeLast()
{
    if (!isSpilled()) {
        clear();
        return;
    }
    if (m_spill->size > 0)
        std::destroy_at(m_spill->runs() + --m_spill->size);
    // Back to the inline form once one run or none is left.
    if (m_spill->size <= 1) {
        // m_spill is detached first so that append sees an empty list and puts the run in m_first;
        // the block is freed only after its run has been moved out.
        Spill* spill = std::exchange(m_spill, nullptr);
        if (spill->size == 1)
            append(std::move(spill->runs()[0]));
        release(spill);
    }
}

// Gives up the block as well as the runs, so earlier reserved room is gone. Resetting m_first lets
// go of its text and shared set.
void RunList::clear()
{
    if (isSpilled())
        release(m_spill);
    m_spill = nullptr;
    m_first = Run();
}

void RunList::reserve(qsizetype count)
{
    // A single run fits inline, so counts up to 1 need no block. Room is never reduced, and a
    // larger request gets exactly the count asked for.
    if (count > 1 && count > (isSpilled() ? m_spill->capacity : 1))
        grow(count);
}

bool operator==(const RunList& a, const RunList& b)
{
    // Compares the runs alone: an inline list equals a spilled one with the same run, whatever the
    // capacities.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// MARK: Digests

// Ours below hide Qt's for the plain types.
using ::qHash;

namespace {

template <typename T> size_t hashOptional(const std::optional<T>& value, size_t seed) noexcept
{
    // Presence is mixed in before the value, so an absent field and one holding 0 or an empty
    // string feed the hash differently.
    return value ? qHash(*value, qHash(true, seed)) : qHash(false, seed);
}

} // namespace

size_t qHash(const Run& run, size_t seed) noexcept
{
    // One number for the flags and which rare values there are: a long note
    // is tens of thousands of runs, most of them plain.
    const std::optional<QString>* rare[] = {&run.link(), &run.color(), &run.highlight(), &run.typeface()};
    // Bold is bit 0 and a link's presence bit 4, so a bold linked run has flags 17. The presence
    // bits also tell a link from a color with the same text, as only the values present are hashed
    // below.
    uint flags = uint(run.bold) | uint(run.italic) << 1 | uint(run.underline) << 2 | uint(run.strike) << 3;
    for (int i = 0; i < 4; ++i)
        flags |= uint(rare[i]->has_value()) << (4 + i);
    seed = qHash(run.text, qHash(flags, seed));
    for (const std::optional<QString>* value : rare) {
        if (*value)
            seed = qHash(**value, seed);
    }
    return seed;
}

size_t qHash(const Media& media, size_t seed) noexcept
{
    seed = qHashMulti(seed, media.file, int(media.type));
    seed = hashOptional(media.width, seed);
    seed = hashOptional(media.align ? std::optional(int(*media.align)) : std::nullopt, seed);
    seed = hashOptional(media.ratio, seed);
    seed = hashOptional(media.name, seed);
    return hashOptional(media.size, seed);
}

size_t qHash(const Paragraph& paragraph, size_t seed) noexcept
{
    // An absent start is digested as -1. The run count goes in ahead of the runs themselves.
    seed = qHashMulti(seed, int(paragraph.kind), paragraph.checked, paragraph.indent, paragraph.runs.size(),
        paragraph.start.value_or(-1));
    for (const Run& run : paragraph.runs)
        seed = qHash(run, seed);
    return paragraph.media ? qHash(*paragraph.media, qHash(true, seed)) : qHash(false, seed);
}

size_t qHash(const RichDocument& doc, size_t seed) noexcept
{
    // The version is part of the digest, so the same paragraphs under another version give another
    // digest as a rule.
    seed = qHashMulti(seed, doc.version, doc.paragraphs.size());
    for (const Paragraph& paragraph : doc.paragraphs)
        seed = qHash(paragraph, seed);
    return seed;
}

// MARK: Media

Media::Media(QString file, MediaType type, std::optional<double> width, std::optional<MediaAlign> align,
             std::optional<double> ratio, std::optional<QString> name, std::optional<qint64> size)
    : file(std::move(file)), type(type), width(width), align(align), ratio(ratio), name(std::move(name)),
      size(size)
{
    // A NaN or an infinity has no stored form and no meaning as a size.
    if (this->width && !std::isfinite(*this->width))
        this->width.reset();
    // Zero and negative ratios go too, while a finite width is kept whatever its range; the
    // narrower limits are applied in validated().
    if (this->ratio && !(std::isfinite(*this->ratio) && *this->ratio > 0))
        this->ratio.reset();
}

// Builds a Media from loosely typed values. Only a missing or refused file name fails the whole;
// any other value that does not fit is dropped, and an unknown type becomes file.
std::optional<Media> Media::validated(const std::optional<QString>& file, const std::optional<QString>& type,
                                      std::optional<double> width, const std::optional<QString>& align,
                                      std::optional<double> ratio, const std::optional<QString>& name,
                                      std::optional<double> size)
{
    // The name becomes a path inside the attachment folder, so anything that
    // could leave it or hide there (a separator, ".", "..", a dot file) is refused.
    if (!file || !AttachmentFiles::isSafe(*file))
        return std::nullopt;

    Media media(*file, type ? MediaTypes::fromString(*type).value_or(MediaType::file) : MediaType::file);
    // The width is a fraction below 1, kept to three decimals. Anything under minWidth, negatives
    // included, is raised to it, while 1 or more leaves the width absent.
    if (width && std::isfinite(*width) && *width < 1)
        media.width = std::max(roundTo(*width, 1000), minWidth);
    if (align)
        media.align = MediaAligns::fromString(*align);
    if (ratio && std::isfinite(*ratio) && *ratio > 0) {
        // A ratio too small to survive rounding would be divided by; treat it as unknown.
        const double rounded = roundTo(*ratio, 10000);
        if (rounded > 0)
            media.ratio = rounded;
    }
    if (name && !name->isEmpty()) {
        // Never keep half of a surrogate pair at the cut.
        qsizetype cut = std::min<qsizetype>(name->size(), 255);
        // For a name of 300 units whose unit 254 opens a surrogate pair, the cut moves from 255 to
        // 254 and drops the whole pair.
        if (cut < name->size() && name->at(cut - 1).isHighSurrogate())
            --cut;
        media.name = name->first(cut);
    }
    // Sizes of 2^63 bytes or more have no 64-bit value and are dropped.
    if (size && std::isfinite(*size) && *size >= 0 && *size < 9223372036854775808.0)
        media.size = qint64(std::floor(*size));
    return media;
}

// MARK: Paragraph

Paragraph::Paragraph(BlockKind kind, qint64 indent, bool checked, RunList runs, std::optional<Media> media)
    : kind(kind)
    , checked(checked)
    , indent(indent)
    , runs(std::move(runs))
    , media(std::move(media))
{
    // Runs last, once every field it may reset has been set.
    sanitizeObject();
}

Paragraph Paragraph::rule() { return Paragraph(BlockKind::rule); }

Paragraph Paragraph::attachment(Media media) { return Paragraph(BlockKind::media, 0, false, {}, std::move(media)); }

QString Paragraph::text() const
{
    if (runs.size() == 1)
        return runs.front().text;
    QString out;
    for (const Run& run : runs)
        out += run.text;
    return out;
}

// Makes the fields agree with the kind: a start only on numbered items, media only on media
// blocks, and no runs, indent or check mark on media and rules. Applying it twice changes nothing
// more.
void Paragraph::sanitizeObject()
{
    if (kind != BlockKind::number)
        start.reset();
    if (kind == BlockKind::media) {
        if (media) {
            runs.clear();
            indent = 0;
            checked = false;
            return;
        }
        // A media block without its media becomes body text and keeps its runs and indent, so no
        // text is lost.
        kind = BlockKind::body;
    }
    media.reset();
    if (kind == BlockKind::rule) {
        runs.clear();
        indent = 0;
        checked = false;
    }
}

// MARK: RichDocument

RichDocument::RichDocument(QList<Paragraph> list) : paragraphs(std::move(list))
{
    // A document built from a list has at least one paragraph: an empty list yields a single blank
    // title.
    if (paragraphs.isEmpty())
        paragraphs.append(Paragraph(BlockKind::title));
}

const RichDocument& RichDocument::empty()
{
    // Built once on first use and shared by all callers, so the reference stays valid between
    // calls.
    static const RichDocument document;
    return document;
}

RichDocument RichDocument::raw(qint64 version, QList<Paragraph> paragraphs)
{
    RichDocument document;
    document.version = version;
    // Assigned after construction, so the rule about a blank title does not apply and an empty
    // list stays empty.
    document.paragraphs = std::move(paragraphs);
    return document;
}

QStringList RichDocument::attachmentNames() const
{
    // The list keeps the order of first appearance and the set only finds repeats: a, b, a gives
    // a, b.
    QStringList names;
    QSet<QString> seen;
    for (const Paragraph& p : paragraphs) {
        if (p.kind == BlockKind::media && p.media && !seen.contains(p.media->file)) {
            seen.insert(p.media->file);
            names.append(p.media->file);
        }
    }
    return names;
}

bool RichDocument::hasObjects() const
{
    return std::any_of(paragraphs.begin(), paragraphs.end(),
                       [](const Paragraph& p) { return BlockKinds::isObject(p.kind); });
}

// MARK: HandOrder

double HandOrder::between(std::optional<double> before, std::optional<double> after)
{
    // Between 1 and 2 this gives 1.5. Halving the same gap some fifty times uses up a double's
    // precision, and the midpoint then equals a neighbour; values from renumber are whole steps
    // apart again.
    if (before && after)
        return (*before + *after) * 0.5;
    if (before)
        return *before + 1;
    if (after)
        return *after - 1;
    return 0;
}

QList<double> HandOrder::renumber(qsizetype count)
{
    QList<double> values;
    // A negative count reserves nothing and skips the loop, giving an empty list; 3 gives 1, 2, 3.
    values.reserve(std::max<qsizetype>(count, 0));
    for (qsizetype i = 1; i <= count; ++i)
        values.append(double(i));
    return values;
}

} // namespace velto
