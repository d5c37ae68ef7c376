/*
 * Answers what formatting a range of attributed text has by walking its attribute runs and folding
 * them into a running answer, ending the walk once further runs cannot change it. everywhere(),
 * uniform() and isUniform() settle one question per walk; summarize() folds five style tests and
 * three string attributes into one. What is counted differs: styles and values pass over runs of
 * line breaks, while isUniform() and typefaceMixed pass over all white space. Nothing is kept
 * between calls.
 */
#include "app/Engine/FormatState.h"

#include "core/Codec.h"
#include "platform/Keys.h"
#include "platform/Variants.h"

#include <QVarLengthArray>

#include <algorithm>
#include <utility>

namespace velto::FormatRuns {

namespace {

bool isBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == u'\v' || c == u'\f'
        || c == QChar(0x85);
}

bool onlyBreaks(QStringView text)
{
    // True for an empty view as well, so an empty run is not counted.
    return std::all_of(text.begin(), text.end(), isBreak);
}

bool onlyBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return isBreak(c) || c.isSpace(); });
}

// A value the counted runs share, until two of them differ.
struct Common {
    bool counted = false;
    bool mixed = false;
    std::optional<QString> value;

    void see(const std::optional<QString>& next)
    {
        // Absence counts as a value: a run without the key followed by one holding "red" is mixed.
        // The value is cleared then, but mixed stays set, so a later run without the key cannot
        // pass for agreement.
        if (!counted) {
            value = next;
            counted = true;
        } else if (next != value) {
            mixed = true;
            value.reset();
        }
    }
};

// Walks the runs of `key`, counting those `skip` lets through; stops once two disagree.
Common agree(const AttributedString& text, TextRange range, const QString& key, bool (*skip)(QStringView))
{
    Common common;
    const QString& string = text.string();
    text.visitRuns(range, [&](TextRange run, const Attributes& attributes) {
        if (!skip(QStringView(string).mid(run.location, run.length)))
            common.see(Variants::stringOf(attributes.value(key)));
        return !common.mixed;
    });
    return common;
}

} // namespace

Everywhere everywhere(
    const AttributedString& text, TextRange range, const std::function<bool(const Attributes&)>& test)
{
    Everywhere out;
    const QString& string = text.string();
    text.visitRuns(range, [&](TextRange run, const Attributes& attributes) {
        if (onlyBreaks(QStringView(string).mid(run.location, run.length)))
            return true;
        out.seen = true;
        out.all = test(attributes);
        // The first failing run ends the walk, so the last result stored in all stands for the
        // whole range.
        return out.all;
    });
    return out;
}

std::optional<QString> uniform(const AttributedString& text, TextRange range, const QString& key)
{
    return agree(text, range, key, onlyBreaks).value;
}

bool isUniform(const AttributedString& text, TextRange range, const QString& key)
{
    // True also when nothing was counted or no run has the key, where uniform() gives none.
    return !agree(text, range, key, onlyBlank).mixed;
}

Summary summarize(const AttributedString& text, TextRange range)
{
    bool (*const tests[])(const Attributes&) = {isBold, isItalic, isUnderlined, isStruck, isLinked};
    Everywhere styles[std::size(tests)];
    Common color;
    Common highlight;
    Common typeface;
    // The typeface again, white space not counted: whether the face is mixed.
    Common face;
    const QString& string = text.string();
    // A long selection holds few sets over many runs (every code span of a
    // note, say), and a set counted once, beside text, adds nothing again.
    QVarLengthArray<Attributes, 8> counted;
    qsizetype oldest = 0;
    text.visitRuns(range, [&](TextRange run, const Attributes& attributes) {
        const QStringView piece = QStringView(string).mid(run.location, run.length);
        if (onlyBreaks(piece) || std::find(counted.cbegin(), counted.cend(), attributes) != counted.cend())
            return true;
        // A blank run is not remembered: it has not fed face, and remembering it would make a
        // later text run with the same attributes be skipped before face saw it.
        if (!onlyBlank(piece)) {
            // The array never grows past its inline 8. The ninth set overwrites slot 0, the tenth
            // slot 1; a set pushed out is merely counted again, which changes no answer.
            if (counted.size() < counted.capacity())
                counted.append(attributes);
            else
                counted[std::exchange(oldest, (oldest + 1) % counted.size())] = attributes;
        }
        bool settled = true;
        for (std::size_t i = 0; i < std::size(tests); ++i) {
            if (styles[i].all) {
                styles[i].seen = true;
                styles[i].all = tests[i](attributes);
                settled = settled && !styles[i].all;
            }
        }
        for (auto [common, key] :
            {std::pair {&color, &Keys::color}, std::pair {&highlight, &Keys::highlight}}) {
            if (!common->mixed)
                common->see(Variants::stringOf(attributes.value(*key)));
            settled = settled && common->mixed;
        }
        if (!typeface.mixed || !face.mixed) {
            const std::optional<QString> value = Variants::stringOf(attributes.value(Keys::typeface));
            if (!typeface.mixed)
                typeface.see(value);
            if (!face.mixed && !onlyBlank(piece))
                face.see(value);
        }
        return !(settled && typeface.mixed && face.mixed);
    });
    Summary out;
    out.bold = styles[0].holds();
    out.italic = styles[1].holds();
    out.underline = styles[2].holds();
    out.strike = styles[3].holds();
    out.link = styles[4].holds();
    out.color = color.value;
    out.highlight = highlight.value;
    // With "a" and "b" in one face and a separate run of one space between them in none, typeface
    // is empty but typefaceMixed stays false.
    out.typeface = typeface.value;
    out.typefaceMixed = face.mixed;
    return out;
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
    // Any non-zero style counts, and a value that yields no integer reads as 0, not underlined.
    return Variants::intOf(attributes.value(Keys::underlineStyle)).value_or(0) != 0;
}

bool isStruck(const Attributes& attributes)
{
    return Variants::intOf(attributes.value(Keys::strikethroughStyle)).value_or(0) != 0;
}

bool isLinked(const Attributes& attributes)
{
    // Presence alone decides; the address is not looked at.
    return attributes.value(Keys::link).isValid();
}

} // namespace velto::FormatRuns
