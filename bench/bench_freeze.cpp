// Freezing the screens of the X display in $DISPLAY: ScreenFreezer::freezeAll through MIT-SHM and
// through plain GetImage, with a window of ours to leave out over another program's window, and
// Qt's own QScreen::grabWindow of the primary screen for comparison.
// Run it under an X server of the size to measure, e.g. with scripts/xserver.sh:
//   source scripts/xserver.sh; xserver_start 3840x2160; build/bench/bench_freeze; xserver_stop
#include "capture/ScreenFreezer.h"
#include "platform/linux/X11ScreenSource.h"

#include <QDir>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QRasterWindow>
#include <QScreen>
#include <QTemporaryDir>

#include "ShotBackdrop.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>

#include <benchmark/benchmark.h>

namespace {

template<typename T>
void await(const QFuture<T> &future)
{
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
}

void freezeWith(benchmark::State &state, bool sharedMemory)
{
    auto source = std::make_shared<X11ScreenSource>(X11ScreenSource::Options{sharedMemory, 60});
    if (source->usesSharedMemory() != sharedMemory) {
        state.SkipWithError("MIT-SHM is not offered by this server");
        return;
    }
    ScreenFreezer freezer(source);
    await(freezer.freezeAll());
    qint64 pixels = 0;
    for (auto _ : state) {
        auto f = freezer.freezeAll();
        await(f);
        pixels = 0;
        for (const FrozenFrame &frame : f.result())
            pixels += qint64(frame.image.width()) * frame.image.height();
        benchmark::DoNotOptimize(pixels);
    }
    state.counters["Mpixels"] = double(pixels) / 1e6;
}

void BM_freezeAll_shm(benchmark::State &state)
{
    freezeWith(state, true);
}

void BM_freezeAll_getImage(benchmark::State &state)
{
    freezeWith(state, false);
}

// A window of ours (as the welcome window is) over another program's window that draws itself
// again where ours was: each freeze leaves ours out and waits for the program to draw, and once
// the pictures are shown ours is on screen again (not timed) before the next.
class OwnWindow : public QRasterWindow
{
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor(0xff, 0, 0)); }
};

// The screen's pixel at p, as another client reads it.
uint32_t screenPixel(xcb_connection_t *c, QPoint p)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto *image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(p.x()), int16_t(p.y()), 1, 1, ~0u), nullptr);
    uint32_t pixel = 0;
    if (image && xcb_get_image_data_length(image) >= 4)
        std::memcpy(&pixel, xcb_get_image_data(image), 4);
    std::free(image);
    return pixel & 0xffffff;
}

bool shown(xcb_connection_t *c, QPoint p)
{
    QElapsedTimer waited;
    waited.start();
    while (screenPixel(c, p) != 0xff0000) {
        if (waited.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void BM_freezeAll_ownWindowOverAProgram(benchmark::State &state)
{
    ShotBackdrop backdrop(ShotBackdrop::Look::block, ShotBackdrop::Redraw::onExpose);
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (!backdrop.isValid() || xcb_connection_has_error(c)) {
        state.SkipWithError("no X display");
        return;
    }
    OwnWindow own;
    own.setGeometry(QRect(QPoint(), backdrop.screenSize()).adjusted(300, 200, -300, -200));
    own.show();
    const QPoint middle = own.geometry().center();
    if (!shown(c, middle)) {
        state.SkipWithError("our window did not show");
        return;
    }
    ScreenFreezer freezer;
    // Not the first freeze, which also lists the displays and makes the shared memory.
    await(freezer.freezeAll());
    freezer.picturesShown();
    QList<double> times;
    for (auto _ : state) {
        if (!shown(c, middle)) {
            state.SkipWithError("our window did not come back");
            break;
        }
        QElapsedTimer took;
        took.start();
        await(freezer.freezeAll());
        times << took.nsecsElapsed() / 1e6;
        state.SetIterationTime(times.last() / 1e3);
        freezer.picturesShown();
    }
    std::sort(times.begin(), times.end());
    if (!times.isEmpty())
        state.counters["median_ms"] = times.at(times.size() / 2);
    xcb_disconnect(c);
}

void BM_QScreen_grabWindow(benchmark::State &state)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    qint64 pixels = 0;
    for (auto _ : state) {
        const QPixmap p = screen->grabWindow(0);
        pixels = qint64(p.width()) * p.height();
        benchmark::DoNotOptimize(pixels);
    }
    state.counters["Mpixels"] = double(pixels) / 1e6;
}

} // namespace

BENCHMARK(BM_freezeAll_shm)->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_freezeAll_getImage)->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_freezeAll_ownWindowOverAProgram)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QScreen_grabWindow)->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Preferences are read during a freeze; keep them away from the user's own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QDir(config.path()).filePath("config").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    for (QScreen *s : QGuiApplication::screens())
        std::printf("screen %s %dx%d\n", qPrintable(s->name()), s->size().width(), s->size().height());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
