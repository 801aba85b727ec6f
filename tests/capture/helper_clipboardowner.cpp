// A second X client that owns the clipboard: it offers the bytes of a file as one type (image/png
// unless named) until it is ended, answering requests as any Qt program does.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly))
        return 3;
    const QString type = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("image/png");
    auto *data = new QMimeData;
    data->setData(type, in.readAll());
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    std::printf("owning\n");
    std::fflush(stdout);
    return app.exec();
}
