#pragma once

#include "app/Editor/SpellChecker.h"
#include "app/Engine/EditingEngine.h"
#include "app/Engine/TypingRules.h"
#include "app/Kit/VeltoMenu.h"
#include "platform/Scheduler.h"
#include "platform/TextStorage.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QThreadPool>

#include <deque>
#include <memory>
#include <optional>

class QPainter;

namespace velto {

class EditorTextView;

// Spelling in the note a view shows: the misspelled words underlined, their
// menu, and the mark of a correction the typing rules made, whose words it
// gives them. Follows every edit of the view's text.
class NoteSpelling final : private SpellingWords, private TextStorage::Client {
    // Its words are the editor's, and translated as such.
    Q_DECLARE_TR_FUNCTIONS(velto::EditorTextView)

public:
    // The engine edits another text: its words are checked from the start.
    void textAttached();
    // Hears of the view's text after the view itself.
    NoteSpelling(EditorTextView& view, EditingEngine& engine, Scheduler& scheduler, SpellChecker& checker);
    ~NoteSpelling() override;
    NoteSpelling(const NoteSpelling&) = delete;
    NoteSpelling& operator=(const NoteSpelling&) = delete;

    // Misspelled words are underlined. A note longer than inlineSpellLimit is
    // checked off the main thread a slice of about spellSlice units at a time,
    // the underlines of each slice shown as it is done; an edit is checked at
    // once, in its own paragraphs, or in a long paragraph in the words around it.
    void setSpellChecking(bool on);
    bool isSpellChecking() const { return m_spellChecking; }
    static constexpr qsizetype inlineSpellLimit = 20'000;
    static constexpr qsizetype spellSlice = 32'768;
    // In the order of the text.
    QList<SpellChecker::Misspelling> misspellings() const
    {
        return {m_misspellings.cbegin(), m_misspellings.cend()};
    }
    // What is underlined now: the misspellings that still match the text,
    // less the words ignored in this note, the word being typed and words
    // in code or links.
    QList<SpellChecker::Misspelling> shownMisspellings(std::optional<TextRange> within = std::nullopt) const;
    // Until the slice being checked off the main thread is done.
    void waitForSpelling();
    // Some of the text is still to be checked, or a slice's result still to land.
    bool isCheckingSpelling() const { return m_checking || !m_unchecked.isEmpty(); }
    // What typing goes through: the engine's typing aid.
    TypingRules& rules() { return m_rules; }
    // A misspelled word is corrected when typing leaves it, where the guess
    // is sure; the corrected word is marked for correctionShownFor seconds.
    // The next Backspace, or an undo, puts back what was typed, and the word
    // is then left as typed in that note.
    void setAutoCorrect(bool on) { m_rules.setAutoCorrect(on); }
    static constexpr double correctionShownFor = TypingRules::correctionShownFor;
    // The corrected word while it is marked.
    std::optional<TextRange> shownCorrection() const { return m_rules.shownCorrection(); }
    // Typed quotes curl and two hyphens become a dash.
    void setSmartPunctuation(bool on) { m_rules.setSmartPunctuation(on); }

    // The underlines and the correction's mark over the exposed part of the
    // text container, drawn with the container at `origin`: only the words
    // on the lines it touches cost anything.
    void paint(QPainter& painter, const QRectF& exposed, QPointF origin);
    // The guesses for the misspelled word at the selection, and what to do
    // with the word; none elsewhere.
    std::vector<MenuEntry> menuEntries();

private:
    void editsProcessed(const TextStorage& storage) override;
    std::optional<bool> isCorrect(const QString& word, QStringView paragraph, qsizetype at) override;
    QStringList guesses(const QString& word, QStringView paragraph, qsizetype at) override;
    void update();
    // Checks the whole text again; what shows stays until its slice is done.
    void checkSpelling();
    // Words checked while another thread read the dictionaries in went
    // unjudged: the text is checked again once they are in.
    void checkAgainOnceRead();
    // After an edit, with its edited range in the new text and its change in length.
    void spellingEdited(TextRange edited, qsizetype delta);
    // The words of the paragraph the edit touched: out to the spaces around it, within reach.
    TextRange wordsAround(TextRange edited, TextRange paragraph) const;
    // Checks again the paragraphs an edit touched that together are short
    // enough to check at once; what it saw to.
    TextRange checkEditedParagraphs(TextRange edited, TextRange firstParagraph, TextRange lastParagraph);
    // The misspellings that start in `range` give way to `found`, both in the
    // order of the text, found's moved on by `offset`.
    void replaceMisspellings(TextRange range, QList<SpellChecker::Misspelling> found, qsizetype offset = 0);
    // To be checked on the worker, with what is there already.
    void markUnchecked(TextRange range);
    // The words that start in `range`, within one paragraph, checked here and now.
    QList<SpellChecker::Misspelling> checkedNow(TextRange paragraph, TextRange range) const;
    // Hands the worker the next slice of what is still unchecked.
    void checkNextSlice();
    void sliceChecked(quint64 generation, TextRange range, QList<SpellChecker::Misspelling> found);
    // A slice's result taken in after edits made while it was out.
    void takeInAfterEdits(TextRange range, QList<SpellChecker::Misspelling> found);
    // Without its paragraph end; from the layout, which knows it without reading the text.
    TextRange paragraphText(qsizetype index) const;
    std::optional<SpellChecker::Misspelling> misspellingAt(qsizetype index) const;
    // Neither code nor a link, where words are not spelling. The paragraph
    // last asked about is kept, so a page of words asks the layout once.
    bool isChecked(TextRange range, std::optional<std::pair<TextRange, bool>>* codeParagraph = nullptr) const;
    // Ignored here, or learnt in any window since the last check.
    bool isIgnored(const QString& word) const;
    void drawMisspellings(QPainter& painter, TextRange visible, QPointF origin);
    void drawCorrection(QPainter& painter, QPointF origin);

    EditorTextView& m_view;
    EditingEngine& m_engine;
    Scheduler& m_scheduler;
    SpellChecker& m_checker;
    bool m_spellChecking = false;
    // A long note's marks come a slice at a time: they are added without
    // moving the million already there.
    std::deque<SpellChecker::Misspelling> m_misspellings;
    // Words the person told us to ignore, per note, for as long as the window lives.
    QHash<QString, QSet<QString>> m_ignoredWords;
    quint64 m_spellGeneration = 0;
    // Stretches of the text still to be checked, in order and apart.
    QList<TextRange> m_unchecked;
    // A slice is being checked on the worker; the edits made since it went,
    // in the text as each found it, move its result, and what they saw to
    // themselves (checked at once, or left to check again), in the text as
    // it is now, keeps the marks they left.
    bool m_checking = false;
    struct Edit {
        qsizetype location = 0;
        qsizetype oldEnd = 0;
        qsizetype delta = 0;
    };
    QList<Edit> m_editsWhileChecking;
    QList<TextRange> m_seenToWhileChecking;
    // The paragraph last edited (without its break), and the language its
    // marks were found in: while typing in it leaves that language as it was,
    // an edit checks only the words it touched, not the whole paragraph again.
    struct EditedParagraph {
        TextRange range;
        SpellChecker::Language language = SpellChecker::Language::english;
    };
    std::optional<EditedParagraph> m_editedParagraph;
    bool m_waitingForDictionaries = false;
    Lifetime m_lifetime;
    TypingRules m_rules;
    // Waited for when this goes, before anything its results touch.
    std::unique_ptr<QThreadPool> m_spellPool;
};

} // namespace velto
