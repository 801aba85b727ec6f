// Reopened pages of 5,000 and 40,000 arrows, every one of them on the canvas (the shot 1600 x 1000
// pixels at scale 2, the arrows towards its middle as in the other large-page benchmarks): the main
// thread's longest stall
//   - while the page reopens (read on a worker, as the app does), until a second after its first
//     frame, and how long until the canvas shows every mark;
//   - of each scroll step (40 points, each 0.3 s after the last), until 0.3 s after it;
//   - of Ctrl+A then Delete, and of Ctrl+Z bringing every mark back, each until a second after it.
// Run on an X server, e.g.
//   source scripts/xserver.sh; xserver_start 1920x1080; ./bench_large_pages [--rounds 5] [--busy 4]
#include "canvas/CanvasController.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/DocumentView.h"
#include "canvas/MarkSheet.h"

#include "CanvasBench.h"
#include "MarkedEntries.h"
#include "StallMeter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <cstdio>
#include <thread>

using namespace CanvasBench;
using namespace MarkedEntries;

namespace {
// A key as the canvas's view gets it.
void press(CanvasController *c, int key, Qt::KeyboardModifiers modifiers = {})
{
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(c->scrollView, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(c->scrollView, &up);
}

bool shown(CanvasController *c)
{
    const MarkSheet *sheet = c->docView->markSheet();
    return !sheet || sheet->settled();
}

void largePage(int count, int rounds)
{
    Figures reopen, showing, scrolls, deletes, undos;
    bool kept = true;
    for (int r = 0; r < rounds; ++r) {
        const QString id = entryWith(count);
        std::optional<Recents::Loaded> loaded;
        std::thread reader([&] { loaded = Recents::load(id); });
        reader.join();
        settle(200);
        QElapsedTimer opened;
        opened.start();
        StallMeter meter;
        CanvasController *c = canvasOf(openUntilPainted(id, *loaded));
        meter.runUntil([] { return true; }, 1000);
        reopen << meter.longestMs();
        StallMeter().runUntil([c] { return shown(c); }, 0, 120000);
        showing << double(opened.nsecsElapsed()) / 1e6;
        kept = kept && c->markup.items.size() == count;
        settle(1000);

        const auto step = [](Figures &into, double afterMs, const std::function<void()> &act) {
            StallMeter stall;
            act();
            stall.runUntil([] { return true; }, afterMs);
            into << stall.longestMs();
        };
        for (int i = 0; i < 4; ++i)
            step(scrolls, 300, [c, i] { c->scrollView->pan(0, i < 2 ? 40 : -40); });
        step(deletes, 1000, [c] {
            press(c, Qt::Key_A, Qt::ControlModifier);
            press(c, Qt::Key_Delete);
        });
        kept = kept && c->markup.items.isEmpty();
        step(undos, 1000, [c] { press(c, Qt::Key_Z, Qt::ControlModifier); });
        kept = kept && c->markup.items.size() == count;
        closeReopened();
    }
    std::printf("a reopened page of %d arrows (ms)%s:\n", count, kept ? "" : " (NOT every mark on the canvas)");
    print("longest stall, until a second after its first frame", reopen);
    print("until every mark shows", showing);
    print("longest stall of a scroll step", scrolls);
    print("longest stall of Ctrl+A, Delete", deletes);
    print("longest stall of Ctrl+Z bringing every mark back", undos);
}
} // namespace

int main(int argc, char **argv)
{
    usePrivateHome();
    QApplication app(argc, argv);
    // --only 5000|40000 runs one of the pages.
    const Run run(app.arguments().mid(1));
    for (int count : {5000, 40000})
        if (run.runs(QByteArray::number(count).constData()))
            largePage(count, run.rounds);
    return 0;
}
