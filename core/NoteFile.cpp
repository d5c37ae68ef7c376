#include "core/Attachments.h"
#include "core/NoteMarkdown.h"

#include "platform/TextClasses.h"
#include "platform/Utf.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>

// The note file: a strict front matter on writing, a tolerant subset of YAML on
// reading, and the Markdown body after it.

namespace velto {

NoteFile::NoteFile(QString id, std::optional<QString> folder, bool pinned, double created, double modified,
    std::optional<double> deleted, std::optional<double> order, RichDocument doc)
    : id(std::move(id))
    , folder(std::move(folder))
    , pinned(pinned)
    , created(created)
    , modified(modified)
    , deleted(deleted)
    , order(order)
    , doc(std::move(doc))
{
}

} // namespace velto

namespace velto::NoteMarkdown {

namespace {

bool isKeyCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'
        || u == u'-';
}

using TextClasses::isSpaceOrTab;

bool isKey(QStringView key)
{
    return !key.isEmpty() && std::all_of(key.begin(), key.end(), isKeyCharacter);
}

qsizetype keyLength(QStringView line)
{
    qsizetype n = 0;
    while (n < line.size() && isKeyCharacter(line[n]))
        ++n;
    return n;
}

qsizetype skipSpacesAndTabs(QStringView line, qsizetype from)
{
    while (from < line.size() && isSpaceOrTab(line[from]))
        ++from;
    return from;
}

QStringView trimmedEnd(QStringView line)
{
    qsizetype end = line.size();
    while (end > 0 && isSpaceOrTab(line[end - 1]))
        --end;
    return line.first(end);
}

bool isDelimiter(QStringView line, bool closing)
{
    const QStringView t = trimmedEnd(line);
    return t == u"---" || (closing && t == u"...");
}

bool looksLikeKey(QStringView line)
{
    const qsizetype key = keyLength(line);
    if (key == 0)
        return false;
    const qsizetype colon = skipSpacesAndTabs(line, key);
    if (colon >= line.size() || line[colon] != u':')
        return false;
    return colon + 1 == line.size() || isSpaceOrTab(line[colon + 1]);
}

bool mayStandInBlock(QStringView line)
{
    if (isJSBlank(line))
        return true;
    const QChar first = line[0];
    if (isSpaceOrTab(first) || first == u'#')
        return true;
    if (line.size() >= 2 && first == u'-' && line[1] == u' ')
        return true;
    return looksLikeKey(line);
}

struct KeyValue {
    QString key;
    QString value;
};

std::optional<KeyValue> keyValue(QStringView line)
{
    const qsizetype key = keyLength(line);
    if (key == 0)
        return std::nullopt;
    const qsizetype colon = skipSpacesAndTabs(line, key);
    if (colon >= line.size() || line[colon] != u':')
        return std::nullopt;
    const QStringView raw = line.sliced(skipSpacesAndTabs(line, colon + 1));
    if (raw.contains(QChar(0x2028)) || raw.contains(QChar(0x2029)) || isJSBlank(raw))
        return std::nullopt;
    return KeyValue {line.first(key).toString(), parseScalar(raw)};
}

bool isPinnedValue(QStringView value)
{
    const QString v = jsTrim(value).toString().toLower();
    return v == u"true" || v == u"yes" || v == u"on" || v == u"1";
}

std::optional<double> dateField(const Fields& fields, const QString& key)
{
    const auto it = fields.constFind(key);
    return it == fields.cend() ? std::nullopt : parseDate(*it);
}

bool endsWithMd(QStringView name)
{
    return name.endsWith(u".md", Qt::CaseInsensitive);
}

} // namespace

bool isKnownField(QStringView key)
{
    static constexpr QStringView known[]
        = {u"created", u"deleted", u"folder", u"format", u"id", u"modified", u"order", u"pinned"};
    return std::find(std::begin(known), std::end(known), key) != std::end(known);
}

// MARK: Writing

QString formatFrontMatter(const Fields& fields)
{
    // QMap orders QString keys by their UTF-16 code units, which is the order written.
    QString out = QStringLiteral("---\n");
    if (fields.isEmpty())
        out += u'\n';
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        out += it.key() + QStringLiteral(": ") + formatScalar(it.value()) + u'\n';
    out += QStringLiteral("---\n");
    return out;
}

QString serialize(const NoteFile& file, const Fields& extra, WrittenLines* lines)
{
    Fields fields;
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
        if (isKey(it.key()) && !isKnownField(it.key()))
            fields.insert(it.key(), it.value());
    }
    fields.insert(QStringLiteral("created"), isoString(file.created));
    fields.insert(QStringLiteral("format"), QString::number(format));
    fields.insert(QStringLiteral("id"), file.id);
    fields.insert(QStringLiteral("modified"), isoString(file.modified));
    if (file.deleted)
        fields.insert(QStringLiteral("deleted"), isoString(*file.deleted));
    if (file.folder && !file.folder->isEmpty())
        fields.insert(QStringLiteral("folder"), *file.folder);
    if (file.order && std::isfinite(*file.order))
        fields.insert(QStringLiteral("order"), jsNumber(*file.order));
    if (file.pinned)
        fields.insert(QStringLiteral("pinned"), QStringLiteral("true"));
    return formatFrontMatter(fields) + markdown(file.doc, file.id, lines);
}

// MARK: Reading

namespace {

struct Split {
    std::optional<Fields> fields;
    // Where the body starts in the normalised text.
    qsizetype bodyStart = 0;
};

Split split(const QString& whole)
{
    // Lines are looked at only up to the closing delimiter; the body is cut off whole.
    QList<QStringView> block;
    for (qsizetype start = 0;;) {
        const qsizetype lf = whole.indexOf(u'\n', start);
        const QStringView line = QStringView(whole).sliced(start, (lf < 0 ? whole.size() : lf) - start);
        if (start == 0) {
            if (lf < 0 || !isDelimiter(line, false))
                return {};
        } else if (isDelimiter(line, true)) {
            Fields fields;
            for (const QStringView blockLine : block) {
                if (auto field = keyValue(blockLine))
                    fields.insert(field->key, field->value);
            }
            return {std::move(fields), lf < 0 ? whole.size() : lf + 1};
        } else if (mayStandInBlock(line)) {
            block.append(line);
        } else {
            return {};
        }
        if (lf < 0)
            return {};
        start = lf + 1;
    }
}

// The text as `normalized` makes it, in its own buffer: a text just decoded is
// not copied again, which at a few megabytes costs as much as reading it.
QString normalizedText(QString text)
{
    const bool mark = text.startsWith(QChar(0xFEFF));
    qsizetype cr = text.indexOf(u'\r');
    if (!mark && cr < 0)
        return text;
    if (cr < 0) {
        text.remove(0, 1);
        return text;
    }
    char16_t* units = reinterpret_cast<char16_t*>(text.data());
    const qsizetype size = text.size();
    qsizetype to = 0;
    for (qsizetype from = mark ? 1 : 0; from < size;) {
        const qsizetype end = cr < 0 ? size : cr;
        std::copy(units + from, units + end, units + to);
        to += end - from;
        if (cr < 0)
            break;
        units[to++] = u'\n';
        from = cr + 1 < size && units[cr + 1] == u'\n' ? cr + 2 : cr + 1;
        cr = text.indexOf(u'\r', from);
    }
    text.truncate(to);
    return text;
}

std::optional<NoteFile> parseNormalized(const QString& whole, QStringView fileName, double fallbackDate);

// An object character or "&#" anywhere. The searches for one unit are the
// library's vectorised ones (a loop over both tests does not vectorise), and
// an "&" is rare enough to look at each.
bool mayNeedCanonicalForm(QStringView body)
{
    if (body.contains(QChar(0xFFFC)))
        return true;
    for (qsizetype at = body.indexOf(u'&'); at >= 0; at = body.indexOf(u'&', at + 1)) {
        if (at + 1 < body.size() && body[at + 1] == u'#')
            return true;
    }
    return false;
}

} // namespace

FrontMatter splitFrontMatter(QStringView text)
{
    const QString whole = normalized(text);
    Split parts = split(whole);
    return {std::move(parts.fields), parts.bodyStart == 0 ? whole : whole.sliced(parts.bodyStart)};
}

std::optional<int> versionNumber(QStringView value)
{
    // A quoted value keeps its spaces; "' 2 '" still declares format 2.
    value = jsTrim(value);
    if (value.isEmpty())
        return std::nullopt;
    for (const QChar c : value) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    qsizetype start = 0;
    while (start < value.size() && value[start] == u'0')
        ++start;
    const QStringView digits = value.sliced(start);
    if (digits.size() > 6)
        return 1'000'000;
    int number = 0;
    for (const QChar c : digits)
        number = number * 10 + (c.unicode() - u'0');
    return number;
}

int formatVersion(QStringView text)
{
    const FrontMatter split = splitFrontMatter(text);
    if (!split.fields)
        return format;
    const auto it = split.fields->constFind(QStringLiteral("format"));
    if (it == split.fields->cend())
        return format;
    return versionNumber(*it).value_or(format);
}

Fields unknownFields(QStringView text)
{
    Fields fields = splitFrontMatter(text).fields.value_or(Fields {});
    fields.removeIf([](const auto& it) { return isKnownField(it.key()); });
    return fields;
}

QString body(QStringView text)
{
    return Utf::repaired(splitFrontMatter(text).body);
}

std::optional<NoteFile> parse(QStringView text, QStringView fileName, double fallbackDate)
{
    return parseNormalized(normalized(text), fileName, fallbackDate);
}

namespace {

std::optional<NoteFile> parseNormalized(const QString& whole, QStringView fileName, double fallbackDate)
{
    const Split parts = split(whole);
    const Fields fields = parts.fields.value_or(Fields {});
    const auto value = [&fields](const char16_t* key) { return fields.value(QString::fromUtf16(key)); };
    const auto has = [&fields](const char16_t* key) { return fields.contains(QString::fromUtf16(key)); };

    if (has(u"format") && versionNumber(value(u"format")).value_or(0) > format)
        return std::nullopt;

    const std::optional<double> createdField = dateField(fields, QStringLiteral("created"));
    const std::optional<double> modifiedField = dateField(fields, QStringLiteral("modified"));
    const double created = createdField.value_or(modifiedField.value_or(fallbackDate));
    const double modified = modifiedField.value_or(created);

    std::optional<double> order;
    if (has(u"order")) {
        order = jsNumber(jsTrim(value(u"order")));
        if (order && !std::isfinite(*order))
            order.reset();
    }
    std::optional<QString> folder;
    if (!value(u"folder").isEmpty())
        folder = value(u"folder");

    const QStringView body = QStringView(whole).sliced(parts.bodyStart);
    RichDocument doc(readBody(body));
    // The body reader's paragraphs are canonical already, but for object
    // characters and numeric references, which may stand for one or for a
    // line break in a link; only a body with either is brought to the form.
    if (mayNeedCanonicalForm(body))
        doc = canonical(std::move(doc));
    return NoteFile(idFromFileName(fileName), std::move(folder), isPinnedValue(value(u"pinned")), created,
        modified, dateField(fields, QStringLiteral("deleted")), order, std::move(doc));
}

} // namespace

qint64 readingCost(QByteArrayView bytes)
{
    // Measured peaks of a sync taking a note file in (NoteFileMemoryBench),
    // with room to spare: about eight bytes for each of its own, and 150 for
    // each paragraph and each styled run beyond. Blank lines part paragraphs
    // and make none; brackets make a run only when they close, and are
    // counted as though each did.
    constexpr qint64 perByte = 9;
    constexpr qint64 perLine = 170;
    constexpr qint64 perMark = 100;
    qint64 lines = 0;
    qint64 marks = 0;
    char last = '\n';
    for (const char c : bytes) {
        switch (c) {
        case '\n':
            lines += last != '\n';
            break;
        case '`':
        case '*':
        case '_':
        case '~':
        case '=':
        case '[':
        case '<':
            ++marks;
            break;
        default:
            break;
        }
        last = c;
    }
    lines += last != '\n';
    return perByte * bytes.size() + perLine * lines + perMark * marks;
}

bool readsWithinBound(QByteArrayView bytes)
{
    return readingCost(bytes) <= std::max<qint64>(10 * bytes.size(), readingFloor);
}

bool beginsAsNoteFile(QByteArrayView head)
{
    // Written as serialize() writes it: no byte-order mark, no carriage returns.
    if (!head.startsWith("---\n"))
        return false;
    const std::optional<Fields> fields = split(text(head)).fields;
    if (!fields)
        return false;
    const auto value = [&](const char16_t* key) { return fields->value(QString::fromUtf16(key)); };
    return versionNumber(value(u"format")) && !value(u"id").isEmpty() && parseDate(value(u"created"))
        && parseDate(value(u"modified"));
}

QString text(QByteArrayView fromData)
{
    // Keep a leading mark as U+FEFF so the text is what the bytes say; normalizing drops it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(fromData);
}

std::optional<NoteFile> parse(QByteArrayView data, QStringView fileName, double fallbackDate)
{
    return parseNormalized(normalizedText(text(data)), fileName, fallbackDate);
}

// MARK: File names

std::optional<QString> fileName(QStringView id)
{
    if (!AttachmentFiles::isSafe(id))
        return std::nullopt;
    return id.toString() + u'.' + fileExtension.toString();
}

std::optional<QString> cloudPlaceholder(QStringView id)
{
    if (!AttachmentFiles::isSafe(id))
        return std::nullopt;
    return QString(u'.') + id.toString() + u'.' + fileExtension.toString() + QStringLiteral(".icloud");
}

bool isNoteFileName(QStringView name)
{
    return name.size() > 3 && endsWithMd(name) && !name.startsWith(u'.');
}

QString idFromFileName(QStringView name)
{
    return (endsWithMd(name) ? name.chopped(3) : name).toString();
}

std::optional<QString> idFromCloudPlaceholder(QStringView name)
{
    static constexpr QStringView suffix = u".md.icloud";
    if (!name.startsWith(u'.') || !name.endsWith(suffix, Qt::CaseInsensitive) || name.size() <= 11)
        return std::nullopt;
    const QStringView id = name.sliced(1, name.size() - 1 - suffix.size());
    if (!AttachmentFiles::isSafe(id))
        return std::nullopt;
    return id.toString();
}

} // namespace velto::NoteMarkdown
