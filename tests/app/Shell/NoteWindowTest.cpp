/*
 * Drives real note windows with Qt events and file panels, then reads the outcome back from the
 * window models, the registry and files on disk. The fixture seeds two notes, starts the model and
 * builds windows on demand from a shared open queue and kit services. A panel is found among the
 * application's top-level widgets, answered by calling its slots, and followed by settle() where
 * import or export has work to finish. Nothing here runs an event loop of its own, so events and
 * deferred deletions are delivered by hand.
 */
#include "ModelFixture.h"

#include "app/Kit/KitServices.h"
#include "app/Shell/FileOpenQueue.h"
#include "app/Shell/NoteWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velto::test {
namespace {

// Real note windows over a small library, with a list (a button) and a text
// field in place of the detail view.
class NoteWindowTest : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        seed({note(u"A"_s, now->addSecs(-10)), note(u"B"_s, now->addSecs(-20))});
        start();
        settle();
        QDir().mkpath(dir.file(u"files"_s));
    }
    // Windows go first, while the app, file queue and kit they were built with still exist. A
    // window destroyed earlier leaves a null QPointer, and deleting null does nothing.
    void TearDown() override
    {
        for (const QPointer<NoteWindow>& window : windows)
            delete window.data();
    }

    // Returns a window that is not yet shown; a test that depends on showing or activation calls
    // show() itself. The fixture keeps the window until TearDown, so the reference must not be
    // used after that.
    NoteWindow& open()
    {
        NoteWindow::Parts parts;
        parts.editor = std::make_unique<RecordingEditor>(log);
        // The button and line edit made here are what the typing test looks up with findChild: one
        // widget that takes no text and one that does.
        parts.detail = [](WindowModel&, EditorController*) {
            auto* detail = new QWidget;
            auto* layout = new QVBoxLayout(detail);
            layout->addWidget(new QPushButton(u"list"_s));
            layout->addWidget(new QLineEdit);
            return detail;
        };
        windows.append(new NoteWindow(*app, WindowSeed {}, files, kit, std::move(parts)));
        return *windows.last();
    }

    // Asking for files hands back no dialog, so it is searched for. A dialog with a parent still
    // counts as a top-level widget. Hidden ones are passed over, so a panel already answered but
    // not yet deleted is not taken for the new one. Null means no panel is open.
    static QFileDialog* panel()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }
    QString path(const QString& name) const { return dir.file(u"files/"_s + name); }

    FileOpenQueue files {scheduler};
    KitServices kit {scheduler};
    QList<QPointer<NoteWindow>> windows;
};

TEST_F(NoteWindowTest, TheWindowShowsTheModelsTitleMakesItFrontAndLeavesTheRegistryOnClosing)
{
    NoteWindow& first = open();
    NoteWindow& second = open();
    EXPECT_EQ(first.windowTitle(), u"All Notes"_s);
    // A title set from outside does not stick: the model's title is back by the next line, without
    // a settle().
    first.setWindowTitle(u"Something else"_s);
    EXPECT_EQ(first.windowTitle(), u"All Notes"_s);
    first.model().open(u"A"_s);
    EXPECT_EQ(first.windowTitle(), u"A"_s);

    first.show();
    second.show();
    // Qt regards neither window as active here, so the front window checked below cannot have come
    // from isActiveWindow().
    EXPECT_FALSE(first.isActiveWindow());
    EXPECT_FALSE(second.isActiveWindow());
    EXPECT_EQ(app->windowRegistry().frontWindow(), &second.model());
    QEvent activate(QEvent::WindowActivate);
    // sendEvent delivers the event at once but does not change which window Qt holds active. The
    // registry therefore has to follow the event itself.
    QApplication::sendEvent(&first, &activate);
    EXPECT_FALSE(first.isActiveWindow());
    EXPECT_EQ(app->windowRegistry().frontWindow(), &first.model());

    // Closing drops the empty new note and leaves only the other window.
    first.model().newNote();
    // Copied before closing, because the id is needed afterwards to check that the note has left
    // the index.
    const QString made = *first.model().openID();
    ASSERT_TRUE(app->index().notes().contains(made));
    // Until it has a title it is a new note, not the list it was made in.
    EXPECT_EQ(first.windowTitle(), u"New Note"_s);
    first.close();
    EXPECT_FALSE(app->index().notes().contains(made));
    EXPECT_EQ(app->windowRegistry().windows(), QList<RegisteredWindow*>({&second.model()}));
}

// Each kind is asked for twice with the same request: the first panel is rejected and must report
// nothing, the second is accepted and must report the path once.
TEST_F(NoteWindowTest, FilePanelsAreOfTheKindAskedForAndAnswerOnlyWhenSomethingIsChosen)
{
    NoteWindow& window = open();
    // In ExistingFiles mode a dialog accepts only files that exist, so this one is made
    // beforehand. The save case names a file that does not exist, which avoids the question about
    // overwriting.
    QFile existing(path(u"one.md"_s));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    struct Case {
        const char* name;
        FileRequest::Kind kind;
        QString choose;
        QFileDialog::FileMode mode;
        QFileDialog::AcceptMode accept;
        bool dirsOnly;
    };
    const Case cases[] = {
        {"files", FileRequest::Kind::openFiles, path(u"one.md"_s), QFileDialog::ExistingFiles,
            QFileDialog::AcceptOpen, false},
        {"save", FileRequest::Kind::saveFile, path(u"new.md"_s), QFileDialog::AnyFile,
            QFileDialog::AcceptSave, false},
        {"folder", FileRequest::Kind::chooseFolder, dir.file(u"files"_s), QFileDialog::Directory,
            QFileDialog::AcceptOpen, true},
    };
    for (const Case& c : cases) {
        QList<QStringList> chosen;
        FileRequest request;
        request.kind = c.kind;
        request.title = u"Title"_s;
        request.acceptLabel = u"Go"_s;
        request.nameFilters = {u"Notes (*.md)"_s};
        // One entry is added per call, so the list counts answers as well as holding them. In the
        // "files" case it must end as a single answer with the single path of one.md.
        request.chosen = [&](const QStringList& paths) { chosen << paths; };
        window.askForFiles(request);
        QPointer<QFileDialog> dialog = panel();
        ASSERT_TRUE(dialog) << c.name;
        EXPECT_EQ(dialog->parentWidget(), &window) << c.name;
        EXPECT_EQ(dialog->windowTitle(), u"Title"_s) << c.name;
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), u"Go"_s) << c.name;
        EXPECT_EQ(dialog->fileMode(), c.mode) << c.name;
        EXPECT_EQ(dialog->acceptMode(), c.accept) << c.name;
        EXPECT_EQ(dialog->testOption(QFileDialog::ShowDirsOnly), c.dirsOnly) << c.name;
        if (c.kind != FileRequest::Kind::chooseFolder) {
            EXPECT_EQ(dialog->nameFilters(), QStringList({u"Notes (*.md)"_s})) << c.name;
        }
        dialog->reject();
        EXPECT_TRUE(chosen.isEmpty()) << c.name;

        window.askForFiles(request);
        dialog = panel();
        ASSERT_TRUE(dialog) << c.name;
        dialog->selectFile(c.choose);
        // accept() is protected in QFileDialog, so it is invoked by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
        EXPECT_EQ(chosen, QList<QStringList>({{c.choose}})) << c.name;
        // Deferred deletions wait for an event loop, which the test does not run. Sending them
        // here destroys the accepted dialog, and the QPointer then reads null.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(dialog) << c.name;
    }
}

TEST_F(NoteWindowTest, ImportAndExportPanelsOpenOverTheWindow)
{
    NoteWindow& window = open();
    WindowModel& model = window.model();
    {
        QFile file(path(u"in.md"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# From the panel");
    }
    model.importer().openPanel();
    QFileDialog* dialog = panel();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->nameFilters().value(0).contains(u"*.md *.markdown"_s));
    dialog->selectFile(path(u"in.md"_s));
    QMetaObject::invokeMethod(dialog, "accept");
    // Lets the import finish; only then is the new note open and its title, the heading without
    // its "# ", in the index.
    settle();
    ASSERT_TRUE(model.openID());
    EXPECT_EQ(app->index().notes().value(*model.openID()).title, u"From the panel"_s);

    model.exporter().run(NoteExporter::Scope {*model.openID()}, ExportFormat::text);
    dialog = panel();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->defaultSuffix(), u"txt"_s);
    EXPECT_EQ(dialog->selectedFiles().value(0).section(u'/', -1), u"From the panel.txt"_s);
    // The name is given without an ending, so the dialog adds its default suffix and "out" is
    // written as out.txt.
    dialog->selectFile(path(u"out"_s));
    QMetaObject::invokeMethod(dialog, "accept");
    settle();
    QFile written(path(u"out.txt"_s));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("From the panel\n"));
}

TEST_F(NoteWindowTest, TypingInTheListOpensTheSearchFieldButTextFieldsKeepTheirKeys)
{
    NoteWindow& window = open();
    NoteWindow& other = open();
    window.show();
    QApplication::setActiveWindow(&window);
    // The typing below needs keyboard focus in an active window, which some platforms never grant.
    if (!window.isActiveWindow())
        GTEST_SKIP() << "this platform activates no window";

    // Gives the target focus, then sends it a key press directly. The key code is unknown, so only
    // the text and the modifiers tell one press from another.
    const auto type
        = [](QWidget* target, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
              target->setFocus();
              QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, modifiers, text);
              QApplication::sendEvent(target, &press);
              return press.isAccepted();
          };
    QWidget* windowList = window.findChild<QPushButton*>();
    QWidget* windowField = window.findChild<QLineEdit*>();
    // Both presses that must not start a search come first, since the plain "k" later opens it: a
    // letter in a text field, then a letter with Ctrl held in the list. One check covers the two.
    type(windowField, u"x"_s);
    type(windowList, u"a"_s, Qt::ControlModifier);
    EXPECT_FALSE(window.model().search().presented());
    type(windowList, u"k"_s);
    EXPECT_TRUE(window.model().search().presented());
    EXPECT_EQ(window.model().search().text(), u"k"_s);
    EXPECT_FALSE(window.model().search().selectsAll());
    // Only the window the keys were typed in searches.
    EXPECT_FALSE(other.model().search().presented());
}

} // namespace
} // namespace velto::test
