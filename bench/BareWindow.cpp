// The yardsticks for start-up: the same toolkit showing one window of the
// note window's size, nothing else; with --menu-bar a main window with a
// menu bar of the kind a document application has. It prints the line Velto
// prints once its first window is out, at the same moment: the turn after
// the first paint.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

template <typename Base> class Window final : public Base {
protected:
    void paintEvent(QPaintEvent* event) override
    {
        Base::paintEvent(event);
        if (m_painted)
            return;
        m_painted = true;
        QTimer::singleShot(0, [] {
            std::fputs("velto: first frame\n", stderr);
            std::fflush(stderr);
        });
    }

private:
    bool m_painted = false;
};

void fillMenuBar(QMenuBar* bar)
{
    const char* const menus[][6] = {
        {"&File", "&New", "&Open…", "&Close", "&Export…", "&Print…"},
        {"&Edit", "&Undo", "&Redo", "Cu&t", "&Copy", "&Paste"},
        {"F&ormat", "&Bold", "&Italic", "&Underline", "&Heading", "&List"},
        {"&View", "&Sidebar", "Zoom &In", "Zoom &Out", "&Full Screen", "&Sort"},
        {"&Window", "&Minimise", "&Zoom", "&Next", "&Previous", "&All"},
        {"&Help", "&Help", "&Shortcuts", "&About", "&Report", "&Updates"},
    };
    const QKeySequence::StandardKey keys[] = {
        QKeySequence::New, QKeySequence::Open, QKeySequence::Close, QKeySequence::Save, QKeySequence::Print};
    for (const auto& entries : menus) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(entries[0]));
        for (int i = 1; i < 6; ++i)
            menu->addAction(QString::fromUtf8(entries[i]))->setShortcut(QKeySequence(keys[i - 1]));
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--menu-bar") == 0) {
        Window<QMainWindow> window;
        fillMenuBar(window.menuBar());
        window.setCentralWidget(new QWidget);
        window.resize(1040, 720);
        window.show();
        return app.exec();
    }
    Window<QWidget> window;
    window.resize(1040, 720);
    window.show();
    return app.exec();
}
