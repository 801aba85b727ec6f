// Export: rendering a marked-up 2880 x 1800 page, a 4K page of thousands of arrows, a page with a
// very long comment, pixelating, encoding the clipboard picture, the main-thread part of a copy,
// and the autosave writer's main-thread part.
#include "capture/ClipboardPicture.h"
#include "capture/CaptureSession.h"
#include "capture/SessionCanvas.h"
#include "export/ExportScene.h"
#include "export/SamplePicture.h"
#include "history/PageWriter.h"
#include "platform/MemoryPasteboard.h"

#include "BusyLoad.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

namespace {
struct Fixture {
    Markup markup;
    ShotImages images;
};

Fixture page()
{
    const QImage picture = samplePicture(2880, 1800, 1);
    Fixture f{Markup::single(QRectF(0, 0, 1440, 900), QSizeF(1440, 900), 1), {}};
    f.images.insert(f.markup.shots[0].id, ShotImage{picture, 2});
    for (int i = 0; i < 10; ++i) {
        f.markup.items.append(Item::arrowFrom(QPointF(100 + i * 120, 700), QPointF(150 + i * 120, 300), i % 6, 2));
        f.markup.items.append(Item::withRect(ItemKind::box, QRectF(60 + i * 130, 80, 100, 60), (i + 2) % 6, 2));
    }
    for (int i = 0; i < 3; ++i)
        f.markup.items.append(Item::withRect(ItemKind::redaction, QRectF(200 + i * 400, 400, 300, 150), 0, 2));
    for (int i = 0; i < 5; ++i) {
        Item note = Item::noteAt(QPointF(100 + i * 250, 820), TextSide::right, 200, QString(), 4, 2);
        note.string = QStringLiteral("Comment %1 on a plate, long enough to wrap").arg(i);
        f.markup.items.append(note);
    }
    return f;
}

void BM_RenderExact(benchmark::State &state)
{
    const Fixture f = page();
    const ExportScene scene = ExportScene::fromPage(f.markup, f.images);
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.render(false, std::nullopt, 16));
}
BENCHMARK(BM_RenderExact)->Unit(benchmark::kMillisecond);

// A 4K page (a 1920 x 1080 point shot at pixel scale 2) with `count` arrows in every colour and
// size: long ones, each from a place on a grid towards the middle of the shot (as a page pasted
// together mark by mark is: they cross each other and most of the picture), or short ones (32
// points, pointers at details).
Fixture arrowsPage(int count, bool shortArrows)
{
    static const QImage picture = samplePicture(3840, 2160, 2);
    const QSizeF points(1920, 1080);
    Fixture f{Markup::single(QRectF(QPointF(), points), points, 1), {}};
    f.images.insert(f.markup.shots[0].id, ShotImage{picture, 2});
    for (int i = 0; i < count; ++i) {
        const QPointF at(10 + (i * 7) % 1900, 10 + (i / 271 * 13) % 1060);
        const QPointF to = shortArrows ? at + QPointF(30, 12) : QPointF(960, 540);
        f.markup.items.append(Item::arrowFrom(at, to, i % 6, i % 4));
    }
    return f;
}

// The process's resident memory now, and at its peak so far, in MB.
double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(getpagesize()) / 1e6 : 0;
}
double peakResidentMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1e3;
}

// The 4K page of Arg(0) arrows, long (Arg(1) 0) or short (1): its scene built from the stored page
// (the outline colours sampled) and its picture drawn exact, as a save draws it; beside Arg(2)
// busy processes. Real time: the drawing uses several threads. Also the process's resident memory
// before the drawing and at its peak (the fixture included).
void BM_ArrowsPage(benchmark::State &state)
{
    const Fixture f = arrowsPage(int(state.range(0)), state.range(1) != 0);
    const BusyLoad load(int(state.range(2)));
    QList<double> scene, render;
    double before = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const ExportScene s = ExportScene::fromPage(f.markup, f.images);
        scene << clock.nsecsElapsed() / 1e6;
        before = residentMB();
        clock.restart();
        benchmark::DoNotOptimize(s.render(false, std::nullopt, 16));
        render << clock.nsecsElapsed() / 1e6;
    }
    state.counters["scene_ms"] = BenchFigures::median(scene);
    state.counters["render_ms"] = BenchFigures::median(render);
    state.counters["rss_before_mb"] = before;
    state.counters["rss_peak_mb"] = peakResidentMB();
}
BENCHMARK(BM_ArrowsPage)
    ->ArgNames({"arrows", "short", "busy"})
    ->ArgsProduct({{5000, 40000}, {0, 1}, {0, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_Pixelate(benchmark::State &state)
{
    const ShotImage shot{samplePicture(2880, 1800, 0), 2};
    for (auto _ : state)
        benchmark::DoNotOptimize(shot.pixelated(QRectF(0, 0, 1440, 900)));
}
BENCHMARK(BM_Pixelate)->Unit(benchmark::kMillisecond);

void BM_EncodePngAndTiff(benchmark::State &state)
{
    const Fixture f = page();
    const QImage picture = ExportScene::fromPage(f.markup, f.images).render(false, std::nullopt, 16);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ClipboardPicture::encode(picture, 2, "png"));
        benchmark::DoNotOptimize(ClipboardPicture::encode(picture, 2, "tiff"));
    }
}
BENCHMARK(BM_EncodePngAndTiff)->Unit(benchmark::kMillisecond);

// A copy's main-thread part: render and offer; the encoding runs on the workers.
void BM_CopyMainThread(benchmark::State &state)
{
    const Fixture f = page();
    ClipboardPicture::setTestPasteboard(std::make_shared<MemoryPasteboard>(QStringLiteral("bench")));
    for (auto _ : state) {
        const ExportScene scene = ExportScene::fromPage(f.markup, f.images);
        benchmark::DoNotOptimize(ClipboardPicture::put(scene.render(false, std::nullopt, 16), 2));
        state.PauseTiming();
        ClipboardPicture::waitForEncodingForTesting();
        state.ResumeTiming();
    }
    ClipboardPicture::setTestPasteboard({});
}
BENCHMARK(BM_CopyMainThread)->Unit(benchmark::kMillisecond);

// A page with one long comment, laid out and rendered: 1 MB of ordinary words (Arg 0) or 100 KB
// with no space at all (Arg 1); both hold the 65,536 characters a text may hold. Exact, such a
// page is taller than a picture may be, so the render gives none ("pixels" 0); the second Arg
// renders the page's picture for the rail (fitted to 720 x 480), which draws the whole text.
void BM_LongComment(benchmark::State &state)
{
    const QImage picture = samplePicture(1600, 1000, 1);
    Markup markup = Markup::single(QRectF(0, 0, 800, 500), QSizeF(800, 500), 1);
    ShotImages images;
    images.insert(markup.shots[0].id, ShotImage{picture, 2});
    Item note = Item::noteAt(QPointF(820, 40), TextSide::right, 400, QString(), 4, 2);
    note.string = state.range(0) == 0 ? QStringLiteral("a comment of ordinary words that wraps ").repeated(1024 * 1024 / 39)
                                      : QStringLiteral("unbroken").repeated(100 * 1024 / 8);
    markup.items.append(note);
    const std::optional<QSizeF> fitted = state.range(1) ? std::optional(QSizeF(720, 480)) : std::nullopt;
    qint64 pixels = 0;
    for (auto _ : state) {
        const ExportScene scene = ExportScene::fromPage(markup, images);
        const QImage rendered = scene.render(false, fitted, 16);
        pixels = qint64(rendered.width()) * rendered.height();
    }
    state.counters["pixels"] = double(pixels);
}
BENCHMARK(BM_LongComment)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

class ThreePages : public SessionCanvas
{
public:
    void endEditing() override {}
    void saveCurrentPage() override {}
    void focusDocument() override {}
    bool markCurrentPageDone() override { return true; }
    void addShotPage(const QImage &, double, const QRectF &) override {}
    QList<SessionPage> pagesForSaving() const override { return pages; }
    void setPageHistory(int i, const std::optional<QString> &id, const std::optional<QDateTime> &) override
    {
        pages[i].historyId = id;
    }
    QList<SessionPage> pages;
};

// The autosave writer's main-thread part for a 3-page canvas, unchanged or with one page changed;
// the store stands in for the history, whose own work runs on its queue.
void BM_WritePages(benchmark::State &state)
{
    const Fixture f = page();
    ThreePages canvas;
    for (int i = 0; i < 3; ++i)
        canvas.pages << SessionPage{std::nullopt, f.markup, f.images, samplePicture(720, 450, i), {}, std::nullopt};
    CaptureSession session({}, std::nullopt, OverlayViewHost::Mode::Canvas);
    int n = 0;
    const PageWriter::Store store = [&](const PageWriter::Request &r) {
        return r.id ? r.id : std::optional<QString>(QString::number(++n));
    };
    PageWriter::writePages(session, canvas, false, store);
    for (auto _ : state) {
        if (state.range(0))
            canvas.pages[1].markup.unit += 1;
        PageWriter::writePages(session, canvas, false, store);
    }
}
BENCHMARK(BM_WritePages)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
