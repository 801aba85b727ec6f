// The canvas's own cost at its opening: a reopen of a small page (a 1920 x 1080 shot with three
// arrows, read on a worker as the app reads it), made in this process as --reopen makes it. Per
// round: the main thread's longest stall (the longest time between two turns of its event loop)
// from the open until a second after its first frame, the time the opening call itself takes
// (the session, the overlay view turning into the canvas and the controller), and the time until
// the first frame is painted. With --busy N, N processes keep the processors busy meanwhile.
// Run on an X server with a window manager, e.g.
//   source scripts/xserver.sh; xserver_start 1920x1080; ./bench_canvas_opening [--rounds 9] [--busy 4]
#include "canvas/CanvasController.h"
#include "history/PageWriter.h"
#include "launch/ReopenedCanvas.h"

#include "BusyLoad.h"
#include "MarkedEntries.h"
#include "StallMeter.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <thread>

namespace {
// A page of one 1920 x 1080 shot at scale 1 with three arrows over it, saved in the history.
QString smallEntry()
{
    QImage picture(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb(x * 7 & 255, y * 3 & 255, (x ^ y) & 255);
    }
    const QSizeF points(1920, 1080);
    Markup markup = Markup::single(QRectF(QPointF(), points), points, 1);
    for (int i = 0; i < 3; ++i)
        markup.items.append(Item::arrowFrom(QPointF(200 + 300 * i, 200), QPointF(960, 540), i, i));
    ShotImages images;
    images.insert(markup.shots.first().id, ShotImage{picture, 1});
    return Recents::save(markup, images, picture, {}, {}, 0, {}, true).value_or(QString());
}

} // namespace

int main(int argc, char **argv)
{
    usePrivateHome();
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const StallRun run(args, 9, 1);
    CanvasController::install();
    PageWriter::install();
    CaptureSession::openPictures = ReopenedCanvas::open;

    const QString id = smallEntry();

    QList<double> stalls, opening, painted;
    // One unmeasured round first: the first canvas's one-off costs (fonts, icons, styles) are
    // paid by the launch's warm-up or the first capture, not by each opening.
    for (int r = -1; r < run.rounds; ++r) {
        std::optional<Recents::Loaded> loaded;
        std::thread reader([&] { loaded = Recents::load(id); });
        reader.join();
        StallMeter::idle(300);
        StallMeter meter;
        QElapsedTimer call;
        call.start();
        auto *session = new CaptureSession(loaded->markup, loaded->images, id, std::nullopt, MarkedEntries::screens());
        CaptureSession::setCurrentSession(session);
        const double made = double(call.nsecsElapsed()) / 1e6;

        PaintSeen seen;
        static_cast<QAbstractScrollArea *>(session->active()->canvas()->documentWidget())->viewport()->installEventFilter(&seen);
        meter.runUntil([&] { return seen.seen; }, 0, 20000);
        const double first = meter.elapsedMs();

        meter.runUntil([] { return true; }, 1000);
        if (r >= 0) {
            stalls << meter.longestMs();
            opening << made;
            painted << first;
        }
        MarkedEntries::closeReopened();
    }
    std::printf("a reopen of a page of 3 arrows on a 1920 x 1080 shot (ms):\n");
    std::printf("  %-58s %s\n", "longest stall, until a second after its first frame", qPrintable(BenchFigures::spread(stalls)));
    std::printf("  %-58s %s\n", "the opening call (session, view, controller)", qPrintable(BenchFigures::spread(opening)));
    std::printf("  %-58s %s\n", "until the first frame is painted", qPrintable(BenchFigures::spread(painted)));
    std::fflush(stdout);
    Recents::queue().sync([] {});
    return 0;
}
