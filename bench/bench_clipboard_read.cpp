// Reading the clipboard as Ctrl+V does: from another program (a Qt program offering a PNG, which
// large data reach in INCR pieces) and from this process's own offer, from the key to the decoded
// picture handed back on the main thread; and the bytes alone over X. Needs an X server.
#include "capture/ClipboardImport.h"
#include "capture/ClipboardPicture.h"
#include "platform/SelectionReader.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

namespace {
// A screen-like picture: flat panels, rows of small marks, and a photo (a noisy gradient) in its
// right third, which keeps the PNG megabytes large as screenshots with pictures are.
QImage screenPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 248));
    QPainter p(&image);
    p.fillRect(0, 0, size.width(), size.height() / 8, QColor(50, 100, 170));
    for (int y = size.height() / 6; y < size.height() - 40; y += 36)
        for (int x = size.width() / 6; x < size.width() * 2 / 3; x += 14 + (x * 7 + y) % 23)
            p.fillRect(x, y, 8 + (x + y) % 6, 18, QColor((x * 13) % 90, (y * 7) % 90, 60));
    p.end();
    quint32 noise = 2463534242u;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = size.width() * 2 / 3; x < size.width(); ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const int n = int(noise & 15);
            line[x] = qRgb((x / 8 + n) & 255, (y / 6 + n) & 255, (140 + n) & 255);
        }
    }
    return image;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Another program offering the bytes as image/png, while it lives.
struct Owner {
    QTemporaryDir dir;
    QProcess process;
    explicit Owner(const QByteArray &bytes)
    {
        QFile f(dir.filePath(QStringLiteral("offered.png")));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        process.start(QStringLiteral(QUILLET_BUILD_DIR "/tests/capture/capture_helper_clipboardowner"),
                      {f.fileName(), QStringLiteral("image/png")});
        process.waitForReadyRead(10000);
    }
    ~Owner()
    {
        process.kill();
        process.waitForFinished();
    }
};

void pasteOnce(benchmark::State &state)
{
    std::optional<ClipboardImport::Result> got;
    QObject context;
    ClipboardImport::readClipboard(ClipboardImport::Want::picture, &context,
                                   [&](const ClipboardImport::Result &r) { got = r; });
    (void)QTest::qWaitFor([&] { return got.has_value(); }, 60000);
    if (!got || got->loaded.pictures.isEmpty())
        state.SkipWithError("no picture came");
}

void BM_PasteFromAnotherProgram(benchmark::State &state)
{
    const QImage picture = screenPicture(QSize(int(state.range(0)), int(state.range(1))));
    const QByteArray bytes = png(picture);
    Owner owner(bytes);
    for (auto _ : state)
        pasteOnce(state);
    state.counters["png_kB"] = double(bytes.size()) / 1024;
}
BENCHMARK(BM_PasteFromAnotherProgram)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PasteOwnPicture(benchmark::State &state)
{
    const QImage picture = screenPicture(QSize(int(state.range(0)), int(state.range(1))));
    ClipboardPicture::put(picture, 1);
    ClipboardPicture::waitForEncodingForTesting();
    for (auto _ : state)
        pasteOnce(state);
}
BENCHMARK(BM_PasteOwnPicture)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();

// The bytes alone: the list of types, then the PNG, on a connection of the reader's own.
void BM_SelectionBytes(benchmark::State &state)
{
    const QByteArray bytes = png(screenPicture(QSize(3840, 2160)));
    Owner owner(bytes);
    for (auto _ : state) {
        SelectionReader reader(SelectionReader::Selection::clipboard, std::chrono::seconds(10));
        reader.types();
        const std::optional<QByteArray> got = reader.data(QStringLiteral("image/png"), 64 * 1024 * 1024);
        if (!got || got->size() != bytes.size())
            state.SkipWithError("the bytes did not come");
    }
    state.counters["MB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_SelectionBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
