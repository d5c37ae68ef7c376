// The yardstick for start-up: the same toolkit showing one empty window of
// the note window's size, nothing else. It prints the line Velto prints once
// its first window is out, at the same moment: the turn after the first paint.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class Window final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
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

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Window window;
    window.resize(1040, 720);
    window.show();
    return app.exec();
}
