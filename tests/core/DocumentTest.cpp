/*
 * Exercises the value types a note is made of: document, paragraph, media, text run and run list,
 * along with the name lookups and the numbers behind hand ordering. The usual shape is a table of
 * inputs and expected results walked by one loop, with the input or the row index streamed so that
 * a failure names its row. Equality is the main yardstick, so the tests that pin what equality
 * sees (run style, cleared attributes, run lists) support those that lean on it, such as the
 * digest test at the end. No state passes from one test to another, so their order does not
 * matter.
 */
#include "core/Document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace velto;

namespace {

// Returns an optional so that the result can go straight into setters and Media::validated. An
// empty literal gives a present but empty string, which is not the same as std::nullopt, and
// several cases depend on that difference.
std::optional<QString> s(const char* text)
{
    return QString::fromUtf8(text);
}

Media imageMedia(const char* file)
{
    return Media(QString::fromUtf8(file), MediaType::image);
}

} // namespace

TEST(Document, EmptyListBecomesOneEmptyTitle)
{
    // Three ways to ask for an empty document must all end with a single title paragraph.
    for (const RichDocument& doc : {RichDocument(QList<Paragraph>{}), RichDocument::empty(), RichDocument()}) {
        EXPECT_EQ(doc.version, 1);
        ASSERT_EQ(doc.paragraphs.size(), 1);
        EXPECT_EQ(doc.paragraphs[0], Paragraph(BlockKind::title));
    }
    // The raw form skips that repair and leaves the empty list as given.
    EXPECT_TRUE(RichDocument::raw(1, {}).paragraphs.isEmpty());
}

TEST(Document, ParagraphKeepsObjectInvariants)
{
    const QList<velto::Run> runs = {velto::Run(QStringLiteral("x"))};
    // The indent, the check and the runs passed here must all be dropped, or the paragraph would
    // not equal a plain rule.
    const Paragraph rule(BlockKind::rule, 2, true, runs);
    EXPECT_EQ(rule, Paragraph::rule());

    // A media paragraph without its media falls back to body, and here the text, indent and check
    // are kept, so what the paragraph held is not lost with the attachment.
    const Paragraph lost(BlockKind::media, 2, true, runs);
    EXPECT_EQ(lost.kind, BlockKind::body);
    EXPECT_EQ(lost.indent, 2);
    EXPECT_TRUE(lost.checked);
    EXPECT_EQ(lost.runs, runs);

    // The opposite mismatch: media handed to a text paragraph is discarded.
    const Paragraph body(BlockKind::body, 0, false, runs, imageMedia("a.png"));
    EXPECT_FALSE(body.media.has_value());

    // With media present the kind stands, and the text fields are cleared instead.
    const Paragraph media(BlockKind::media, 3, true, runs, imageMedia("a.png"));
    EXPECT_EQ(media, Paragraph::attachment(imageMedia("a.png")));
    EXPECT_TRUE(media.runs.isEmpty());
    EXPECT_EQ(media.indent, 0);
}

TEST(Document, ValidatedMediaNormalisesLooseFields)
{
    // Starts from a valid file and type with the rest unset, and lets the caller alter the fields
    // by reference before validation. The arguments are positional: file, type, width, align,
    // ratio, name, size. Each lambda below names those up to the one it needs and lets a trailing
    // auto&... take the others, so a change of order here must be repeated in all of them.
    const auto base = [](auto mutate) {
        std::optional<QString> file = s("a.png"), type = s("image"), align, name;
        std::optional<double> width, ratio, size;
        mutate(file, type, width, align, ratio, name, size);
        return Media::validated(file, type, width, align, ratio, name, size);
    };
    // The file name is the only thing that makes the media unusable.
    for (const char* bad : {"", "a/b.png", "a\\b.png", ".", "..", ".hidden"}) {
        EXPECT_FALSE(base([&](auto& file, auto&...) { file = s(bad); })) << bad;
    }
    // A missing name is refused just as an empty one is.
    EXPECT_FALSE(base([](auto& file, auto&...) { file.reset(); }));

    // The upper limit is judged before rounding to three decimals: 0.9996 is below 1, so it passes
    // and then rounds to 1.0, while 1.0 itself yields no width. Values that are too small,
    // negative ones included, are raised to 0.2 rather than dropped.
    const struct {
        std::optional<double> in;
        std::optional<double> out;
    } widths[] = {
        {0.9996, 1.0}, {1.0, std::nullopt}, {1.5, std::nullopt}, {0.05, 0.2}, {-3, 0.2}, {0.45678, 0.457},
        {std::numeric_limits<double>::infinity(), std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& c : widths) {
        // The result is dereferenced unchecked, so a bad width must cost the media its width but
        // never the media itself.
        const auto m = base([&](auto&, auto&, auto& width, auto&...) { width = c.in; });
        EXPECT_EQ(m->width, c.out) << c.in.value_or(-99);
    }

    // Ratios keep four decimals and must still be positive once rounded: 0.00004 becomes 0 and so
    // counts as unset, while 1.77777 becomes 1.7778.
    const struct {
        std::optional<double> in;
        std::optional<double> out;
    } ratios[] = {{0, std::nullopt}, {-1, std::nullopt}, {1.77777, 1.7778}, {0.00004, std::nullopt},
                  {std::nan(""), std::nullopt}};
    for (const auto& c : ratios) {
        const auto m = base([&](auto&, auto&, auto&, auto&, auto& ratio, auto&...) { ratio = c.in; });
        EXPECT_EQ(m->ratio, c.out) << c.in.value_or(-99);
    }

    // Fractions are cut, not rounded, so 12.9 gives 12, and zero is a real size. The largest
    // qint64 is about 9.22e18: 9.2e18 still fits, but 1e19 has to be refused before any
    // conversion, which would be undefined in C++.
    const struct {
        std::optional<double> in;
        std::optional<qint64> out;
    } sizes[] = {{12.9, 12}, {-1, std::nullopt}, {0, 0}, {1e19, std::nullopt}, {9.2e18, qint64(9.2e18)}};
    for (const auto& c : sizes) {
        const auto m = base([&](auto&, auto&, auto&, auto&, auto&, auto&, auto& size) { size = c.in; });
        EXPECT_EQ(m->size, c.out) << c.in.value_or(-99);
    }

    // An unknown or missing type falls back to file, whereas an unknown alignment becomes unset.
    EXPECT_EQ(base([](auto&, auto& type, auto&...) { type = s("movie"); })->type, MediaType::file);
    EXPECT_EQ(base([](auto&, auto& type, auto&...) { type.reset(); })->type, MediaType::file);
    EXPECT_EQ(base([](auto&, auto&, auto&, auto& align, auto&...) { align = s("end"); })->align, MediaAlign::end);
    EXPECT_EQ(base([](auto&, auto&, auto&, auto& align, auto&...) { align = s("left"); })->align, std::nullopt);

    const QString longName(300, u'n');
    auto named = base([&](auto&, auto&, auto&, auto&, auto&, auto& name, auto&) { name = longName; });
    EXPECT_EQ(named->name, longName.first(255));
    // The limit of 255 counts UTF-16 units. Here 254 letters and an emoji of two units make 256,
    // and a cut at 255 would leave half a surrogate pair, so the name has to end at 254.
    const QString astral = QString(254, u'n') + QString::fromUtf16(u"\U0001F600");
    named = base([&](auto&, auto&, auto&, auto&, auto&, auto& name, auto&) { name = astral; });
    EXPECT_EQ(named->name, astral.first(254));
    named = base([&](auto&, auto&, auto&, auto&, auto&, auto& name, auto&) { name = s(""); });
    EXPECT_EQ(named->name, std::nullopt);
}

TEST(Document, MediaTypeFromFileName)
{
    // Letter case is ignored and the last extension decides, so a.mp4.zip is a plain file. A dot
    // in a folder name does not count as an extension.
    const struct {
        const char* name;
        MediaType type;
    } cases[] = {
        {"Photo.JPEG", MediaType::image}, {"clip.MKV", MediaType::video}, {"README", MediaType::file},
        {"notes.txt", MediaType::file},   {"a.mp4.zip", MediaType::file}, {"dir.png/file", MediaType::file},
        {"x.webp", MediaType::image},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaTypes::forFile(QString::fromUtf8(c.name)), c.type) << c.name;
}

TEST(Document, EnumerationsByStoredName)
{
    // Levels outside the range are clamped to its ends: -5 gives title and 9 gives h6.
    const struct {
        qint64 level;
        BlockKind kind;
    } levels[] = {{0, BlockKind::title}, {-5, BlockKind::title}, {1, BlockKind::title},
                  {3, BlockKind::subheading}, {6, BlockKind::h6}, {9, BlockKind::h6}};
    for (const auto& c : levels)
        EXPECT_EQ(BlockKinds::heading(c.level), c.kind) << c.level;

    // The round trip below covers just what allCases lists, so the count is pinned as well; a new
    // kind has to be added to both.
    ASSERT_EQ(BlockKinds::allCases().size(), 14u);
    for (BlockKind kind : BlockKinds::allCases())
        EXPECT_EQ(BlockKinds::fromString(BlockKinds::toString(kind)), kind);
    EXPECT_EQ(BlockKinds::fromString(u"Title"), std::nullopt);
    EXPECT_EQ(BlockKinds::headingLevel(BlockKind::h5), 5);
    EXPECT_EQ(BlockKinds::headingLevel(BlockKind::body), std::nullopt);
    EXPECT_TRUE(BlockKinds::isList(BlockKind::check));
    EXPECT_TRUE(BlockKinds::isObject(BlockKind::media));
    EXPECT_FALSE(BlockKinds::isObject(BlockKind::mono));

    EXPECT_EQ(InkColors::allCases().size(), 12u);
    EXPECT_EQ(InkColors::toString(InkColor::brown), QStringLiteral("brown"));
    EXPECT_EQ(InkColors::fromString(u"grey"), std::nullopt);

    // These are assertions that stop the test, because front and back on an empty list would be
    // undefined.
    ASSERT_EQ(Typefaces::latin().size(), 12u);
    ASSERT_EQ(Typefaces::arabic().size(), 7u);
    EXPECT_EQ(Typefaces::latin().front(), Typeface::shantell);
    EXPECT_EQ(Typefaces::latin().back(), Typeface::mono);
    EXPECT_EQ(Typefaces::arabic().front(), Typeface::marhey);
    EXPECT_EQ(Typefaces::arabic().back(), Typeface::plex);
    EXPECT_EQ(Typefaces::title(Typeface::serif), QStringLiteral("Serif"));
    EXPECT_EQ(Typefaces::title(Typeface::patrick), QStringLiteral("Patrick Hand"));
    EXPECT_EQ(Typefaces::fromString(u"kufi"), Typeface::kufi);
}

TEST(Document, AttachmentNamesAndObjects)
{
    // The name A occurs twice but is listed once, at its first place, and the body paragraph
    // between adds nothing.
    const RichDocument doc({Paragraph::attachment(imageMedia("A")), Paragraph(BlockKind::body),
                            Paragraph::attachment(imageMedia("B")), Paragraph::attachment(imageMedia("A"))});
    EXPECT_EQ(doc.attachmentNames(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_TRUE(doc.hasObjects());
    EXPECT_FALSE(RichDocument::empty().hasObjects());
}

TEST(Document, RunStyleComparison)
{
    velto::Run a(QStringLiteral("one"), true);
    velto::Run b(QStringLiteral("two"), true);
    EXPECT_TRUE(a.sameStyle(b));
    // This sets a present link with empty text, which differs from having no link at all.
    a.setLink(QString());
    EXPECT_FALSE(a.sameStyle(b)); // an empty link is still a link
    b.setLink(QString());
    EXPECT_TRUE(a.sameStyle(b));
    b.setColor(QStringLiteral("red"));
    EXPECT_FALSE(a.sameStyle(b));
}

TEST(Document, RunAttributesClearedCompareAsNeverSet)
{
    const velto::Run plain(QStringLiteral("x"));
    const std::function<void(velto::Run&, std::optional<QString>)> setters[] = {
        [](velto::Run& run, std::optional<QString> value) { run.setLink(std::move(value)); },
        [](velto::Run& run, std::optional<QString> value) { run.setColor(std::move(value)); },
        [](velto::Run& run, std::optional<QString> value) { run.setHighlight(std::move(value)); },
        [](velto::Run& run, std::optional<QString> value) { run.setTypeface(std::move(value)); },
    };
    for (std::size_t i = 0; i < std::size(setters); ++i) {
        velto::Run run = plain;
        setters[i](run, s("red"));
        // The copy is taken before the next setter runs. If a write to one run reached attributes
        // shared with its copy, the two would stay equal and the check below would fail.
        const velto::Run copy = run;
        EXPECT_NE(run, plain) << i;
        EXPECT_FALSE(run.sameStyle(plain)) << i;
        // The index wraps round, so the last setter is paired with the first.
        setters[(i + 1) % std::size(setters)](run, s("blue"));
        EXPECT_NE(run, copy) << i << ": a copy keeps its own attributes";
        for (const auto& set : setters)
            set(run, std::nullopt);
        EXPECT_EQ(run, plain) << i;
        EXPECT_TRUE(run.sameStyle(plain)) << i;
    }
    // Four different letters, so that two arguments stored in each other's place would show.
    const velto::Run all(QStringLiteral("x"), false, false, false, false, s("l"), s("c"), s("h"), s("t"));
    EXPECT_EQ(all.link(), s("l"));
    EXPECT_EQ(all.color(), s("c"));
    EXPECT_EQ(all.highlight(), s("h"));
    EXPECT_EQ(all.typeface(), s("t"));
}

TEST(Document, RunListsCopyCompareAndGrowLikeLists)
{
    const velto::Run a(QStringLiteral("a"));
    const velto::Run b(QStringLiteral("b"), true);
    // Same text and weight as b, so only the link can tell the two apart.
    velto::Run linked(QStringLiteral("b"), true);
    linked.setLink(QStringLiteral("https://example.com"));
    // No two alike; some differ only in their last run or in an attribute.
    const QList<QList<velto::Run>> cases
        = {{}, {a}, {b}, {linked}, {a, b}, {a, linked}, {b, a}, {a, b, a}, {a, b, linked}, {a, a, a, a, a}};
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QList<velto::Run>& list = cases[i];
        const RunList runs(list);
        EXPECT_EQ(runs.size(), list.size()) << i;
        EXPECT_EQ(runs.toList(), list) << i;
        EXPECT_EQ(runs.isEmpty(), list.isEmpty()) << i;
        // Compares every pair in both directions; since no two cases are alike, equality may hold
        // only on the diagonal.
        for (qsizetype j = 0; j < cases.size(); ++j)
            EXPECT_EQ(runs == RunList(cases[j]), i == j) << i << " against " << j;

        // Appending and then writing to the first run tries both ways a copy could disturb the
        // list it came from.
        RunList copy = runs;
        EXPECT_EQ(copy, runs) << i;
        copy.append(a);
        if (!copy.isEmpty())
            copy.first().text += QStringLiteral("!");
        EXPECT_EQ(runs.toList(), list) << i << ": the copy changed alone";
        RunList assigned;
        assigned = runs;
        EXPECT_EQ(assigned, runs) << i;
        RunList moved = std::move(assigned);
        EXPECT_EQ(moved, runs) << i;
        // The standard promises little about a moved-from object; RunList is held to being empty.
        EXPECT_TRUE(assigned.isEmpty()) << i;

        // Grown a run at a time and shrunk again, it holds every prefix on the way.
        RunList grown;
        for (qsizetype n = 0; n < list.size(); ++n) {
            grown.append(list[n]);
            EXPECT_EQ(grown.toList(), list.first(n + 1)) << i;
        }
        EXPECT_EQ(grown, runs) << i;
        for (qsizetype n = list.size(); n > 0; --n) {
            grown.removeLast();
            EXPECT_EQ(grown.toList(), list.first(n - 1)) << i;
        }
        RunList reserved(list);
        // More room than any case needs, so reserving must carry the existing runs over unchanged.
        reserved.reserve(8);
        EXPECT_EQ(reserved, runs) << i;
        reserved.clear();
        EXPECT_TRUE(reserved.isEmpty()) << i;
    }
    RunList self {a, b};
    // The argument refers to a run inside the list itself. Should append move its storage before
    // copying the argument, that reference would dangle.
    self.append(self.first());
    EXPECT_EQ(self.toList(), (QList<velto::Run> {a, b, a})) << "a run of its own, appended";
}

TEST(Document, ParagraphsMovedAboutTheirListKeepTheirRuns)
{
    // Lists move their paragraphs as plain bytes; the runs held inline must survive that.
    QList<Paragraph> paragraphs;
    for (int i = 0; i < 40; ++i) {
        QList<velto::Run> runs;
        for (int r = 0; r < i % 3; ++r)
            runs.append(velto::Run(QString::number(i * 10 + r)));
        // Inserting at the front shifts the paragraphs already there, so paragraph i ends at index
        // 39 - i. Run counts cycle through 0, 1 and 2, and the texts tell the paragraphs apart:
        // paragraph 5 holds 50 and 51.
        paragraphs.insert(0, Paragraph(BlockKind::body, 0, false, runs));
    }
    for (int i = 0; i < 40; ++i) {
        const Paragraph& p = paragraphs[39 - i];
        ASSERT_EQ(p.runs.size(), i % 3) << i;
        for (int r = 0; r < i % 3; ++r)
            EXPECT_EQ(p.runs[r].text, QString::number(i * 10 + r)) << i;
    }
    // The two lists share storage until removeFirst forces them apart, which must leave the copy
    // with all its paragraphs.
    const QList<Paragraph> copy = paragraphs;
    paragraphs.removeFirst();
    EXPECT_EQ(copy.mid(1), paragraphs);
}

TEST(HandOrder, BetweenAndRenumber)
{
    // With one neighbour missing the result lies one step beyond the other, and with both missing
    // it is 0. Equal neighbours leave no room: between 2 and 2 comes 2 again, a tie that
    // renumbering to 1, 2, 3 can undo.
    const struct {
        std::optional<double> before, after;
        double value;
    } cases[] = {{1, 2, 1.5}, {std::nullopt, 1, 0}, {3, std::nullopt, 4}, {std::nullopt, std::nullopt, 0}, {2, 2, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(HandOrder::between(c.before, c.after), c.value);
    EXPECT_EQ(HandOrder::renumber(3), (QList<double>{1, 2, 3}));
    EXPECT_TRUE(HandOrder::renumber(0).isEmpty());
}

TEST(Document, TheDigestFollowsEveryFieldEqualityCompares)
{
    // Every optional attribute is set, so that the changes below can clear some of them as well as
    // replace others.
    const velto::Run run(QStringLiteral("words"), false, false, false, false, s("https://a.b"), s("red"),
        s("yellow"), s("mono"));
    const Media media(QStringLiteral("a.png"), MediaType::image, 0.5, MediaAlign::start, 1.5, s("A"), 10);
    const RichDocument base(
        {Paragraph(BlockKind::bullet, 1, false, {run, velto::Run(QStringLiteral("more"))}),
            Paragraph::attachment(media)});
    // The same content read back from its stored form digests alike.
    EXPECT_EQ(qHash(RichDocument::decode(base.encoded())), qHash(base));

    // Each entry alters one aspect of the base and relies on its layout: paragraph 0 has two runs
    // and paragraph 1 holds the media. A field newly added to equality needs an entry here too.
    const std::function<void(RichDocument&)> changes[] = {
        [](RichDocument& d) { d.version = 2; },
        [](RichDocument& d) { d.paragraphs.append(Paragraph(BlockKind::body)); },
        [](RichDocument& d) { d.paragraphs[0].kind = BlockKind::check; },
        [](RichDocument& d) { d.paragraphs[0].checked = true; },
        [](RichDocument& d) { d.paragraphs[0].indent = 2; },
        [](RichDocument& d) { d.paragraphs[0].runs[0].text = QStringLiteral("word"); },
        [](RichDocument& d) { d.paragraphs[0].runs[0].bold = true; },
        [](RichDocument& d) { d.paragraphs[0].runs[0].italic = true; },
        [](RichDocument& d) { d.paragraphs[0].runs[0].underline = true; },
        [](RichDocument& d) { d.paragraphs[0].runs[0].strike = true; },
        [](RichDocument& d) { d.paragraphs[0].runs[0].setLink(std::nullopt); },
        [](RichDocument& d) { d.paragraphs[0].runs[0].setColor(s("blue")); },
        [](RichDocument& d) { d.paragraphs[0].runs[0].setHighlight(std::nullopt); },
        [](RichDocument& d) { d.paragraphs[0].runs[0].setTypeface(s("serif")); },
        // The same letters split otherwise between runs.
        [](RichDocument& d) {
            // Both versions read wordsmore when joined, so a digest of the joined text alone could
            // not tell them apart.
            d.paragraphs[0].runs[0].text = QStringLiteral("wordsm");
            d.paragraphs[0].runs[1].text = QStringLiteral("ore");
        },
        [](RichDocument& d) { d.paragraphs[1].media->file = QStringLiteral("b.png"); },
        [](RichDocument& d) { d.paragraphs[1].media->type = MediaType::file; },
        [](RichDocument& d) { d.paragraphs[1].media->width = std::nullopt; },
        [](RichDocument& d) { d.paragraphs[1].media->align = MediaAlign::end; },
        [](RichDocument& d) { d.paragraphs[1].media->ratio = 2.0; },
        [](RichDocument& d) { d.paragraphs[1].media->name = std::nullopt; },
        [](RichDocument& d) { d.paragraphs[1].media->size = 11; },
    };
    int i = 0;
    for (const auto& change : changes) {
        RichDocument changed = base;
        change(changed);
        // Equality must see the change first; otherwise a differing digest would prove nothing,
        // and equal documents need equal digests.
        ASSERT_NE(changed, base) << i;
        EXPECT_NE(qHash(changed), qHash(base)) << i;
        ++i;
    }
}
