// What the main thread spends on the history where a user waits: the first listing of a history
// of 30 with four large pages (their dates and first shots), and the close or quit of a page
// past the document cap, first and second attempt, with the longest the main thread's event loop
// went unturned while it waited. Run with QUILLET_BUSY=N for N processes keeping processors busy.
#include "history/EntryFacts.h"
#include "history/EntryWriter.h"
#include "history/Recents.h"
#include "document/MarkupJson.h"

#include "BusyLoad.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/time.h>

namespace {
// A page whose document takes about `bytes`: arrows, and one comment long enough to make it up.
Markup pageOf(qint64 bytes, const QUuid &shot)
{
    Markup m;
    m.unit = 1;
    m.shots.append(Shot(shot, QPointF(0, 0), QSizeF(400, 300), QRectF(0, 0, 400, 300)));
    const qsizetype arrows = std::min<qint64>(bytes / 400, 40000);
    for (qsizetype i = 0; i < arrows; ++i)
        m.items.append(Item::arrowFrom(QPointF(i % 400, i % 300), QPointF(200, 150), int(i % 6), int(i % 4)));
    Item comment = Item::noteAt(QPointF(1, 2), TextSide::right, 120, "Helvetica", 0, 2, m.items.first().id);
    comment.string = QString(std::max<qint64>(0, bytes - qint64(MarkupJson::encode(m)->size()) - 400), 'x');
    m.items.append(comment);
    return m;
}

struct History {
    QTemporaryDir dir;
    QStringList large; // the entries of the four large pages
    History()
    {
        Recents::setFolderOverride(dir.filePath(QStringLiteral("History")));
        QImage picture(800, 600, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QList<qint64> sizes{1 << 20, 4 << 20, 8 << 20, (16 << 20) - 4096};
        for (int i = 0; i < 30; ++i) {
            const QUuid shot = QUuid::createUuid();
            const Markup m = i < sizes.size() ? pageOf(sizes[i], shot) : pageOf(2000, shot);
            const auto id = Recents::save(m, {{shot, ShotImage{picture, 2}}}, QImage(), {}, {}, {},
                                          QDateTime::currentDateTime().addSecs(i - 100), true);
            if (id && i < sizes.size())
                large << *id;
        }
    }
    // Puts each large page's document in place anew, as another run of the application would find
    // it: nothing read of it is kept.
    void renew() const
    {
        for (const QString &id : large) {
            const QString path = Recents::folder() + QLatin1Char('/') + id + QStringLiteral("/canvas.json");
            QFile::copy(path, path + QStringLiteral(".new"));
            QFile::remove(path);
            QFile::rename(path + QStringLiteral(".new"), path);
        }
    }
};

History &history()
{
    static History h;
    return h;
}

std::unique_ptr<BusyLoad> busy()
{
    return std::make_unique<BusyLoad>(qEnvironmentVariableIntValue("QUILLET_BUSY"));
}

// The first listing's per-entry reads (dates and first shots) as they are made now.
void BM_FirstListingOfLargePages(benchmark::State &state)
{
    const History &h = history();
    const auto load = busy();
    for (auto _ : state) {
        state.PauseTiming();
        h.renew();
        state.ResumeTiming();
        for (const Recents::Entry &entry : Recents::list())
            benchmark::DoNotOptimize(Recents::detail::entryFacts(entry.id));
    }
}
BENCHMARK(BM_FirstListingOfLargePages)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same read by decoding each document whole, as the first listing did before.
void BM_FirstListingByWholeDocuments(benchmark::State &state)
{
    const History &h = history();
    const auto load = busy();
    for (auto _ : state) {
        for (const Recents::Entry &entry : Recents::list()) {
            QFile f(entry.folder + QStringLiteral("/canvas.json"));
            f.open(QIODevice::ReadOnly);
            benchmark::DoNotOptimize(Recents::Saved::decode(f.readAll()));
        }
    }
    Q_UNUSED(h);
}
BENCHMARK(BM_FirstListingByWholeDocuments)->Unit(benchmark::kMillisecond)->Iterations(3);

// A close of a page past the cap, waited for while the canvas answers: the longest time the main
// thread's event loop did not turn (a timer asks every millisecond), first attempt (its marks
// encoded once, off the main thread) and second (known past the cap).
void BM_ClosePastTheCap(benchmark::State &state)
{
    history();
    const auto load = busy();
    const QUuid shot = QUuid::createUuid();
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    Markup m = pageOf((16 << 20) + 1000, shot);
    double longest[2] = {0, 0};
    int round = 0;
    const int encodedBefore = EntryWriter::marksEncoded();
    for (auto _ : state) {
        m.items.append(Item::arrowFrom(QPointF(1, 1), QPointF(9, 9), 0, 2)); // one arrow more: a new page
        for (int attempt = 0; attempt < 2; ++attempt) {
            QElapsedTimer gap;
            double worst = 0;
            QTimer ticks;
            ticks.setInterval(1);
            QObject::connect(&ticks, &QTimer::timeout, [&] {
                worst = std::max(worst, double(gap.nsecsElapsed()) / 1e6);
                gap.restart();
            });
            gap.start();
            ticks.start();
            Recents::saveAndWait({Recents::PageSave{m, {{shot, ShotImage{picture, 2}}}, QImage(), {}, {}, {}, {}, {}}},
                                 SerialQueue::Wait::answering);
            worst = std::max(worst, double(gap.nsecsElapsed()) / 1e6);
            longest[attempt] = std::max(longest[attempt], worst);
        }
        ++round;
    }
    state.counters["first_longest_ms"] = longest[0];
    state.counters["second_longest_ms"] = longest[1];
    state.counters["encodings_per_round"] = double(EntryWriter::marksEncoded() - encodedBefore) / std::max(round, 1);
}
BENCHMARK(BM_ClosePastTheCap)->Unit(benchmark::kMillisecond)->Iterations(3);

// A quit's write of that page: it blocks, as a quit may, but the second attempt does not encode.
void BM_QuitPastTheCapSecondAttempt(benchmark::State &state)
{
    history();
    const auto load = busy();
    const QUuid shot = QUuid::createUuid();
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const Markup m = pageOf((16 << 20) + 1000, shot);
    const QList<Recents::PageSave> pages{Recents::PageSave{m, {{shot, ShotImage{picture, 2}}}, QImage(), {}, {}, {}, {}, {}}};
    Recents::saveAndWait(pages); // the first attempt finds it past the cap
    for (auto _ : state)
        benchmark::DoNotOptimize(Recents::saveAndWait(pages));
}
BENCHMARK(BM_QuitPastTheCapSecondAttempt)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
