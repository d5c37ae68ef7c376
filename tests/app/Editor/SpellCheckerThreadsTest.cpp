#include "app/Editor/SpellChecker.h"

#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <barrier>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

// The spelling checker asked from several threads at once, as the spelling
// pool, the first window and the dictionaries' warm-up ask it. The library
// under it may be used from one thread at a time only; the race detector
// (scripts/race) reports any second thread inside it.
namespace velto {
namespace {

using namespace Qt::StringLiterals;
using Language = SpellChecker::Language;

// A spelling library safe for no threads, as the system's is: reading a
// dictionary and every question to any of them go through one state of the
// library's, unguarded.
class UnguardedLibrary {
public:
    class Dictionary final : public SpellDictionary {
    public:
        explicit Dictionary(UnguardedLibrary& library)
            : m_library(library)
        {
        }

        bool isCorrect(const QByteArray& word) override
        {
            m_library.touch();
            return (word != "teh" && word != "\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8\xD8\xA8")
                || m_added.contains(word);
        }
        QStringList suggestions(const QByteArray&) override
        {
            m_library.touch();
            return {u"the"_s};
        }
        void add(const QByteArray& word) override
        {
            m_library.touch();
            m_added.insert(word);
        }

    private:
        UnguardedLibrary& m_library;
        QSet<QByteArray> m_added;
    };

    SpellChecker::DictionaryReader reader()
    {
        return [this](const char* tag) -> std::unique_ptr<SpellDictionary> {
            // A read takes a while, the library's state half made meanwhile.
            for (int i = 0; i < 10'000; ++i)
                touch();
            ++m_opened[tag];
            return std::make_unique<Dictionary>(*this);
        };
    }
    // Read once the threads are done.
    int opened(const std::string& tag) const
    {
        const auto found = m_opened.find(tag);
        return found == m_opened.end() ? 0 : found->second;
    }

private:
    void touch() { m_calls = m_calls + 1; }

    long m_calls = 0;
    std::map<std::string, int> m_opened;
};

// Runs each task on a thread of its own, all let go at once.
void atOnce(const std::vector<std::function<void()>>& tasks)
{
    std::barrier start(std::ptrdiff_t(tasks.size()));
    std::vector<std::thread> threads;
    for (const std::function<void()>& task : tasks)
        threads.emplace_back([&start, &task] {
            start.arrive_and_wait();
            task();
        });
    for (std::thread& thread : threads)
        thread.join();
}

// Asks until the dictionaries are in: a question asked while one is read
// goes unjudged.
std::optional<bool> judged(SpellChecker& checker, const QString& word, Language language)
{
    const QDeadlineTimer deadline(test::patienceMs);
    std::optional<bool> answer;
    while (!(answer = checker.isCorrect(word, language)) && !deadline.hasExpired())
        std::this_thread::yield();
    return answer;
}

const QString arabicWord = u"\u0643\u062A\u0627\u0628"_s;
const QString arabicTypo = u"\u0643\u062A\u0627\u0628\u0628"_s;

// The first question in each language comes from threads of their own at
// the same moment, with suggestions and a learnt word beside them: the
// library is never entered from two at once, each dictionary is read once,
// and every question is answered, at once or once the dictionaries are in.
TEST(SpellCheckerThreadsTest, FirstQuestionsInBothLanguagesAtOnceEnterTheLibraryOneAtATime)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        UnguardedLibrary library;
        SpellChecker checker(library.reader());
        atOnce({
            [&] { checker.isCorrect(u"teh"_s, Language::english); },
            [&] { checker.isCorrect(arabicWord, Language::arabic); },
            [&] { checker.suggestions(u"teh"_s, Language::english); },
            [&] { checker.learn(u"qwerty"_s, Language::english); },
            [&] { checker.misspellings(u"teh one\n"_s + arabicTypo); },
        });
        EXPECT_EQ(judged(checker, u"teh"_s, Language::english), false);
        EXPECT_EQ(judged(checker, arabicTypo, Language::arabic), false);
        EXPECT_EQ(checker.isCorrect(u"qwerty"_s, Language::english), true);
        EXPECT_EQ(checker.suggestions(u"teh"_s, Language::english), QStringList {u"the"_s});
        EXPECT_FALSE(checker.isReading());
        for (const char* tag : {"en_US", "en_GB", "ar"})
            EXPECT_EQ(library.opened(tag), 1) << tag;
    }
}

// The system's own dictionaries, read in both languages at once from two
// threads, answer as they would one after the other.
TEST(SpellCheckerThreadsTest, TheSystemDictionariesReadFromTwoThreadsAtOnceAnswerAsOne)
{
    SpellChecker checker;
    std::optional<bool> english;
    std::optional<bool> arabic;
    atOnce({
        [&] { english = judged(checker, u"teh"_s, Language::english); },
        [&] { arabic = judged(checker, arabicWord, Language::arabic); },
    });
    if (!checker.hasDictionary(Language::english) || !checker.hasDictionary(Language::arabic))
        GTEST_SKIP() << "the English and Arabic dictionaries are not installed";
    EXPECT_EQ(english, false);
    EXPECT_EQ(arabic, true);
    EXPECT_EQ(checker.isCorrect(arabicTypo, Language::arabic), false);
}

} // namespace
} // namespace velto
