/*
 * Answers questions about the formatting of a range of attributed text by walking its attribute
 * runs. Runs made only of line breaks have no say, and for isUniform neither do runs of blanks.
 * everywhere puts each run to a caller's test until one fails, while uniform and isUniform share
 * one walk that compares the values of a single key. The remaining functions judge one set of
 * attributes and fit as such tests.
 */
#include "app/Editor/FormatState.h"

#include "core/Codec.h"
#include "platform/TextKeys.h"
#include "platform/Variants.h"

namespace velto::FormatRuns {

namespace {

bool isBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == u'\v' || c == u'\f'
        || c == QChar(0x85);
}

bool onlyBreaks(QStringView text)
{
    return std::all_of(text.begin(), text.end(), isBreak);
}

bool onlyBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return isBreak(c) || c.isSpace(); });
}

TextRange clamped(const AttributedString& text, TextRange range)
{
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, text.length());
    // With start as the lower bound, a negative length gives an empty range. Location 8 and length
    // 10 in a text of 12 give {8, 4}.
    const qsizetype end = std::clamp<qsizetype>(range.location + range.length, start, text.length());
    return {start, end - start};
}

// Walks the runs of `key`, counting those `skip` lets through; false once two disagree.
bool agree(const AttributedString& text, TextRange range, const QString& key, bool (*skip)(QStringView),
    std::optional<QString>* common)
{
    bool counted = false;
    std::optional<QString> first;
    const QString& string = text.string();
    for (const AttributedString::Run& run : text.runs(clamped(text, range))) {
        if (skip(QStringView(string).mid(run.range.location, run.range.length)))
            continue;
        // Compared as optionals, so a run without a string value disagrees with a run that has
        // one.
        const std::optional<QString> value = Variants::stringOf(run.attributes.value(key));
        if (!counted) {
            first = value;
            counted = true;
        } else if (value != first) {
            if (common)
                common->reset();
            return false;
        }
    }
    if (common)
        *common = counted ? first : std::nullopt;
    return true;
}

} // namespace

Everywhere everywhere(
    const AttributedString& text, TextRange range, const std::function<bool(const Attributes&)>& test)
{
    Everywhere out;
    const QString& string = text.string();
    for (const AttributedString::Run& run : text.runs(clamped(text, range))) {
        if (onlyBreaks(QStringView(string).mid(run.range.location, run.range.length)))
            continue;
        // Set before the test, so it also holds when the first run that counts fails.
        out.seen = true;
        if (!test(run.attributes)) {
            out.all = false;
            break;
        }
    }
    return out;
}

std::optional<QString> uniform(const AttributedString& text, TextRange range, const QString& key)
{
    // An empty result can mean that runs disagree, that none counted, or that they agree on having
    // no value.
    std::optional<QString> common;
    agree(text, range, key, onlyBreaks, &common);
    return common;
}

bool isUniform(const AttributedString& text, TextRange range, const QString& key)
{
    // Blank runs are passed over here, so a space in another font does not spoil the match, though
    // it does in uniform.
    return agree(text, range, key, onlyBlank, nullptr);
}

bool isBold(const Attributes& attributes)
{
    return Variants::isTrue(attributes.value(Keys::bold));
}

bool isItalic(const Attributes& attributes)
{
    return Variants::isTrue(attributes.value(Keys::italic));
}

bool isUnderlined(const Attributes& attributes)
{
    // A missing style reads as 0, and every style other than 0 counts as underlined.
    return Variants::intOf(attributes.value(TextKeys::underlineStyle)).value_or(0) != 0;
}

bool isStruck(const Attributes& attributes)
{
    return Variants::intOf(attributes.value(TextKeys::strikethroughStyle)).value_or(0) != 0;
}

bool isLinked(const Attributes& attributes)
{
    return attributes.value(TextKeys::link).isValid();
}

} // namespace velto::FormatRuns
