#include "BenchPages.h"

#include "Autopilot.h"
#include "ScriptedInput.h"

#include "app/PreferenceReaders.h"
#include "app/SelfCheckFlag.h"
#include "canvas/CanvasController.h"
#include "canvas/TextItemView.h"
#include "capture/OverlayView.h"
#include "capture/OverlayWindow.h"
#include "export/SamplePicture.h"
#include "history/Recents.h"
#include "platform/KeyTable.h"
#include "platform/Preferences.h"
#include "rail/PageRail.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>

namespace Autopilot {
namespace {
const QString arrowComment =
    QStringLiteral("seems there is a delay when using the arrows on the keyboard, going through thumbnails");
constexpr int earlierSteps = 10;
// How long a down arrow may wait for its capture to be read before the run gives up.
constexpr int earlierLimitMs = 30000;

// The kernel's account of the calling thread since it began, in milliseconds: time on a processor
// and time spent runnable, waiting for one (both 0 where the kernel keeps no account). A step's
// share of each tells its own work from time the machine gave to other threads; the rest of a step
// the thread slept, waiting for another thread or the X server.
struct ThreadTimes
{
    double ran = 0;
    double waited = 0;
    ThreadTimes operator-(const ThreadTimes &o) const { return {ran - o.ran, waited - o.waited}; }
    ThreadTimes operator+(const ThreadTimes &o) const { return {ran + o.ran, waited + o.waited}; }
};

ThreadTimes threadTimes()
{
    std::ifstream stats("/proc/thread-self/schedstat");
    unsigned long long running = 0, waiting = 0;
    if (!(stats >> running >> waiting))
        return {};
    return {double(running) / 1e6, double(waiting) / 1e6};
}

// What the steps of a run share.
struct Bench
{
    std::unique_ptr<QTemporaryDir> folder;
    QPointer<CanvasController> controller;
    QPointer<OverlayWindow> window;
    QList<int> walk;
    QList<double> switches;
    QList<double> earlier;
    int step = 0;
    // The down arrow's step under way: its number, the page count before the key, the main
    // thread's time for the key (wall clock, and the thread's own account), when the key had been
    // handled, and, for a capture that opens once it has been read, when and with what account
    // its opening began.
    struct Opening
    {
        int s = 0;
        int before = 0;
        double keyMs = 0;
        ThreadTimes key;
        double t2 = 0;
        std::optional<double> openedFrom;
        ThreadTimes openFrom;
    };
    std::optional<Opening> opening;
    // How long each down arrow's capture was waited for, read on another thread, between its key
    // and its opening (0 for one read ahead).
    QList<double> reads;
};

double nowMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return double(clock.nsecsElapsed()) / 1e6;
}

void print(const char *format, auto... values)
{
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    sink()(QString::fromUtf8(line));
}

// How the main thread spent the spans a step measured, as the end of its line: "  ran 4.1 ms
// waited 0.3 ms" (on a processor, and runnable but waiting for one).
QString shares(const ThreadTimes &spent)
{
    return QStringLiteral("  ran %1 ms  waited %2 ms").arg(spent.ran, 5, 'f', 1).arg(spent.waited, 5, 'f', 1);
}

// The median (the value at count / 2 of the sorted list) and the largest value.
std::pair<double, double> medianAndWorst(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.at(values.size() / 2), values.last()};
}

// The layer changes of the step just taken reach the window: queued events first, then one
// synchronous paint of the canvas window.
void commit(OverlayWindow *window)
{
    QCoreApplication::sendPostedEvents();
    if (window)
        window->repaint();
}

// Every way out: the history's writes are done, then the folder goes.
void end(const std::shared_ptr<Bench> &bench, int status, const QString &reason = {})
{
    if (!reason.isEmpty())
        say(QStringLiteral("bench: ") + reason);
    bench->opening.reset();
    Recents::queue().sync([] {});
    if (bench->folder)
        bench->folder->remove();
    exitProcess()(status);
}

void earlierStep(const std::shared_ptr<Bench> &bench, int s);

void switchStep(const std::shared_ptr<Bench> &bench)
{
    CanvasController *controller = bench->controller;
    if (!controller) {
        end(bench, 1, QStringLiteral("the canvas went away"));
        return;
    }
    const int w = int(bench->walk.size());
    if (bench->step < w) {
        const ThreadTimes before = threadTimes();
        const double t1 = nowMs();
        const int o = bench->walk.at(bench->step);
        if (o >= 0 && o < controller->pageCount() && o != controller->currentPage) {
            controller->saveCurrentPage();
            controller->showPage(o);
        }
        const double t2 = nowMs();
        commit(bench->window);
        const double t3 = nowMs();
        bench->switches.append(t3 - t1);
        print("page %2d  switch %6.1f ms  commit %6.1f ms%s", o, t2 - t1, t3 - t2,
              shares(threadTimes() - before).toUtf8().constData());
        ++bench->step;
        QTimer::singleShot(bench->step <= w / 2 ? 250 : 33, [bench] { switchStep(bench); });
        return;
    }
    const auto [median, worst] = medianAndWorst(bench->switches);
    print("median %.1f ms   worst %.1f ms   (main thread, per page, %d switches)", median, worst, w);
    // Back to the last page, picked from the rail and drawn before the first down arrow, whose
    // step would count that paint otherwise.
    controller->selectPage(controller->pageCount() - 1);
    commit(bench->window);
    earlierStep(bench, 0);
}

// A down arrow's step ends once its page is shown: at once when its capture had been read ahead
// (or the arrow opened nothing), else when the capture has been read on another thread and
// opened, some turns of the event loop later. Its page is drawn and the step printed and counted
// once; the next one follows. What the step costs the main thread is the key, the opening and the
// drawing; the wait for the read is told beside it ("read"), since the main thread does other
// work or sleeps meanwhile.
void earlierShown(const std::shared_ptr<Bench> &bench)
{
    const Bench::Opening step = *bench->opening;
    bench->opening.reset();
    const double opened = nowMs();
    const ThreadTimes before = threadTimes();
    commit(bench->window);
    const double drawn = nowMs();
    ThreadTimes spent = step.key + (threadTimes() - before);
    double open = step.keyMs;
    double read = 0;
    if (step.openedFrom) {
        open += opened - *step.openedFrom;
        read = *step.openedFrom - step.t2;
        spent = spent + (before - step.openFrom);
    }
    const int pages = bench->controller ? bench->controller->pageCount() : 0;
    print("earlier %2d  open %6.1f ms  commit %6.1f ms  pages %d -> %d  read %6.1f ms%s", step.s, open, drawn - opened,
          step.before, pages, read, shares(spent).toUtf8().constData());
    bench->earlier.append(open + drawn - opened);
    bench->reads.append(read);
    const int s = step.s;
    QTimer::singleShot(s <= 4 ? 300 : 33, [bench, s] { earlierStep(bench, s + 1); });
}

void earlierStep(const std::shared_ptr<Bench> &bench, int s)
{
    CanvasController *controller = bench->controller;
    if (!controller) {
        end(bench, 1, QStringLiteral("the canvas went away"));
        return;
    }
    if (s >= earlierSteps) {
        const auto [median, worst] = medianAndWorst(bench->earlier);
        const auto [readMedian, readWorst] = medianAndWorst(bench->reads);
        say(QStringLiteral("earlier captures waited for their reads: median %1 ms   worst %2 ms")
                .arg(readMedian, 0, 'f', 1)
                .arg(readWorst, 0, 'f', 1));
        print("earlier captures: median %.1f ms   worst %.1f ms   (%d opened by the down arrow)", median, worst,
              earlierSteps);
        end(bench, 0);
        return;
    }
    // Told as a capture that was still being read begins to open and once it has, within one
    // turn of the event loop.
    controller->onEarlierOpening = [bench] {
        if (bench->opening) {
            bench->opening->openFrom = threadTimes();
            bench->opening->openedFrom = nowMs();
        }
    };
    controller->onEarlierOpened = [bench](double) {
        if (bench->opening && bench->opening->openedFrom)
            earlierShown(bench);
    };
    const int before = controller->pageCount();
    const ThreadTimes times = threadTimes();
    const double t1 = nowMs();
    const auto down = keyEvent(KeyCode::Down);
    controller->keyDown(down.get());
    const double t2 = nowMs();
    bench->opening = Bench::Opening{s, before, t2 - t1, threadTimes() - times, t2, std::nullopt, {}};
    if (controller->earlierComing().isEmpty()) {
        earlierShown(bench);
        return;
    }
    // A read that never ends (a stuck disk) ends the run rather than leaving it waiting.
    QTimer::singleShot(earlierLimitMs, controller, [bench, s] {
        if (bench->opening && bench->opening->s == s)
            end(bench, 1, QStringLiteral("earlier capture %1 did not open within %2 s").arg(s).arg(earlierLimitMs / 1000));
    });
}
// Twenty earlier captures, 100 down to 81 minutes old.
void seedHistory()
{
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 20; ++i) {
        const QImage picture = samplePicture(2800, 1800, i);
        if (picture.isNull())
            continue;
        const Markup markup = Markup::single(QRectF(0, 0, 1400, 900), QSizeF(1400, 900), 1);
        ShotImages images;
        images.insert(markup.shots.first().id, ShotImage{picture, 2});
        Recents::save(markup, images, picture, std::nullopt, std::nullopt, std::nullopt, now.addSecs((i - 100) * 60),
                      false);
    }
    Recents::queue().sync([] {});
}

// One page of the canvas: a new shot with one arrow and its typed comment.
void addPage(CanvasController *controller, const QImage &picture)
{
    const QRectF place(100, 100, 1500, 900);
    controller->addShot(picture, 2, place);
    const QRectF shot = controller->markup.shotRect();
    const QPointF from(shot.right() + 80, shot.top() + 60), to(shot.right() - 220, shot.top() + 160);
    drag(controller, from, to, 0);
    if (controller->editing)
        controller->editing->insertPlainText(arrowComment);
    controller->endEditing();
}
} // namespace

std::optional<qint64> parseCount(qsizetype index, const QStringList &arguments)
{
    if (index < 0 || index + 1 >= arguments.size())
        return std::nullopt;
    const QString word = arguments.at(index + 1);
    qsizetype digits = 0;
    if (word.startsWith(QLatin1Char('+')) || word.startsWith(QLatin1Char('-')))
        digits = 1;
    if (digits >= word.size())
        return std::nullopt;
    for (qsizetype i = digits; i < word.size(); ++i)
        if (word.at(i) < QLatin1Char('0') || word.at(i) > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qint64 value = word.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

double benchRailWidth(const QStringList &arguments)
{
    const std::optional<qint64> asked = parseCount(arguments.indexOf(QStringLiteral("--columns")), arguments);
    const double columns = asked && *asked > 1 ? double(*asked) : 1;
    return 132 * columns + 52 + 18 * (columns - 1);
}

QList<int> benchWalk(int n)
{
    QList<int> walk;
    for (int i = n - 1; i >= 0; --i)
        walk.append(i);
    for (int i = 1; i <= n - 1; ++i)
        walk.append(i);
    for (int i = n - 2; i >= 0; --i)
        walk.append(i);
    return walk;
}

QImage benchPicture(int k)
{
    const QImage drawn = samplePicture(3400 + 40 * k, 2100, k);
    if (drawn.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!drawn.save(&buffer, "PNG"))
        return {};
    return QImage::fromData(png, "PNG");
}

void benchPages(int count, const QStringList &arguments)
{
    auto bench = std::make_shared<Bench>();
    if (count < 1) {
        end(bench, 1, QStringLiteral("the page count must be at least 1"));
        return;
    }
    if (!Preferences::shared().inMemoryScope())
        Preferences::shared().useMemoryScope();

    // 1: a history of the run's own, in a fresh temporary folder.
    bench->folder = std::make_unique<QTemporaryDir>(
        QDir::tempPath() + QStringLiteral("/ql-bench-%1-XXXXXX").arg(QCoreApplication::applicationPid()));
    if (!bench->folder->isValid()) {
        end(bench, 1, QStringLiteral("no temporary folder: ") + bench->folder->errorString());
        return;
    }
    Recents::setFolderOverride(bench->folder->filePath(QStringLiteral("history")));
    Recents::removeAll();

    // 2–4: the preferences and the flag that keeps the windows out of the way.
    Preferences &prefs = Prefs::store();
    prefs.setValue(QStringLiteral("history.paused"), false);
    SelfCheckFlag::set(true);
    prefs.setValue(QStringLiteral("canvas.railThumb"), 132);
    prefs.setValue(QStringLiteral("canvas.railWidth"), benchRailWidth(arguments));

    // 5–7: the screen, the earlier captures, the base picture.
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        end(bench, 1, QStringLiteral("no screen"));
        return;
    }
    seedHistory();
    const QImage base = benchPicture(0);
    if (base.isNull()) {
        end(bench, 1, QStringLiteral("the base picture could not be made"));
        return;
    }

    // 8–10: an overlay over the screen turned into the canvas in place.
    const QRect frame = screen->geometry();
    auto *view = new OverlayView(frame.size(), base, 2.0);
    auto *window = new OverlayWindow(frame);
    window->setContentView(view);
    keepAlive().append(view);
    keepAlive().append(window);
    window->orderFrontRegardless();
    Markup markup = Markup::single(QRectF(100, 100, 1500, 900), QSizeF(base.width() / 2.0, base.height() / 2.0), 1);
    ShotImages images;
    images.insert(markup.shots.first().id, ShotImage{base, 2});
    view->openPicturesCanvas(markup, images, QRectF(100, 100, 1500, 900));
    auto *controller = dynamic_cast<CanvasController *>(view->canvas());
    if (!controller) {
        end(bench, 1, QStringLiteral("the canvas did not open"));
        return;
    }
    bench->controller = controller;
    bench->window = window;

    // 11–12: the further pages, each with an arrow and its comment. Adding one also makes the
    // picture of the page before it, whose turn had not come yet: the main thread's time for a
    // capture added to an open canvas.
    QList<double> adds;
    for (int k = 1; k < count; ++k) {
        const QImage picture = benchPicture(k);
        if (picture.isNull())
            continue;
        const double t1 = nowMs();
        addPage(controller, picture);
        adds.append(nowMs() - t1);
    }
    commit(window);
    if (!adds.isEmpty()) {
        const auto [median, worst] = medianAndWorst(adds);
        say(QStringLiteral("pages added: median %1 ms   worst %2 ms   (%3)")
                .arg(median, 0, 'f', 1)
                .arg(worst, 0, 'f', 1)
                .arg(adds.size()));
    }

    // 13–14: the current page's thumbnail made again, eight times, as after an edit: by then the
    // shrunk copy its shot is drawn from has come from its worker (the first picture of a new
    // page is drawn from a quick stand-in meanwhile).
    QElapsedTimer settling;
    settling.start();
    while (controller->pictureCopiesPending() && settling.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QList<double> remakes;
    for (int i = 0; i < 8; ++i) {
        const double t1 = nowMs();
        if (controller->thumbnailWork)
            CanvasController::scheduler()->cancel(controller->thumbnailWork);
        controller->thumbnailWork = 0;
        controller->thumbnailDue.reset();
        controller->makePagePicture();
        if (controller->rail && !controller->rail->isHidden())
            controller->refreshRail(true);
        remakes.append(nowMs() - t1);
    }
    const auto [median, worst] = medianAndWorst(remakes);
    print("thumbnail made again: median %.1f ms   worst %.1f ms", median, worst);
    // 15–17: the window's number, then the walk 1.5 s later. New pages come first: its first
    // step goes from the newest page to the last one, across every page.
    sink()(QStringLiteral("window %1").arg(quint64(window->winId())));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench->walk = benchWalk(count);
    QTimer::singleShot(1500, [bench] { switchStep(bench); });
}

} // namespace Autopilot
