#pragma once

#include "AppFakes.h"

#include "app/Model/Announce.h"
#include "app/Model/OpenNote.h"
#include "app/Model/WindowModel.h"
#include "core/Codec.h"
#include "core/Markdown.h"
#include "core/NoteTextStorage.h"
#include "support/EventWait.h"
#include "support/NoteTextEdits.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <vector>

namespace velto::test {

// A window's editor that records what the model asks of it. Like the real
// one it edits the open note's own text, which the note writes.
class RecordingEditor final : public WindowEditor {
public:
    explicit RecordingEditor(Log log)
        : m_log(std::move(log))
    {
    }

    void flush() override
    {
        *m_log << QStringLiteral("flush");
        if (onFlush)
            onFlush();
        if (m_note)
            m_note->saveNow();
    }
    void applyTypography() override { }
    void applyOptions(const Preferences&) override { }
    void applyTheme() override { }
    void show(OpenNote& note, bool focus) override
    {
        onLocalSelection = nullptr;
        carets.clear();
        selection = {};
        m_note = &note;
        loaded = note.id();
        *m_log << QStringLiteral("load ") + note.id() + (focus ? QStringLiteral(" focus") : QString());
    }
    void unload() override
    {
        onLocalSelection = nullptr;
        carets.clear();
        selection = {};
        loaded.reset();
        m_note = nullptr;
        *m_log << QStringLiteral("unload");
    }
    void setVisible(bool visible, double after) override
    {
        *m_log << (visible ? QStringLiteral("show") : QStringLiteral("hide after %1").arg(after));
    }
    void setEditable(bool on) override { editable = on; }
    void focus() override { *m_log << QStringLiteral("focus"); }
    void resignFocus() override { *m_log << QStringLiteral("resign focus"); }
    void forget(const QString& id) override { *m_log << QStringLiteral("forget ") + id; }
    void follow(const QString& from, OpenNote& to) override
    {
        *m_log << QStringLiteral("follow ") + from + QStringLiteral(" to ") + to.id();
        if (loaded == from) {
            loaded = to.id();
            m_note = &to;
        }
    }
    void refreshAttachments() override { *m_log << QStringLiteral("refresh attachments"); }
    void clearRemoteCursors() override { carets.clear(); }
    std::optional<QString> currentID() const override { return loaded; }
    TextRange selectedRange() const override { return selection; }
    void setRemoteCursors(const QList<RemoteCursor>& cursors) override { carets = cursors; }
    void setOnLocalSelection(std::function<void(TextRange)> callback) override
    {
        onLocalSelection = std::move(callback);
    }

    // Typing: the change goes into the note's text as this editor's, where
    // the note and its live session hear it; a read-only editor lets it
    // through only when asked to.
    void type(const Delta& change, bool evenReadOnly = false)
    {
        if (!m_note || (!editable && !evenReadOnly))
            return;
        // The note's text is put in whole before anything is typed into it.
        m_note->finishLoading();
        NoteTextStorage::Batch batch(m_note->editing().storage, TextStorage::Change::Kind::typed, this);
        batch.apply(change);
    }
    void select(TextRange range)
    {
        selection = range;
        if (onLocalSelection)
            onLocalSelection(range);
    }
    QString plainText() const { return m_note ? m_note->text().string() : QString(); }
    const NoteTextStorage& text() const { return m_note->text(); }
    // The note's text holds changes not written yet.
    bool dirty() const { return m_note && m_note->unsaved(); }
    // The document the note's text shows.
    RichDocument document() const
    {
        return m_note ? Codec::document(m_note->text().attributedString()) : RichDocument::empty();
    }
    std::optional<QString> loaded;
    bool editable = false;
    std::function<void()> onFlush;
    TextRange selection;
    QList<RemoteCursor> carets;
    std::function<void(TextRange)> onLocalSelection;

private:
    Log m_log;
    QPointer<OpenNote> m_note;
};

struct SpokenTexts : Announcer {
    QStringList said;
    void say(const QString& text, bool) override { said << text; }
};

// An application over a library in a temporary folder, with window models
// whose editors record their calls. The clock stands still at `now`.
class ModelFixture : public AppFixture {
public:
    ModelFixture()
    {
        now = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
        announcer = &spoken;
        // Counted texts take their singular and plural from the translation.
        prefs().applyLanguage();
    }
    ~ModelFixture() { models.clear(); }

    static NoteMeta note(
        const QString& id, const QDateTime& modified, std::optional<QString> folder = std::nullopt)
    {
        NoteMeta meta;
        meta.id = id;
        meta.title = id;
        meta.preview = QStringLiteral("text of ") + id;
        meta.folder = std::move(folder);
        meta.created = modified;
        meta.modified = modified;
        return meta;
    }

    static Folder folder(const QString& id, const QString& name, int sort)
    {
        return Folder {id, name, sort, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC)};
    }

    // Puts notes and folders into the library before the application starts;
    // a note holds its title unless `content` says otherwise.
    void seed(const QList<NoteMeta>& rows, const QList<Folder>& folders = {},
        const std::function<RichDocument(const NoteMeta&)>& content = {})
    {
        Store store(Store::defaultPath(switches.data), Store::defaultLibraryRoot(switches.data));
        for (const NoteMeta& meta : rows)
            store.insert(meta,
                content                    ? content(meta)
                    : meta.title.isEmpty() ? RichDocument::empty()
                                           : Markdown::parse(meta.title, true));
        for (const Folder& folder : folders)
            store.upsert(folder);
        store.flush();
    }

    WindowModel& window(WindowSeed seed = {})
    {
        auto editor = std::make_unique<RecordingEditor>(log);
        editors.push_back(editor.get());
        models.push_back(std::make_unique<WindowModel>(*app, std::move(seed), std::move(editor)));
        return *models.back();
    }
    RecordingEditor& editorOf(WindowModel& model) { return static_cast<RecordingEditor&>(model.editor()); }
    // Attaches a window that records what the model asks of it.
    FakeWindowHost& host(WindowModel& model)
    {
        hosts.push_back(std::make_unique<FakeWindowHost>());
        model.attach(*hosts.back());
        return *hosts.back();
    }

    // Background work and what it hands back, until nothing is left.
    void settle()
    {
        for (int round = 0; round < 4; ++round) {
            ASSERT_TRUE(app->background().waitForDone(patienceMs));
            scheduler.runPending();
        }
    }

    QSettings& settings() { return prefs().settings(); }

    SpokenTexts spoken;
    std::vector<RecordingEditor*> editors;
    // Outlive the models they are attached to.
    std::vector<std::unique_ptr<FakeWindowHost>> hosts;
    std::vector<std::unique_ptr<WindowModel>> models;
};

inline QStringList sectionIDs(const WindowModel& model)
{
    QStringList ids;
    for (const NoteSection& section : model.list().sections())
        ids << section.id;
    return ids;
}

} // namespace velto::test
