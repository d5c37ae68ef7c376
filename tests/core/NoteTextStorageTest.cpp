/*
 * Edits a NoteTextStorage through batches and remote deltas, and checks what its clients are told
 * and how the text is styled. Edits are grouped by a Batch, and when it goes out of scope the
 * storage styles the text and then calls its registered clients. Inside that call a client asks
 * the storage for the kind of change, its delta and where old positions have moved to. Recorder
 * keeps the changes a live session would send, while Watcher runs a callback for tests that need
 * to look at the storage at that very moment.
 */
#include "core/NoteTextStorage.h"
#include "core/Codec.h"
#include "core/SemanticAttrs.h"
#include "core/Styler.h"
#include "platform/Keys.h"

#include "CodecTestSupport.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace Qt::StringLiterals;
using test::line;

namespace {

// A storage filled with text, recording every change this device makes in
// it, as a live session hears them.
struct Recorder : TextStorage::Client {
    NoteTextStorage storage;
    QList<Delta> changes;
    QList<TextStorage::Change::Kind> kinds;

    explicit Recorder(const QString& text = QStringLiteral("Hello world, a plain line\n"))
    {
        // The text is filled in before the client is registered, so the fill is not among the
        // recorded changes. The Batch is a temporary and ends with this statement.
        NoteTextStorage::Batch(storage, TextStorage::Change::Kind::typed, nullptr)
            .replace({0, 0}, AttributedString(text, line(BlockKind::body)));
        storage.registerClient(*this);
    }
    ~Recorder() override { storage.unregisterClient(*this); }
    void editsProcessed(const TextStorage&) override
    {
        // The kinds list gets an entry for each call, whatever caused it. Only the delta is
        // filtered: remote changes came from elsewhere, restyles change no content, and an empty
        // delta has nothing to send.
        kinds.append(storage.change().kind);
        if (storage.change().kind != TextStorage::Change::Kind::remote
            && storage.change().kind != TextStorage::Change::Kind::restyled && !storage.delta().isEmpty())
            changes.append(storage.delta());
    }
};

// A client made of a callback.
struct Watcher : TextStorage::Client {
    std::function<void()> onProcessed;
    void editsProcessed(const TextStorage&) override
    {
        // Calling an empty std::function throws, so a watcher without a callback is skipped.
        if (onProcessed)
            onProcessed();
    }
};

// Builds the attributes of a retain that restates a whole run: null for the keys that are not set,
// "body" for the kind, and the given value last so that it replaces the null. Passing "b" with
// null therefore describes plain body text.
AttrMap fullBodyWith(const QString& key, const AttrValue& value)
{
    AttrMap map;
    for (const auto& pair : SemanticAttrs::keys())
        map.insert(pair.shortKey, AttrValue::null());
    map.insert(QStringLiteral("k"), AttrValue::string(QStringLiteral("body")));
    map.insert(key, value);
    return map;
}

} // namespace

// Each case starts from a fresh "Hello world, a plain line\n" and must give at most one change,
// however many edits its batch makes. Retain counts are units of the old text.
TEST(NoteTextStorage, CapturesEachEditAsAChange)
{
    const struct {
        const char* name;
        std::function<void(NoteTextStorage&)> edit;
        Delta expected;
    } cases[] = {
        {"TypingInsideALine",
            [](auto& s) {
                NoteTextStorage::Batch(s, TextStorage::Change::Kind::typed, nullptr)
                    .replace({5, 0}, QStringLiteral("x"));
            },
            Delta().retain(5).insert(QStringLiteral("x"))},
        {"TypingAtTheStart",
            [](auto& s) {
                NoteTextStorage::Batch(s, TextStorage::Change::Kind::typed, nullptr)
                    .replace({0, 0}, QStringLiteral("x"));
            },
            Delta().insert(QStringLiteral("x"))},
        {"DeletingThree",
            [](auto& s) {
                NoteTextStorage::Batch(s, TextStorage::Change::Kind::typed, nullptr)
                    .replace({10, 3}, QString());
            },
            Delta().retain(10).remove(3)},
        {"ReplacingASelection",
            [](auto& s) {
                // At the place of a replacement the delta has the insert before the remove, though
                // the edit is a single call.
                NoteTextStorage::Batch(s, TextStorage::Change::Kind::typed, nullptr)
                    .replace({2, 4}, QStringLiteral("ab"));
            },
            Delta().retain(2).insert(QStringLiteral("ab")).remove(4)},
        {"BoldingRestatesEveryKey",
            [](auto& s) {
                // A style change is sent as the full set of keys and not as the one that changed,
                // so five retained units carry bold together with nulls for the keys that are not
                // set.
                NoteTextStorage::Batch(s, TextStorage::Change::Kind::typed, nullptr)
                    .addAttribute({3, 5}, Keys::bold, true);
            },
            Delta().retain(3).retain(5, fullBodyWith(QStringLiteral("b"), AttrValue::boolean(true)))},
        {"StylingOnlyStillRestatesTheRuns",
            [](auto& s) {
                NoteTextStorage::Batch b(s, TextStorage::Change::Kind::typed, nullptr);
                b.addAttribute({0, 2}, Keys::foregroundColor, QStringLiteral("red"));
                // The colours set here do not appear in the delta, which states only the semantic
                // keys. The two overlapping ranges still count as touched and come out as one
                // retain of four units.
                b.addAttribute({0, 4}, Keys::backgroundColor, QStringLiteral("blue"));
            },
            Delta().retain(4, fullBodyWith(QStringLiteral("b"), AttrValue::null()))},
        {"GroupedEditsAreOneChangeOfTheirOwnPieces",
            [](auto& s) {
                NoteTextStorage::Batch b(s, TextStorage::Change::Kind::typed, nullptr);
                b.replace({0, 0}, QStringLiteral("A"));
                // Position 3 is counted in the text that already holds the "A", so only two old
                // units lie between the inserts, hence retain(2).
                b.replace({3, 0}, QStringLiteral("B"));
            },
            Delta().insert(QStringLiteral("A")).retain(2).insert(QStringLiteral("B"))},
        {"AMoveIsARemoveAndAnInsert",
            [](auto& s) {
                NoteTextStorage::Batch b(s, {TextStorage::Change::Kind::moved});
                b.replace({0, 6}, QString());
                // Position 7 is in the text left after the removal, just past "world, ". The delta
                // therefore removes six units, keeps seven and inserts the word again.
                b.replace({7, 0}, QStringLiteral("Hello "));
            },
            Delta().remove(6).retain(7).insert(QStringLiteral("Hello "))},
        {"AnEditUndoneInTheSameBatchIsNoChange",
            [](auto& s) {
                NoteTextStorage::Batch b(s, TextStorage::Change::Kind::typed, nullptr);
                b.replace({4, 0}, QStringLiteral("xyz"));
                // The second edit takes out exactly what the first put in, so the delta of the
                // batch is empty and Recorder keeps nothing.
                b.replace({4, 3}, QString());
            },
            Delta()},
    };
    for (const auto& c : cases) {
        Recorder r;
        c.edit(r.storage);
        ASSERT_LE(r.changes.size(), 1) << c.name;
        // An undone edit leaves the list empty; value(0) then returns a default Delta, which
        // equals the expected empty one, where indexing would fail.
        const Delta heard = r.changes.value(0);
        EXPECT_EQ(heard, c.expected) << c.name << ": " << heard.toJson().toStdString();
    }
}

// Inserted text states only the attributes it has, here the kind "title", with no nulls for the
// other keys as a retain would have. The kind "body" is left out altogether, as a later test shows
// with a plain insert.
TEST(NoteTextStorage, LineAttributesRideOnInsertedText)
{
    Recorder r;
    NoteTextStorage::Batch(r.storage, TextStorage::Change::Kind::typed, nullptr)
        .replace({0, 0}, AttributedString(QStringLiteral("T\n"), line(BlockKind::title)));
    ASSERT_EQ(r.changes.size(), 1);
    EXPECT_EQ(r.changes[0],
        Delta().insert(QStringLiteral("T\n"),
            AttrMap {{QStringLiteral("k"), AttrValue::string(QStringLiteral("title"))}}));
}

// Two edits give the session nothing to send: one that came from a peer, and one over an empty
// range. Styling must not depend on that, nor on there being a client, so the font is checked
// after the remote insert and again in a storage that nobody listens to.
TEST(NoteTextStorage, SilentWhenItShouldBeButStillRestyles)
{
    Recorder remote;
    remote.storage.applyRemote(Delta().insert(QStringLiteral("x")), u"peer"_s);
    NoteTextStorage::Batch(remote.storage, TextStorage::Change::Kind::typed, nullptr)
        .addAttribute({2, 0}, Keys::bold, true); // empty range
    EXPECT_TRUE(remote.changes.isEmpty());
    // The remote change is heard all the same; it is Recorder that leaves its delta out.
    EXPECT_EQ(remote.kinds.first(), TextStorage::Change::Kind::remote);
    EXPECT_TRUE(remote.storage.attributes(0).contains(Keys::font));

    NoteTextStorage quiet; // no clients at all
    NoteTextStorage::Batch(quiet, TextStorage::Change::Kind::typed, nullptr)
        .replace({0, 0}, AttributedString(QStringLiteral("ab\n"), line(BlockKind::body)));
    EXPECT_TRUE(quiet.attributes(0).contains(Keys::font));
}

TEST(NoteTextStorage, ClientsHearEachChangeOnceInRegistrationOrder)
{
    NoteTextStorage storage;
    QStringList calls;
    Watcher layout, mirror, controls;
    layout.onProcessed = [&] { calls.append(u"layout"_s); };
    mirror.onProcessed = [&] { calls.append(u"mirror"_s); };
    controls.onProcessed = [&] {
        calls.append(u"controls"_s);
        // The layout client was registered after this one, so it is taken out before its turn and
        // must not be called for this change.
        storage.unregisterClient(layout); // while the clients are being called
    };
    storage.registerClient(mirror);
    storage.registerClient(controls);
    storage.registerClient(layout);
    // Registering a client a second time neither calls it twice nor moves it to the end: mirror is
    // still heard once, and first.
    storage.registerClient(mirror);

    NoteTextStorage::Batch(storage, TextStorage::Change::Kind::typed, nullptr).replace({0, 0}, u"ab\n"_s);
    EXPECT_EQ(calls, (QStringList {u"mirror"_s, u"controls"_s}));

    calls.clear();
    storage.unregisterClient(mirror);
    // Layout now stands behind controls again, so controls removes it once more before it is
    // reached.
    storage.registerClient(layout);
    NoteTextStorage::Batch(storage, TextStorage::Change::Kind::typed, nullptr).replace({0, 0}, u"x"_s);
    EXPECT_EQ(calls, (QStringList {u"controls"_s}));
}

// The change is told once the batch is styled, and still says only what was
// typed: styling is no part of it.
TEST(NoteTextStorage, TheChangeIsToldStyledAndWithoutItsStyling)
{
    // Starts empty, so that unit 0 is the first one the batch inserts and the delta needs no
    // retain.
    Recorder r {QString()};
    bool styledWhenTold = false;
    Watcher watcher;
    // Looks for the font while the clients are being called. A check after the batch could not
    // tell whether the styling came before or after the call.
    watcher.onProcessed = [&] { styledWhenTold = r.storage.attributes(0).contains(Keys::font); };
    r.storage.registerClient(watcher);
    NoteTextStorage::Batch(r.storage, TextStorage::Change::Kind::typed, nullptr)
        .replace({0, 0}, AttributedString(QStringLiteral("ab\n"), line(BlockKind::body)));
    EXPECT_TRUE(styledWhenTold);
    ASSERT_EQ(r.changes.size(), 1);
    // The font is on the text by now but not in the delta, and a body line adds no attributes
    // either.
    EXPECT_EQ(r.changes[0], Delta().insert(QStringLiteral("ab\n")));
    r.storage.unregisterClient(watcher);
}

// Whatever keeps a place in the text (a caret, a selection) is carried over a
// batch by the batch itself: over a move, words keep their carets.
TEST(NoteTextStorage, PlacesAreCarriedOverTheBatchAsItWasMade)
{
    const QString text = u"one two three\n"_s;
    const struct {
        const char* name;
        std::function<void(NoteTextStorage&)> edit;
        // A place in the text before, and where it stands after.
        QList<std::pair<qsizetype, qsizetype>> places;
    } cases[] = {
        {"TypingBeforeAndAt",
            [](NoteTextStorage& s) {
                // A place exactly where text goes in stays in front of it, so 4 stays 4, while 5
                // moves past the four units of "big " to 9.
                NoteTextStorage::Batch(s, TextStorage::Change::Kind::typed, nullptr)
                    .replace({4, 0}, u"big "_s);
            },
            {{0, 0}, {4, 4}, {5, 9}, {13, 17}}},
        {"MovingTheFirstWordToTheEnd",
            [](NoteTextStorage& s) {
                NoteTextStorage::Batch b(s, {TextStorage::Change::Kind::moved});
                b.replace({0, 4}, QString());
                // Once "one " is gone the text is "two three", and its end is at 9. Places behind
                // the cut move back by four, 5 to 1 and 10 to 6. Places inside the cut piece keep
                // their offset in the piece put back, so 0 and 1 become 9 and 10.
                b.replace({9, 0}, u" one"_s);
            },
            // "two" and "three" keep their carets, and "one" takes its own along.
            {{5, 1}, {10, 6}, {1, 10}, {0, 9}}},
        {"ARemoteChangeByItself",
            [](NoteTextStorage& s) { s.applyRemote(Delta().retain(8).insert(u"and "_s), u"peer"_s); },
            {{8, 8}, {9, 13}}},
    };
    for (const auto& c : cases) {
        NoteTextStorage storage;
        NoteTextStorage::Batch(storage, TextStorage::Change::Kind::typed, nullptr)
            .replace({0, 0}, AttributedString(text, line(BlockKind::body)));
        QList<std::pair<qsizetype, qsizetype>> carried;
        Watcher watcher;
        watcher.onProcessed = [&] {
            for (const auto& [before, after] : c.places)
                carried.append({before, storage.transformed(before, true)});
        };
        storage.registerClient(watcher);
        c.edit(storage);
        // The pairs are collected in the order of the table, so the lists can be compared
        // directly. A second call for the same edit would add the pairs again and fail here too.
        EXPECT_EQ(carried, c.places) << c.name;
        storage.unregisterClient(watcher);
    }
}

TEST(NoteTextStorage, EachStorageRestylesWithItsOwnFolderAndCells)
{
    // Both storages share this factory and its counter, so the count at the end is the sum of
    // their cells.
    int cellsMade = 0;
    const Styler::AttachmentFactory cells = [&](const ObjectAttachment&) {
        ++cellsMade;
        return std::make_shared<AttachmentCell>();
    };
    // The same attributed rule goes into all three storages. The folder found on it afterwards can
    // therefore only come from the storage that styled it, and the storage without a factory gives
    // it no attachment.
    const AttributedString rule = Codec::attributed(RichDocument({Paragraph::rule()}));

    NoteTextStorage a;
    a.setAttachments(QStringLiteral("/notes/A"), cells);
    NoteTextStorage b;
    b.setAttachments(QStringLiteral("/notes/B"), cells);
    NoteTextStorage none;
    NoteTextStorage::Batch(a, TextStorage::Change::Kind::typed, nullptr).replace({0, 0}, rule);
    NoteTextStorage::Batch(b, TextStorage::Change::Kind::typed, nullptr).replace({0, 0}, rule);
    NoteTextStorage::Batch(none, TextStorage::Change::Kind::typed, nullptr).replace({0, 0}, rule);

    EXPECT_EQ(
        Styler::attachment(a.attributes(0).value(Keys::attachment))->directory, QStringLiteral("/notes/A"));
    EXPECT_EQ(
        Styler::attachment(b.attributes(0).value(Keys::attachment))->directory, QStringLiteral("/notes/B"));
    EXPECT_FALSE(none.attributes(0).contains(Keys::attachment));
    EXPECT_EQ(cellsMade, 2);
}

// A text styled before anything showed it (one a live session was welcomed
// with) gets its objects' cells when it is first shown, as a restyle that no
// live session sends.
TEST(NoteTextStorage, ShownWithCellsLaterItsObjectsGetThemAsARestyle)
{
    Recorder r {QString()};
    NoteTextStorage::Batch(r.storage, TextStorage::Change::Kind::typed, nullptr)
        .replace({0, 0}, Codec::attributed(RichDocument({Paragraph(BlockKind::body), Paragraph::rule()})));
    // The fill above was recorded as a typed change, and has to go so that only the effect of
    // setAttachments is left to check.
    r.changes.clear();
    r.kinds.clear();
    const qsizetype object = r.storage.string().indexOf(QChar(Codec::objectUnit));
    // indexOf gives -1 when the object unit is not found, and the attribute lookups below need a
    // real position.
    ASSERT_GE(object, 0);
    ASSERT_FALSE(r.storage.attributes(object).contains(Keys::attachment));

    int cellsMade = 0;
    const Styler::AttachmentFactory cells = [&](const ObjectAttachment&) {
        ++cellsMade;
        return std::make_shared<AttachmentCell>();
    };
    // Only the cell factory is given, with no folder. Setting it is enough to restyle the text
    // already there, with no batch around it.
    r.storage.setAttachments(std::nullopt, cells);
    const auto attachment = Styler::attachment(r.storage.attributes(object).value(Keys::attachment));
    ASSERT_NE(attachment, nullptr);
    EXPECT_NE(attachment->cell, nullptr);
    EXPECT_TRUE(r.changes.isEmpty());
    // Exactly one call, of the restyled kind, reaches the client. Recorder leaves that kind out of
    // changes, just as it does with remote ones.
    EXPECT_EQ(r.kinds, QList {TextStorage::Change::Kind::restyled});
}
