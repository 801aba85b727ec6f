// The main thread's longest stall (the longest time between two turns of its event loop) on the
// paths where large pages used to hold it up, with the canvas made in this process as the app
// makes it:
//   - close and quit of a page the history refuses for the 16 MiB cap (its canvas.json 150 bytes
//     under the cap, one arrow drawn since it was reopened): each of two attempts;
//   - Return (copy) and Ctrl+S (save) on a reopened page of 40,000 short arrows, and Return on one of
//     20 comments of 60,000 characters, with the time until the clipboard or the file has the
//     picture (drawn off the main thread);
//   - the first canvas over a history holding four pages of 16 MiB, until its rail has listed
//     them with their pictures;
//   - a rail refresh after the 30 entries of the history were saved again, until every card shows
//     its new picture;
//   - a toast, from its call until it has faded;
//   - Settings asked for by a later start ("--settings general" handed to the running copy): the
//     window made and staged, until it is shown and a second has passed;
//   - a reopen of a page of 40,000 arrows (read on a worker, as the app does), until a second
//     after its first frame; on that page once shown, a scroll step, a zoom step and each step of
//     a mark dragged;
//   - a switch between two pages of 20 comments of 60,000 characters, and Up/Down on a canvas
//     of 41 pages of 4K shots with a comment of 10,000 characters each: each switch until 0.6 s
//     after it.
// Run on an X server, e.g.
//   source scripts/xserver.sh; xserver_start 1920x1080; ./bench_main_stalls [--rounds 5] [--busy 6]
#include "app/HotKeyCenter.h"
#include "app/Toast.h"
#include "canvas/CanvasController.h"
#include "canvas/CanvasScrollView.h"
#include "platform/Preferences.h"
#include "platform/RegularFile.h"
#include "settings/SettingsWindowController.h"

#include "BusyLoad.h"
#include "CanvasBench.h"
#include "MarkedEntries.h"
#include "StallMeter.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QQuickView>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <thread>

using namespace MarkedEntries;
using namespace CanvasBench;

namespace {
// Closes what is left of the session, unmeasured.
void closeSession()
{
    for (int i = 0; i < 3 && CaptureSession::currentSession(); ++i) {
        settle(1600); // a second close within 1.5 s of the first is not taken as the answer
        if (CaptureSession *s = CaptureSession::currentSession())
            s->end(false);
    }
    Recents::queue().sync([] {});
    settle(200);
}

qint64 documentSize(const QString &id)
{
    return QFileInfo(QDir(Recents::folder()).filePath(id + QStringLiteral("/canvas.json"))).size();
}

// An entry whose canvas.json is `under` bytes under the cap: three arrows and a long comment.
QString entryUnderCap(qint64 under)
{
    auto save = [](qsizetype letters, const std::optional<QString> &id) {
        Recents::Loaded page = markedPage(3);
        Item note = Item::noteAt(QPointF(20, 20), TextSide::right, 300, QString(), 1, 2);
        note.string = QStringLiteral("abcdefghi ").repeated(letters / 10) + QString(letters % 10, QLatin1Char('x'));
        page.markup.items.append(note);
        return Recents::save(page.markup, page.images, page.images.begin()->image, id, {}, 0, {}, true);
    };
    const qsizetype first = 1000000;
    const std::optional<QString> id = save(first, std::nullopt);
    if (!id)
        return {};
    const qint64 target = RegularFile::documentCap - under;
    save(first + (target - documentSize(*id)), id);
    return documentSize(*id) == target ? *id : QString();
}

void closeAndQuitOverCap(int rounds)
{
    const QString id = entryUnderCap(150);
    if (id.isEmpty()) {
        std::printf("  (no entry 150 bytes under the cap could be made)\n");
        return;
    }
    Figures close1, close2, quit1, quit2;
    for (int r = 0; r < rounds; ++r) {
        for (const bool quits : {false, true}) {
            const std::optional<Recents::Loaded> loaded = Recents::load(id);
            CaptureSession *session = openUntilPainted(id, *loaded);
            CanvasController *c = canvasOf(session);
            c->markup.items.append(Item::arrowFrom(QPointF(30, 30), QPointF(200, 120), 2, 2));
            c->refresh(true);
            // The autosave refuses it.
            StallMeter().runUntil([session] { return session->saveTrouble().has_value(); }, 0, 60000);
            for (Figures *figures : quits ? QList<Figures *>{&quit1, &quit2} : QList<Figures *>{&close1, &close2}) {
                StallMeter meter;
                if (CaptureSession *s = CaptureSession::currentSession()) {
                    if (quits) {
                        s->autosave(true);
                        Recents::queue().sync([] {});
                    } else {
                        s->end(false);
                    }
                }
                meter.runUntil([] { return true; }, 1600);
                figures->append(meter.longestMs());
            }
            closeSession();
        }
    }
    std::printf("a page 150 bytes under the 16 MiB cap, one arrow drawn (ms):\n");
    print("close, first attempt: longest stall", close1);
    print("close, second attempt: longest stall", close2);
    print("quit, first attempt: longest stall", quit1);
    print("quit, second attempt: longest stall", quit2);
}

enum class Key { copy, save };

void exportKey(const char *title, int marks, int letters, Key key, int rounds)
{
    QTemporaryDir folder;
    Preferences::shared().setValue(QStringLiteral("export.folder"), folder.path());
    Figures stalls, until;
    for (int r = 0; r < rounds; ++r) {
        const QString id = entryWith(marks, letters, true);
        const std::optional<Recents::Loaded> loaded = Recents::load(id);
        CaptureSession *session = openUntilPainted(id, *loaded);
        settle();
        StallMeter meter;
        if (key == Key::copy)
            session->copy();
        else
            session->save();
        double doneAt = 0;
        meter.runUntil(
            [&] {
                if (CaptureSession::currentSession())
                    return false;
                doneAt = meter.elapsedMs();
                return true;
            },
            500);
        stalls << meter.longestMs();
        until << doneAt;
        std::fprintf(stderr, "%s, round %d: stall %.0f ms, done at %.0f ms\n", title, r + 1, stalls.last(), doneAt);
        closeSession();
    }
    std::printf("%s (ms):\n", title);
    print("longest stall", stalls);
    print(key == Key::copy ? "until the clipboard has it" : "until the file is written", until);
}

// A rail picture of its own for each entry: the shot picture with a band of the entry's colour.
QImage entryPicture(int index)
{
    static const QImage shot = shotPicture();
    QImage picture = shot.copy();
    QPainter p(&picture);
    p.fillRect(QRect(0, 40 * (index % 20), picture.width(), 60), QColor::fromHsv((index * 37) % 360, 200, 220));
    return picture;
}

bool cardsShown(CanvasController *c, int count)
{
    if (!c || c->recentShown.size() != count)
        return false;
    for (const PageRail::Recent &r : std::as_const(c->recentShown))
        if (r.picture.isNull())
            return false;
    return true;
}

// A new capture's page, as the canvas opens with it.
Recents::Loaded newPage()
{
    Recents::Loaded page = markedPage(1);
    page.markup.items.clear();
    return page;
}

void firstCanvasOverLargePages(int rounds)
{
    // The arrows a 16 MiB canvas.json holds, a little under the cap.
    Recents::removeAll();
    const Recents::Loaded few = markedPage(1000);
    const QString probe =
        Recents::save(few.markup, few.images, entryPicture(0), {}, {}, 0, {}, true).value_or(QString());
    const double perArrow = double(documentSize(probe)) / 1000;
    const int arrows = int((RegularFile::documentCap - 256 * 1024) / perArrow);
    Figures stalls, until;
    for (int r = 0; r < rounds; ++r) {
        Recents::removeAll();
        const Recents::Loaded large = markedPage(arrows);
        for (int i = 0; i < 4; ++i)
            Recents::save(large.markup, large.images, entryPicture(i), {}, {}, 0, {}, true);
        settle(200);
        StallMeter meter;
        CaptureSession *session = openUntilPainted(std::nullopt, newPage());
        CanvasController *c = canvasOf(session);
        double listedAt = 0;
        meter.runUntil(
            [&] {
                if (!cardsShown(c, 4))
                    return false;
                listedAt = meter.elapsedMs();
                return true;
            },
            1000);
        stalls << meter.longestMs();
        until << listedAt;
        closeSession();
    }
    std::printf("the first canvas over four pages of %d arrows (16 MiB each) (ms):\n", arrows);
    print("longest stall from the open", stalls);
    print("until the rail shows them with their pictures", until);
}

void railRefreshAfterSaves(int rounds)
{
    Recents::removeAll();
    QList<QString> ids;
    QList<Recents::Loaded> pages;
    for (int i = 0; i < 30; ++i) {
        pages << markedPage(3);
        ids << Recents::save(pages[i].markup, pages[i].images, entryPicture(i), {}, {}, 0, {}, true).value_or(QString());
    }
    CaptureSession *session = openUntilPainted(std::nullopt, newPage());
    CanvasController *c = canvasOf(session);
    StallMeter().runUntil([&] { return cardsShown(c, 20); }, 500);
    Figures stalls, until;
    for (int r = 0; r < rounds; ++r) {
        QHash<QString, qint64> before;
        for (const PageRail::Recent &shown : std::as_const(c->recentShown))
            before.insert(shown.id, shown.picture.cacheKey());
        for (int i = 0; i < 30; ++i)
            Recents::save(pages[i].markup, pages[i].images, entryPicture(i + r + 1), ids[i], {}, 0, {}, true);
        settle(200);
        StallMeter meter;
        c->refreshRail(false);
        double newAt = 0;
        meter.runUntil(
            [&] {
                for (const PageRail::Recent &shown : std::as_const(c->recentShown))
                    if (shown.picture.isNull() || shown.picture.cacheKey() == before.value(shown.id))
                        return false;
                newAt = meter.elapsedMs();
                return true;
            },
            500);
        stalls << meter.longestMs();
        until << newAt;
    }
    closeSession();
    std::printf("a rail refresh after the history's 30 entries were saved again (ms):\n");
    print("longest stall", stalls);
    print("until every card shows its new picture", until);
}

void toastStalls(int rounds)
{
    Figures stalls;
    for (int r = 0; r < rounds; ++r) {
        settle(300);
        StallMeter meter;
        toast(QStringLiteral("Copied to the clipboard"), 0.9);
        meter.runUntil([] { return !Toast::current(); }, 100, 5000);
        stalls << meter.longestMs();
    }
    std::printf("a toast, until it has faded (ms):\n");
    print("longest stall", stalls);
}

void settingsStalls(int rounds)
{
    HotKeyCenter center;
    // The running copy compiles the windows' views ahead, a while after its start.
    SettingsWindowController::compileAhead();
    settle(3000);
    Figures stalls;
    for (int r = 0; r < rounds; ++r) {
        StallMeter meter;
        auto controller = std::make_unique<SettingsWindowController>(center);
        controller->stage(QStringLiteral("general"), false);
        QQuickView *window = controller->window();
        meter.runUntil([window] { return window->isExposed(); }, 1000, 10000);
        stalls << meter.longestMs();
        controller.reset();
        settle(300);
    }
    std::printf("Settings asked for by a later start (--settings general) (ms):\n");
    print("longest stall, until a second after it is shown", stalls);
}

void reopenStalls(int rounds)
{
    Figures stalls;
    for (int r = 0; r < rounds; ++r) {
        const QString id = entryWith(40000);
        std::optional<Recents::Loaded> loaded;
        std::thread reader([&] { loaded = Recents::load(id); });
        reader.join();
        settle(200);
        StallMeter meter;
        openUntilPainted(id, *loaded);
        meter.runUntil([] { return true; }, 1000);
        stalls << meter.longestMs();
        closeSession();
    }
    std::printf("a reopen of a page of 40,000 arrows (ms):\n");
    print("longest stall, until a second after its first frame", stalls);
}

// On a reopened page of 40,000 arrows (1,000 of them shown), once it has stood still: the
// longest stall of a scroll step (40 points, each 0.3 s after the last), of a zoom step (x 1.25,
// then back), and of each step of a mark dragged by its shaft (the middle mark's, or one over it) at
// 60 steps a second.
void largePageSteps(int rounds)
{
    const QString id = entryWith(40000);
    std::optional<Recents::Loaded> loaded;
    std::thread reader([&] { loaded = Recents::load(id); });
    reader.join();
    CanvasController *c = canvasOf(openUntilPainted(id, *loaded));
    settle(3000);
    Figures scrolls, zooms, drags;
    const auto step = [](Figures &into, double afterMs, const std::function<void()> &act) {
        StallMeter meter;
        act();
        meter.runUntil([] { return true; }, afterMs);
        into << meter.longestMs();
    };
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < 4; ++i)
            step(scrolls, 300, [c, i] { c->scrollView->pan(0, i < 2 ? 40 : -40); });
        for (int i = 0; i < 2; ++i)
            step(zooms, 300, [c, i] { c->zoomBy(i == 0 ? 1.25 : 0.8); });
    }
    settle(2000);
    bool moved = true;
    for (int r = 0; r < rounds; ++r) {
        const ItemList before = c->markup.items;
        const Item &mark = before.at(before.size() / 2);
        const QPointF grip = mark.tail + (mark.head - mark.tail) * 0.3;
        const QPointF way(r % 2 ? -3 : 3, 2);
        step(drags, 16, [c, grip] { c->mouseDown(Qt::NoModifier, 1, grip); });
        for (int i = 1; i <= 30; ++i)
            step(drags, 16, [c, grip, way, i] { c->mouseDragged(Qt::NoModifier, grip + way * i); });
        step(drags, 16, [c, grip, way] { c->mouseUp(Qt::NoModifier, grip + way * 30); });
        // The mark on top under the pointer moved (the middle one or one drawn over it).
        bool any = false;
        for (const Item &was : before) {
            const std::optional<Item> now = c->markup.item(was.id);
            any = any || (now && now->tail != was.tail);
        }
        moved = moved && any && c->markup.items.size() == before.size();
        settle(2000);
    }
    closeSession();
    std::printf("a reopened page of 40,000 arrows, once shown (ms):\n");
    print("longest stall of a scroll step", scrolls);
    print("longest stall of a zoom step", zooms);
    print(moved ? "longest stall of a drag step" : "longest stall of a drag step (the mark did not move)", drags);
}

// A 3840 x 2160 shot of its own for each page, shown at scale 2.
QImage fourK(int index)
{
    QImage picture(3840, 2160, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv((index * 37) % 360, 120, 200));
    QPainter p(&picture);
    for (int x = 0; x < picture.width(); x += 64)
        p.fillRect(QRect(x, 0, 16, picture.height()), QColor::fromHsv((index * 53) % 360, 200, 120));
    return picture;
}

// A page of one shot with `comments` comments of `letters` characters each.
SavedPage commentedPage(const QImage &picture, int comments, int letters)
{
    const QSizeF points = QSizeF(picture.size()) / 2;
    Markup markup = Markup::single(QRectF(QPointF(), points), points, 1);
    for (int i = 0; i < comments; ++i) {
        Item note = Item::noteAt(QPointF(20 + 40 * i, 20 + 20 * i), TextSide::right, 300, QString(), i % 6, 2);
        note.string = QStringLiteral("abcdefghi ").repeated(letters / 10);
        markup.items.append(note);
    }
    ShotImages images;
    images.insert(markup.shots.first().id, ShotImage{picture, 2});
    return SavedPage{{}, markup, images, {}};
}

// Switches between the pages of a canvas, each `switches` times, and prints the longest stall of
// each switch (until 0.6 s after it).
void switchStalls(const char *title, QList<SavedPage> saved, int switches, bool walk)
{
    for (SavedPage &page : saved)
        page.id = Recents::save(page.markup, page.images, QImage(), {}, {}, 0, {}, true).value_or(QString());
    // The history keeps its newest entries: the canvas opens on the page saved last.
    const std::optional<Recents::Loaded> last = Recents::load(saved.last().id);
    if (!last) {
        std::printf("  (the pages could not be saved and read)\n");
        return;
    }
    CaptureSession *session = openUntilPainted(saved.last().id, *last);
    CanvasController *c = canvasOf(session);
    c->restorePages(saved, saved.last().id);
    settle(3000);
    Figures stalls;
    int step = 1;
    for (int i = 0; i < switches; ++i) {
        int next = walk ? c->currentPage + step : (c->currentPage + 1) % int(c->pages.size());
        if (next < 0 || next >= c->pages.size()) {
            step = -step;
            next = c->currentPage + step;
        }
        StallMeter meter;
        c->selectPage(next);
        meter.runUntil([] { return true; }, 600);
        stalls << meter.longestMs();
    }
    closeSession();
    std::printf("%s (ms):\n", title);
    print("longest stall of a switch", stalls);
}

void commentSwitchStalls(int rounds)
{
    const QImage shot = shotPicture();
    switchStalls("a switch between two pages of 20 comments of 60,000 characters",
                 {commentedPage(shot, 20, 60000), commentedPage(shot, 20, 60000)}, 2 * rounds, false);
}

void fourKSwitchStalls(int rounds)
{
    QList<SavedPage> saved;
    for (int i = 0; i < 41; ++i)
        saved << commentedPage(fourK(i), 1, 10000);
    switchStalls("Up/Down on a canvas of 41 pages of 4K shots, a comment of 10,000 characters each", saved,
                 4 * rounds, true);
}
} // namespace

int main(int argc, char **argv)
{
    usePrivateHome();
    QApplication app(argc, argv);
    // --only close|copy|save|comments|first|rail|toast|settings|reopen|large|switch|4k runs one of the parts.
    const CanvasBench::Run run(app.arguments().mid(1));
    const int rounds = run.rounds;
    const auto runs = [&run](const char *name) { return run.runs(name); };
    if (runs("close"))
        closeAndQuitOverCap(rounds);
    if (runs("copy"))
        exportKey("Return on a reopened page of 40,000 arrows", 40000, 0, Key::copy, rounds);
    if (runs("save"))
        exportKey("Ctrl+S on a reopened page of 40,000 arrows", 40000, 0, Key::save, rounds);
    if (runs("comments"))
        exportKey("Return on a reopened page of 20 comments of 60,000 characters", 20, 60000, Key::copy, rounds);
    if (runs("first"))
        firstCanvasOverLargePages(rounds);
    if (runs("rail"))
        railRefreshAfterSaves(rounds);
    if (runs("toast"))
        toastStalls(rounds);
    if (runs("settings"))
        settingsStalls(rounds);
    if (runs("reopen"))
        reopenStalls(rounds);
    if (runs("large"))
        largePageSteps(rounds);
    if (runs("switch"))
        commentSwitchStalls(rounds);
    if (runs("4k"))
        fourKSwitchStalls(rounds);
    return 0;
}
