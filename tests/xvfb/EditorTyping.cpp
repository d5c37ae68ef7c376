// Shows an editor in a window and waits for the lines a test types into it
// from outside; once the note holds them, writes a screenshot of the window
// as the X server shows it and exits 0. Exits 1 when the text does not
// arrive in time.
#include "app/Editor/EditorTextView.h"
#include "core/Theme.h"
#include "platform/Scheduler.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

using namespace velto;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: velto_editor_typing <screenshot.png> <expected text>\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    const QString expected = QString::fromLocal8Bit(argv[2]);
    BundledFonts::registerFonts();

    QtScheduler scheduler;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Velto typing"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    SpellChecker spelling;
    std::unique_ptr<EditorTextView> editor = EditorTextView::make(scheduler, spelling);
    layout->addWidget(editor.get());
    window.resize(760, 420);

    QObject::connect(&editor->engine(), &EditingEngine::textChanged, [&] {
        if (editor->engine().textStorage().string() != expected)
            return;
        // Let the last keystroke reach the screen before it is captured.
        QTimer::singleShot(0, &window, [&] {
            editor->repaint();
            QDir().mkpath(QFileInfo(output).absolutePath());
            const QPixmap shot = window.screen()->grabWindow(window.winId());
            app.exit(shot.save(output) ? 0 : 1);
        });
    });
    // Bounds the wait for the keystrokes, which come from another process.
    QTimer::singleShot(30000, &app, [&] {
        std::fprintf(stderr, "typed text did not arrive; the note holds: %s\n",
            qPrintable(editor->engine().textStorage().string()));
        app.exit(1);
    });
    window.show();
    editor->setFocus();
    return app.exec();
}
