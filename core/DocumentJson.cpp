#include "core/DocumentJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/JsonReader.h"

namespace velto {

namespace {

using namespace Qt::StringLiterals;

using Type = JsonReader::Type;

// Optional fields: absent or null is the default; any other wrong type fails
// the whole document.
bool readFlag(JsonReader& in, bool& flag)
{
    switch (in.peek()) {
    case Type::null: flag = false; return in.readNull();
    case Type::boolean: flag = *in.readBool(); return true;
    default: return false;
    }
}

bool readOptionalText(JsonReader& in, std::optional<QString>& text)
{
    switch (in.peek()) {
    case Type::null: text.reset(); return in.readNull();
    case Type::string: text = in.readString(); return text.has_value();
    default: return false;
    }
}

// Media fields are loose: a value of the wrong type counts as absent.
void readLooseText(JsonReader& in, std::optional<QString>& text)
{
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
        number = read ? std::optional<double>(read->value) : std::nullopt;
    } else {
        number.reset();
        in.skipValue();
    }
}

bool readRunFrom(JsonReader& in, Run& run)
{
    if (in.peek() != Type::object || !in.beginObject())
        return false;
    bool hasText = false;
    while (const auto key = in.nextKey()) {
        bool ok = true;
        if (*key == "t") {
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
            ok = readOptionalText(in, run.link);
        } else if (*key == "f") {
            ok = readOptionalText(in, run.color);
        } else if (*key == "h") {
            ok = readOptionalText(in, run.highlight);
        } else if (*key == "y") {
            ok = readOptionalText(in, run.typeface);
        } else {
            ok = in.skipValue();
        }
        if (!ok)
            return false;
    }
    return !in.failed() && hasText;
}

struct LooseMedia {
    std::optional<QString> file, type, align, name;
    std::optional<double> width, ratio, size;
};

bool readParagraphFrom(JsonReader& in, Paragraph& paragraph)
{
    if (in.peek() != Type::object || !in.beginObject())
        return false;
    LooseMedia media;
    while (const auto key = in.nextKey()) {
        bool ok = true;
        if (*key == "k") {
            // An unknown or malformed kind is a body paragraph, never a failure.
            std::optional<QString> name;
            readLooseText(in, name);
            paragraph.kind = name ? BlockKinds::fromString(*name).value_or(BlockKind::body) : BlockKind::body;
        } else if (*key == "n") {
            if (in.peek() == Type::null) {
                paragraph.indent = 0;
                ok = in.readNull();
            } else {
                const auto number = in.peek() == Type::number ? in.readNumber() : std::nullopt;
                ok = number && number->integer;
                if (ok)
                    paragraph.indent = *number->integer;
            }
        } else if (*key == "c") {
            ok = readFlag(in, paragraph.checked);
        } else if (*key == "r") {
            paragraph.runs.clear();
            if (in.peek() == Type::null) {
                ok = in.readNull();
            } else if (in.peek() == Type::array && in.beginArray()) {
                while (ok && in.nextElement()) {
                    Run run;
                    ok = readRunFrom(in, run);
                    paragraph.runs.append(std::move(run));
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
        if (!ok || in.failed())
            return false;
    }
    if (in.failed())
        return false;
    if (paragraph.kind == BlockKind::media) {
        paragraph.media = Media::validated(media.file, media.type, media.width, media.align, media.ratio,
                                           media.name, media.size);
    }
    paragraph.sanitizeObject();
    return true;
}

std::optional<RichDocument> readDocumentFrom(JsonReader& in)
{
    if (in.peek() != Type::object || !in.beginObject())
        return std::nullopt;
    std::optional<qint64> version;
    std::optional<QList<Paragraph>> paragraphs;
    while (const auto key = in.nextKey()) {
        bool ok = true;
        if (*key == "v") {
            const auto number = in.peek() == Type::number ? in.readNumber() : std::nullopt;
            version = number ? number->integer : std::nullopt;
            ok = version.has_value();
        } else if (*key == "p") {
            ok = in.peek() == Type::array && in.beginArray();
            paragraphs.emplace();
            while (ok && in.nextElement()) {
                Paragraph paragraph;
                ok = readParagraphFrom(in, paragraph);
                paragraphs->append(std::move(paragraph));
            }
        } else {
            ok = in.skipValue();
        }
        if (!ok || in.failed())
            return std::nullopt;
    }
    if (in.failed() || !version || !paragraphs)
        return std::nullopt;
    return RichDocument::raw(*version, std::move(*paragraphs));
}

template <typename T>
std::optional<T> readWhole(const QJsonValue& value, bool (*read)(JsonReader&, T&))
{
    const QByteArray bytes = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    JsonReader in(bytes);
    T result;
    if (!in.beginArray() || !in.nextElement() || !read(in, result) || in.nextElement() || !in.finish())
        return std::nullopt;
    return result;
}

bool readDocumentInto(JsonReader& in, RichDocument& document)
{
    auto read = readDocumentFrom(in);
    if (read)
        document = std::move(*read);
    return read.has_value();
}

void writeOptionalText(JsonWriter& out, QLatin1StringView key, const std::optional<QString>& text)
{
    if (text) {
        out.key(key);
        out.value(QStringView(*text));
    }
}

void writeFlag(JsonWriter& out, QLatin1StringView key, bool flag)
{
    if (flag) {
        out.key(key);
        out.value(true);
    }
}

void writeMedia(JsonWriter& out, const Media& media)
{
    out.key("a"_L1);
    out.value(QStringView(media.file));
    out.key("m"_L1);
    out.value(QStringView(MediaTypes::toString(media.type)));
    if (media.width) {
        out.key("w"_L1);
        out.value(*media.width);
    }
    if (media.align) {
        out.key("al"_L1);
        out.value(QStringView(MediaAligns::toString(*media.align)));
    }
    if (media.ratio) {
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
    out.key("t"_L1);
    out.value(QStringView(run.text));
    writeFlag(out, "b"_L1, run.bold);
    writeFlag(out, "i"_L1, run.italic);
    writeFlag(out, "u"_L1, run.underline);
    writeFlag(out, "s"_L1, run.strike);
    writeOptionalText(out, "l"_L1, run.link);
    writeOptionalText(out, "f"_L1, run.color);
    writeOptionalText(out, "h"_L1, run.highlight);
    writeOptionalText(out, "y"_L1, run.typeface);
    out.endObject();
}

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
    return readWhole<Run>(value, readRunFrom);
}

std::optional<Paragraph> readParagraph(const QJsonValue& value)
{
    return readWhole<Paragraph>(value, readParagraphFrom);
}

std::optional<RichDocument> readDocument(const QJsonValue& value)
{
    return readWhole<RichDocument>(value, readDocumentInto);
}

} // namespace DocumentJson

QByteArray RichDocument::encoded() const
{
    JsonWriter out;
    DocumentJson::write(out, *this);
    return out.failed() ? QByteArray() : out.take();
}

RichDocument RichDocument::decode(QByteArrayView json)
{
    JsonReader in(json);
    auto document = readDocumentFrom(in);
    if (!document || !in.finish())
        return empty();
    return std::move(*document);
}

} // namespace velto
