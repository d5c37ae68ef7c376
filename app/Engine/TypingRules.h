#pragma once

#include "app/Engine/EditingEngine.h"
#include "platform/Scheduler.h"
#include "platform/TextStorage.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace velto {

// What the typing rules ask of a spell checker, for a word at `at` in a
// paragraph's text, whose language the text around it decides.
class SpellingWords {
public:
    virtual ~SpellingWords() = default;
    // False for a word known to be misspelt; none where no dictionary knows.
    virtual std::optional<bool> isCorrect(const QString& word, QStringView paragraph, qsizetype at) = 0;
    // Best first.
    virtual QStringList guesses(const QString& word, QStringView paragraph, qsizetype at) = 0;
};

// How typing goes in a note: curled quotes, the dashes two hyphens make,
// code that stays as typed, and a sure guess put in for a misspelt word
// typing leaves, which the next Backspace or an undo takes back.
class TypingRules final : public TypingAid, private TextStorage::Client {
    // Its words are the editor's, and translated as such.
    Q_DECLARE_TR_FUNCTIONS(velto::EditorTextView)

public:
    TypingRules(EditingEngine& engine, Scheduler& scheduler, SpellingWords& spelling);
    ~TypingRules() override;
    TypingRules(const TypingRules&) = delete;
    TypingRules& operator=(const TypingRules&) = delete;

    // The note typed in, whose words kept as typed are its own.
    std::function<QString()> note;
    // The paragraph holding an index; the engine's own when unset.
    std::function<TextRange(qsizetype)> paragraphAt;
    // The corrected word's mark came or went.
    std::function<void()> onCorrectionShown;

    // The corrected word is marked for correctionShownFor seconds.
    void setAutoCorrect(bool on) { m_autoCorrect = on; }
    static constexpr double correctionShownFor = 1.5;
    // The corrected word while it is marked.
    std::optional<TextRange> shownCorrection() const;
    void setSmartPunctuation(bool on) { m_smartPunctuation = on; }
    // Where typing last left the caret: a word it stands in is still being typed.
    std::optional<qsizetype> typedCaret() const { return m_typedAt; }

    bool isSmartPunctuation() const override { return m_smartPunctuation; }
    bool isCode(qsizetype index) const override;
    bool isTypingCode() const override;
    bool isSmartDash(qsizetype at) const override { return m_smartDashes.contains(at); }
    void addSmartDash(qsizetype at) override { m_smartDashes.append(at); }
    QString substituted(const QString& text) const override;
    // Each dash smart punctuation made of two hyphens is read back as those
    // hyphens: what the line shortcuts see.
    QString typedText(TextRange range) const override;
    void correctWordBefore(qsizetype end) override;
    bool revertCorrection() override;
    void undone(std::optional<quint64> serial) override;
    void typedAt(qsizetype caret) override { m_typedAt = caret; }
    void selectionMoved() override;
    // The engine edits another text: what was known of the last one goes.
    void textAttached();

private:
    void editsProcessed(const TextStorage& storage) override;
    void followCorrection(TextRange edited, qsizetype delta);
    TextRange paragraphOf(qsizetype index) const;
    void correctionShown();

    EditingEngine& m_engine;
    Scheduler& m_scheduler;
    SpellingWords& m_spelling;
    bool m_autoCorrect = false;
    bool m_smartPunctuation = false;
    QList<qsizetype> m_smartDashes;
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
    std::optional<qsizetype> m_typedAt;
    Lifetime m_lifetime;
};

} // namespace velto
