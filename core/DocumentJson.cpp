/*
 * Turns runs, paragraphs and documents into JSON with short keys and back, and checks stored JSON
 * against a document already in memory. Reading goes down in three steps that move one JsonReader
 * forward: readDocumentFrom takes the outer object, readParagraphFrom each element of "p", and
 * readRunFrom each element of "r". Finished paragraphs go to a sink that collects them
 * (ParagraphList), compares them and keeps what differs (ParagraphCheck), or stops at the first
 * mismatch (SameCheck). The public readers then need finish() to succeed as well. The writers
 * leave out fields at their default and the readers put those defaults back, so both sides must
 * change together.
 */
#include "core/DocumentJson.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/JsonReader.h"

#include <cmath>

namespace velto {

namespace {

using namespace Qt::StringLiterals;

using Type = JsonReader::Type;

// Optional fields: absent or null is the default; any other wrong type fails
// the whole document.
bool readFlag(JsonReader& in, bool& flag)
{
    // False means the field is malformed. On the default path the value is still unread, which is
    // the state dropField expects when it skips it.
    switch (in.peek()) {
    case Type::null: flag = false; return in.readNull();
    case Type::boolean: {
        // A damaged literal ("tru") peeks as a boolean but reads as nothing.
        const std::optional<bool> value = in.readBool();
        flag = value.value_or(false);
        return value.has_value();
    }
    default: return false;
    }
}

// The setter comes in as a member pointer because link, colour, highlight and typeface sit behind
// Run's shared pointer and can't be bound by reference as the flags are. Null clears the field; a
// string that fails to read also clears it, but returns false.
bool readOptionalText(JsonReader& in, Run& run, void (Run::*set)(std::optional<QString>))
{
    switch (in.peek()) {
    case Type::null:
        (run.*set)(std::nullopt);
        return in.readNull();
    case Type::string: {
        std::optional<QString> text = in.readString();
        const bool read = text.has_value();
        (run.*set)(std::move(text));
        return read;
    }
    default: return false;
    }
}

// Media fields are loose: a value of the wrong type counts as absent.
void readLooseText(JsonReader& in, std::optional<QString>& text)
{
    // The wrong type is still skipped, so the reader stands at the next key afterwards. Nothing is
    // returned, so readParagraphFrom looks at in.failed() after each key to catch broken JSON.
    if (in.peek() == Type::string) {
        text = in.readString();
    } else {
        text.reset();
        in.skipValue();
    }
}

void readLooseNumber(JsonReader& in, std::optional<double>& number)
{
    if (in.peek() == Type::number) {
        const auto read = in.readNumber();
        // Only the floating-point value is kept, whether or not the number was whole;
        // Media::validated takes width, ratio and size as doubles.
        number = read ? std::optional<double>(read->value) : std::nullopt;
    } else {
        number.reset();
        in.skipValue();
    }
}

// How one run or paragraph read: whole, dropped for a malformed field (the
// rest of the document still reads), or broken JSON that fails it all.
enum class Read { whole, dropped, failed };

// A field that failed to read left its value unread unless the reader failed.
Read dropField(JsonReader& in)
{
    // For {"t":"a","b":5}, readFlag returns false with the 5 unread; skipping it here lets the key
    // loop go on, and the run ends as dropped. Calling this after the value was already consumed
    // would skip whatever comes next instead.
    return !in.failed() && in.skipValue() ? Read::dropped : Read::failed;
}

// Fills `run` field by field, so it may be half filled unless the result is whole. Unknown keys
// are skipped without harm, and a repeated key overwrites the earlier value.
Read readRunFrom(JsonReader& in, Run& run)
{
    if (in.peek() != Type::object)
        return dropField(in);
    if (!in.beginObject())
        return Read::failed;
    bool hasText = false;
    bool malformed = false;
    while (const auto key = in.nextKey()) {
        bool ok = true;
        if (*key == "t") {
            // A value that is not a string is left unread here and skipped below through
            // dropField.
            const auto text = in.peek() == Type::string ? in.readString() : std::nullopt;
            ok = hasText = text.has_value();
            if (text)
                run.text = *text;
        } else if (*key == "b") {
            ok = readFlag(in, run.bold);
        } else if (*key == "i") {
            ok = readFlag(in, run.italic);
        } else if (*key == "u") {
            ok = readFlag(in, run.underline);
        } else if (*key == "s") {
            ok = readFlag(in, run.strike);
        } else if (*key == "l") {
            ok = readOptionalText(in, run, &Run::setLink);
        } else if (*key == "f") {
            ok = readOptionalText(in, run, &Run::setColor);
        } else if (*key == "h") {
            ok = readOptionalText(in, run, &Run::setHighlight);
        } else if (*key == "y") {
            ok = readOptionalText(in, run, &Run::setTypeface);
        } else if (!in.skipValue()) {
            return Read::failed;
        }
        // The loop goes on after a bad field so that the reader reaches the end of this object and
        // the next run can still be read.
        if (!ok) {
            if (dropField(in) == Read::failed)
                return Read::failed;
            malformed = true;
        }
    }
    // nextKey() gives nothing both at the end of the object and on broken JSON; only this check
    // tells them apart.
    if (in.failed())
        return Read::failed;
    // The text is required, but may be empty: {"t":""} is whole, while {"b":true} is dropped.
    return hasText && !malformed ? Read::whole : Read::dropped;
}

// Holds the media fields until the whole object is read, since "k" may come after them and only
// then is it known whether the paragraph is a media one.
struct LooseMedia {
    std::optional<QString> file, type, align, name;
    std::optional<double> width, ratio, size;
};

// `dropped` is set when a run, or the paragraph itself, was left out.
Read readParagraphFrom(JsonReader& in, Paragraph& paragraph, bool& dropped)
{
    if (in.peek() != Type::object)
        return dropField(in);
    if (!in.beginObject())
        return Read::failed;
    LooseMedia media;
    bool malformed = false;
    while (const auto key = in.nextKey()) {
        bool ok = true;
        if (*key == "k") {
            // An unknown or malformed kind is a body paragraph, never a failure.
            std::optional<QString> name;
            readLooseText(in, name);
            paragraph.kind = name ? BlockKinds::fromString(*name).value_or(BlockKind::body) : BlockKind::body;
        } else if (*key == "n") {
            // Null stands for no indent. A bool, string, array or object is malformed and, unlike
            // the loose media fields, costs the paragraph.
            if (in.peek() == Type::null) {
                paragraph.indent = 0;
                ok = in.readNull();
            } else if (in.peek() == Type::number) {
                const auto number = in.readNumber();
                // A number such as 1.5 has been consumed by now, so `malformed` is set directly.
                // Clearing `ok` instead would send it through dropField, which would skip a value
                // that is no longer there.
                if (number && number->integer)
                    paragraph.indent = *number->integer;
                else
                    malformed = true;
            } else {
                ok = false;
            }
        } else if (*key == "c") {
            ok = readFlag(in, paragraph.checked);
        } else if (*key == "st") {
            // Optional and newer than the other keys: anything but a whole number reads as none.
            if (in.peek() == Type::number) {
                const auto number = in.readNumber();
                if (number && number->integer)
                    paragraph.start = *number->integer;
            } else {
                ok = in.skipValue();
            }
        } else if (*key == "r") {
            // A second "r" key replaces the runs of the first rather than adding to them.
            paragraph.runs.clear();
            if (in.peek() == Type::null) {
                ok = in.readNull();
            } else if (in.peek() == Type::array) {
                if (!in.beginArray())
                    return Read::failed;
                while (in.nextElement()) {
                    Run run;
                    const Read read = readRunFrom(in, run);
                    if (read == Read::failed)
                        return Read::failed;
                    // A dropped run doesn't drop its paragraph: the other runs are kept and only
                    // the `dropped` flag records the loss.
                    if (read == Read::whole)
                        paragraph.runs.append(std::move(run));
                    else
                        dropped = true;
                }
            } else {
                ok = false;
            }
        } else if (*key == "a") {
            readLooseText(in, media.file);
        } else if (*key == "m") {
            readLooseText(in, media.type);
        } else if (*key == "al") {
            readLooseText(in, media.align);
        } else if (*key == "nm") {
            readLooseText(in, media.name);
        } else if (*key == "w") {
            readLooseNumber(in, media.width);
        } else if (*key == "ar") {
            readLooseNumber(in, media.ratio);
        } else if (*key == "sz") {
            readLooseNumber(in, media.size);
        } else {
            ok = in.skipValue();
        }
        if (in.failed())
            return Read::failed;
        if (!ok && !malformed) {
            if (dropField(in) == Read::failed)
                return Read::failed;
            malformed = true;
        }
    }
    if (in.failed())
        return Read::failed;
    if (malformed)
        return Read::dropped;
    // For any other kind the collected media fields are ignored. An unusable file name leaves the
    // paragraph without media, and sanitizeObject() then runs last, when kind, runs and media are
    // all known.
    if (paragraph.kind == BlockKind::media) {
        paragraph.media = Media::validated(media.file, media.type, media.width, media.align, media.ratio,
                                           media.name, media.size);
    }
    paragraph.sanitizeObject();
    return Read::whole;
}

// A malformed run or paragraph is left out and the rest is kept, so one bad
// field never empties a note; only broken JSON, or a document without its
// version or paragraph list, fails. Each paragraph read goes to `paragraphs`
// as it is read (begin() starts the list afresh), so a caller that only
// checks them never holds the whole document; gives the version.
template <typename Paragraphs>
std::optional<qint64> readDocumentFrom(JsonReader& in, bool& dropped, Paragraphs& paragraphs)
{
    // Both keys may come in either order, so whether they were present is checked only after the
    // loop.
    if (in.peek() != Type::object || !in.beginObject())
        return std::nullopt;
    std::optional<qint64> version;
    bool listed = false;
    while (const auto key = in.nextKey()) {
        bool ok = true;
        if (*key == "v") {
            // The version must be a whole number. Null, a string or a number with no integer form
            // leaves it empty and fails the whole document, unlike a bad field inside a paragraph.
            const auto number = in.peek() == Type::number ? in.readNumber() : std::nullopt;
            version = number ? number->integer : std::nullopt;
            ok = version.has_value();
        } else if (*key == "p") {
            ok = in.peek() == Type::array && in.beginArray();
            paragraphs.begin();
            listed = true;
            while (ok && in.nextElement()) {
                // A fresh paragraph for each element, so that absent keys get their defaults and
                // not the values of the one before.
                Paragraph paragraph;
                const Read read = readParagraphFrom(in, paragraph, dropped);
                ok = read != Read::failed;
                if (read == Read::whole)
                    paragraphs.take(std::move(paragraph));
                else
                    dropped = true;
                // A check that has its answer reads no further.
                if constexpr (requires { paragraphs.settled; }) {
                    if (paragraphs.settled || dropped)
                        return std::nullopt;
                }
            }
        } else {
            ok = in.skipValue();
        }
        if (!ok || in.failed())
            return std::nullopt;
    }
    if (in.failed() || !version || !listed)
        return std::nullopt;
    return version;
}

// The sink for plain reading. Clearing in begin() means that a repeated "p" key leaves only its
// last list.
struct ParagraphList {
    QList<Paragraph> list;
    void begin() { list.clear(); }
    void take(Paragraph&& paragraph) { list.append(std::move(paragraph)); }
};

// Goes through raw() so that an empty "p" list stays empty, where the public constructor would put
// a title paragraph in it.
std::optional<RichDocument> readDocumentFrom(JsonReader& in, bool& dropped)
{
    ParagraphList paragraphs;
    const std::optional<qint64> version = readDocumentFrom(in, dropped, paragraphs);
    if (!version)
        return std::nullopt;
    return RichDocument::raw(*version, std::move(paragraphs.list));
}

// Compares each paragraph read with the document's, one at a time; from the
// first that differs on, keeps what was read.
struct ParagraphCheck {
    // Held by reference, so the document being compared must outlive the check.
    const QList<Paragraph>& expected;
    qsizetype count = 0;
    bool same = true;
    // Has a value exactly when `same` is false, which is why take() may append to it without
    // testing.
    std::optional<QList<Paragraph>> read;
    void begin()
    {
        count = 0;
        same = true;
        read.reset();
    }
    void take(Paragraph&& paragraph)
    {
        // With A, B, C expected and A, X, C read, A only raises `count`; at X the list starts as
        // the first 1 expected paragraph, [A], and X is added. C is then appended without being
        // compared, giving [A, X, C]. A paragraph past the end of the expected list counts as a
        // difference too.
        if (same && count < expected.size() && expected[count] == paragraph) {
            ++count;
            return;
        }
        if (same) {
            same = false;
            read.emplace(expected.first(count));
        }
        read->append(std::move(paragraph));
        ++count;
    }
};

// Whether each paragraph read is the document's, settled at the first that is not.
struct SameCheck {
    const QList<Paragraph>& expected;
    qsizetype count = 0;
    bool settled = false;
    void begin() { count = 0; }
    void take(Paragraph&& paragraph)
    {
        // One paragraph too many settles the check as well. Too few never does, so readsAs
        // compares the count at the end.
        settled = count >= expected.size() || !(expected[count] == paragraph);
        ++count;
    }
};

// A value read alone: none where it is malformed.
template <typename T>
std::optional<T> readWhole(const QJsonValue& value, bool (*read)(JsonReader&, T&))
{
    // A QJsonDocument can hold only an object or an array, so the value is wrapped in an array of
    // one and read back through the same code as stored text. After the read, the array must have
    // no second element and the input must finish.
    const QByteArray bytes = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    JsonReader in(bytes);
    T result;
    if (!in.beginArray() || !in.nextElement() || !read(in, result) || in.nextElement() || !in.finish())
        return std::nullopt;
    return result;
}

bool readRunInto(JsonReader& in, Run& run)
{
    // Dropped and failed both become false: for a run read alone there is nothing else to keep.
    return readRunFrom(in, run) == Read::whole;
}

bool readDocumentInto(JsonReader& in, RichDocument& document)
{
    // Left-out runs and paragraphs aren't reported on this path; the document still counts as
    // read.
    bool dropped = false;
    auto read = readDocumentFrom(in, dropped);
    if (read)
        document = std::move(*read);
    return read.has_value();
}

void writeOptionalText(JsonWriter& out, QLatin1StringView key, const std::optional<QString>& text)
{
    // Only an absent text is left out. An empty one still gets its key, so the two stay distinct.
    if (text) {
        out.key(key);
        out.value(QStringView(*text));
    }
}

void writeFlag(JsonWriter& out, QLatin1StringView key, bool flag)
{
    // The reader takes an absent flag as false, so false needs no key.
    if (flag) {
        out.key(key);
        out.value(true);
    }
}

// Adds its keys to the paragraph object that is already open, beside "k" and "r", and not to an
// object of its own. The caller must have begun that object and must end it.
void writeMedia(JsonWriter& out, const Media& media)
{
    out.key("a"_L1);
    out.value(QStringView(media.file));
    out.key("m"_L1);
    out.value(QStringView(MediaTypes::toString(media.type)));
    // JSON has no form for a NaN or an infinity; the reader would drop them anyway.
    if (media.width && std::isfinite(*media.width)) {
        out.key("w"_L1);
        out.value(*media.width);
    }
    if (media.align) {
        out.key("al"_L1);
        out.value(QStringView(MediaAligns::toString(*media.align)));
    }
    if (media.ratio && std::isfinite(*media.ratio)) {
        out.key("ar"_L1);
        out.value(*media.ratio);
    }
    writeOptionalText(out, "nm"_L1, media.name);
    if (media.size) {
        out.key("sz"_L1);
        out.value(*media.size);
    }
}

} // namespace

namespace DocumentJson {

void write(JsonWriter& out, const Run& run)
{
    out.beginObject();
    // Written even when empty, because readRunFrom drops a run that has no "t".
    out.key("t"_L1);
    out.value(QStringView(run.text));
    writeFlag(out, "b"_L1, run.bold);
    writeFlag(out, "i"_L1, run.italic);
    writeFlag(out, "u"_L1, run.underline);
    writeFlag(out, "s"_L1, run.strike);
    writeOptionalText(out, "l"_L1, run.link());
    writeOptionalText(out, "f"_L1, run.color());
    writeOptionalText(out, "h"_L1, run.highlight());
    writeOptionalText(out, "y"_L1, run.typeface());
    out.endObject();
}

// A body paragraph with indent 2 and one bold run "Hi" becomes {"n":2,"r":[{"t":"Hi","b":true}]};
// the kind is left out because the reader starts from body.
void write(JsonWriter& out, const Paragraph& paragraph)
{
    out.beginObject();
    if (paragraph.kind != BlockKind::body) {
        out.key("k"_L1);
        out.value(QStringView(BlockKinds::toString(paragraph.kind)));
    }
    if (paragraph.indent != 0) {
        out.key("n"_L1);
        out.value(paragraph.indent);
    }
    writeFlag(out, "c"_L1, paragraph.checked);
    // A start number set on any other kind is not written.
    if (paragraph.start && paragraph.kind == BlockKind::number) {
        out.key("st"_L1);
        out.value(*paragraph.start);
    }
    if (!paragraph.runs.isEmpty()) {
        out.key("r"_L1);
        out.beginArray();
        for (const Run& run : paragraph.runs)
            write(out, run);
        out.endArray();
    }
    if (paragraph.kind == BlockKind::media && paragraph.media)
        writeMedia(out, *paragraph.media);
    out.endObject();
}

void write(JsonWriter& out, const RichDocument& document)
{
    out.beginObject();
    // Both keys are written even for an empty list, as in {"v":1,"p":[]}, since readDocumentFrom
    // fails when either is absent.
    out.key("v"_L1);
    out.value(document.version);
    out.key("p"_L1);
    out.beginArray();
    for (const Paragraph& paragraph : document.paragraphs)
        write(out, paragraph);
    out.endArray();
    out.endObject();
}

std::optional<Run> readRun(const QJsonValue& value)
{
    return readWhole<Run>(value, readRunInto);
}

std::optional<RichDocument> readDocument(const QJsonValue& value)
{
    return readWhole<RichDocument>(value, readDocumentInto);
}

ReadBack readBack(QByteArrayView json, const RichDocument& document)
{
    JsonReader in(json);
    bool dropped = false;
    ParagraphCheck check {document.paragraphs};
    const std::optional<qint64> version = readDocumentFrom(in, dropped, check);
    ReadBack back;
    // The paragraph counts must match too: two paragraphs read against a document of three give
    // neither `whole` nor a document, even if both were equal.
    back.whole = version && in.finish() && !dropped && check.count == document.paragraphs.size();
    back.same = back.whole && check.same && *version == document.version;
    // The result can be whole yet differ in the version alone. ParagraphCheck has then kept
    // nothing, and the given document's own paragraphs serve, having all compared equal.
    if (back.whole && !back.same)
        back.document = RichDocument::raw(*version, check.read ? std::move(*check.read) : document.paragraphs);
    return back;
}

bool readsAs(QByteArrayView json, const RichDocument& document)
{
    JsonReader in(json);
    bool dropped = false;
    SameCheck check {document.paragraphs};
    const std::optional<qint64> version = readDocumentFrom(in, dropped, check);
    // The version comes first because none also means that reading stopped early, with the reader
    // midway through the input. The count catches JSON that matches but ends too soon, such as A,
    // B against A, B, C.
    return version && *version == document.version && in.finish() && !dropped
        && check.count == document.paragraphs.size();
}

std::optional<RichDocument> read(QByteArrayView json, bool* dropped)
{
    JsonReader in(json);
    bool left = false;
    auto document = readDocumentFrom(in, left);
    if (!document || !in.finish())
        return std::nullopt;
    // `dropped` may be null, and is written only on success; after a failure the caller's flag
    // keeps its old value.
    if (dropped)
        *dropped = left;
    return document;
}

} // namespace DocumentJson

QByteArray RichDocument::encoded() const
{
    JsonWriter out;
    DocumentJson::write(out, *this);
    // An empty array means that writing failed; even an empty document encodes to at least its
    // braces and two keys.
    return out.failed() ? QByteArray() : out.take();
}

RichDocument RichDocument::decode(QByteArrayView json)
{
    // Unreadable JSON gives the shared empty document, and left-out parts go unreported. Use
    // DocumentJson::read where a caller must tell these cases from a clean read.
    return DocumentJson::read(json).value_or(empty());
}

namespace {

template <typename T>
QDebug printAsJson(QDebug debug, const char* name, const T& value)
{
    JsonWriter out;
    DocumentJson::write(out, value);
    // Puts the stream's quoting and spacing back on return, so noquote() and nospace() don't carry
    // over to what the caller prints next. A run "Hi" prints as Run({"t":"Hi"}).
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << name << '(' << QString::fromUtf8(out.bytes()) << ')';
    return debug;
}

} // namespace

QDebug operator<<(QDebug debug, const Run& run)
{
    return printAsJson(debug, "Run", run);
}

QDebug operator<<(QDebug debug, const Paragraph& paragraph)
{
    return printAsJson(debug, "Paragraph", paragraph);
}

QDebug operator<<(QDebug debug, const RichDocument& document)
{
    return printAsJson(debug, "RichDocument", document);
}

} // namespace velto
