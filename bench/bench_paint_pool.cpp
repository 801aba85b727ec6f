// Soft shapes painted at a fractional scale, in one piece and in the painter's own way: the time a
// paint takes on the painting thread, the jobs it hands to Qt's global pool and how often the
// pool's threads slept meanwhile (their wake-ups, which depend on the machine and its load).
// - cardLayers: a rail card's shared layers (under and over) for four card sizes, made anew;
// - cardShapeInOnePiece / cardShapeInQtPieces: a card's rounded shape, filled and outlined, on a
//   pool thread through PaintInOnePiece or straight on this thread.
// Runs offscreen:
//   QT_QPA_PLATFORM=offscreen ./bench_paint_pool
#include "platform/PaintInOnePiece.h"
#include "rail/CardLayers.h"

#include "PoolJobs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {
constexpr double scale = 1.5;

// How often the threads of Qt's pools ("Thread (pooled)") have slept so far, all together.
long long pooledThreadSleeps()
{
    long long sleeps = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "Thread (pooled)")
            continue;
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches"))
                sleeps += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return sleeps;
}

// Runs paint once an iteration, with the pool's jobs and its threads' sleeps as counters a paint.
template<typename Paint>
void measured(benchmark::State &state, Paint paint)
{
    paint();
    const PoolJobs jobs;
    const long long slept = pooledThreadSleeps();
    for (auto _ : state)
        paint();
    state.counters["pool jobs"] = benchmark::Counter(jobs.all(), benchmark::Counter::kAvgIterations);
    state.counters["of them Qt's"] = benchmark::Counter(jobs.qts(), benchmark::Counter::kAvgIterations);
    state.counters["pool wakes"] = benchmark::Counter(double(pooledThreadSleeps() - slept),
                                                      benchmark::Counter::kAvgIterations);
}

void cardLayers(benchmark::State &state)
{
    measured(state, [] {
        CardLayers::clear();
        for (int i = 0; i < 4; ++i) {
            const QRectF card(9, 9, 220 + 3 * i, 140);
            const CardLayers::Frame frame{(QSizeF(card.width() + 18, card.height() + 18) * scale).toSize(), scale, card};
            const QRectF capsule(card.left() + 7, card.bottom() - 27, 80, 20);
            benchmark::DoNotOptimize(CardLayers::under(frame, qRgb(30, 110, 230), i % 2 == 1, false, i == 2));
            benchmark::DoNotOptimize(CardLayers::over(frame, capsule, qRgb(30, 110, 230), i % 2 == 0));
        }
    });
}
BENCHMARK(cardLayers)->Unit(benchmark::kMicrosecond)->UseRealTime();

void paintCardShape(QImage &out)
{
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = CardLayers::cardShape(QRectF(9, 9, 220, 140));
    p.fillPath(shape, QColor(255, 255, 255, 200));
    p.strokePath(shape, QPen(QColor(0, 0, 0, 60), 1));
}

void cardShapeInOnePiece(benchmark::State &state)
{
    QImage out((QSizeF(238, 158) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(scale);
    measured(state, [&] { PaintInOnePiece::run([&] { paintCardShape(out); }); });
}
BENCHMARK(cardShapeInOnePiece)->Unit(benchmark::kMicrosecond)->UseRealTime();

void cardShapeInQtPieces(benchmark::State &state)
{
    QImage out((QSizeF(238, 158) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(scale);
    measured(state, [&] { paintCardShape(out); });
}
BENCHMARK(cardShapeInQtPieces)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
