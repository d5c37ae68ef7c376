#pragma once

#include "app/Editor/SpellingModule.h"
#include "platform/AttributedString.h"
#include "platform/Threading.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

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

    // One for the application: what is learnt in one window counts in every other.
    SpellChecker();
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    // Whether a dictionary for the language was found.
    bool hasDictionary(Language language);
    // None when the language has no dictionary.
    std::optional<bool> isCorrect(const QString& word, Language language);
    // Words every dictionary lacks that are right here: the application's
    // name and the words of its own interface.
    static bool isKnownWord(const QString& word);
    QStringList suggestions(const QString& word, Language language);
    // Accepts the word from now on, here and in later runs: it goes into the
    // user's personal word list, which every program using these dictionaries
    // shares.
    void learn(const QString& word, Language language);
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

    SpellDictionary* dictionary(Dictionary which) VELTO_REQUIRES(m_lock);
    SpellDictionary* dictionary(Language language) VELTO_REQUIRES(m_lock);
    bool isInDictionaries(const QString& word, Language language) VELTO_REQUIRES(m_lock);
    // The words of `part` that start in `range`, whose language `languageAt` gives.
    template <typename LanguageAt>
    void checkWords(QStringView part, TextRange range, bool cutAtEnd, LanguageAt languageAt,
        QList<Misspelling>& found, QSet<QString>& words);

    Mutex m_lock;
    std::unique_ptr<SpellDictionary> m_dictionaries[dictionaryCount] VELTO_GUARDED_BY(m_lock);
    bool m_requested[dictionaryCount] VELTO_GUARDED_BY(m_lock) = {};
    QHash<QString, bool> m_known[2] VELTO_GUARDED_BY(m_lock);
    QSet<QString> m_learnt VELTO_GUARDED_BY(m_lock);
};

} // namespace velto
