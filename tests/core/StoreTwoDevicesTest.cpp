#include "StoreTestSupport.h"
#include "core/Codec.h"
#include "core/DocumentMerge.h"
#include "core/NoteMarkdown.h"
#include "platform/TextStorage.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <atomic>
#include <random>

namespace velto {
namespace {

const QString noteID = QStringLiteral("N");

// One device: its own database over the library folder both share (as a
// sync tool keeps two folders equal), and the note's window as the
// application keeps it: the text shown with its caret, and the version that
// text was made from, which every save hands the store.
class Device {
public:
    Device(const QString& database, const QString& library, char mark)
        : m_store(std::make_unique<Store>(database, library))
        , m_mark(QChar::fromLatin1(mark))
    {
        m_store->onMerged = [this](const NoteMeta&) { m_merged = true; };
    }

    Store& store() { return *m_store; }
    const QStringList& typed() const { return m_typed; }
    RichDocument shown() const { return Codec::document(m_shown); }
    bool dirty() const { return m_dirty; }
    RichDocument stored() { return RichDocument::decode(m_store->body(noteID).value_or(QByteArray())); }

    void open()
    {
        m_base = stored();
        m_shown = Codec::attributed(m_base);
        m_caret = m_shown.length() - 1;
    }
    // A word where the caret is, now and then on a line of its own.
    void type(std::mt19937& random)
    {
        const QString word = m_mark + QStringLiteral("%1").arg(m_typed.size(), 4, 10, QLatin1Char('0'));
        const QString text = (random() % 5 == 0 ? QStringLiteral("\n") : QStringLiteral(" ")) + word;
        m_shown.replace({m_caret, 0}, text);
        m_caret += text.size();
        m_typed << word;
        m_dirty = true;
    }
    void save()
    {
        if (!std::exchange(m_dirty, false))
            return;
        const RichDocument doc = Codec::document(m_shown);
        m_store->save(noteID, doc, QDateTime::currentDateTimeUtc(), m_base);
        m_base = doc;
    }
    void sync()
    {
        if (m_store->syncFromFiles().changed.contains(noteID))
            takeIn();
    }
    // What the window does once it hears of a save that merged.
    void hearMerges()
    {
        if (m_merged.exchange(false))
            takeIn();
    }
    // The row changed: what is typed goes to the store first, and the text
    // shown becomes the row, the caret kept by the text around it.
    void takeIn()
    {
        save();
        const RichDocument row = stored();
        const Delta change = DocumentMerge::change(Delta::document(m_shown),
            Delta::document(Codec::attributed(row)), DocumentMerge::Ends::characters);
        m_caret = qsizetype(change.transformPosition(m_caret, true));
        PlainTextStorage storage;
        storage.replaceCharacters({0, 0}, m_shown);
        change.apply(storage);
        m_shown = storage.attributedString();
        m_base = row;
    }

private:
    std::unique_ptr<Store> m_store;
    QChar m_mark;
    AttributedString m_shown;
    qsizetype m_caret = 0;
    RichDocument m_base;
    bool m_dirty = false;
    QStringList m_typed;
    std::atomic<bool> m_merged = false;
};

// The typed words a text holds, in order.
QStringList wordsIn(const QString& text)
{
    static const QRegularExpression word(QStringLiteral("[ab][0-9]{4}"));
    QStringList found;
    for (auto it = word.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}

// Two devices type into one note at once, each saving, syncing and taking
// in what the other wrote in random order, while the stores' own queues
// write the note file whenever they come to it, each one's writes landing
// in the middle of the other's. Every word either typed ends in the note
// once, in the order it was typed, the two devices end with the same note,
// and no copy of it is made.
TEST(StoreTwoDevices, BothSidesTypingIntoOneNoteEndInThatNote)
{
    for (const std::uint32_t seed : {96u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        test::TempDir tmp;
        const QString library = tmp.file(QStringLiteral("Library"));
        Device a(tmp.file(QStringLiteral("a/velto.sqlite")), library, 'a');
        Device b(tmp.file(QStringLiteral("b/velto.sqlite")), library, 'b');
        const RichDocument start = test::note(QStringLiteral("Together"));
        a.store().insert(test::metaFor(noteID, start, QDateTime::currentDateTimeUtc()), start);
        ASSERT_TRUE(a.store().flush());
        ASSERT_EQ(b.store().syncFromFiles().changed, QStringList {noteID});
        a.open();
        b.open();

        for (int step = 0; step < 120; ++step) {
            Device& device = random() % 2 ? a : b;
            switch (random() % 9) {
            case 0:
            case 1:
            case 2:
            case 3:
                device.type(random);
                break;
            case 4:
            case 5:
                device.save();
                break;
            case 6:
            case 7:
                device.sync();
                break;
            default:
                device.hearMerges();
                break;
            }
        }
        // Typing stops: each saves what it has and takes in the other's.
        for (int round = 0; round < 10; ++round) {
            for (Device* device : {&a, &b}) {
                device->save();
                ASSERT_TRUE(device->store().flush());
            }
            for (Device* device : {&a, &b}) {
                device->sync();
                device->hearMerges();
            }
            if (!a.dirty() && !b.dirty() && a.stored() == b.stored() && a.shown() == a.stored()
                && b.shown() == b.stored())
                break;
        }

        const RichDocument note = a.stored();
        EXPECT_EQ(b.stored(), note);
        EXPECT_EQ(a.shown(), note);
        EXPECT_EQ(b.shown(), note);
        QFile written(library + QStringLiteral("/Notes/N.md"));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const std::optional<NoteFile> inFile
            = NoteMarkdown::parse(written.readAll(), QStringLiteral("N.md"), 0);
        ASSERT_TRUE(inFile);
        EXPECT_EQ(inFile->doc, note);

        const QStringList found = wordsIn(note.plainText());
        for (const Device* device : {&a, &b}) {
            qsizetype last = -1;
            for (const QString& word : device->typed()) {
                ASSERT_EQ(found.count(word), 1)
                    << word.toStdString() << " in " << note.plainText().toStdString();
                ASSERT_GT(found.indexOf(word), last)
                    << word.toStdString() << " out of its order in " << note.plainText().toStdString();
                last = found.indexOf(word);
            }
        }
        EXPECT_EQ(found.size(), a.typed().size() + b.typed().size());
        EXPECT_EQ(a.store().allNotes().size(), 1) << "a copy was made";
        EXPECT_EQ(b.store().allNotes().size(), 1) << "a copy was made";
    }
}

} // namespace
} // namespace velto
