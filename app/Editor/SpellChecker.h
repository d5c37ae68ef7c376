#pragma once

#include "app/Editor/SpellingModule.h"
#include "platform/AttributedString.h"
#include "platform/Threading.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velto {

// Spelling through the system's dictionaries, English and Arabic. Each
// paragraph is checked in the language of its script; words in the other
// script, words with digits and words inside a web or mail address are left
// alone. An English word is right in American or British spelling, with or
// without its accents, and the application's own words are known. Safe from
// any thread.
class SpellChecker {
public:
    enum class Language { english, arabic };

    struct Misspelling {
        TextRange range;
        QString word;

        bool operator==(const Misspelling&) const = default;
    };

    // Reads a language tag's dictionary ("en_US", "ar", "en_GB"); none when there is none.
    using DictionaryReader = std::function<std::unique_ptr<SpellDictionary>(const char* tag)>;

    // One for the application: what is learnt in one window counts in every other.
    SpellChecker();
    // Reading the dictionaries with `read` in place of the system's.
    explicit SpellChecker(DictionaryReader read);
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    // Whether a dictionary for the language was found. The first question in
    // a language reads its dictionaries in, on the asking thread; a question
    // asked on another thread meanwhile, in either language, never waits for
    // that: it is answered as if the language had no dictionary yet (see
    // isReading).
    bool hasDictionary(Language language);
    // None when the language has no dictionary, or while it is being read in.
    std::optional<bool> isCorrect(const QString& word, Language language);
    // Words every dictionary lacks that are right here: the application's
    // name and the words of its own interface.
    static bool isKnownWord(const QString& word);
    QStringList suggestions(const QString& word, Language language);
    // Accepts the word from now on, here and in later runs: it goes into the
    // user's personal word list, which every program using these dictionaries
    // shares (once its dictionary is in, when it is being read).
    void learn(const QString& word, Language language);
    // A dictionary is being read in: what was asked meanwhile went unjudged.
    bool isReading();
    // Runs `then` once no dictionary is being read in any more, on the thread
    // that read the last one in; at once, here, when none is.
    void afterReading(std::function<void()> then);
    // Learnt since the program started: other open notes drop its mark at once.
    bool wasLearnt(const QString& word);
    // The misspelled words of a whole text.
    QList<Misspelling> misspellings(const QString& text);
    // The misspelled words that start in `range` of `part`, a part of a
    // paragraph `paragraphLength` units long that starts `offset` units into
    // it, found as a check of the whole paragraph finds them: the part holds
    // the whole of a paragraph up to languageSpan long, and of a longer one
    // at least languageSpan / 2 around the range. Ranges are in the part.
    QList<Misspelling> misspellings(
        QStringView part, qsizetype offset, qsizetype paragraphLength, TextRange range);

    // Up to this long, a paragraph is checked in the language most of its
    // letters are written in; a longer one word by word, in the language of
    // the letters within half this of the word, so that a part of it is
    // judged as the whole of it is, in as long as that part takes.
    static constexpr qsizetype languageSpan = 20'000;
    // The language a paragraph's letters are mostly written in.
    static Language languageOf(QStringView paragraph);
    // The language the word at `index` of a paragraph is checked in.
    static Language languageAt(QStringView paragraph, qsizetype index);
    // Where web and mail addresses stand in a paragraph: each whole word of
    // non-space characters that names a scheme, starts with "www." or holds
    // a mail address.
    static QList<TextRange> addresses(QStringView paragraph);

private:
    // English is checked in American spelling and accepted in British too.
    enum class Dictionary { english, arabic, british };
    static constexpr int dictionaryCount = 3;

    enum class Reading : quint8 { none, underway, done };
    // Reads in the language's dictionaries not yet read, outside the lock, so
    // that nobody waits for another thread's read; false while a dictionary,
    // of any language, is being read: the library it comes from may not be
    // used from two threads at once, so nothing else of it is used meanwhile.
    bool readIn(Language language) VELTO_EXCLUDES(m_lock);
    bool readingNow() const VELTO_REQUIRES(m_lock);
    static Dictionary primary(Language language)
    {
        return language == Language::arabic ? Dictionary::arabic : Dictionary::english;
    }
    SpellDictionary* dictionary(Language language) VELTO_REQUIRES(m_lock)
    {
        return m_dictionaries[int(primary(language))].get();
    }
    bool isInDictionaries(const QString& word, Language language) VELTO_REQUIRES(m_lock);
    // The words of `part` that start in `range`, whose language `languageAt` gives.
    template <typename LanguageAt>
    void checkWords(QStringView part, TextRange range, bool cutAtEnd, LanguageAt languageAt,
        QList<Misspelling>& found, QSet<QString>& words);

    const DictionaryReader m_read;
    Mutex m_lock;
    std::unique_ptr<SpellDictionary> m_dictionaries[dictionaryCount] VELTO_GUARDED_BY(m_lock);
    Reading m_reading[dictionaryCount] VELTO_GUARDED_BY(m_lock) = {};
    std::vector<std::function<void()>> m_afterReading VELTO_GUARDED_BY(m_lock);
    // Learnt while its dictionary was being read in.
    std::vector<std::pair<Dictionary, QByteArray>> m_toAdd VELTO_GUARDED_BY(m_lock);
    QHash<QString, bool> m_known[2] VELTO_GUARDED_BY(m_lock);
    QSet<QString> m_learnt VELTO_GUARDED_BY(m_lock);
};

} // namespace velto
