// The main thread's longest stall (the longest time between two turns of its event loop) on two
// paths the user takes often:
//   - the tray's Recent submenu opened over a history of 30 captures, until 0.3 s after it shows
//     (its rows, their thumbnails and the history commands);
//   - each step of a redaction dragged on a canvas of one 3840 x 2160 shot (shown at scale 2), the
//     box 1200 x 700 points, at 60 steps a second, and each step of its corner dragged the same way.
// Run on an X server, e.g.
//   source scripts/xserver.sh; xserver_start 1920x1080; ./bench_menu_mosaic_stalls [--rounds 5] [--busy 4]
#include "canvas/CanvasController.h"
#include "launch/MenuActions.h"
#include "launch/RecentMenu.h"

#include "BusyLoad.h"
#include "CanvasBench.h"
#include "MarkedEntries.h"
#include "StallMeter.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace MarkedEntries;
using namespace CanvasBench;

namespace {
// A shot with stripes, so that each cell of a mosaic has a colour of its own.
QImage stripedShot(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(200, 180, 120));
    QPainter p(&picture);
    for (int x = 0; x < picture.width(); x += 48)
        p.fillRect(QRect(x, 0, 16, picture.height()), QColor(40, 90, 160));
    for (int y = 0; y < picture.height(); y += 40)
        p.fillRect(QRect(0, y, picture.width(), 8), QColor(160, 40, 60));
    return picture;
}

void recentMenuStalls(int rounds)
{
    if (!Recents::removeAll()) {
        std::printf("  (the history could not be emptied)\n");
        return;
    }
    const QImage shot = stripedShot(QSize(1920, 1080));
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 30; ++i) {
        Markup markup = Markup::single(QRectF(0, 0, 1920, 1080), QSizeF(1920, 1080), 1);
        ShotImages images;
        images.insert(markup.shots.first().id, ShotImage{shot, 1});
        Recents::save(markup, images, shot, std::nullopt, std::nullopt, std::nullopt, now.addSecs(-60 * (30 - i)),
                      true);
    }
    Recents::queue().sync([] {});
    QObject context;
    MenuActions actions;
    actions.reopen = [](const QString &) {};
    QMenu parent;
    QMenu *menu = RecentMenu::create(&parent);
    parent.addMenu(menu);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&] { RecentMenu::fill(menu, true, actions, &context); });
    Figures stalls;
    for (int r = 0; r < 2 * rounds; ++r) {
        StallMeter meter;
        menu->popup(QPoint(100, 10));
        meter.runUntil([menu] { return menu->isVisible(); }, 300);
        stalls << meter.longestMs();
        menu->hide();
        settle(300);
    }
    std::printf("the Recent submenu over a history of 30 captures (ms):\n");
    print("longest stall of an opening, until 0.3 s after it shows", stalls);
}

void redactionDragStalls(int rounds)
{
    const QImage shot = stripedShot(QSize(3840, 2160));
    Markup markup = Markup::single(QRectF(0, 0, 1920, 1080), QSizeF(1920, 1080), 1);
    const Item box = Item::withRect(ItemKind::redaction, QRectF(300, 200, 1200, 700), 0, 2);
    markup.items.append(box);
    ShotImages images;
    images.insert(markup.shots.first().id, ShotImage{shot, 2});
    CaptureSession *session = openUntilPainted(std::nullopt, Recents::Loaded{markup, images});
    CanvasController *c = canvasOf(session);
    settle(2000);
    const auto step = [](Figures &into, const std::function<void()> &act) {
        StallMeter meter;
        act();
        meter.runUntil([] { return true; }, 16);
        into << meter.longestMs();
    };
    Figures moves, resizes, moveDrags, resizeDrags;
    const auto longestSince = [](const Figures &steps, qsizetype from) {
        return *std::max_element(steps.cbegin() + from, steps.cend());
    };
    bool changed = true;
    for (int r = 0; r < rounds; ++r) {
        const Item before = *c->markup.item(box.id);
        const QPointF grip = before.rect.center();
        const QPointF way(r % 2 ? -4 : 4, r % 2 ? -3 : 3);
        const qsizetype moveFrom = moves.size();
        step(moves, [c, grip] { c->mouseDown(Qt::NoModifier, 1, grip); });
        for (int i = 1; i <= 30; ++i)
            step(moves, [c, grip, way, i] { c->mouseDragged(Qt::NoModifier, grip + way * i); });
        step(moves, [c, grip, way] { c->mouseUp(Qt::NoModifier, grip + way * 30); });
        moveDrags << longestSince(moves, moveFrom);
        settle(500);
        // The selected box's lower right corner, dragged out and back.
        const Item moved = *c->markup.item(box.id);
        changed = changed && moved.rect != before.rect;
        const QPointF corner = moved.rect.bottomRight();
        const QPointF grow(r % 2 ? -5 : 5, r % 2 ? -3 : 3);
        const qsizetype resizeFrom = resizes.size();
        step(resizes, [c, corner] { c->mouseDown(Qt::NoModifier, 1, corner); });
        for (int i = 1; i <= 30; ++i)
            step(resizes, [c, corner, grow, i] { c->mouseDragged(Qt::NoModifier, corner + grow * i); });
        step(resizes, [c, corner, grow] { c->mouseUp(Qt::NoModifier, corner + grow * 30); });
        resizeDrags << longestSince(resizes, resizeFrom);
        changed = changed && c->markup.item(box.id)->rect.size() != moved.rect.size();
        settle(500);
    }
    session->end(false);
    settle(1600);
    std::printf("a redaction of 1200 x 700 points on a 3840 x 2160 shot (ms):\n");
    print(changed ? "longest stall of a move step" : "longest stall of a move step (the box did not change)",
          moves);
    print("longest stall of a move step, each drag's longest", moveDrags);
    print("longest stall of a resize step", resizes);
    print("longest stall of a resize step, each drag's longest", resizeDrags);
}
} // namespace

int main(int argc, char **argv)
{
    usePrivateHome();
    QApplication app(argc, argv);
    // --only menu|redaction runs one of the parts.
    const CanvasBench::Run run(app.arguments().mid(1));
    if (run.runs("menu"))
        recentMenuStalls(run.rounds);
    if (run.runs("redaction"))
        redactionDragStalls(run.rounds);
    return 0;
}
