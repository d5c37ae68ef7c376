/*
 * Decides whether a word just typed should be replaced, and by what, without changing any text
 * itself. wordBefore finds the word that ends before a given mark and refuses anything that looks
 * like part of a path, an identifier or code. The word then goes to knownSlip, which looks it up
 * in a fixed table, or to correction, which tries that table first and then considers a list of
 * suggestions. When in doubt each step answers none, which leaves the text as typed. The only
 * state is the table, constant once built.
 */
#include "app/Engine/AutoCorrection.h"

#include <QHash>

#include <algorithm>

namespace velto::AutoCorrection {

namespace {

bool isWordCharacter(QChar c)
{
    // Apostrophes count so that "don't" is taken whole and not as a bare "t"; isLowerCaseWord then
    // turns it down.
    return c.isLetter() || c.isMark() || c == u'\'' || c == QChar(0x2019);
}

// Letters only, none of them a capital.
bool isLowerCaseWord(QStringView word)
{
    // The emptiness test is needed because all_of is true of an empty range. Letters of scripts
    // without case pass.
    return !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) {
        return (c.isLetter() || c.isMark()) && !c.isUpper() && !c.isTitleCase();
    });
}

// A letter added, dropped, changed, or two neighbours swapped.
bool oneEditApart(QStringView a, QStringView b)
{
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    if (std::abs(n - m) > 1 || a == b)
        return false;
    // After the loop, i is the first place where the two differ, or the end of the shorter one.
    // For "teh" and "the" it is 1: the rests "h" and "e" differ, but the crossed letters match and
    // nothing follows, so they are one edit apart.
    qsizetype i = 0;
    while (i < n && i < m && a[i] == b[i])
        ++i;
    if (n == m) {
        if (a.sliced(i + 1) == b.sliced(i + 1))
            return true;
        return i + 1 < n && a[i] == b[i + 1] && a[i + 1] == b[i] && a.sliced(i + 2) == b.sliced(i + 2);
    }
    // The longer word skips one character at i and the rests must agree. Lengths differ by exactly
    // one here, so i + 1 never passes the longer word's end.
    return n > m ? a.sliced(i + 1) == b.sliced(i) : a.sliced(i) == b.sliced(i + 1);
}

// Exactly two neighbouring letters swapped.
bool swapped(QStringView a, QStringView b)
{
    if (a.size() != b.size() || a == b)
        return false;
    qsizetype i = 0;
    // Needs no bound: equal lengths and unequal text, checked above, guarantee a difference before
    // the end.
    while (a[i] == b[i])
        ++i;
    return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.sliced(i + 2) == b.sliced(i + 2);
}

// Common misspellings whose word is beyond doubt; none of them is a word,
// a name or an abbreviation in its own right.
const QHash<QString, QString>& slips()
{
    // Built on the first call and shared from then on. Keys must be lower case, as knownSlip
    // lowers the word before looking it up.
    static const QHash<QString, QString> table = [] {
        static constexpr std::pair<const char16_t*, const char16_t*> pairs[] = {
            {u"teh", u"the"},
            {u"hte", u"the"},
            {u"adn", u"and"},
            {u"taht", u"that"},
            {u"thta", u"that"},
            {u"htat", u"that"},
            {u"waht", u"what"},
            {u"wiht", u"with"},
            {u"whith", u"with"},
            {u"jsut", u"just"},
            {u"wrold", u"world"},
            {u"thier", u"their"},
            {u"recieve", u"receive"},
            {u"reciept", u"receipt"},
            {u"beleive", u"believe"},
            {u"acheive", u"achieve"},
            {u"wierd", u"weird"},
            {u"freind", u"friend"},
            {u"seperate", u"separate"},
            {u"definately", u"definitely"},
            {u"occured", u"occurred"},
            {u"occurence", u"occurrence"},
            {u"untill", u"until"},
            {u"goverment", u"government"},
            {u"enviroment", u"environment"},
            {u"accomodate", u"accommodate"},
            {u"adress", u"address"},
            {u"arguement", u"argument"},
            {u"begining", u"beginning"},
            {u"comming", u"coming"},
            {u"commited", u"committed"},
            {u"concious", u"conscious"},
            {u"existance", u"existence"},
            {u"foward", u"forward"},
            {u"happend", u"happened"},
            {u"independant", u"independent"},
            {u"knowlege", u"knowledge"},
            {u"neccessary", u"necessary"},
            {u"noticable", u"noticeable"},
            {u"occassion", u"occasion"},
            {u"persistant", u"persistent"},
            {u"posession", u"possession"},
            {u"prefered", u"preferred"},
            {u"recomend", u"recommend"},
            {u"refered", u"referred"},
            {u"relevent", u"relevant"},
            {u"succesful", u"successful"},
            {u"suprise", u"surprise"},
            {u"tommorow", u"tomorrow"},
            {u"tomorow", u"tomorrow"},
            {u"truely", u"truly"},
            {u"wich", u"which"},
            {u"writting", u"writing"},
            {u"yuo", u"you"},
            {u"wnat", u"want"},
            {u"liek", u"like"},
            {u"mkae", u"make"},
            {u"peopel", u"people"},
            {u"goign", u"going"},
            {u"agian", u"again"},
            {u"aslo", u"also"},
            {u"probelm", u"problem"},
            {u"tihs", u"this"},
            {u"smae", u"same"},
        };
        QHash<QString, QString> out;
        for (const auto& [typed, meant] : pairs)
            out.insert(QString::fromUtf16(typed), QString::fromUtf16(meant));
        return out;
    }();
    return table;
}

// Marks that join a word to what comes before it: a path, an address, a
// variable, an option, a tag.
bool joinsBefore(QChar c)
{
    return c.isLetterOrNumber() || QStringView(u"._@/\\:-#$%&~+=*^|<>").contains(c);
}

} // namespace

std::optional<TextRange> wordBefore(QStringView paragraph, qsizetype end)
{
    // A word with no character after it yet is not judged.
    if (end <= 0 || end >= paragraph.size())
        return std::nullopt;
    // The word may go on past these: it is judged at the next space.
    const QChar mark = paragraph[end];
    if (QStringView(u".:/\\-_@").contains(mark))
        return std::nullopt;
    if (mark.isSpace()) {
        // Takes back the marks that were put off above, now that a space has settled them. In "saw
        // teh. " with end at 8, the full stop is stepped over, end becomes 7 and the result starts
        // at 4 with length 3.
        while (end > 0 && (paragraph[end - 1] == u'.' || paragraph[end - 1] == u':'))
            --end;
    }
    qsizetype start = end;
    while (start > 0 && isWordCharacter(paragraph[start - 1]))
        --start;
    // Drops an opening quote, so that 'teh is judged as teh.
    while (start < end && !paragraph[start].isLetter())
        ++start;
    if (start == end || (start > 0 && joinsBefore(paragraph[start - 1])))
        return std::nullopt;
    // Between backticks it is code, which stays as typed.
    if (paragraph.first(start).count(u'`') % 2 != 0)
        return std::nullopt;
    return TextRange {start, end - start};
}

std::optional<QString> knownSlip(QStringView word)
{
    if (word.isEmpty())
        return std::nullopt;
    const bool capital = word.front().isUpper();
    // Only the first letter may be a capital: "Teh" passes, "TEH" does not, and neither does a
    // lone capital, whose rest is empty.
    if (!isLowerCaseWord(capital ? word.sliced(1) : word))
        return std::nullopt;
    const auto found = slips().constFind(word.toString().toLower());
    if (found == slips().cend())
        return std::nullopt;
    // Gives the capital back: "Teh" is found as "teh" and answered as "The".
    return capital ? found->front().toUpper() + found->sliced(1) : *found;
}

std::optional<QString> correction(QStringView word, const QStringList& suggestions)
{
    if (const std::optional<QString> slip = knownSlip(word))
        return slip;
    // Unlike the table, a guess from suggestions is never made for a capitalised word, nor for one
    // shorter than minimumSwapped.
    if (suggestions.isEmpty() || word.size() < minimumSwapped || !isLowerCaseWord(word))
        return std::nullopt;
    const QString& best = suggestions.front();
    if (!isLowerCaseWord(best) || !swapped(word, best))
        return std::nullopt;
    // Another word as near makes the guess no better than a coin toss.
    for (qsizetype i = 1; i < suggestions.size(); ++i) {
        // With "fomr" and the suggestions "form" and "for", the first is a swap but the second is
        // one dropped letter away, so neither is chosen.
        if (oneEditApart(word, suggestions[i]))
            return std::nullopt;
    }
    return best;
}

} // namespace velto::AutoCorrection
