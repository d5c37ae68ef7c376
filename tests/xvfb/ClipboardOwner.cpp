// Owns the clipboard of the display, as another program would after a copy:
// the exact bytes of a file as plain text, and those of a second file, when
// given, as HTML. Says "ready" once it owns it, and keeps it until killed.
//   velto_clipboard_owner TEXT-FILE [HTML-FILE]

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const auto read = [](const char* path) {
        QFile file(QString::fromLocal8Bit(path));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    auto* data = new QMimeData;
    data->setText(read(argv[1]));
    if (argc > 2)
        data->setHtml(read(argv[2]));
    QGuiApplication::clipboard()->setMimeData(data);
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
