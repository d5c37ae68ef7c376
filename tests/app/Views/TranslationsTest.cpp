#include "app/Editor/ColorRow.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/FormatChip.h"
#include "app/Model/Application.h"
#include "app/Model/Format.h"
#include "app/Views/Gallery/GalleryRules.h"
#include "core/Palette.h"
#include "core/Theme.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velto {

// Texts asked for under a context the translation tools did not record stay
// English in every language; one text from each way of asking shows it.
TEST(Translations, ArabicReachesTextsOfEveryKindOfOwner)
{
    QTranslator arabic;
    ASSERT_TRUE(arabic.load(u":/i18n/velto_ar.qm"_s));
    QCoreApplication::installTranslator(&arabic);

    EXPECT_EQ(Format::fileSize(2000, QLocale::c()), u"2 ك.ب"_s); // a namespace's own helper
    EXPECT_EQ(GalleryRules::selectTitle(true), u"تم"_s); // a file's helper struct
    ManualScheduler scheduler;
    SpellChecker spelling;
    const auto view = EditorTextView::make(scheduler, spelling); // a widget without its own meta-object
    EXPECT_EQ(view->accessibleName(), u"ملاحظة"_s);
    EXPECT_EQ(EditorFontGroups::title(EditorFontGroup::artistic), u"فنّي"_s); // core's own context

    QCoreApplication::removeTranslator(&arabic);
}

// A reader in Arabic hears the colour rows and every swatch in Arabic.
TEST(Translations, ColourRowsAndSwatchesAreNamedInArabic)
{
    QTranslator arabic;
    ASSERT_TRUE(arabic.load(u":/i18n/velto_ar.qm"_s));
    QCoreApplication::installTranslator(&arabic);

    const struct {
        ColorRow::Kind kind;
        QString group;
        QString first;
    } rows[] = {
        {ColorRow::Kind::text, u"لون النص"_s, u"اللون الافتراضي"_s},
        {ColorRow::Kind::highlight, u"تمييز"_s, u"بلا تمييز"_s},
    };
    for (const auto& r : rows) {
        ColorRow row(std::nullopt, r.kind, false, std::nullopt, true, {});
        EXPECT_EQ(row.accessibleName(), r.group);
        ASSERT_EQ(row.swatches().size(), 13);
        EXPECT_EQ(row.swatches().first()->accessibleName(), r.first);
        EXPECT_EQ(row.swatches().at(2)->accessibleName(), u"أحمر"_s);
        for (const FormatChip* swatch : row.swatches()) {
            const QString name = swatch->accessibleName();
            EXPECT_FALSE(name.contains(QRegularExpression(u"[A-Za-z]"_s))) << name.toStdString();
        }
    }

    QCoreApplication::removeTranslator(&arabic);
}

// What the person reads when another program's file is kept or left alone.
TEST(Translations, OutsideChangesAreToldInArabic)
{
    QTranslator arabic;
    ASSERT_TRUE(arabic.load(u":/i18n/velto_ar.qm"_s));
    QCoreApplication::installTranslator(&arabic);

    EXPECT_EQ(Store::conflictSuffix(), u" (عُدّلت خارج Velto)"_s);
    EXPECT_EQ(
        SaveFailures::conflictText(u"قائمة"_s), u"عدّل برنامج آخر «قائمة»، فحُفظت تلك النسخة ملاحظةً مستقلة."_s);
    EXPECT_EQ(LibraryLocation::tooLargeText({u"a.md"_s, u"b.md"_s}),
        u"هذا الملف كبير جدًا. تُرك كما هو في مجلد المكتبة: «a.md», «b.md»"_s);

    QCoreApplication::removeTranslator(&arabic);
}

namespace {

struct Message {
    QString context;
    QString source;
    QStringList translations; // one per plural form
    QString type; // "unfinished", "vanished", "obsolete" or empty

    QString key() const { return context + u"|"_s + source; }
};

QList<Message> readTs(const QString& path)
{
    QList<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message current;
    bool numerus = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            if (xml.isEndElement() && xml.name() == u"message")
                messages.append(current);
            continue;
        }
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"message") {
            current = Message {context, {}, {}, {}};
            numerus = xml.attributes().value(u"numerus"_s) == u"yes";
        } else if (xml.name() == u"source") {
            current.source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            current.type = xml.attributes().value(u"type"_s).toString();
            // A counted text's forms follow as children of their own.
            if (!numerus)
                current.translations << xml.readElementText();
        } else if (xml.name() == u"numerusform") {
            current.translations << xml.readElementText();
        }
    }
    return messages;
}

} // namespace

#ifdef VELTO_LUPDATE
// The update reads every layer's sources, the core's too, and each text it
// finds must have its Arabic: the file in the sources is what the update
// makes, so running it loses nothing and nothing is left in English.
TEST(Translations, EveryTextTheCodeMarksHasItsArabic)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString committed = QStringLiteral(VELTO_TRANSLATIONS "/velto_ar.ts");
    const QString updated = dir.filePath(u"velto_ar.ts"_s);
    ASSERT_TRUE(QFile::copy(committed, updated));
    const QString project = dir.filePath(u"project.json"_s);
    QProcess generate;
    generate.start(QStringLiteral(VELTO_CMAKE),
        {QStringLiteral("-DIN_FILE=" VELTO_LUPDATE_PROJECT), u"-DOUT_FILE="_s + project, u"-P"_s,
            QStringLiteral(VELTO_LUPDATE_SCRIPT)});
    ASSERT_TRUE(generate.waitForFinished(120'000));
    ASSERT_EQ(generate.exitCode(), 0) << generate.readAllStandardError().toStdString();
    QProcess update;
    update.start(QStringLiteral(VELTO_LUPDATE),
        {u"-project"_s, project, u"-no-obsolete"_s, u"-locations"_s, u"none"_s, u"-ts"_s, updated});
    ASSERT_TRUE(update.waitForFinished(300'000));
    ASSERT_EQ(update.exitCode(), 0) << update.readAllStandardError().toStdString();

    QStringList before, after;
    for (const Message& m : readTs(committed))
        before << m.key();
    const QList<Message> marked = readTs(updated);
    ASSERT_GT(marked.size(), 400);
    for (const Message& m : marked) {
        after << m.key();
        const bool everyForm = !m.translations.isEmpty()
            && std::none_of(m.translations.begin(), m.translations.end(),
                [](const QString& form) { return form.isEmpty(); });
        EXPECT_TRUE(m.type.isEmpty() && everyForm)
            << "no Arabic for " << qPrintable(m.key()) << " (" << qPrintable(m.type) << ")";
    }
    before.sort();
    after.sort();
    EXPECT_EQ(before, after) << "velto_ar.ts is not what update_translations makes of the sources";
}
#endif

// Arabic numbers are written in Arabic-Indic digits: a translation writes no
// Western digit of its own, only the placeholders the code fills.
TEST(Translations, ArabicTranslationsWriteNoWesternDigits)
{
    static const QRegularExpression placeholder(u"%L?[0-9]+|%L?n"_s);
    static const QRegularExpression western(u"[0-9]"_s);
    const QList<Message> messages = readTs(QStringLiteral(VELTO_TRANSLATIONS "/velto_ar.ts"));
    ASSERT_FALSE(messages.isEmpty());
    for (const Message& m : messages) {
        for (QString text : m.translations) {
            text.remove(placeholder);
            EXPECT_FALSE(text.contains(western)) << qPrintable(m.key()) << ": " << qPrintable(text);
        }
    }
}

// Names the core gives (themes, textures, faces) read in Arabic, so none of
// them stays English on the Arabic settings and format panels.
TEST(Translations, CatalogueNamesReadInArabic)
{
    QTranslator arabic;
    ASSERT_TRUE(arabic.load(u":/i18n/velto_ar.qm"_s));
    QCoreApplication::installTranslator(&arabic);
    static const QRegularExpression latin(u"[A-Za-z]"_s);
    QStringList names;
    for (const PaletteName palette : PaletteNames::allCases())
        names << PaletteNames::title(palette);
    for (const Grain grain : Grains::allCases())
        names << Grains::title(grain);
    for (const EditorFont face : {EditorFont::sans, EditorFont::rounded, EditorFont::serif, EditorFont::mono})
        names << EditorFonts::title(face);
    for (const QString& name : std::as_const(names))
        EXPECT_FALSE(name.contains(latin)) << qPrintable(name);
    QCoreApplication::removeTranslator(&arabic);
}

} // namespace velto
