/*
 * Splits text into paragraphs and words, tells a language from the letters around each word, and
 * asks dictionaries that are read in on first use. A question first goes through readIn, which
 * gives way while a read is underway, and then takes m_lock to look in the cache before the
 * dictionary. The read itself runs outside that lock; the reading states keep other threads off
 * the library meanwhile, and they get no verdict instead of waiting. Words learnt and callbacks
 * left during a read are queued and dealt with when it ends. Long paragraphs are checked slice by
 * slice, with running letter counts giving the language at each word.
 */
#include "app/Editor/SpellChecker.h"

#include "platform/Modules.h"
#include "platform/TextClasses.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace velto {

namespace {

// Entries kept per language; isCorrect empties the whole cache when it reaches this size instead
// of tracking which words are old.
constexpr qsizetype cacheLimit = 50'000;

bool isArabicLetter(char32_t c)
{
    UErrorCode status = U_ZERO_ERROR;
    return c >= 0x600 && u_isalpha(UChar32(c)) && uscript_getScript(UChar32(c), &status) == USCRIPT_ARABIC;
}

enum class Letter { none, arabic, other };

// What a paragraph's language is told by. Most text is Latin, told apart
// without asking ICU about each character.
Letter letterKind(char32_t c)
{
    // Setting bit 0x20 folds capitals onto small letters, so one range test does for both: 'A'
    // (0x41) becomes 0x61, while '[' (0x5B) becomes 0x7B, just past 'z', and counts as no letter.
    if (c < 0x80)
        return (c | 0x20) >= u'a' && (c | 0x20) <= u'z' ? Letter::other : Letter::none;
    if (!u_isalpha(UChar32(c)))
        return Letter::none;
    return isArabicLetter(c) ? Letter::arabic : Letter::other;
}

// The word-break iterator for the calling thread, opened once: opening one
// costs more than checking the few words an edit touched.
UBreakIterator* wordBreaks(QStringView text)
{
    struct Closer {
        void operator()(UBreakIterator* breaks) const { ubrk_close(breaks); }
    };
    // One iterator per thread, so no lock is needed, but each call replaces the text of the last:
    // a thread must finish one walk before it starts another. After a failed open the pointer is
    // null again, and the next call retries.
    thread_local std::unique_ptr<UBreakIterator, Closer> breaks;
    UErrorCode status = U_ZERO_ERROR;
    if (!breaks) {
        breaks.reset(ubrk_open(UBRK_WORD, "", nullptr, 0, &status));
        if (U_FAILURE(status)) {
            breaks.reset();
            return nullptr;
        }
    }
    // ICU keeps a pointer to the text and does not copy it, so the characters behind the view must
    // stay alive and unchanged until the walk is over.
    ubrk_setText(breaks.get(), reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
    return U_SUCCESS(status) ? breaks.get() : nullptr;
}

// Dictionaries spell the apostrophe straight.
QString forDictionary(const QString& word)
{
    QString plain = word;
    plain.replace(QChar(0x2019), u'\'');
    return plain;
}

// The word with its accents taken off: "café" is "cafe".
QString withoutAccents(const QString& word)
{
    // Decomposing splits "é" into "e" and a combining mark, which can then be dropped; composing
    // again puts back together whatever else was split. Arabic vowel marks are nonspacing too, so
    // a vocalised word comes out bare.
    QString folded = word.normalized(QString::NormalizationForm_D);
    folded.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return folded.normalized(QString::NormalizationForm_C);
}

// The longest stretch of a long paragraph whose letters are counted at once.
constexpr qsizetype countedSlice = 65'536;
// How far past a stretch the words and addresses that reach into it are read.
constexpr qsizetype sliceWordReach = 1'024;

using TextClasses::isParagraphEnd;

// The letters of each script up to every place of a stretch of a paragraph,
// so the language around any word in it is told in constant time.
class LetterCounts {
public:
    // Builds running totals with one more entry than there are units, entry k holding the letters
    // before place k. For a Latin letter, an Arabic letter and a digit, m_others is 0, 1, 1, 1 and
    // m_arabic is 0, 0, 1, 1. A surrogate pair is counted once, at its high half; the low half
    // just carries the totals on.
    LetterCounts(QStringView part, qsizetype from, qsizetype to)
        : m_from(from)
        , m_arabic(size_t(to - from) + 1, 0)
        , m_others(size_t(to - from) + 1, 0)
    {
        for (qsizetype i = from; i < to; ++i) {
            const size_t k = size_t(i - from);
            m_arabic[k + 1] = m_arabic[k];
            m_others[k + 1] = m_others[k];
            char32_t c = part[i].unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < part.size() && part[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(part[i], part[i + 1]);
            else if (QChar::isLowSurrogate(c) && i > 0 && part[i - 1].isHighSurrogate())
                continue;
            const Letter letter = letterKind(c);
            if (letter == Letter::arabic)
                ++m_arabic[k + 1];
            else if (letter == Letter::other)
                ++m_others[k + 1];
        }
    }

    // The language of the letters in [from, to), which lie in the stretch.
    SpellChecker::Language between(qsizetype from, qsizetype to) const
    {
        // The difference of two totals is the count between them, so no letter is looked at again.
        // A tie, or no letters, gives English, the same rule as in languageOf.
        const size_t a = size_t(from - m_from);
        const size_t b = size_t(to - m_from);
        return m_arabic[b] - m_arabic[a] > m_others[b] - m_others[a] ? SpellChecker::Language::arabic
                                                                     : SpellChecker::Language::english;
    }

private:
    qsizetype m_from;
    std::vector<qint32> m_arabic;
    std::vector<qint32> m_others;
};

} // namespace

const SpellingModule* SpellingModule::load()
{
    return Modules::load<SpellingModule>("spelling");
}

// Without the module each dictionary reads as null. It is still marked as read, so the lookup is
// not repeated for every word.
SpellChecker::SpellChecker()
    : SpellChecker([](const char* tag) {
        const SpellingModule* spelling = SpellingModule::load();
        return spelling ? spelling->dictionary(tag) : nullptr;
    })
{
}

SpellChecker::SpellChecker(DictionaryReader read)
    : m_read(std::move(read))
{
}

SpellChecker::~SpellChecker() = default;

bool SpellChecker::readIn(Language language)
{
    // Indexed by Dictionary, so the order must stay that of the enum: english, arabic, british.
    static constexpr const char* tags[dictionaryCount] = {"en_US", "ar", "en_GB"};
    // English is judged by the British dictionary too.
    const std::vector<Dictionary> needed = language == Language::arabic
        ? std::vector {Dictionary::arabic}
        : std::vector {Dictionary::english, Dictionary::british};
    std::vector<Dictionary> mine;
    {
        MutexLock lock(m_lock);
        // The spelling library is safe for no threads: while one dictionary
        // is read in, nothing else of it is touched, another read included.
        if (readingNow())
            return false;
        // Claimed under the lock, before the read starts, so that another thread finds them
        // underway and turns back. With no read underway, a dictionary not claimed here is already
        // done, and an empty list means nothing is left to read.
        for (const Dictionary d : needed) {
            if (m_reading[int(d)] == Reading::none) {
                m_reading[int(d)] = Reading::underway;
                mine.push_back(d);
            }
        }
        if (mine.empty())
            return true;
    }
    // Reading a dictionary takes longer than a frame: whoever asks meanwhile
    // is answered without it rather than kept waiting.
    std::unique_ptr<SpellDictionary> read[dictionaryCount];
    for (const Dictionary d : mine)
        read[int(d)] = m_read(tags[int(d)]);
    std::vector<std::function<void()>> then;
    {
        MutexLock lock(m_lock);
        for (const Dictionary d : mine) {
            m_dictionaries[int(d)] = std::move(read[int(d)]);
            m_reading[int(d)] = Reading::done;
        }
        // Adds the words learnt while the library was off limits. A word whose own dictionary has
        // still not been read stays queued: an Arabic one learnt during an English read waits
        // until Arabic is read in.
        for (auto it = m_toAdd.begin(); it != m_toAdd.end();) {
            if (m_reading[int(it->first)] != Reading::done) {
                ++it;
                continue;
            }
            if (SpellDictionary* dict = m_dictionaries[int(it->first)].get())
                dict->add(it->second);
            it = m_toAdd.erase(it);
        }
        then.swap(m_afterReading);
    }
    // Run after the lock is released, since a callback may well ask the checker again, and those
    // questions take m_lock themselves.
    for (const std::function<void()>& f : then)
        f();
    return true;
}

bool SpellChecker::readingNow() const
{
    return std::any_of(
        std::begin(m_reading), std::end(m_reading), [](Reading r) { return r == Reading::underway; });
}

bool SpellChecker::isReading()
{
    MutexLock lock(m_lock);
    return readingNow();
}

void SpellChecker::afterReading(std::function<void()> then)
{
    {
        // The test and the queueing share one lock with the end of readIn, which marks the read
        // done and takes the queue together. A callback therefore cannot slip in just after the
        // queue was emptied and be left there.
        MutexLock lock(m_lock);
        if (readingNow()) {
            m_afterReading.push_back(std::move(then));
            return;
        }
    }
    then();
}

// The caller must have found the language's primary dictionary, as it is used here unchecked. The
// British one is optional and is passed over when null.
bool SpellChecker::isInDictionaries(const QString& word, Language language)
{
    if (dictionary(language)->isCorrect(forDictionary(word).toUtf8()))
        return true;
    if (language == Language::english) {
        if (SpellDictionary* british = m_dictionaries[int(Dictionary::british)].get();
            british && british->isCorrect(forDictionary(word).toUtf8()))
            return true;
    }
    return false;
}

bool SpellChecker::isKnownWord(const QString& word)
{
    static const QStringList known
        = {QStringLiteral("velto"), QStringLiteral("todo"), QStringLiteral("todos")};
    QString plain = forDictionary(word).toLower();
    if (plain.endsWith(u"'s"))
        plain.chop(2);
    return known.contains(plain);
}

bool SpellChecker::hasDictionary(Language language)
{
    if (!readIn(language))
        return false;
    MutexLock lock(m_lock);
    return dictionary(language) != nullptr;
}

std::optional<bool> SpellChecker::isCorrect(const QString& word, Language language)
{
    if (!readIn(language))
        return std::nullopt;
    MutexLock lock(m_lock);
    SpellDictionary* dict = dictionary(language);
    if (!dict)
        return std::nullopt;
    // Keyed by the word exactly as written, so "Word" and "word" are judged and cached separately.
    // A cached verdict needs no library call, which is why it may be given even while another
    // thread reads a dictionary.
    QHash<QString, bool>& known = m_known[language == Language::arabic ? 1 : 0];
    const auto found = known.constFind(word);
    if (found != known.cend())
        return *found;
    // Another thread began reading a dictionary since this one was in.
    if (readingNow())
        return std::nullopt;
    // A word spelled with accents the dictionary leaves off is still that word.
    bool correct = isKnownWord(word) || isInDictionaries(word, language);
    if (!correct) {
        // The second try is made only if taking the accents off changed the word; otherwise it
        // would repeat the lookup that has just failed.
        const QString plain = withoutAccents(word);
        correct = plain != word && isInDictionaries(plain, language);
    }
    if (known.size() >= cacheLimit)
        known.clear();
    known.insert(word, correct);
    return correct;
}

QStringList SpellChecker::suggestions(const QString& word, Language language)
{
    if (!readIn(language))
        return {};
    MutexLock lock(m_lock);
    SpellDictionary* dict = dictionary(language);
    if (!dict || readingNow())
        return {};
    // Suggestions come from the primary dictionary alone, so for English the British one is not
    // asked.
    return dict->suggestions(forDictionary(word).toUtf8());
}

void SpellChecker::learn(const QString& word, Language language)
{
    if (word.isEmpty())
        return;
    // The result can be ignored: the state is looked at again under the lock below, where an
    // unread dictionary or a read underway sends the word to the queue. If the dictionary was read
    // but not found, the word is not recorded as learnt.
    readIn(language);
    MutexLock lock(m_lock);
    const Dictionary which = primary(language);
    if (m_reading[int(which)] != Reading::done || readingNow())
        m_toAdd.emplace_back(which, forDictionary(word).toUtf8());
    else if (SpellDictionary* dict = m_dictionaries[int(which)].get())
        dict->add(forDictionary(word).toUtf8());
    else
        return;
    m_learnt.insert(word);
    // Other spellings of it (its capitals) may have been judged already.
    m_known[language == Language::arabic ? 1 : 0].clear();
}

bool SpellChecker::wasLearnt(const QString& word)
{
    MutexLock lock(m_lock);
    return m_learnt.contains(word);
}

SpellChecker::Language SpellChecker::languageOf(QStringView paragraph)
{
    qsizetype arabic = 0;
    qsizetype others = 0;
    for (qsizetype i = 0; i < paragraph.size(); ++i) {
        char32_t c = paragraph[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < paragraph.size() && paragraph[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(paragraph[i], paragraph[i + 1]);
            ++i;
        }
        const Letter letter = letterKind(c);
        if (letter == Letter::arabic)
            ++arabic;
        else if (letter == Letter::other)
            ++others;
    }
    return arabic > others ? Language::arabic : Language::english;
}

SpellChecker::Language SpellChecker::languageAt(QStringView paragraph, qsizetype index)
{
    if (paragraph.size() <= languageSpan)
        return languageOf(paragraph);
    // For index 5,000 in a paragraph of 30,000 units the window is 0 to 15,000; for index 29,000
    // it is 19,000 to 30,000. The window is cut at the paragraph's ends, not shifted.
    const qsizetype from = std::clamp<qsizetype>(index - languageSpan / 2, 0, paragraph.size());
    const qsizetype to = std::clamp<qsizetype>(index + languageSpan / 2, from, paragraph.size());
    return languageOf(paragraph.mid(from, to - from));
}

QList<SpellChecker::Misspelling> SpellChecker::misspellings(const QString& text)
{
    QList<Misspelling> found;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isParagraphEnd(text[end]))
            ++end;
        const QStringView paragraph = QStringView(text).mid(start, end - start);
        // Each paragraph is checked as a part that is the whole of it, so locations come back
        // relative to its start and are moved by `start` to fit the text.
        for (Misspelling& miss : misspellings(paragraph, 0, paragraph.size(), {0, paragraph.size()})) {
            miss.range.location += start;
            found.append(std::move(miss));
        }
        start = end + 1;
    }
    return found;
}

QList<SpellChecker::Misspelling> SpellChecker::misspellings(
    QStringView part, qsizetype offset, qsizetype paragraphLength, TextRange range)
{
    QList<Misspelling> found;
    // One copy of each word, however often it is misspelled.
    QSet<QString> words;
    range = range.clampedTo(part.size());
    if (paragraphLength <= languageSpan) {
        const Language language = languageOf(part);
        checkWords(
            part, range, false, [language](qsizetype) { return language; }, found, words);
        return found;
    }
    // The paragraph in part coordinates: words look no further than it for their language.
    const qsizetype paragraphStart = -offset;
    // With a part that starts 10,000 units into a paragraph of 50,000, the paragraph runs from
    // -10,000 to 40,000 in the part's coordinates.
    const qsizetype paragraphEnd = paragraphLength - offset;
    for (qsizetype at = range.location; at < range.end(); at += countedSlice) {
        const TextRange slice {at, std::min(countedSlice, range.end() - at)};
        // The counts reach half a languageSpan past the slice on both sides, so that words at its
        // edges get their full window. In a paragraph of 100,000 units given whole, the first
        // slice is 0 to 65,536 and its counts run to 75,536; the second counts from 55,536 to
        // 100,000.
        const qsizetype from = std::max<qsizetype>(slice.location - languageSpan / 2, 0);
        const qsizetype to = std::min(slice.end() + languageSpan / 2, part.size());
        const LetterCounts counts(part, from, to);
        const auto languageAt = [&](qsizetype index) {
            const qsizetype a = std::clamp(index - languageSpan / 2, std::max(paragraphStart, from), to);
            const qsizetype b = std::clamp(index + languageSpan / 2, a, std::min(paragraphEnd, to));
            return counts.between(a, b);
        };
        // Only what reaches into the slice is read.
        const qsizetype viewFrom = std::max<qsizetype>(slice.location - sliceWordReach, 0);
        const qsizetype viewTo = std::min(slice.end() + sliceWordReach, part.size());
        const QStringView view = part.mid(viewFrom, viewTo - viewFrom);
        QList<Misspelling> inSlice;
        checkWords(
            view, {slice.location - viewFrom, slice.length}, viewTo < paragraphEnd,
            [&](qsizetype index) { return languageAt(index + viewFrom); }, inSlice, words);
        for (Misspelling& miss : inSlice) {
            miss.range.location += viewFrom;
            found.append(std::move(miss));
        }
    }
    return found;
}

// Walks the word boundaries and drops, in turn, what starts outside the range, what is no word,
// words with digits or in the other script, and words inside addresses. What is left goes to
// isCorrect. A word belongs to the range it starts in, so neighbouring slices do not report it
// twice.
template <typename LanguageAt>
void SpellChecker::checkWords(QStringView part, TextRange range, bool cutAtEnd, LanguageAt languageAt,
    QList<Misspelling>& found, QSet<QString>& words)
{
    if (part.isEmpty() || range.length <= 0)
        return;
    const QList<TextRange> skipped = addresses(part);
    qsizetype nextSkipped = 0;
    UBreakIterator* breaks = wordBreaks(part);
    if (!breaks)
        return;
    // From the last boundary at or before the range: the words before it are not read.
    int32_t from
        = range.location > 0 ? ubrk_preceding(breaks, int32_t(range.location) + 1) : ubrk_first(breaks);
    if (from == UBRK_DONE)
        from = ubrk_first(breaks);
    for (int32_t to = ubrk_next(breaks); to != UBRK_DONE; from = to, to = ubrk_next(breaks)) {
        // The walk may begin inside a word that starts before the range. In "the teh" with a range
        // from 5, the boundary found is 4, and "teh" is left to whoever checks place 4.
        if (from < range.location)
            continue;
        if (from >= range.end())
            break;
        // The status describes the stretch that ends at the boundary just reached. The letter
        // range leaves out spaces, punctuation, plain numbers, kana and ideographs.
        const int32_t kind = ubrk_getRuleStatus(breaks);
        if (kind < UBRK_WORD_LETTER || kind >= UBRK_WORD_LETTER_LIMIT)
            continue;
        // A word the part cuts short is judged where the rest of it is read.
        if (cutAtEnd && to == part.size())
            break;
        const QString word = part.mid(from, to - from).toString();
        const Language language = languageAt(from);
        bool digits = false;
        bool arabic = false;
        for (const char32_t c : word.toUcs4()) {
            digits = digits || u_isdigit(UChar32(c));
            arabic = arabic || isArabicLetter(c);
        }
        if (digits || arabic != (language == Language::arabic))
            continue;
        // Addresses come in order, as the words do.
        while (nextSkipped < skipped.size() && skipped[nextSkipped].end() <= from)
            ++nextSkipped;
        // Only a word lying wholly inside an address is skipped.
        if (nextSkipped < skipped.size() && from >= skipped[nextSkipped].location
            && to <= skipped[nextSkipped].end())
            continue;
        // Comparing with false leaves unjudged words unmarked, as isCorrect then gives no value.
        // Inserting a word already in the set returns the one stored, so repeats share its
        // characters.
        if (isCorrect(word, language) == false)
            found.append({{from, to - from}, *words.insert(word)});
    }
}

QList<TextRange> SpellChecker::addresses(QStringView paragraph)
{
    QList<TextRange> found;
    qsizetype start = 0;
    while (start < paragraph.size()) {
        while (start < paragraph.size() && paragraph[start].isSpace())
            ++start;
        qsizetype end = start;
        while (end < paragraph.size() && !paragraph[end].isSpace())
            ++end;
        const QStringView word = paragraph.mid(start, end - start);
        const qsizetype at = word.indexOf(u'@');
        if (word.contains(u"://") || word.startsWith(u"www.", Qt::CaseInsensitive)
            || word.startsWith(u"mailto:", Qt::CaseInsensitive)
            || (at > 0 && word.indexOf(u'.', at) > at + 1))
            found.append({start, end - start});
        start = end;
    }
    return found;
}

} // namespace velto
