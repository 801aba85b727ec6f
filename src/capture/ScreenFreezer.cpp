/*
 * Freezes the screens for a capture and grabs single windows, all through a ScreenSource. A
 * refresh reads the display list and whether this process is listed. freezeAll refreshes first
 * when a screen's display is unknown, then grabAll asks the source to leave this process's windows
 * out, grabs each screen with a known display and gathers the pictures in a FreezeRun. A
 * successful run hands the left-out handle to keepLeftOut, which holds it until picturesShown or
 * the showAgainMs timer drops it. captureWindow grabs a window twice, sizing the second grab from
 * the opaque box of the first.
 */
#include "capture/ScreenFreezer.h"

#include "platform/Preferences.h"
#include "platform/linux/X11ScreenSource.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QPromise>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <cmath>
#include <syslog.h>

namespace {

// True when any top-level window of this process is both visible and exposed, whatever the last
// listing said.
bool ownWindowShown()
{
    const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWindow *w) { return w->isVisible() && w->isExposed(); });
}

// The bookkeeping of one freeze: which grabs are still out, what came back, and the handle that
// keeps our own windows out of the pictures until every grab is done (and, once the pictures are
// handed over, until they are shown).
struct FreezeRun
{
    QPromise<QList<FrozenFrame>> promise;
    QList<ScreenInfo> screens;
    QList<QRect> pixelRects; // the monitor each screen's grab covered, by screen
    // Screen index and picture, in the order the grabs came back; deliver sorts them by index.
    QList<QPair<int, QImage>> results;
    std::shared_ptr<void> leftOut;
    // Takes leftOut over when the pictures are handed over.
    std::function<void(std::shared_ptr<void>)> keepOut;
    // Grabs still out; the success that brings this to zero calls deliver.
    int pending = 0;
    bool finished = false;

    // The first of fail or deliver wins. Here it drops the left-out handle and fails the future;
    // grabs that finish later reach deliver, find finished set and change nothing.
    void fail(const FreezeError &error)
    {
        if (finished)
            return;
        finished = true;
        leftOut.reset();
        promise.setException(error);
        promise.finish();
    }

    void deliver()
    {
        if (finished)
            return;
        finished = true;
        // Only a run with pictures hands the handle on, to be kept until the pictures are shown;
        // otherwise, or with no keepOut, the reset below drops it.
        if (keepOut && !results.isEmpty())
            keepOut(std::move(leftOut));
        leftOut.reset();
        // Every grab was skipped, as when no screen's display is known, so the run fails with
        // noFrames.
        if (results.isEmpty()) {
            promise.setException(FreezeError(FreezeError::noFrames));
            promise.finish();
            return;
        }
        // Grabs can come back in any order; sorting by screen index gives the frames in the order
        // of the screens list.
        std::stable_sort(results.begin(), results.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QList<FrozenFrame> frames;
        for (const auto &[index, image] : results) {
            // Each frame carries its screen with the pixel rectangle of the monitor that was
            // grabbed.
            ScreenInfo screen = screens.at(index);
            screen.pixelRect = pixelRects.at(index);
            frames.append({screen, image});
        }
        promise.addResult(frames);
        promise.finish();
    }
};

} // namespace

ScreenFreezer::ScreenFreezer(std::shared_ptr<ScreenSource> source, QObject *parent)
    : QObject(parent), m_source(source ? std::move(source) : std::make_shared<X11ScreenSource>())
{
    // On timeout the kept handles are released, so the windows they left out may show again.
    m_showAgain.setSingleShot(true);
    connect(&m_showAgain, &QTimer::timeout, this, [this] { m_keptOut.clear(); });
}

ScreenFreezer::~ScreenFreezer() = default;

QList<quint32> ScreenFreezer::knownDisplays() const
{
    QList<quint32> ids = m_displays.keys();
    // Sorted so the result does not depend on hash order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

QSize ScreenFreezer::pixelSize(const ScreenInfo &screen)
{
    return screen.pixelSize();
}

QFuture<void> ScreenFreezer::refresh()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    m_source->content()
        .then(this,
              [this, promise](const ScreenContent &content) {
                  // A successful listing replaces the whole map, so displays that have gone are
                  // forgotten.
                  m_displays.clear();
                  for (const ScreenDisplay &d : content.displays)
                      m_displays.insert(d.id, d);
                  const qint64 self = QCoreApplication::applicationPid();
                  // Set only when the listing includes this process's pid; when unset, grabAll
                  // falls back on ownWindowShown.
                  m_ownApp = content.applications.contains(self) ? std::optional<qint64>(self) : std::nullopt;
                  promise->finish();
              })
        .onFailed(this, [promise](const ScreenGrabError &e) {
            // Both failure paths still finish the promise without an exception, so waiters go on
            // with the maps as they were.
            syslog(LOG_WARNING, "%s",
                   qPrintable(QStringLiteral("Quillet: could not list displays: ") + e.description()));
            promise->finish();
        })
        .onFailed(this, [promise] {
            syslog(LOG_WARNING, "Quillet: could not list displays: unknown error");
            promise->finish();
        });
    return done;
}

void ScreenFreezer::warmUp()
{
    QPointer<ScreenFreezer> self(this);
    refresh().then(this, [self] {
        if (!self)
            return;
        // Only screens whose display is in the refreshed map are grabbed, each at its screen's
        // pixel scale.
        for (const ScreenInfo &screen : self->m_source->screens()) {
            const auto it = self->m_displays.constFind(screen.displayId);
            if (it == self->m_displays.constEnd())
                continue;
            ScreenDisplay display = *it;
            display.pixelRatio = screen.pixelScale;
            // A failed grab here only means the first freeze pays for the memory itself.
            self->m_source->grabDisplay(display).then(self, [](const QImage &) {}).onFailed(self, [] {});
        }
    });
}

QFuture<QList<FrozenFrame>> ScreenFreezer::freezeAll()
{
    return freezeAll(m_source->screens());
}

QFuture<QList<FrozenFrame>> ScreenFreezer::freezeAll(const QList<ScreenInfo> &screens)
{
    // A refresh comes first when no display is known yet or any requested screen names a display
    // missing from the map; otherwise the grab starts at once.
    bool needsRefresh = m_displays.isEmpty();
    for (const ScreenInfo &s : screens)
        needsRefresh = needsRefresh || !m_displays.contains(s.displayId);
    if (!needsRefresh)
        return grabAll(screens);

    auto promise = std::make_shared<QPromise<QList<FrozenFrame>>>();
    promise->start();
    QFuture<QList<FrozenFrame>> result = promise->future();
    // grabAll runs on the refreshed map, and its outcome, frames or FreezeError, is passed on to
    // the outer promise.
    refresh().then(this, [this, screens, promise] {
        grabAll(screens)
            .then(this, [promise](const QList<FrozenFrame> &frames) {
                promise->addResult(frames);
                promise->finish();
            })
            .onFailed(this, [promise](const FreezeError &e) {
                promise->setException(e);
                promise->finish();
            });
    });
    return result;
}

QFuture<QList<FrozenFrame>> ScreenFreezer::grabAll(const QList<ScreenInfo> &screens)
{
    // With dev.captureSelf on, nothing is excluded; an unset preference counts as off. Otherwise
    // the pid left out is the listed one, or this process's own when only a shown window calls for
    // it.
    const bool captureSelf = Preferences::shared().boolValue(QStringLiteral("dev.captureSelf")).value_or(false);
    QList<qint64> excluded;
    // The listing may predate a window of ours that has come up since (a notice, say): one on
    // screen now is left out as well.
    if (!captureSelf && (m_ownApp || ownWindowShown()))
        excluded.append(m_ownApp.value_or(QCoreApplication::applicationPid()));

    // Decide the grabs now, on the main thread, from the display map as it is.
    QList<QPair<int, ScreenDisplay>> grabs;
    // The screen index goes with each grab so results can be matched to screens; a screen whose
    // display is unknown gets no grab and no frame.
    for (int i = 0; i < screens.size(); ++i) {
        const auto it = m_displays.constFind(screens.at(i).displayId);
        if (it != m_displays.constEnd())
            grabs.append({i, *it});
    }

    auto run = std::make_shared<FreezeRun>();
    // The callback holds a QPointer, so a handle handed over after this freezer is gone is just
    // dropped.
    run->keepOut = [self = QPointer<ScreenFreezer>(this)](std::shared_ptr<void> leftOut) {
        if (self)
            self->keepLeftOut(std::move(leftOut));
    };
    run->screens = screens;
    // Each screen starts with its own pixelRect; a screen that is grabbed takes its monitor's
    // rectangle from the display map below.
    for (const ScreenInfo &screen : screens)
        run->pixelRects.append(screen.pixelRect);
    for (const auto &[index, display] : grabs)
        run->pixelRects[index] = display.pixelRect;
    run->promise.start();
    QFuture<QList<FrozenFrame>> result = run->promise.future();
    // With no grab to make, deliver fails the run with noFrames at once, before anything is left
    // out.
    if (grabs.isEmpty()) {
        run->deliver();
        return result;
    }

    // Our windows are left out first, and grabs start only once the handle that keeps them out is
    // in hand.
    m_source->leaveOut(excluded)
        .then(this,
              [this, run, grabs, screens](std::shared_ptr<void> leftOut) {
                  run->leftOut = std::move(leftOut);
                  // Set before any grab starts, so an early answer cannot bring it to zero too
                  // soon.
                  run->pending = int(grabs.size());
                  for (const auto &[index, known] : grabs) {
                      const int i = index;
                      ScreenDisplay display = known;
                      // Each grab uses the screen's pixel scale, not the one stored from the
                      // listing.
                      display.pixelRatio = screens.at(i).pixelScale;
                      m_source->grabDisplay(display)
                          .then(this,
                                [run, i](const QImage &image) {
                                    // Appended in completion order; the last one to arrive calls
                                    // deliver.
                                    run->results.append({i, image});
                                    if (--run->pending == 0)
                                        run->deliver();
                                })
                          .onFailed(this, [run](const ScreenGrabError &e) {
                              // Any failed grab fails the whole freeze, even when other grabs
                              // succeed.
                              run->fail(FreezeError(FreezeError::screenshotFailed, e.description()));
                          })
                          .onFailed(this, [run] {
                              run->fail(FreezeError(FreezeError::screenshotFailed,
                                                    QStringLiteral("The screen could not be read.")));
                          });
                  }
              })
        .onFailed(this, [run](const ScreenGrabError &e) {
            // A failure to leave our windows out fails the freeze before any grab.
            run->fail(FreezeError(FreezeError::screenshotFailed, e.description()));
        });
    return result;
}

// Shown again as soon as the pictures are taken, our windows (the welcome window, say) would be
// mapped, placed by the window manager and drawn just as the overlay comes up over them, and hold
// its first frame back by a few milliseconds; under the overlay they are not seen anyway.
void ScreenFreezer::keepLeftOut(std::shared_ptr<void> leftOut)
{
    // Each freeze adds its handle, and restarting the timer keeps them all until showAgainMs after
    // the latest hand-over.
    m_keptOut.append(std::move(leftOut));
    m_showAgain.start(showAgainMs);
}

void ScreenFreezer::picturesShown()
{
    // Stopping the timer and releasing every handle lets our windows show now rather than at the
    // timeout.
    m_showAgain.stop();
    m_keptOut.clear();
}

QFuture<QImage> ScreenFreezer::captureImage(const ScreenWindow &window, double width, double height)
{
    // The sizes are truncated to whole pixels.
    return m_source->grabWindow(window, QSize(int(width), int(height)));
}

QFuture<std::optional<WindowPicture>> ScreenFreezer::captureWindow(quint32 windowId)
{
    using Result = std::optional<WindowPicture>;
    // Id 0 answers nothing at once, without asking the source.
    if (windowId == 0)
        return QtFuture::makeReadyFuture<Result>(std::nullopt);

    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    QFuture<Result> result = promise->future();
    // Adds the result and finishes the promise; each path below, failures included, ends in one
    // call of it.
    auto answer = [promise](const Result &r) {
        promise->addResult(r);
        promise->finish();
    };

    m_source->content()
        .then(this,
              [this, windowId, answer](const ScreenContent &content) {
                  // The window is looked up in a fresh listing; one that is no longer listed gives
                  // nothing.
                  const auto it = std::find_if(content.windows.cbegin(), content.windows.cend(),
                                               [windowId](const ScreenWindow &w) { return w.id == windowId; });
                  if (it == content.windows.cend())
                      return answer(std::nullopt);
                  const ScreenWindow window = *it;
                  const double s = m_source->windowPixelScale(window);
                  // The frame is in root pixels, which are the window's own: asked at that size
                  // the picture is the window's pixels, not resampled.
                  const int w = window.frame.width();
                  const int h = window.frame.height();
                  captureImage(window, w, h)
                      .then(this,
                            [this, window, s, w, h, answer](const QImage &first) {
                                const std::optional<QRect> box1 = opaqueBox(first);
                                // A missing box, or one 8 pixels or less in either direction,
                                // gives nothing.
                                if (!box1 || box1->width() <= 8 || box1->height() <= 8)
                                    return answer(std::nullopt);
                                // The second grab is scaled by the ratio of the first picture to
                                // its opaque box: a frame 800 wide whose 800-pixel picture has a
                                // 720-pixel box is asked again at round(800 × 800 / 720) = 889.
                                const double w2 = std::lround(w * (double(first.width()) / box1->width()));
                                const double h2 = std::lround(h * (double(first.height()) / box1->height()));
                                captureImage(window, w2, h2)
                                    .then(this,
                                          [s, answer](const QImage &second) {
                                              // The box is measured again on the second picture,
                                              // and that picture is answered with scale s.
                                              const std::optional<QRect> box2 = opaqueBox(second);
                                              if (!box2)
                                                  return answer(std::nullopt);
                                              answer(WindowPicture{second, s, *box2});
                                          })
                                    .onFailed(this, [answer] { answer(std::nullopt); });
                            })
                      .onFailed(this, [answer] { answer(std::nullopt); });
              })
        .onFailed(this, [answer] { answer(std::nullopt); });
    return result;
}

std::optional<QRect> ScreenFreezer::opaqueBox(const QImage &picture)
{
    // A null or empty picture has no box.
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return std::nullopt;
    // Using one format lets the alpha be read straight from each 32-bit pixel of a scan line.
    const QImage img = picture.format() == QImage::Format_ARGB32_Premultiplied
                           ? picture
                           : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        return std::nullopt;
    const int W = img.width();
    const int H = img.height();
    // A pixel counts as opaque when its alpha is above 250.
    auto opaque = [&img](int col, int row) {
        return qAlpha(reinterpret_cast<const QRgb *>(img.constScanLine(row))[col]) > 250;
    };

    // Only the middle row m and the middle column c are probed: for H = 100, m = 49; for H = 101,
    // m = 50.
    const int m = (H - 1) - H / 2;
    const int c = W / 2;
    int left = -1;
    // left is the first opaque pixel of row m; a row with none gives no box.
    for (int x = 0; x < W && left < 0; ++x)
        if (opaque(x, m))
            left = x;
    if (left < 0)
        return std::nullopt;
    // right scans back from the right edge and stops at left at the latest.
    int right = W - 1;
    while (right > left && !opaque(right, m))
        --right;

    // bottom counts the pixels below the lowest opaque one in column c, and top counts those above
    // the highest.
    int bottom = -1;
    for (int y = H - 1; y >= 0 && bottom < 0; --y)
        if (opaque(c, y))
            bottom = H - 1 - y;
    if (bottom < 0)
        return std::nullopt;
    int top = 0;
    while (top < H - 1 && !opaque(c, top))
        ++top;

    // The y of the box is counted from the bottom edge: with W = 200, H = 100, opaque columns 10
    // to 189 and rows 5 to 89, left is 10, bottom 10 and top 5, giving QRect(10, 10, 180, 85).
    return QRect(left, bottom, right - left + 1, H - top - bottom);
}
