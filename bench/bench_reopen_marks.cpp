// Reopening a history entry that holds more marks than a canvas shows (a page made elsewhere, or
// pasted together mark by mark): reading it, opening its canvas up to the first frame painted,
// closing it unedited (nothing is written), and saving it after an edit (every stored mark is
// written back). Marks: 1,500 and 40,000 arrows. The main thread's longest stall while a page
// opens (read on a worker, as the app does): 1,500 and 40,000 arrows, and 20 comments of 60,000
// characters. Run on an X server, e.g.
//   source scripts/xserver.sh; xserver_start 1920x1080; ./bench_reopen_marks
#include "canvas/CanvasController.h"
#include "history/PageWriter.h"
#include "launch/ReopenedCanvas.h"

#include "MarkedEntries.h"
#include "StallMeter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <thread>

#include <benchmark/benchmark.h>


using namespace MarkedEntries;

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
        StallMeter meter;
        CaptureSession *session = openUntilPainted(id, *loaded);
        meter.runUntil([] { return true; }, 1000);
        stalls.push_back(meter.longestMs());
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
