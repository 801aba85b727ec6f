// Reopening a history entry that holds more marks than a canvas shows (a page made elsewhere, or
// pasted together mark by mark): reading it, opening its canvas up to the first frame painted,
// closing it unedited (nothing is written), and saving it after an edit (every stored mark is
// written back). Marks: 1,500 and 40,000 arrows. The main thread's longest stall while a page
// opens (read on a worker, as the app does): 1,500 and 40,000 arrows, and 20 comments of 60,000
// characters. Run on an X server, e.g.
//   source scripts/xserver.sh; xserver_start 1920x1080; ./bench_reopen_marks
#include "canvas/CanvasController.h"
#include "capture/CaptureSession.h"
#include "capture/OverlayCanvas.h"
#include "capture/OverlayView.h"
#include "history/PageWriter.h"
#include "history/Recents.h"
#include "launch/ReopenedCanvas.h"

#include "BenchSupport.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <thread>

#include <benchmark/benchmark.h>


namespace {
// Entries of one 1600 x 1000 pixel shot at scale 2 with `count` arrows over it, several of each
// count: taken in turn, each read is a first read (the history keeps the last few documents it
// decoded).
// With `letters`, the marks are comments of that many characters (words of ten letters) instead.
QString entryWith(int count, int letters = 0)
{
    static QHash<QPair<int, int>, QStringList> made;
    static int turn = 0;
    QStringList &entries = made[qMakePair(count, letters)];
    if (entries.size() == 6)
        return entries.at(turn++ % entries.size());
    QImage picture(1600, 1000, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 7 & 255, y * 3 & 255, (x ^ y) & 255));
    const QSizeF points(800, 500);
    Markup markup = Markup::single(QRectF(QPointF(), points), points, 1);
    const QString words = QStringLiteral("abcdefghi ").repeated(letters / 10);
    for (int i = 0; i < count; ++i) {
        const QPointF at(10 + i % 700, 10 + (i / 700) % 450);
        Item mark = letters > 0 ? Item::noteAt(at, TextSide::right, 300, QString(), i % 6, 2)
                                : Item::arrowFrom(at, QPointF(400, 250), i % 6, i % 4);
        mark.string = letters > 0 ? words : QString();
        markup.items.append(mark);
    }
    ShotImages images;
    images.insert(markup.shots.first().id, ShotImage{picture, 2});
    const std::optional<QString> id = Recents::save(markup, images, QImage(), {}, {}, 0, {}, true);
    entries.append(id.value_or(QString()));
    return entryWith(count, letters);
}

QList<ScreenInfo> screens()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return {{1, s->name(), s->geometry(), s->devicePixelRatio(), QRect()}};
}

// The page's canvas made, as --reopen does, and its events handled until its first frame is
// painted.
CaptureSession *openUntilPainted(const QString &id, const Recents::Loaded &loaded)
{
    auto *session = new CaptureSession(loaded.markup, loaded.images, id, std::nullopt, screens());
    CaptureSession::setCurrentSession(session);
    OverlayCanvas *canvas = session->active()->canvas();
    PaintSeen painted;
    static_cast<QAbstractScrollArea *>(canvas->documentWidget())->viewport()->installEventFilter(&painted);
    while (!painted.seen)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return session;
}
} // namespace

static void BM_LoadEntry(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = entryWith(int(state.range(0)));
        state.ResumeTiming();
        benchmark::DoNotOptimize(Recents::load(id));
    }
}
BENCHMARK(BM_LoadEntry)->ArgName("marks")->Arg(1500)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(5);

// From the entry's id to the canvas's first frame, as --reopen does; then the close without an
// edit, which writes nothing.
static void BM_ReopenAndClose(benchmark::State &state)
{
    QList<double> open, close;
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = entryWith(int(state.range(0)));
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        const std::optional<Recents::Loaded> loaded = Recents::load(id);
        CaptureSession *session = openUntilPainted(id, *loaded);
        open.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        session->end(false);
        Recents::queue().sync([] {});
        close.push_back(t.nsecsElapsed() / 1e6);
        state.PauseTiming();
        CaptureSession::setCurrentSession(nullptr);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.ResumeTiming();
    }
    state.counters["open_ms"] = BenchFigures::median(open);
    state.counters["close_ms"] = BenchFigures::median(close);
}
BENCHMARK(BM_ReopenAndClose)->ArgName("marks")->Arg(1500)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The main thread's longest stall while a page opens: the entry read on a worker (as the app
// does), then the canvas made on the main thread and its events handled until a second after
// its first frame. A timer on the main thread notes each turn of its event loop; the stall is
// the longest time between two turns (the canvas's making among them).
static void BM_ReopenStall(benchmark::State &state)
{
    QList<double> stalls;
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = entryWith(int(state.range(0)), int(state.range(1)));
        std::optional<Recents::Loaded> loaded;
        std::thread reader([&] { loaded = Recents::load(id); });
        reader.join();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, longest = 0;
        QTimer beat;
        beat.setInterval(0);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        beat.start();
        CaptureSession *session = openUntilPainted(id, *loaded);
        QElapsedTimer after;
        after.start();
        while (after.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        beat.stop();
        stalls.push_back(longest / 1e6);
        state.PauseTiming();
        session->end(false);
        Recents::queue().sync([] {});
        CaptureSession::setCurrentSession(nullptr);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.ResumeTiming();
    }
    state.counters["stall_ms"] = BenchFigures::median(stalls);
}
BENCHMARK(BM_ReopenStall)
    ->ArgNames({"marks", "letters"})
    ->Args({1500, 0})
    ->Args({40000, 0})
    ->Args({20, 60000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// One mark deleted on the reopened page and the page saved, waiting until it is on disk: every
// mark held back is written with it.
static void BM_SaveEditedPage(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = entryWith(int(state.range(0)));
        std::optional<Recents::Loaded> loaded = Recents::load(id);
        loaded->markup.items.removeAt(0);
        loaded->markup.items.append(Item::arrowFrom(QPointF(20, 20), QPointF(300, 200), 1, 2));
        state.ResumeTiming();
        Recents::save(loaded->markup, loaded->images, QImage(), id, {}, 0, {}, true);
    }
}
BENCHMARK(BM_SaveEditedPage)->ArgName("marks")->Arg(1500)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    // Nothing of the user's own settings, history or log is read or written.
    static QTemporaryDir home;
    for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qputenv(var, home.path().toLocal8Bit() + "/" + var);
    QApplication app(argc, argv);
    CanvasController::install();
    PageWriter::install();
    CaptureSession::openPictures = ReopenedCanvas::open;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
