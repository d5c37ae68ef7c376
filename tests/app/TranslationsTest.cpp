#include "app/Editor/EditorTextView.h"
#include "app/Views/Gallery/GalleryRules.h"
#include "app/Views/Kit/Format.h"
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

} // namespace velto
