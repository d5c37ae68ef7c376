#include "app/Editor/SpellChecker.h"

#include "platform/Modules.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>

namespace velto {

namespace {

constexpr qsizetype cacheLimit = 50'000;

bool isArabicLetter(char32_t c)
{
    UErrorCode status = U_ZERO_ERROR;
    return u_isalpha(UChar32(c)) && uscript_getScript(UChar32(c), &status) == USCRIPT_ARABIC;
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
    QString folded = word.normalized(QString::NormalizationForm_D);
    folded.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return folded.normalized(QString::NormalizationForm_C);
}

} // namespace

SpellChecker& SpellChecker::shared()
{
    static SpellChecker checker;
    return checker;
}

const SpellingModule* SpellingModule::load()
{
    return Modules::load<SpellingModule>("spelling");
}

SpellChecker::SpellChecker() = default;

SpellChecker::~SpellChecker() = default;

SpellDictionary* SpellChecker::dictionary(Dictionary which)
{
    const int index = int(which);
    if (!m_requested[index]) {
        m_requested[index] = true;
        static constexpr const char* tags[dictionaryCount] = {"en_US", "ar", "en_GB"};
        if (const SpellingModule* spelling = SpellingModule::load())
            m_dictionaries[index] = spelling->dictionary(tags[index]);
    }
    return m_dictionaries[index].get();
}

SpellDictionary* SpellChecker::dictionary(Language language)
{
    return dictionary(language == Language::arabic ? Dictionary::arabic : Dictionary::english);
}

bool SpellChecker::isInDictionaries(const QString& word, Language language)
{
    if (dictionary(language)->isCorrect(forDictionary(word).toUtf8()))
        return true;
    if (language == Language::english) {
        if (SpellDictionary* british = dictionary(Dictionary::british);
            british && british->isCorrect(forDictionary(word).toUtf8()))
            return true;
    }
    return false;
}

bool SpellChecker::isKnownWord(const QString& word)
{
    static const QStringList known = {QStringLiteral("velto"), QStringLiteral("todo"), QStringLiteral("todos")};
    QString plain = forDictionary(word).toLower();
    if (plain.endsWith(u"'s"))
        plain.chop(2);
    return known.contains(plain);
}

bool SpellChecker::hasDictionary(Language language)
{
    MutexLock lock(m_lock);
    return dictionary(language) != nullptr;
}

std::optional<bool> SpellChecker::isCorrect(const QString& word, Language language)
{
    MutexLock lock(m_lock);
    SpellDictionary* dict = dictionary(language);
    if (!dict)
        return std::nullopt;
    QHash<QString, bool>& known = m_known[language == Language::arabic ? 1 : 0];
    const auto found = known.constFind(word);
    if (found != known.cend())
        return *found;
    // A word spelled with accents the dictionary leaves off is still that word.
    bool correct = isKnownWord(word) || isInDictionaries(word, language);
    if (!correct) {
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
    MutexLock lock(m_lock);
    SpellDictionary* dict = dictionary(language);
    if (!dict)
        return {};
    return dict->suggestions(forDictionary(word).toUtf8());
}

void SpellChecker::learn(const QString& word, Language language)
{
    MutexLock lock(m_lock);
    SpellDictionary* dict = dictionary(language);
    if (!dict || word.isEmpty())
        return;
    dict->add(forDictionary(word).toUtf8());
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
    for (const char32_t c : paragraph.toUcs4()) {
        if (!u_isalpha(UChar32(c)))
            continue;
        if (isArabicLetter(c))
            ++arabic;
        else
            ++others;
    }
    return arabic > others ? Language::arabic : Language::english;
}

QList<SpellChecker::Misspelling> SpellChecker::misspellings(const QString& text)
{
    QList<Misspelling> found;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r' && text[end] != QChar(0x2029))
            ++end;
        const QStringView paragraph = QStringView(text).mid(start, end - start);
        if (!paragraph.isEmpty()) {
            const Language language = languageOf(paragraph);
            const QList<TextRange> skipped = addresses(paragraph);
            UErrorCode status = U_ZERO_ERROR;
            UBreakIterator* words = ubrk_open(UBRK_WORD, "", reinterpret_cast<const UChar*>(paragraph.utf16()),
                int32_t(paragraph.size()), &status);
            if (U_SUCCESS(status)) {
                int32_t from = ubrk_first(words);
                for (int32_t to = ubrk_next(words); to != UBRK_DONE; from = to, to = ubrk_next(words)) {
                    const int32_t kind = ubrk_getRuleStatus(words);
                    if (kind < UBRK_WORD_LETTER || kind >= UBRK_WORD_LETTER_LIMIT)
                        continue;
                    const QString word = paragraph.mid(from, to - from).toString();
                    bool digits = false;
                    bool arabic = false;
                    for (const char32_t c : word.toUcs4()) {
                        digits = digits || u_isdigit(UChar32(c));
                        arabic = arabic || isArabicLetter(c);
                    }
                    if (digits || arabic != (language == Language::arabic))
                        continue;
                    if (std::any_of(skipped.begin(), skipped.end(),
                            [&](const TextRange& address) { return from >= address.location && to <= address.end(); }))
                        continue;
                    if (isCorrect(word, language) == false)
                        found.append({{start + from, to - from}, word});
                }
                ubrk_close(words);
            }
        }
        start = end + 1;
    }
    return found;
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
