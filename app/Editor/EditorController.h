#pragma once

#include "app/Engine/FormatModel.h"
#include "app/Model/NotePause.h"
#include "app/Model/WindowEditor.h"
#include "core/Delta.h"
#include "core/Styler.h"
#include "platform/Lifetime.h"
#include "platform/Scheduler.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace velto {

class EditorTextView;
class OpenNote;
class SpellChecker;

// Puts one note at a time into a window's text view: edits the open note's
// own text (putting the note in when it is not in yet), tells the note of
// each edit, remembers where the caret and the scroll were per note,
// follows others' changes, keeps the format model and word counts. A note
// longer than inlineLimit is counted on a worker, from a copy of its text,
// so a pause in typing never stalls a frame; so is a selection longer than that.
class EditorController final : public WindowEditor {
    Q_OBJECT

public:
    static constexpr double countDelay = 0.3;
    // Steady typing never waits longer than this for a word count.
    static constexpr double maxDelay = 2.0;
    static constexpr qsizetype rememberedLimit = 300;
    // Up to this many characters the passes over the whole note after a pause
    // take well under a millisecond and run at once on the main thread.
    static constexpr qsizetype inlineLimit = 20'000;
    static constexpr qreal bottomInset = 36;

    // The checker is the application's, shared by every window.
    // `cells` draw the objects of whatever text it shows; none leaves them undrawn.
    EditorController(Scheduler& scheduler, SpellChecker& checker, const Styler::AttachmentFactory& cells = {},
        QWidget* parent = nullptr);
    ~EditorController() override;

    // The view the window shows; it scrolls itself.
    EditorTextView& textView() { return *m_textView; }
    // The widget that shows the note in the window.
    QWidget* host();
    WordCounts wordCounts() const override
    {
        return {int(m_format.words()), int(m_format.selectedWords()), m_waiting.has_value()};
    }
    FormatModel& format() { return m_format; }

    // MARK: The note cycle

    // Edits the open note's own text from now on; a long note still
    // arriving is editable from its first slice, its caret put back once
    // the text around it is in.
    void show(OpenNote& note, bool focus) override;
    // From show() of a note still arriving until the whole text is in.
    bool isArriving() const { return m_waiting.has_value(); }
    void unload() override;
    // The open note whose text the editor edits writes what it holds unsaved.
    void flush() override;
    void setVisible(bool visible, double after) override;
    void setEditable(bool editable) override;
    void focus() override;
    void resignFocus() override;
    void forget(const QString& id) override;
    void follow(const QString& from, OpenNote& to) override;
    void clearRemoteCursors() override;
    // Redraws everything, so changed attachment files show.
    void refreshAttachments();

    std::optional<QString> currentID() const override { return m_currentID; }
    TextRange selectedRange() const override;
    void setRemoteCursors(const QList<RemoteCursor>& cursors) override;
    // The note's text holds changes not written yet.
    bool isDirty() const;
    // Waits up to the time-out for the worker's passes to finish; their
    // results then wait for the scheduler. False when time ran out.
    bool waitForWorker(int timeoutMs);
    struct Remembered {
        TextRange selection;
        int scroll = 0;
    };
    std::optional<Remembered> remembered(const QString& id) const;

    // MARK: Live sharing

    // Every selection the user makes while a note is live.
    void setOnLocalSelection(std::function<void(TextRange)> callback) override;

    // MARK: Preferences

    void applyTypography() override;
    void applyOptions(const Preferences& preferences) override;
    void applyTheme() override;

    // MARK: Rules

    // The selection to make instead of `to`: the caret never rests after the
    // final newline and never inside an object's paragraph.
    TextRange adjustedSelection(TextRange from, TextRange to) const;
    // Words in a range: segments with letters, digits or ideographs.
    static qint64 words(const QString& text, TextRange range);
    // http, https and mailto go to the desktop's handler, a join link to the
    // join flow; false for anything else, which is not opened.
    bool openLink(const QString& link);
    // Opens an address in the desktop's handler; tests replace it.
    std::function<void(const QUrl&)> openURL;

    // MARK: For tests

    qsizetype rememberedCount() const { return m_remembered.size(); }

private:
    void textDidChange();
    void selectionDidChange();
    // Lets go of the note's text, and of putting it in.
    void leaveNoteText();
    void scheduleWordCount();
    // Counts on the worker when the note is long and not wanted at once.
    void updateWordCount(bool atOnce = true);
    void updateSelectionWords();
    void refreshFormat();
    void rememberState();
    // What show does before the text goes in; gives the length of the text that goes.
    qsizetype beginLoad(const QString& id);
    // A note's text is in: the caret where it was left, the format, the
    // counts, the scroll and the keyboard.
    void showLoaded(const QString& id, bool focus, bool countAtOnce);
    void sliceArrived(qsizetype end);
    void arrived();
    void stopWaiting();
    // After a text of `dropped` units went.
    void giveBackMemory(qsizetype dropped);
    void restyleQuietly();
    void scrollTo(int y);
    TextRange clamped(TextRange range) const;
    // Where the caret goes in a note opened again: the end of what was selected.
    qsizetype restoredCaret(TextRange remembered) const;

    Scheduler& m_scheduler;
    std::unique_ptr<EditorTextView> m_textView;
    // The view's.
    FormatModel& m_format;
    // What draws objects, and the attachment folder of the note shown.
    Styler::AttachmentFactory m_cells;
    std::optional<QString> m_directory;
    std::function<void(TextRange)> m_onLocalSelection;
    std::optional<QString> m_currentID;
    // The open note whose text the engine edits, when it shows one.
    QPointer<OpenNote> m_note;
    bool m_loading = false;
    Scheduler::Handle m_countTimer;
    // A note still arriving, shown from its first slice.
    struct Waiting {
        std::optional<Remembered> memory;
        bool focus = false;
        // The first slice is in.
        bool started = false;
        bool editable = true;
        // The person moved the caret or typed: the remembered place is not taken.
        bool moved = false;
    };
    std::optional<Waiting> m_waiting;
    std::vector<QMetaObject::Connection> m_noteSignals;
    // Only the count of the newest text is shown, and of the newest selection.
    quint64 m_countGeneration = 0;
    quint64 m_selectionCountGeneration = 0;
    SteadyWait m_countWait;
    // Per note, with the order it was stored in: the oldest goes past the cap.
    QHash<QString, std::pair<Remembered, quint64>> m_remembered;
    quint64 m_rememberCounter = 0;
    int m_visibilityGeneration = 0;
    Lifetime m_lifetime;
    // One thread, so passes finish in the order they were started; going
    // with the controller, it waits for them, so none outlives it.
    QThreadPool m_worker;
};

} // namespace velto
