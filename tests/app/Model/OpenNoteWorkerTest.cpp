#include "app/Engine/EditingEngine.h"
#include "app/Model/OpenNote.h"
#include "core/Codec.h"

#include "support/EventWait.h"
#include "support/NoteTextEdits.h"

#include <gtest/gtest.h>

#include <functional>

// A long note's worker reads and styles the note, then makes the documents
// it writes, while the main thread types into it; the race detector
// (scripts/race) runs these too.
namespace velto {
namespace {

using namespace Qt::StringLiterals;

RichDocument longNote()
{
    QList<Paragraph> paragraphs;
    for (int i = 0; i < 3000; ++i)
        paragraphs << Paragraph(i % 50 == 0 ? BlockKind::heading : BlockKind::body, 0, false,
            {Run(u"paragraph %1 of a long note"_s.arg(i), i % 7 == 0)});
    // Longer than two slices: it comes in pieces.
    paragraphs << Paragraph(BlockKind::body, 0, false, {Run(QString(100'000, u'a'))});
    return RichDocument(paragraphs);
}

// Runs a task on the main thread after the next slice the note takes in.
class BetweenSlices final : public TextStorage::Client {
public:
    BetweenSlices(ManualScheduler& scheduler, const NoteTextStorage& text)
        : m_scheduler(scheduler)
        , m_text(text)
    {
        m_text.registerClient(*this);
    }
    ~BetweenSlices() override { m_text.unregisterClient(*this); }

    std::function<void()> next;

private:
    void editsProcessed(const TextStorage& storage) override
    {
        if (storage.change().kind == TextStorage::Change::Kind::reloaded && next)
            m_scheduler.post(Scheduler::Context::unowned(), std::exchange(next, {}));
    }

    ManualScheduler& m_scheduler;
    const NoteTextStorage& m_text;
};

TEST(OpenNoteWorkerTest, ALongNoteIsReadAndWrittenOnItsWorkerWhileItIsTypedInto)
{
    ManualScheduler scheduler;
    const RichDocument stored = longNote();
    std::vector<RichDocument> written;
    OpenNote note(
        scheduler, u"long"_s, [&](const QString&, const RichDocument& doc, std::optional<RichDocument>) {
            written.push_back(doc);
            return true;
        });
    note.loadAside([stored] { return stored; });
    EditingEngine engine;
    note.edit(engine);
    {
        BetweenSlices typist(scheduler, note.text());
        typist.next = [&] {
            engine.setSelectedRange({9, 0});
            engine.insertTyped(u"!"_s);
        };
        ASSERT_TRUE(note.waitForWorker(test::patienceMs));
        scheduler.runPending();
    }
    ASSERT_EQ(note.textState(), OpenNote::TextState::in);
    EXPECT_TRUE(note.text().string().startsWith(u"paragraph! 0"_s));

    // Each pause hands the text to the worker to make the document from,
    // while typing goes on here.
    for (int round = 0; round < 5; ++round) {
        engine.setSelectedRange({note.text().length() - 1, 0});
        engine.insertTyped(u"b"_s);
        scheduler.advance(NotePause::quiet);
        engine.setSelectedRange({0, 0});
        engine.insertTyped(u"c"_s);
        ASSERT_TRUE(note.waitForWorker(test::patienceMs));
        scheduler.runPending();
    }
    scheduler.advance(NotePause::quiet);
    ASSERT_TRUE(note.waitForWorker(test::patienceMs));
    scheduler.runPending();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), Codec::document(note.text().attributedString()));
    EXPECT_EQ(written.back().paragraphs.size(), stored.paragraphs.size());
    EXPECT_TRUE(written.back().paragraphs.back().text().endsWith(u"abbbbb"_s));
}

} // namespace
} // namespace velto
