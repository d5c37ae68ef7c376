/*
 * Checks that the export sheet and the image viewer appear when the window model asks for them,
 * and that closing them clears the model's request. Each test changes the model, presents the
 * widget over a bare root and sends it keys directly. Closed widgets are deleted later, so the
 * tests flush pending deletions before expecting a guarded pointer to be null.
 */
#include "ModelFixture.h"

#include "app/Views/Window/ExportSheet.h"
#include "app/Views/Window/ImageViewer.h"

#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

class ExportSheetModelTest : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        seed({note(u"A"_s, now->addSecs(-10))});
        start();
        root.resize(900, 600);
    }
    void press(QWidget* target, int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    // Deferred deletions wait as posted events and no event loop runs here, so they are delivered
    // by hand; without this the QPointer checks would still see the closed widget.
    static void gone()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QWidget root;
};

TEST_F(ExportSheetModelTest, CancellingKeepsTheStoredFormatAndExportingStoresTheChoice)
{
    WindowModel& model = window();
    FakeWindowHost& shown = host(model);
    model.selection().setSelectedID(u"A"_s);
    model.selection().setShown(true);
    EXPECT_FALSE(ExportSheet::present(&root, model));

    settings().setValue(NoteExporter::formatKey, u"text"_s);
    model.exporter().requestNote();
    QPointer<ExportSheet> sheet = ExportSheet::present(&root, model);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->format(), ExportFormat::text);
    EXPECT_EQ(sheet->titleText(), u"Export Note"_s);
    // The click changes the sheet's choice alone; Escape must drop it, leaving "text" in the
    // settings.
    sheet->choice(ExportFormat::markdown)->click();
    press(sheet, Qt::Key_Escape);
    EXPECT_FALSE(model.exporter().request());
    gone();
    EXPECT_TRUE(sheet.isNull());
    EXPECT_EQ(settings().value(NoteExporter::formatKey).toString(), u"text"_s);

    model.exporter().requestAll();
    sheet = ExportSheet::present(&root, model);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->format(), ExportFormat::text);
    EXPECT_EQ(sheet->titleText(), u"Export All Notes"_s);
    sheet->choice(ExportFormat::markdown)->click();
    press(sheet, Qt::Key_Return);
    EXPECT_FALSE(model.exporter().request());
    EXPECT_EQ(settings().value(NoteExporter::formatKey).toString(), u"markdown"_s);
    gone();
    EXPECT_TRUE(sheet.isNull());
    // One request in total: the cancelled sheet asked the host for nothing, and exporting all
    // notes asks for a folder.
    ASSERT_EQ(shown.requests.size(), 1);
    EXPECT_EQ(shown.requests[0].kind, FileRequest::Kind::chooseFolder);
}

TEST_F(ExportSheetModelTest, TheViewerFollowsTheModelsImage)
{
    WindowModel& model = window();
    EXPECT_FALSE(ImageViewer::present(&root, model));
    const QString first = dir.file(u"a.png"_s), second = dir.file(u"b.png"_s);
    model.setViewerURL(QUrl::fromLocalFile(first));
    QPointer<ImageViewer> viewer = ImageViewer::present(&root, model);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->path(), first);
    // Nothing is presented again: the viewer already open must pick up the new path itself.
    model.setViewerURL(QUrl::fromLocalFile(second));
    EXPECT_EQ(viewer->path(), second);
    press(viewer, Qt::Key_Escape);
    EXPECT_FALSE(model.viewerURL());
    gone();
    EXPECT_TRUE(viewer.isNull());
}

} // namespace
