/*
 * Checks how notes are written to and read from Markdown text with a front matter block, and how
 * note ids map to file names. Text goes in through parse, splitFrontMatter or unknownFields and
 * comes back as a note, a body or a field list, while serialize is held to its exact output. Many
 * tests are tables walked by one loop, which streams the row's name or text so that a failure
 * shows its case. The tests share only constants and small helpers, so they can run in any order.
 */
#include "core/NoteMarkdown.h"
#include "support/TextLiterals.h"

#include "NoteMarkdownTestSupport.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>

using namespace velto;
using test::plainPara;
using test::q;
namespace NM = velto::NoteMarkdown;

namespace velto {

// GoogleTest finds this printer by argument-dependent lookup, so it has to sit in the namespace of
// NoteFile rather than in the unnamed one below. Unset values print as "-" for the folder and -1
// for deleted and order, so an order that really is -1 looks the same in a failure message.
static void PrintTo(const NoteFile& f, std::ostream* os)
{
    *os << "{id=" << f.id.toStdString() << " folder=" << f.folder.value_or(u"-"_qs).toStdString()
        << " pinned=" << f.pinned << " created=" << f.created << " modified=" << f.modified
        << " deleted=" << f.deleted.value_or(-1) << " order=" << f.order.value_or(-1)
        << " doc=" << f.doc.encoded().toStdString() << '}';
}

} // namespace velto

namespace {

// Builds the time in UTC, so the expected values do not shift with the time zone of the machine
// that runs the tests.
double utcSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    // The conversion to double comes before the division; dividing the integer would drop the
    // milliseconds, such as the 750 in the first test.
    return double(QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC)
                      .toMSecsSinceEpoch())
        / 1000;
}

// Differs from the dates used in the cases, so a result equal to it can only have come from the
// fallback argument.
const double kFallback = utcSeconds(2020, 1, 2, 3, 4, 5);

RichDocument doc(std::initializer_list<Paragraph> paragraphs)
{
    return RichDocument(QList<Paragraph>(paragraphs));
}

// A refused text gives a note with the id "<not read>" instead of dereferencing an empty optional,
// so a comparison of whole notes fails with a readable message. The default file name makes the id
// "x".
NoteFile readNote(QStringView text, QStringView fileName = u"x.md")
{
    const auto file = NM::parse(text, fileName, kFallback);
    return file ? *file : NoteFile(u"<not read>"_qs, {}, false, 0, 0, {}, {}, {});
}

} // namespace

// MARK: Worked files

TEST(NoteFile, WritesFrontMatterSortedWithKeptExtras)
{
    // The created time carries 750 ms, yet the output below ends in 14:07:09Z: times are written
    // in whole seconds, cut off and not rounded up.
    const NoteFile file(u"9B2C4E1A-5D3F-4A7B-8C6E-0F1D2E3A4B5C"_qs,
        u"4E5F6A7B-8C9D-4E0F-A1B2-C3D4E5F6A7B8"_qs, true, utcSeconds(2024, 3, 5, 14, 7, 9, 750),
        utcSeconds(2024, 3, 6, 8), std::nullopt, 2.5,
        doc({plainPara(BlockKind::title, u"Groceries"), plainPara(BlockKind::body, u"Milk and eggs")}));
    // The extras are out of order on purpose of the sort check. "created" collides with a field of
    // the note, whose own value wins over 1999-01-01, and "my key" is left out because a key with
    // a space is not written.
    const NM::Fields extra {{u"source"_qs, u"web clip"_qs}, {u"Mood"_qs, u"ok"_qs}, {u"my key"_qs, u"x"_qs},
        {u"created"_qs, u"1999-01-01"_qs}};
    // Keys sort by character code, so the capital in "Mood" puts it ahead of "created". A value
    // with a space is quoted, as in "web clip", while a plain one such as ok stays bare.
    EXPECT_EQ(NM::serialize(file, extra),
        u"---\n"
        "Mood: ok\n"
        "created: 2024-03-05T14:07:09Z\n"
        "folder: 4E5F6A7B-8C9D-4E0F-A1B2-C3D4E5F6A7B8\n"
        "format: 1\n"
        "id: 9B2C4E1A-5D3F-4A7B-8C6E-0F1D2E3A4B5C\n"
        "modified: 2024-03-06T08:00:00Z\n"
        "order: 2.5\n"
        "pinned: true\n"
        "source: \"web clip\"\n"
        "---\n"
        "# Groceries\n"
        "Milk and eggs\n");
}

TEST(NoteFile, WritesOnlyFieldsThatAreSet)
{
    // An empty folder, an order that is not a number and pinned = false leave no line in the
    // output, but an empty id is still written as "". The deletion time 1e9 seconds comes out as
    // 2001-09-09T01:46:40Z.
    const NoteFile file(u""_qs, u""_qs, false, 0, 86400, 1e9, NAN, RichDocument::empty());
    // The empty key and the one with a non-ASCII letter are dropped. "Created" stays beside
    // "created" because keys are case-sensitive.
    const NM::Fields extra {{u"b"_qs, u""_qs}, {u"_"_qs, u"1"_qs}, {u"Z"_qs, u"1"_qs}, {u"9"_qs, u"1"_qs},
        {u"-k"_qs, u"1"_qs}, {u""_qs, u"1"_qs}, {u"é"_qs, u"1"_qs}, {u"Created"_qs, u"x"_qs}};
    // The keys follow ASCII order: "-", digits, capitals, "_", then small letters. An empty
    // document is written as a lone "#".
    EXPECT_EQ(NM::serialize(file, extra),
        u"---\n"
        "-k: 1\n"
        "9: 1\n"
        "Created: x\n"
        "Z: 1\n"
        "_: 1\n"
        "b: \"\"\n"
        "created: 1970-01-01T00:00:00Z\n"
        "deleted: 2001-09-09T01:46:40Z\n"
        "format: 1\n"
        "id: \"\"\n"
        "modified: 1970-01-02T00:00:00Z\n"
        "---\n"
        "#\n");
    // With no fields a blank line still stands between the two delimiters.
    EXPECT_EQ(NM::formatFrontMatter({}), u"---\n\n---\n");
}

TEST(NoteFile, ReadsTolerantFrontMatterAndKeepsUnknownFields)
{
    // Mixes the looser forms a reader has to accept: single quotes, a date without a time, a zone
    // offset, a capitalised Yes, a trailing comment and a nested list. 18:30 at +02:00 is 16:30
    // UTC, and the id is taken from the file name.
    const char16_t* text = u"---\n"
                           "title: 'Summer trip'\n"
                           "created: 2023-07-01\n"
                           "modified: 2023-07-02 18:30:00 +02:00\n"
                           "pinned: Yes\n"
                           "order: 3 # third\n"
                           "tags:\n"
                           "  - travel\n"
                           "---\n"
                           "Packing list\n";
    const NoteFile note = readNote(text, u"Trip notes.md");
    EXPECT_EQ(note,
        NoteFile(u"Trip notes"_qs, std::nullopt, true, utcSeconds(2023, 7, 1), utcSeconds(2023, 7, 2, 16, 30),
            std::nullopt, 3, doc({plainPara(BlockKind::body, u"Packing list")})));
    // "tags" has no value on its own line, so it does not count as a field; the known keys are
    // filtered out, which leaves the title.
    EXPECT_EQ(NM::unknownFields(q(text)), (NM::Fields {{u"title"_qs, u"Summer trip"_qs}}));
    // Writing the note again normalises it: dates become full UTC times, quotes become double, and
    // the comment and the tags list are not carried over.
    EXPECT_EQ(NM::serialize(note, NM::unknownFields(q(text))),
        u"---\n"
        "created: 2023-07-01T00:00:00Z\n"
        "format: 1\n"
        "id: \"Trip notes\"\n"
        "modified: 2023-07-02T16:30:00Z\n"
        "order: 3\n"
        "pinned: true\n"
        "title: \"Summer trip\"\n"
        "---\n"
        "Packing list\n");
}

TEST(NoteFile, NewerFormatIsNotRead)
{
    // Only a value made of digits, after quotes and outer blanks are removed, counts as a version.
    // Leading zeros do not matter, large numbers are capped at 1,000,000, and other forms such as
    // "v2", "-2" or "2 3" fall back to 1.
    const struct {
        const char16_t* value;
        int version;
    } cases[] = {
        {u"2", 2},
        {u"0002", 2},
        {u"' 2 '", 2},
        {u"1234567", 1'000'000},
        {u"00000001234567", 1'000'000},
        {u"1", 1},
        {u"0", 0},
        {u"000", 0},
        {u"1.0", 1},
        {u"v2", 1},
        {u"-2", 1},
        {u"+2", 1},
        {u"2 3", 1},
    };
    for (const auto& c : cases) {
        const QString text = u"---\nformat: "_qs + q(c.value) + u"\nid: a\n---\nbody\n"_qs;
        EXPECT_EQ(NM::formatVersion(text), c.version) << text.toStdString();
        // Version 1 and below are read; 2 and above give no note at all instead of a partly
        // understood one.
        EXPECT_EQ(NM::parse(text, u"a.md", kFallback).has_value(), c.version <= 1) << text.toStdString();
    }
    // A text without a block, or a block without the format field, counts as version 1.
    EXPECT_EQ(NM::formatVersion(u"no front matter"), 1);
    EXPECT_EQ(NM::formatVersion(u"---\nid: a\n---\n"), 1);
}

// MARK: Front matter

TEST(NoteFileFrontMatter, BlockIsFoundOnlyWhenEveryLineFits)
{
    // One line that does not fit, or a missing closing line, means there is no block, and the
    // whole text is then the body. A field needs a blank after its colon and a list item a space
    // after its dash, so "key:value" and "-" alone both undo the block.
    const struct {
        const char* name;
        const char16_t* text;
        bool block;
        const char16_t* body;
    } cases[] = {
        {"ClosedByDots", u"---\na: 1\n...\nb", true, u"b"},
        {"DelimitersWithTrailingBlanks", u"--- \t\na: 1\n---\t\nb\n", true, u"b\n"},
        {"EmptyBlock", u"---\n---\n", true, u""},
        {"ClosingLineLast", u"---\na: 1\n---", true, u""},
        {"CommentsIndentsListsAndBlanks", u"---\n# c\n\tx\n- y\n \u3000\n---\nb", true, u"b"},
        {"KeyBeforeSpacedColon", u"---\na \t: 1\n---\nb", true, u"b"},
        {"IndentedOpening", u" ---\na: 1\n---\nb", false, u" ---\na: 1\n---\nb"},
        {"IndentedClosing", u"---\na: 1\n ---\nb", false, u"---\na: 1\n ---\nb"},
        {"NoSpaceAfterColon", u"---\nkey:value\n---\nb", false, u"---\nkey:value\n---\nb"},
        {"DashAlone", u"---\n-\n---\nb", false, u"---\n-\n---\nb"},
        {"DashTab", u"---\n-\tx\n---\nb", false, u"---\n-\tx\n---\nb"},
        {"Prose", u"---\nSome heading text\n---\nbody", false, u"---\nSome heading text\n---\nbody"},
        {"NeverClosed", u"---\na: 1\n", false, u"---\na: 1\n"},
        {"OneLine", u"---", false, u"---"},
        {"CarriageReturns", u"\uFEFF---\r\na: 1\r---\r\nb\r\n", true, u"b\n"},
    };
    for (const auto& c : cases) {
        const NM::FrontMatter split = NM::splitFrontMatter(q(c.text));
        EXPECT_EQ(split.fields.has_value(), c.block) << c.name;
        // In the CarriageReturns row the byte order mark is gone and both "\r\n" and a lone "\r"
        // have become line feeds, so the body is "b\n".
        EXPECT_EQ(split.body, q(c.body)) << c.name;
    }
    EXPECT_EQ(NM::body(u"---\na: 1\n---\nx\xDC00y"), u"x\uFFFDy");
}

TEST(NoteFileFrontMatter, FieldsKeepTheLastReadableValue)
{
    // Covers a repeated key, where the later value 2 replaces 1, and comments, which are cut after
    // a value but kept where "#" starts it. Values holding a line or paragraph separator, values
    // that are only blanks and keys with nested lines yield no field.
    const NM::FrontMatter split = NM::splitFrontMatter(u"---\n"
                                                       "a: 1\n"
                                                       "a: 2\n"
                                                       "title: # text\n"
                                                       "note: text # note\n"
                                                       "sep: a\u2028b\n"
                                                       "para: a\u2029\n"
                                                       "blank: \u00A0\n"
                                                       "nested:\n"
                                                       "  x: 1\n"
                                                       "Created: 'then'\n"
                                                       "---\n");
    EXPECT_EQ(split.fields,
        (NM::Fields {{u"a"_qs, u"2"_qs}, {u"title"_qs, u"# text"_qs}, {u"note"_qs, u"text"_qs},
            {u"Created"_qs, u"then"_qs}}));
    // "format" is a known key and is filtered out, while "Created" with a capital is not taken for
    // the known "created".
    EXPECT_EQ(
        NM::unknownFields(u"---\nCreated: x\nformat: 2\n---\n"), (NM::Fields {{u"Created"_qs, u"x"_qs}}));
    EXPECT_TRUE(NM::unknownFields(u"---\nkey:value\n---\n").isEmpty());
}

// MARK: Fields

TEST(NoteFileFields, PinnedOrderAndFolderReadAsWritten)
{
    // Case, quotes and outer blanks do not matter, but only true, yes, on and 1 switch the pin on;
    // "y" and unknown words read as not pinned.
    const struct {
        const char16_t* pinned;
        bool expected;
    } pins[] = {{u"TRUE", true}, {u"' yes '", true}, {u"On", true}, {u"1", true}, {u"y", false},
        {u"0", false}, {u"false", false}, {u"sure", false}};
    for (const auto& c : pins)
        EXPECT_EQ(readNote(u"---\npinned: "_qs + q(c.pinned) + u"\n---\n"_qs).pinned, c.expected)
            << q(c.pinned).toStdString();

    // Only finite decimal numbers count. 1e400 overflows a double and leaves the order unset, as
    // do hexadecimal and named values.
    const struct {
        const char16_t* order;
        std::optional<double> expected;
    } orders[] = {{u"1e3", 1000.0}, {u"' 3 '", 3.0}, {u"-0.25", -0.25}, {u"1e400", std::nullopt},
        {u"0x10", std::nullopt}, {u"Infinity", std::nullopt}, {u"abc", std::nullopt}};
    for (const auto& c : orders)
        EXPECT_EQ(readNote(u"---\norder: "_qs + q(c.order) + u"\n---\n"_qs).order, c.expected)
            << q(c.order).toStdString();

    // An empty quoted folder means no folder, which matches the writer leaving an empty one out.
    EXPECT_EQ(readNote(u"---\nfolder: ''\n---\n").folder, std::nullopt);
    // Blanks inside the quotes belong to a folder, unlike those around a pinned or order value.
    EXPECT_EQ(readNote(u"---\nfolder: \" F 1 \"\n---\n").folder, u" F 1 "_qs);
    // The file name decides the id even when the block holds another one, and its extension is
    // matched regardless of case.
    EXPECT_EQ(readNote(u"---\nid: other\n---\n", u"Trip.MD").id, u"Trip");
}

TEST(NoteFileFields, DatesFallBackInOrder)
{
    // If one of created and modified is missing or unreadable, the other stands in for it; the
    // fallback argument is used when neither can be read. Deleted has no fallback and stays unset,
    // and its fraction is cut, so 10:00:00.5 reads as 10:00:00.
    const struct {
        const char* name;
        const char16_t* text;
        double created;
        double modified;
        std::optional<double> deleted;
    } cases[] = {
        {"OnlyCreated", u"---\ncreated: 2023-07-01\n---\n", utcSeconds(2023, 7, 1), utcSeconds(2023, 7, 1),
            std::nullopt},
        {"OnlyModified", u"---\nmodified: 2023-07-02\n---\n", utcSeconds(2023, 7, 2), utcSeconds(2023, 7, 2),
            std::nullopt},
        {"Neither", u"---\ncreated: soon\n---\n", kFallback, kFallback, std::nullopt},
        {"NoBlock", u"---\nSome heading text\n---\nbody", kFallback, kFallback, std::nullopt},
        {"DeletedToTheSecond", u"---\ndeleted: 2023-07-03T10:00:00.5Z\n---\n", kFallback, kFallback,
            utcSeconds(2023, 7, 3, 10)},
        {"UnreadableDeleted", u"---\ndeleted: yesterday\n---\n", kFallback, kFallback, std::nullopt},
    };
    for (const auto& c : cases) {
        const NoteFile note = readNote(c.text);
        EXPECT_EQ(note.created, c.created) << c.name;
        EXPECT_EQ(note.modified, c.modified) << c.name;
        EXPECT_EQ(note.deleted, c.deleted) << c.name;
    }
}

TEST(NoteFile, LineEndsAndByteOrderMarkDoNotChangeTheNote)
{
    // The reference text uses plain line feeds; the variants below differ from it only in line
    // ends or a leading byte order mark and must give an equal note.
    const QString lf = u"---\ncreated: 2023-07-01\npinned: true\n---\n# T\n\n\nx\n"_qs;
    QString crlf = lf;
    crlf.replace(u"\n"_qs, u"\r\n"_qs);
    QString cr = lf;
    cr.replace(u'\n', u'\r');
    const NoteFile expected = *NM::parse(lf, u"a.md", kFallback);
    for (const QString& text : {crlf, cr, u"\uFEFF"_qs + lf})
        EXPECT_EQ(NM::parse(text, u"a.md", kFallback), expected);
    // Runs the overload that takes bytes, where the mark arrives as the three UTF-8 bytes EF BB
    // BF.
    for (const QByteArray& bytes : {lf.toUtf8(), "\xEF\xBB\xBF" + lf.toUtf8(), "\xEF\xBB\xBF" + cr.toUtf8()})
        EXPECT_EQ(NM::parse(QByteArrayView(bytes), u"a.md", kFallback), expected);
    // The two blank lines between the title and "x" read as one empty body paragraph.
    EXPECT_EQ(expected.doc,
        doc({plainPara(BlockKind::title, u"T"), Paragraph(BlockKind::body),
            plainPara(BlockKind::body, u"x")}));
}

TEST(NoteFile, BytesDecodeAsUtf8WithReplacement)
{
    // The literal is split because a \x escape swallows following hex digits: "\xFFb" in one piece
    // would be a single escape. FF and the unfinished C3 each become one U+FFFD without eating the
    // next letter, and the byte order mark is kept at this stage.
    EXPECT_EQ(NM::text("\xEF\xBB\xBF"
                       "a\xFF"
                       "b\xC3"
                       "c\xE2\x82\xAC"),
        u"\uFEFFa\uFFFDb\uFFFDc\u20AC");
    const auto note = NM::parse(QByteArrayView("---\nid: x\n---\nk\xC3\xA4s\xFF\n"), u"n.md", kFallback);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->doc, doc({plainPara(BlockKind::body, u"k\u00E4s\uFFFD")}));
}

TEST(NoteFile, EmptyIdIsWrittenQuotedAndReadFromTheFileName)
{
    const NoteFile file(u""_qs, std::nullopt, false, 0, 0, std::nullopt, std::nullopt, RichDocument::empty());
    const QString text = NM::serialize(file, {});
    EXPECT_TRUE(text.contains(u"\nid: \"\"\n"_qs));
    // The empty id in the text does no harm on the way back, as the file name supplies "Named".
    EXPECT_EQ(NM::parse(text, u"Named.md", kFallback)->id, u"Named");
}

// MARK: File names

TEST(NoteFileNames, NamesAndPlaceholders)
{
    EXPECT_EQ(NM::fileName(u"9B2C"), u"9B2C.md"_qs);
    EXPECT_EQ(NM::fileName(u"Trip notes"), u"Trip notes.md"_qs);
    // The placeholder is the note's file name with a dot in front and ".icloud" behind.
    EXPECT_EQ(NM::cloudPlaceholder(u"x"), u".x.md.icloud"_qs);
    // An id must never reach outside the notes folder or hide in it.
    for (const char16_t* unsafe : {u"", u"a/b", u"..", u".x", u"..\\x", u"../../etc/passwd"}) {
        // Such an id gets no name at all rather than a cleaned-up one, which could coincide with
        // the name of another note.
        EXPECT_EQ(NM::fileName(q(unsafe)), std::nullopt) << q(unsafe).toStdString();
        EXPECT_EQ(NM::cloudPlaceholder(q(unsafe)), std::nullopt) << q(unsafe).toStdString();
    }

    // A null placeholderID means no id is expected. idFromFileName strips the ending even from
    // names that are not notes, so ".hidden.md" gives ".hidden" and ".md" gives an empty id; it
    // takes isNoteFileName to tell these apart.
    const struct {
        const char16_t* name;
        bool isNote;
        const char16_t* id;
        const char16_t* placeholderID;
    } cases[] = {
        {u"x.md", true, u"x", nullptr},
        {u"X.MD", true, u"X", nullptr},
        {u"Trip.Md", true, u"Trip", nullptr},
        {u".md", false, u"", nullptr},
        {u".hidden.md", false, u".hidden", nullptr},
        {u"a.txt", false, u"a.txt", nullptr},
        {u"md", false, u"md", nullptr},
        {u".x.md.icloud", false, u".x.md.icloud", u"x"},
        {u".Trip notes.MD.ICLOUD", false, u".Trip notes.MD.ICLOUD", u"Trip notes"},
        {u".md.icloud", false, u".md.icloud", nullptr},
        {u"x.md.icloud", false, u"x.md.icloud", nullptr},
        {u"..md.icloud", false, u"..md.icloud", nullptr},
        {u"..x.md.icloud", false, u"..x.md.icloud", nullptr},
    };
    for (const auto& c : cases) {
        const QString name = q(c.name);
        EXPECT_EQ(NM::isNoteFileName(name), c.isNote) << name.toStdString();
        EXPECT_EQ(NM::idFromFileName(name), q(c.id)) << name.toStdString();
        // Taking the outer parts off "..x.md.icloud" would leave ".x", and "..md.icloud" would
        // leave nothing; fileName refuses both ids, so neither is read back from a placeholder.
        EXPECT_EQ(NM::idFromCloudPlaceholder(name),
            c.placeholderID ? std::optional(q(c.placeholderID)) : std::nullopt)
            << name.toStdString();
    }
}
