// Shows an editor holding one line for a test to drag words about in from
// outside. Once the window is on screen it writes where the words are, in
// screen coordinates, to <places>: one line "name x y" for a quarter and
// three quarters into the first word ("first", "press") and for the end of
// the line ("end"). Every text the
// note comes to hold is written to <texts>, one line each, line breaks as
// "|". Exits when the window is closed, or with 1 after a minute.
#include "app/Editor/EditorTextView.h"
#include "app/Editor/NoteLayoutManager.h"
#include "core/Theme.h"
#include "platform/Scheduler.h"

#include <QApplication>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cstdio>

using namespace velto;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: velto_editor_drag <places> <texts> <line>\n");
        return 2;
    }
    const QString places = QString::fromLocal8Bit(argv[1]);
    const QString texts = QString::fromLocal8Bit(argv[2]);
    const QString line = QString::fromLocal8Bit(argv[3]);
    BundledFonts::registerFonts();

    QtScheduler scheduler;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Velto dragging"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    SpellChecker spelling;
    std::unique_ptr<EditorTextView> editor = EditorTextView::make(scheduler, spelling);
    layout->addWidget(editor.get());
    window.resize(760, 420);
    editor->engine().insertText(line);
    editor->engine().undoManager().removeAll();

    QFile log(texts);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return 2;
    QObject::connect(&editor->engine(), &EditingEngine::textChanged, [&] {
        QString text = editor->engine().textStorage().string();
        text.chop(1);
        log.write(text.replace(u'\n', u'|').toUtf8() + '\n');
    });

    // Where the text stands on screen, once the window is on it.
    QTimer placed;
    placed.setInterval(50);
    QObject::connect(&placed, &QTimer::timeout, &window, [&] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed())
            return;
        placed.stop();
        const auto onScreen = [&](qsizetype index) {
            const QRectF caret = editor->layoutManager().caretRect({index, Affinity::downstream});
            const QPointF inView = caret.center() + editor->containerOrigin();
            return editor->viewport()->mapToGlobal(inView.toPoint());
        };
        const qsizetype firstEnd = line.indexOf(u' ');
        const QPoint first = (onScreen(0) * 3 + onScreen(firstEnd)) / 4;
        // Far enough from where the word was clicked for a new press, not a third click.
        const QPoint press = (onScreen(0) + onScreen(firstEnd) * 3) / 4;
        const QPoint end = onScreen(line.size()) + QPoint(2, 0);
        QSaveFile out(places);
        if (!out.open(QIODevice::WriteOnly))
            app.exit(2);
        QTextStream(&out) << "first " << first.x() << ' ' << first.y() << '\n'
                          << "press " << press.x() << ' ' << press.y() << '\n'
                          << "end " << end.x() << ' ' << end.y() << '\n';
        out.commit();
    });
    placed.start();
    QTimer::singleShot(60000, &app, [&] { app.exit(1); });
    window.show();
    editor->setFocus();
    return app.exec();
}
