#include "app/Editor/EditorTextView.h"
#include "app/Model/Application.h"
#include "app/Model/Format.h"
#include "app/Views/Gallery/GalleryRules.h"
#include "core/Theme.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QTranslator>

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

    EXPECT_EQ(Format::fileSize(2000, QLocale::c()), u"2 ك.ب"_s);  // a namespace's own helper
    EXPECT_EQ(GalleryRules::selectTitle(true), u"تم"_s);         // a file's helper struct
    ManualScheduler scheduler;
    const auto view = EditorTextView::make(scheduler);             // a widget without its own meta-object
    EXPECT_EQ(view->accessibleName(), u"ملاحظة"_s);
    EXPECT_EQ(EditorFontGroups::title(EditorFontGroup::artistic), u"فنّي"_s); // core's own context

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
        Application::conflictText(u"قائمة"_s), u"عدّل برنامج آخر «قائمة»، فحُفظت تلك النسخة ملاحظةً مستقلة."_s);
    EXPECT_EQ(Application::tooLargeText({u"a.md"_s, u"b.md"_s}),
        u"أكبر من أن يكون ملاحظة، فتُرك كما هو في مجلد المكتبة: «a.md», «b.md»"_s);

    QCoreApplication::removeTranslator(&arabic);
}

} // namespace velto
