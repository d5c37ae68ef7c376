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

// A storage filled with text, recording every change it reports.
struct Recorder : NoteTextStorage::Client {
    NoteTextStorage storage;
    QList<Delta> changes;

    explicit Recorder(const QString& text = QStringLiteral("Hello world, a plain line\n"))
    {
        storage.replaceCharacters({0, 0}, AttributedString(text, line(BlockKind::body)));
        storage.registerClient(*this);
    }
    void changed(const Delta& d) override { changes.append(d); }
};

// A client made of callbacks.
struct Watcher : NoteTextStorage::Client {
    std::function<void(const Delta&)> onChange;
    std::function<void()> onProcessed;
    void changed(const Delta& d) override
    {
        if (onChange)
            onChange(d);
    }
    void editsProcessed(TextStorage&) override
    {
        if (onProcessed)
            onProcessed();
    }
};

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

TEST(NoteTextStorage, CapturesEachEditAsAChange)
{
    const struct {
        const char* name;
        std::function<void(NoteTextStorage&)> edit;
        Delta expected;
    } cases[] = {
        {"TypingInsideALine", [](auto& s) { s.replaceCharacters({5, 0}, QStringLiteral("x")); },
         Delta().retain(5).insert(QStringLiteral("x"))},
        {"TypingAtTheStart", [](auto& s) { s.replaceCharacters({0, 0}, QStringLiteral("x")); },
         Delta().insert(QStringLiteral("x"))},
        {"DeletingThree", [](auto& s) { s.deleteCharacters({10, 3}); }, Delta().retain(10).remove(3)},
        {"ReplacingASelection", [](auto& s) { s.replaceCharacters({2, 4}, QStringLiteral("ab")); },
         Delta().retain(2).insert(QStringLiteral("ab")).remove(4)},
        {"BoldingRestatesEveryKey",
         [](auto& s) { s.addAttribute({3, 5}, Keys::bold, true); },
         Delta().retain(3).retain(5, fullBodyWith(QStringLiteral("b"), AttrValue::boolean(true)))},
        {"StylingOnlyStillRestatesTheRuns",
         [](auto& s) {
             s.beginEditing();
             s.addAttribute({0, 2}, Keys::foregroundColor, QStringLiteral("red"));
             s.addAttribute({0, 4}, Keys::backgroundColor, QStringLiteral("blue"));
             s.endEditing();
         },
         Delta().retain(4, fullBodyWith(QStringLiteral("b"), AttrValue::null()))},
        {"GroupedEditsAreOneChange",
         [](auto& s) {
             s.beginEditing();
             s.replaceCharacters({0, 0}, QStringLiteral("A"));
             s.replaceCharacters({3, 0}, QStringLiteral("B"));
             s.endEditing();
         },
         Delta().insert(QStringLiteral("AHeB")).remove(2)}, // the edited span is sent again whole
    };
    for (const auto& c : cases) {
        Recorder r;
        c.edit(r.storage);
        ASSERT_EQ(r.changes.size(), 1) << c.name;
        EXPECT_EQ(r.changes[0], c.expected) << c.name << ": " << r.changes[0].toJson().toStdString();
    }
}

TEST(NoteTextStorage, LineAttributesRideOnInsertedText)
{
    Recorder r;
    r.storage.replaceCharacters({0, 0}, AttributedString(QStringLiteral("T\n"), line(BlockKind::title)));
    ASSERT_EQ(r.changes.size(), 1);
    EXPECT_EQ(r.changes[0], Delta().insert(QStringLiteral("T\n"),
                                           AttrMap{{QStringLiteral("k"), AttrValue::string(QStringLiteral("title"))}}));
}

TEST(NoteTextStorage, SilentWhenItShouldBeButStillRestyles)
{
    Recorder remote;
    remote.storage.isApplyingRemote = true;
    remote.storage.replaceCharacters({0, 0}, QStringLiteral("x"));
    remote.storage.isApplyingRemote = false;
    remote.storage.addAttribute({2, 0}, Keys::bold, true); // empty range
    EXPECT_TRUE(remote.changes.isEmpty());
    EXPECT_TRUE(remote.storage.attributes(0).contains(Keys::font));

    NoteTextStorage quiet; // no clients at all
    quiet.replaceCharacters({0, 0}, AttributedString(QStringLiteral("ab\n"), line(BlockKind::body)));
    EXPECT_TRUE(quiet.attributes(0).contains(Keys::font));
}

TEST(NoteTextStorage, ClientsAreCalledInRegistrationOrder)
{
    NoteTextStorage storage;
    QStringList calls;
    struct Layout : TextStorage::Client {
        QStringList* calls;
        void editsProcessed(TextStorage&) override { calls->append(u"layout"_s); }
    } layout;
    layout.calls = &calls;
    Watcher mirror, controls;
    mirror.onChange = [&](const Delta&) { calls.append(u"mirror change"_s); };
    mirror.onProcessed = [&] { calls.append(u"mirror"_s); };
    controls.onChange = [&](const Delta&) { calls.append(u"controls change"_s); };
    controls.onProcessed = [&] {
        calls.append(u"controls"_s);
        storage.unregisterClient(layout); // while the clients are being called
    };
    storage.registerClient(mirror);
    storage.registerClient(controls);
    storage.registerClient(layout);
    storage.registerClient(mirror);

    storage.replaceCharacters({0, 0}, u"ab\n"_s);
    EXPECT_EQ(calls, (QStringList {u"mirror change"_s, u"controls change"_s, u"mirror"_s, u"controls"_s}));

    calls.clear();
    storage.unregisterClient(mirror);
    storage.registerClient(layout);
    storage.replaceCharacters({0, 0}, u"x"_s);
    EXPECT_EQ(calls, (QStringList {u"controls change"_s, u"controls"_s}));
}

TEST(NoteTextStorage, ChangeArrivesBeforeTheRestyle)
{
    NoteTextStorage storage;
    bool styledWhenReported = true;
    Watcher watcher;
    watcher.onChange = [&](const Delta&) { styledWhenReported = storage.attributes(0).contains(Keys::font); };
    storage.registerClient(watcher);
    storage.replaceCharacters({0, 0}, AttributedString(QStringLiteral("ab\n"), line(BlockKind::body)));
    EXPECT_FALSE(styledWhenReported);
    EXPECT_TRUE(storage.attributes(0).contains(Keys::font));
}

TEST(NoteTextStorage, EachStorageRestylesWithItsOwnFolderAndCells)
{
    int cellsMade = 0;
    const Styler::AttachmentFactory cells = [&](const ObjectAttachment&) {
        ++cellsMade;
        return std::make_shared<AttachmentCell>();
    };
    const AttributedString rule = Codec::attributed(RichDocument({Paragraph::rule()}));

    NoteTextStorage a;
    a.attachmentDirectory = QStringLiteral("/notes/A");
    a.attachmentCells = cells;
    NoteTextStorage b;
    b.attachmentDirectory = QStringLiteral("/notes/B");
    b.attachmentCells = cells;
    NoteTextStorage none;
    a.replaceCharacters({0, 0}, rule);
    b.replaceCharacters({0, 0}, rule);
    none.replaceCharacters({0, 0}, rule);

    EXPECT_EQ(
        Styler::attachment(a.attributes(0).value(Keys::attachment))->directory, QStringLiteral("/notes/A"));
    EXPECT_EQ(
        Styler::attachment(b.attributes(0).value(Keys::attachment))->directory, QStringLiteral("/notes/B"));
    EXPECT_FALSE(none.attributes(0).contains(Keys::attachment));
    EXPECT_EQ(cellsMade, 2);
}

// A text styled before anything showed it (one a live session was welcomed
// with) gets its objects' cells when it is first shown, told to no one as a change.
TEST(NoteTextStorage, ShownWithCellsLaterItsObjectsGetThemQuietly)
{
    Recorder r {QString()};
    r.storage.replaceCharacters(
        {0, 0}, Codec::attributed(RichDocument({Paragraph(BlockKind::body), Paragraph::rule()})));
    r.changes.clear();
    const qsizetype object = r.storage.string().indexOf(QChar(Codec::objectUnit));
    ASSERT_GE(object, 0);
    ASSERT_FALSE(r.storage.attributes(object).contains(Keys::attachment));

    int cellsMade = 0;
    const Styler::AttachmentFactory cells = [&](const ObjectAttachment&) {
        ++cellsMade;
        return std::make_shared<AttachmentCell>();
    };
    r.storage.showWith(cells);
    const auto attachment = Styler::attachment(r.storage.attributes(object).value(Keys::attachment));
    ASSERT_NE(attachment, nullptr);
    EXPECT_NE(attachment->cell, nullptr);
    EXPECT_TRUE(r.changes.isEmpty());
    EXPECT_FALSE(r.storage.isApplyingRemote);

    // Shown again, nothing is made anew.
    r.storage.showWith(cells);
    EXPECT_EQ(cellsMade, 1);
}
