#pragma once

#include <QByteArray>
#include <QStringList>

#include <memory>

namespace velto {

// One language's dictionary of the system's spelling library. Words are UTF-8.
class SpellDictionary {
public:
    virtual ~SpellDictionary() = default;
    // A word the dictionary cannot take (an error) counts as correct.
    virtual bool isCorrect(const QByteArray& word) = 0;
    virtual QStringList suggestions(const QByteArray& word) = 0;
    // Into the user's personal word list.
    virtual void add(const QByteArray& word) = 0;
};

// Spelling through the spelling module (Enchant with the system's Hunspell
// dictionaries), loaded the first time a word is checked.
class SpellingModule {
public:
    // The module; null when it cannot be loaded (logged), and then no
    // language has a dictionary. Any thread.
    static const SpellingModule* load();

    // The dictionary of a language tag ("en_US", "ar"); none when there is none.
    virtual std::unique_ptr<SpellDictionary> dictionary(const char* tag) const = 0;

protected:
    ~SpellingModule() = default;
};

} // namespace velto
