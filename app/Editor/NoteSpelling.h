#pragma once

#include "app/Editor/EditingEngine.h"
#include "app/Editor/SpellChecker.h"
#include "app/Kit/VeltoMenu.h"
#include "platform/Scheduler.h"
#include "platform/TextStorage.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QThreadPool>

#include <memory>
#include <optional>

class QPainter;

namespace velto {

class EditorTextView;

// Spelling and substitutions in the note a view shows: the misspelled words
// underlined, a sure guess put in for a word typing leaves, curled quotes and
// the dashes two hyphens make. Follows every edit of the view's text.
class NoteSpelling final : public TypingAid, private TextStorage::Client {
    // Its words are the editor's, and translated as such.
    Q_DECLARE_TR_FUNCTIONS(velto::EditorTextView)

public:
    // Hears of the view's text after the view itself.
    NoteSpelling(EditorTextView& view, EditingEngine& engine, Scheduler& scheduler);
    ~NoteSpelling() override;
    NoteSpelling(const NoteSpelling&) = delete;
    NoteSpelling& operator=(const NoteSpelling&) = delete;

    // Misspelled words are underlined; a note longer than inlineSpellLimit is
    // checked off the main thread.
    void setSpellChecking(bool on);
    bool isSpellChecking() const { return m_spellChecking; }
    static constexpr qsizetype inlineSpellLimit = 20'000;
    const QList<SpellChecker::Misspelling>& misspellings() const { return m_misspellings; }
    // What is underlined now: the misspellings that still match the text,
    // less the words ignored in this note, the word being typed and words
    // in code or links.
    QList<SpellChecker::Misspelling> shownMisspellings(std::optional<TextRange> within = std::nullopt) const;
    // Until the check running off the main thread is done.
    void waitForSpelling();
    // A check of the whole text is running, or its result is still to land.
    bool isCheckingSpelling() const { return m_spellPending; }
    // A misspelled word is corrected when typing leaves it, where the guess
    // is sure; the corrected word is marked for correctionShownFor seconds.
    // The next Backspace, or an undo, puts back what was typed, and the word
    // is then left as typed in that note.
    void setAutoCorrect(bool on) { m_autoCorrect = on; }
    static constexpr double correctionShownFor = 1.5;
    // The corrected word while it is marked.
    std::optional<TextRange> shownCorrection() const;
    // Typed quotes curl and two hyphens become a dash.
    void setSmartPunctuation(bool on) { m_smartPunctuation = on; }
    bool isSmartPunctuation() const override { return m_smartPunctuation; }

    // The underlines and the correction's mark over the text in view, drawn
    // with the text container at `origin`.
    void paint(QPainter& painter, TextRange visible, QPointF origin);
    // The guesses for the misspelled word at the selection, and what to do
    // with the word; none elsewhere.
    std::vector<MenuEntry> menuEntries();

    // Typing left the caret here: a word it stands in is still being typed.
    void typedAt(qsizetype caret) override { m_typedAt = caret; }
    // The selection moved other than by typing.
    void selectionMoved() override;
    // The word that ends at `end`, just left by a typed mark.
    void correctWordBefore(qsizetype end) override;
    // True when it took the last correction back.
    bool revertCorrection() override;
    // After an undo of the step `serial` names.
    void undone(std::optional<quint64> serial) override;
    // A typed character as smart punctuation has it.
    QString substituted(const QString& text) const override;
    // Where a dash two hyphens made stands; kept in step with every edit.
    bool isSmartDash(qsizetype at) const override { return m_smartDashes.contains(at); }
    void addSmartDash(qsizetype at) override { m_smartDashes.append(at); }
    // In a code block or inline code, where text stays as typed.
    bool isCode(qsizetype index) const override;
    bool isTypingCode() const override;
    // The text with each dash smart punctuation made of two hyphens read
    // back as those hyphens: what the line shortcuts see.
    QString typedText(TextRange range) const override;

private:
    void editsProcessed(TextStorage& storage) override;
    void update();
    void checkSpelling();
    // After an edit, with its edited range in the new text and its change in length.
    void spellingEdited(TextRange edited, qsizetype delta);
    std::optional<SpellChecker::Misspelling> misspellingAt(qsizetype index) const;
    void followCorrection(TextRange edited, qsizetype delta);
    // Neither code nor a link, where words are not spelling.
    bool isChecked(TextRange range) const;
    // Ignored here, or learnt in any window since the last check.
    bool isIgnored(const QString& word) const;
    void drawMisspellings(QPainter& painter, TextRange visible, QPointF origin);
    void drawCorrection(QPainter& painter, QPointF origin);

    EditorTextView& m_view;
    EditingEngine& m_engine;
    Scheduler& m_scheduler;
    bool m_spellChecking = false;
    bool m_autoCorrect = false;
    bool m_smartPunctuation = false;
    QList<qsizetype> m_smartDashes;
    QList<SpellChecker::Misspelling> m_misspellings;
    // Words the person told us to ignore, per note, for as long as the window lives.
    QHash<QString, QSet<QString>> m_ignoredWords;
    // Words whose correction the person took back, per note, never corrected again there.
    QHash<QString, QSet<QString>> m_keptAsTyped;
    struct Correction {
        // The corrected word, moved along with edits before it.
        TextRange range;
        QString typed;
        QString corrected;
        QString note;
        // Its undo step.
        quint64 serial = 0;
        // The edit count and caret right after it: the next key may take it back.
        quint64 edits = 0;
        qsizetype caret = 0;
        bool revertible = true;
        bool shown = true;
    };
    std::optional<Correction> m_correction;
    Scheduler::Handle m_correctionTimer;
    // Where typing last left the caret.
    std::optional<qsizetype> m_typedAt;
    quint64 m_spellGeneration = 0;
    // A check of the whole text is running off the main thread, and the text
    // changed since it began.
    bool m_spellPending = false;
    bool m_editedWhileChecking = false;
    Lifetime m_lifetime;
    // Waited for when this goes, before anything its results touch.
    std::unique_ptr<QThreadPool> m_spellPool;
};

} // namespace velto
