/*
 * Qt Test cases for the canvas stage of the overlay view and its CanvasController, each built
 * through CanvasFixture and checked against layout numbers, stored preferences, the fake host's
 * recorded calls and toast text. init runs before every test and clears the style and rail
 * preferences and the reduce-motion override, so nothing one test stores reaches the next. Tests
 * that swap in a FakeScheduler put the system scheduler back themselves. pngData, drop and
 * PaintCounter are local helpers: real image bytes for file drops, a drop event delivered without
 * a drag, and a count of whole-view paints.
 */
#include "CanvasFixture.h"

#include "TestEnv.h"

#include "../history/PageMaker.h"

#include "app/ChromeViews.h"
#include "app/Toast.h"
#include "canvas/CanvasChrome.h"
#include "canvas/CommandSidebar.h"
#include "canvas/TextItemView.h"
#include "canvas/Toolbar.h"
#include "document/Item.h"
#include "document/NoteLayout.h"
#include "platform/fake/FakeScheduler.h"
#include "platform/ReduceMotion.h"
#include "ToastText.h"

#include <QBuffer>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

// Encodes the shared test pattern as PNG bytes in memory, so files written with it decode as real
// images (drops writes two at 40 x 30).
QByteArray pngData(int w, int h)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    patternImage(w, h).save(&buffer, "PNG");
    return bytes;
}

// Hands a drop straight to the view (the application delivers drops only during a real drag).
bool drop(QWidget *w, QMimeData *data, QPointF at = QPointF(100, 100))
{
    QDropEvent e(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    // QWidget::event is protected and QObject::event is public, so the cast lets a test call it.
    static_cast<QObject *>(w)->event(&e);
    // The acceptance flag is the result, so a test can tell a refused drop from a taken one.
    return e.isAccepted();
}

// Counts the paint events that draw the whole of a view, by view.
class PaintCounter : public QObject
{
public:
    // A view never painted whole reads 0, because QHash::value returns a default-constructed int
    // for a missing key.
    int of(QObject *o) const { return counts.value(o); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *w = qobject_cast<QWidget *>(watched);
            // Only regions whose bounding box equals the whole widget count, so partial repaints
            // such as a fading toolbar are ignored.
            if (w && static_cast<QPaintEvent *>(event)->region().boundingRect() == w->rect())
                ++counts[watched];
        }
        // Returning false lets every event go on to its widget, so counting never changes what is
        // drawn.
        return false;
    }

private:
    // Keyed by object pointer and never pruned, so counts last for the filter's lifetime.
    QHash<QObject *, int> counts;
};
} // namespace

class TestCanvasWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Rail width and thumbnail size are stored by several tests below, and a leftover value
        // would change the next test's layout.
        Preferences::shared().remove(QStringLiteral("style.remember"));
        Preferences::shared().remove(QStringLiteral("style.size"));
        Preferences::shared().remove(QStringLiteral("style.font"));
        Preferences::shared().remove(QStringLiteral("canvas.railWidth"));
        Preferences::shared().remove(QStringLiteral("canvas.railThumb"));
        // nullopt drops the override, so tests that force reduce motion on or off do not leak that
        // choice.
        ReduceMotion::setOverride(std::nullopt);
    }

    // The window's frame and the shot's place from the screen, the title bar and the rail.
    void canvasLayout_data()
    {
        QTest::addColumn<QRectF>("visible");
        QTest::addColumn<double>("titleBar");
        QTest::addColumn<QRectF>("content");
        QTest::addColumn<QRectF>("fitArea");
        // Worked row: content is the screen less 50 on each side and 50 + 28 at the top, giving
        // 1340 x 747; the fit area loses the 228-wide sidebar, 1340 - 228 = 1112.
        QTest::newRow("wide: sidebar") << QRectF(0, 0, 1440, 875) << 28.0 << QRectF(50, 78, 1340, 747)
                                       << QRectF(0, 0, 1112, 747);
        // At 1000 wide the fit area is the whole 900 x 672 content, 800 - 78 - 50 = 672, because
        // the sidebar is left out.
        QTest::newRow("1000 wide: no sidebar") << QRectF(0, 0, 1000, 800) << 28.0 << QRectF(50, 78, 900, 672)
                                               << QRectF(0, 0, 900, 672);
        // With no title bar the top inset is just 50, so 30 + 50 = 80, and the height is 875 - 100
        // = 775.
        QTest::newRow("no window manager") << QRectF(100, 30, 1440, 875) << 0.0 << QRectF(150, 80, 1340, 775)
                                           << QRectF(0, 0, 1112, 775);
    }
    void canvasLayout()
    {
        QFETCH(QRectF, visible);
        QFETCH(double, titleBar);
        QFETCH(QRectF, content);
        QFETCH(QRectF, fitArea);
        // The earlier frame is the visible area reaching 25 further down; the chosen rectangle is
        // given in that frame's coordinates.
        const QRectF old = visible.adjusted(0, 0, 0, 25);
        const QRectF chosen(300, 200, 200, 150);
        // A rail width of 0 leaves no rail room, unlike the 184 passed in the next test; 132 is
        // the same value as the default rail thumbnail size.
        const auto frames = OverlayView::canvasLayout(chosen, old, visible, titleBar, 0, 132);
        QCOMPARE(frames.content, content);
        // Moves the chosen area into content coordinates: in the wide row (300, 200) less (50, 78)
        // gives (250, 122), which NoteLayout::fit then places in the fit area.
        const QRectF moved = chosen.translated(old.topLeft() - content.topLeft());
        QCOMPARE(frames.shot, NoteLayout::fit(moved, fitArea, 60, 1.0));
    }

    // With earlier captures the rail takes its room on the left of the fit area.
    void canvasLayoutLeavesRoomForTheRail()
    {
        const QRectF visible(0, 0, 1440, 875);
        const auto frames = OverlayView::canvasLayout(QRectF(300, 200, 200, 150), visible, visible, 28, 184, 132);
        // The shot starts at or right of x = 184, the rail width passed in.
        QVERIFY(frames.shot.left() >= 184);
    }

    // The first document: one shot over the whole frozen picture, shared, not copied.
    void firstDocument()
    {
        // The second argument is the pixel scale, read back as pixelScale 2.0 below.
        CanvasFixture f(QSize(1440, 875), 2);
        const QRectF chosen(300, 200, 200, 150);
        CanvasController *c = f.open(chosen);
        QVERIFY(c);
        QCOMPARE(f.view->stage(), OverlayView::Stage::Canvas);
        QCOMPARE(c->markup.shots.size(), 1);
        const Shot shot = c->markup.shots.first();
        QCOMPARE(shot.rect, chosen);
        QCOMPARE(shot.origin, QPointF(0, 0));
        QCOMPARE(shot.imageSize, QSizeF(1440, 875));
        const ShotImage picture = c->images.value(shot.id);
        QCOMPARE(picture.pixelScale, 2.0);
        // Equal data pointers show that the shot's image uses the frozen picture's pixels rather
        // than a copy.
        QCOMPARE(picture.image.constBits(), f.view->frozen().constBits());
        // The unit makes marks as large on screen as on the chosen area: chosen ÷ shown width.
        const QRectF shown(c->scrollView->viewPoint(chosen.topLeft()), c->scrollView->viewPoint(chosen.bottomRight()));
        // For example, a 200-wide area shown 400 wide gives a unit of 0.5; the check allows 0.01
        // of rounding.
        QVERIFY(qAbs(c->markup.unit - chosen.width() / shown.width()) < 0.01);
        // The host records each call as text; the commit carries the chosen rectangle.
        QVERIFY(f.host->calls.contains(QStringLiteral("commit 300,200 200x150")));
        QVERIFY(!f.view->showsFrozen());
    }

    // The first frame draws the window and its rail whole, and neither is drawn whole again when
    // the window shows: at 3840 x 2160 that second drawing held the first frame back by a few
    // milliseconds. (The toolbar and the sidebar fade in, frame by frame.)
    void openingDrawsEveryViewOnce()
    {
        // An earlier capture in the history: the rail stands beside the shot from the first frame.
        const auto forget = qScopeGuard([] {
            // An empty job is run through the recents queue so earlier queued work has finished
            // before the folder is removed.
            Recents::queue().sync([] {});
            QDir(Recents::folder()).removeRecursively();
        });
        const PageMaker::Page earlier = PageMaker::page(QSize(80, 60));
        // One saved 80 x 60 page gives the rail an item, so the rail is shown from the first
        // frame.
        QVERIFY(Recents::save(earlier.markup, earlier.images, PageMaker::picture(80, 60), std::nullopt, std::nullopt,
                              std::nullopt, QDateTime::currentDateTime(), true));
        CanvasFixture f(QSize(1440, 875));
        PaintCounter paints;
        // The filter is installed on the application, so it sees paint events for every widget,
        // the rail included.
        qApp->installEventFilter(&paints);
        CanvasController *c = f.open(QRectF(300, 200, 200, 150));
        QVERIFY(c);
        QTRY_VERIFY(paints.of(f.view.get()) > 0);
        // A second drawing would come from requests already queued, and from the repaint they
        // queue in turn: the queue is emptied a few times over.
        for (int i = 0; i < 4; ++i) {
            // Posted events and the repaints they post in turn are flushed several times, so any
            // second whole drawing has a chance to happen before counting.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        // Removed before checking, so no later paint changes the counts.
        qApp->removeEventFilter(&paints);
        const QList<QWidget *> views{f.view.get(), c->rail};
        for (QWidget *v : views) {
            QVERIFY2(v->isVisible(), v->metaObject()->className());
            const QString drawn = QStringLiteral("%1 drawn whole %2 times")
                                      .arg(QLatin1String(v->metaObject()->className()))
                                      .arg(paints.of(v));
            QVERIFY2(paints.of(v) == 1, qPrintable(drawn));
        }
    }

    void textStyle_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("font");
        // Remembered: the stored size 3 and font come back. Not remembered: size 2 and the font
        // named in this row are expected instead.
        QTest::newRow("remembered") << true << 3 << "DejaVuSans-Bold";
        QTest::newRow("not remembered") << false << 2 << "Menlo-Bold";
    }
    void textStyle()
    {
        QFETCH(bool, remember);
        QFETCH(int, size);
        QFETCH(QString, font);
        setPreference(QStringLiteral("style.remember"), remember);
        setPreference(QStringLiteral("style.size"), 3);
        setPreference(QStringLiteral("style.font"), QStringLiteral("DejaVuSans-Bold"));
        // The color is stored as 4, yet both rows expect 0, so the color is not taken from
        // preferences.
        setPreference(QStringLiteral("style.color"), 4);
        CanvasFixture f;
        CanvasController *c = f.open(QRectF(300, 200, 200, 150));
        QCOMPARE(c->size, size);
        QCOMPARE(c->font, font);
        // Both rows expect color 0.
        QCOMPARE(c->color, 0);
    }

    // A shot frame at the left edge opens 24 pt in, or centred when the view has less than
    // 48 pt to spare.
    void leftEdge_data()
    {
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<double>("left");
        // A frame touching the left edge is pushed 24 in.
        QTest::newRow("24 pt in") << QRectF(0, 100, 300, 200) << 24.0;
        // A frame already 40 in, more than 24, keeps its place.
        QTest::newRow("kept") << QRectF(40, 100, 300, 200) << 40.0;
        // The view is 1440 - 228 = 1212 wide; 1212 - 1180 = 32 spare is under 48, so the frame is
        // centred at 32 / 2 = 16.
        QTest::newRow("centred") << QRectF(-10, 0, 1180, 600) << 16.0;
        // Wider than 1212 leaves no room, so the left is 0.
        QTest::newRow("wider than the view") << QRectF(-10, 0, 1300, 600) << 0.0;
    }
    void leftEdge()
    {
        QFETCH(QRectF, frame);
        QFETCH(double, left);
        CanvasFixture f;
        const Markup markup = Markup::single(QRectF(0, 0, 300, 200), QSizeF(1440, 875), 1);
        ShotImages images;
        images.insert(markup.shots.first().id, ShotImage{f.view->frozen(), 1});
        // Built directly with the given frame instead of f.open, so the frame under test sets the
        // first view.
        CanvasController c(images, markup, f.view.get(), frame);
        // The scroll view is the window less the 228-wide sidebar.
        QCOMPARE(c.scrollView->width(), 1440 - 228);
        const QPointF at = c.scrollView->viewPoint(QPointF(0, 0));
        QVERIFY2(qAbs(at.x() - left) <= 0.5, qPrintable(QString::number(at.x())));
        QVERIFY(qAbs(at.y() - frame.y()) <= 0.5);
        // The magnification is the frame width over the 300-wide shot, for example 1180 / 300.
        QVERIFY(qAbs(c.scrollView->magnification() - frame.width() / 300) < 1e-9);
    }

    void layoutHidesTheSidebarInANarrowWindow()
    {
        CanvasFixture f(QSize(1200, 800));
        CanvasController *c = f.open(QRectF(100, 100, 300, 200));
        QVERIFY(!c->commands->isHidden());
        // At 1200 wide the 228-wide sidebar sits at the right edge at full height, and the scroll
        // view takes the remaining 972.
        QCOMPARE(c->commands->geometry(), QRect(1200 - 228, 0, 228, 800));
        QCOMPARE(c->scrollView->geometry(), QRect(0, 0, 1200 - 228, 800));
        // At 931 wide the sidebar is hidden and the scroll view takes the full width; at 932 it
        // shows again, so the boundary lies between the two.
        f.view->resize(931, 800);
        QVERIFY(c->commands->isHidden());
        QCOMPARE(c->scrollView->geometry(), QRect(0, 0, 931, 800));
        f.view->resize(932, 800);
        QVERIFY(!c->commands->isHidden());
    }

    // The rail edge dragged narrower than the narrowest rail stops at it and is stored.
    void railWidth_data()
    {
        QTest::addColumn<int>("hostWidth");
        QTest::addColumn<double>("dragTo");
        QTest::addColumn<double>("asked");
        // A drag to 100 stops at the narrowest rail, 148, and that value is stored.
        QTest::newRow("to 100") << 1440 << 100.0 << 148.0;
        // In a 600-wide window a drag to 400 still gives 148.
        QTest::newRow("no room to grow") << 600 << 400.0 << 148.0;
        // With room, the dragged width 400 is kept.
        QTest::newRow("wider") << 1440 << 400.0 << 400.0;
    }
    void railWidth()
    {
        QFETCH(int, hostWidth);
        QFETCH(double, dragTo);
        QFETCH(double, asked);
        CanvasFixture f(QSize(hostWidth, 800));
        CanvasController *c = f.open(QRectF(100, 100, 300, 200));
        // The stored preference checked below equals the width asked for.
        c->setRailWidth(dragTo, true);
        QCOMPARE(c->railAsked, asked);
        QCOMPARE(Preferences::shared().numberValue(QStringLiteral("canvas.railWidth")), std::optional(asked));
    }

    void pinchAndReset()
    {
        CanvasFixture f;
        CanvasController *c = f.open(QRectF(100, 100, 300, 200));
        c->railThumb = 300;
        // Doubling 300 would give 600, yet 360 is what is stored.
        c->scaleRailThumbnails(2, true);
        QCOMPARE(Preferences::shared().numberValue(QStringLiteral("canvas.railThumb")), std::optional(360.0));
        // Reset gives width 184 and thumbnail 132, and stores the width.
        c->resetRailSize();
        QCOMPARE(c->railAsked, 184.0);
        QCOMPARE(c->railThumb, 132.0);
        QCOMPARE(Preferences::shared().numberValue(QStringLiteral("canvas.railWidth")), std::optional(184.0));
    }

    // A column choice under reduce motion (or within half a point) jumps and stores at once.
    void columnsWithoutGlide()
    {
        ReduceMotion::setOverride(true);
        CanvasFixture f;
        CanvasController *c = f.open(QRectF(100, 100, 300, 200));
        // Worked: 2 x 132 + 52 + 18 = 334, the width asked for and stored at once, with no glide.
        c->setRailColumns(2);
        QVERIFY(!c->railGlide);
        QCOMPARE(c->railAsked, 132.0 * 2 + 52 + 18);
        QCOMPARE(Preferences::shared().numberValue(QStringLiteral("canvas.railWidth")), std::optional(334.0));
    }

    void columnsGlide()
    {
        ReduceMotion::setOverride(false);
        CanvasFixture f;
        CanvasController *c = f.open(QRectF(100, 100, 300, 200));
        // With motion allowed the rail glides; QTRY waits until the glide ends, and then 3 x 132 +
        // 52 + 36 = 484 is asked for and stored.
        c->setRailColumns(3);
        QVERIFY(c->railGlide);
        QTRY_VERIFY(!c->railGlide);
        QCOMPARE(c->railAsked, 132.0 * 3 + 52 + 36);
        QCOMPARE(Preferences::shared().numberValue(QStringLiteral("canvas.railWidth")), std::optional(c->railAsked));
    }

    // Of two thumbnail requests the one due sooner stays.
    void thumbnailRequests()
    {
        FakeScheduler clock;
        // The controller's scheduler is static, so it is set back to the system scheduler at the
        // end for later tests.
        CanvasController::scheduler() = &clock;
        {
            CanvasFixture f;
            CanvasController *c = f.open(QRectF(100, 100, 300, 200));
            clock.advance(5);
            QVERIFY(!c->thumbnailDue);
            c->scheduleThumbnail(true, 0, 0.2);
            // A later due time, 0.4 after 0.2, does not replace the earlier request; one job stays
            // pending.
            c->scheduleThumbnail(false, 0, 0.4);
            QCOMPARE(*c->thumbnailDue, clock.now() + 0.2);
            QCOMPARE(clock.pendingCount(), 1);
            // A sooner one, 0.1, does replace it, still with one job pending.
            c->scheduleThumbnail(false, 0, 0.1);
            QCOMPARE(*c->thumbnailDue, clock.now() + 0.1);
            QCOMPARE(clock.pendingCount(), 1);
            QVERIFY(c->pictureStale);
            // Waits for the samplers before time moves on, so the due thumbnail can be made.
            QTRY_VERIFY(c->samplersReady());
            // Moving 0.1 on runs the job: nothing is due, the picture is fresh, and the pictured
            // markup equals the current one.
            clock.advance(0.1);
            QVERIFY(!c->thumbnailDue);
            QVERIFY(!c->pictureStale);
            QCOMPARE(c->pictured, std::optional(c->markup));
        }
        // The controller is gone: its pending work does nothing.
        clock.advance(1);
        CanvasController::scheduler() = &Scheduler::system();
    }

    void panArea()
    {
        CanvasFixture f;
        CanvasController *c = f.open(QRectF(100, 100, 300, 200));
        c->toolbar->setGeometry(300, 700, 400, 34);
        const QRectF bounds(c->scrollView->rect());
        // A toolbar at y = 700 in the lower part cuts the pan area off at 700 from the top.
        QCOMPARE(c->panArea(), QRectF(0, 0, bounds.width(), 700));
        c->toolbar->setGeometry(300, 10, 400, 34);
        // A toolbar at the top, ending at 10 + 34 = 44, moves the pan area's top to 44.
        QCOMPARE(c->panArea(), QRectF(0, 44, bounds.width(), bounds.height() - 44));
        c->toolbar->setGeometry(300, -100, 400, 2000);
        // A toolbar taller than the view must not give a negative height.
        QVERIFY(c->panArea().height() >= 0);
    }

    void jolt()
    {
        CanvasFixture f;
        CanvasController *c = f.open(QRectF(100, 100, 300, 200));
        const QPoint at = c->scrollView->pos();
        ReduceMotion::setOverride(true);
        // Under reduce motion a jolt is counted but neither the scroll view nor the chrome moves.
        c->jolt(1, 0);
        QCOMPARE(c->joltsForTest, 1);
        QCOMPARE(c->scrollView->pos(), at);
        QCOMPARE(c->chrome->pos(), QPoint());
        ReduceMotion::setOverride(false);
        c->jolt(-1, 0);
        QCOMPARE(c->joltsForTest, 2);
        // It shakes at most 7 points and ends where it started.
        int farthest = 0;
        // The comma expression records the largest offset on every poll, then waits until the view
        // is back after having moved.
        QTRY_VERIFY_WITH_TIMEOUT((farthest = std::max(farthest, qAbs(c->scrollView->pos().x() - at.x())),
                                  c->scrollView->pos() == at && farthest > 0),
                                 2000);
        QVERIFY(farthest <= 7);
        // Offsets along the jolt: 1 at 0.2, -0.5 at halfway, 0 at the end.
        QCOMPARE(CanvasController::joltOffset(0.2), 1.0);
        QCOMPARE(CanvasController::joltOffset(0.5), -0.5);
        QCOMPARE(CanvasController::joltOffset(1), 0.0);
    }

    void drops()
    {
        CanvasFixture f;
        f.open(QRectF(100, 100, 300, 200));
        QTemporaryDir dir;
        auto *unreadable = new QMimeData;
        QFile bad(dir.filePath(QStringLiteral("bad.png")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
        bad.close();
        unreadable->setUrls({QUrl::fromLocalFile(bad.fileName())});
        // A file with a PNG name but no image data.
        drop(f.view.get(), unreadable);
        // Decoded on a worker, so the toast text is polled.
        QTRY_COMPARE(toastText(), QStringLiteral("Quillet™ cannot read that image")); // decoded on a worker

        auto *two = new QMimeData;
        QList<QUrl> urls;
        for (const QString &name : {QStringLiteral("a.png"), QStringLiteral("b.png")}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(pngData(40, 30));
            file.close();
            urls << QUrl::fromLocalFile(file.fileName());
        }
        two->setUrls(urls);
        drop(f.view.get(), two);
        // Two readable files give the importer's message for 2 added and 0 failed.
        QTRY_COMPARE(toastText(), Importer::addedMessage(2, 0));
        // The drop helper does not take the mime data, so the test deletes it.
        delete unreadable;
        delete two;
    }

    // Text dropped on the comment being edited goes into it; dropped anywhere else, it is refused.
    void textDrops()
    {
        CanvasFixture f;
        CanvasController *c = f.open(QRectF(100, 100, 300, 200));
        QVERIFY(c->editing);
        // The centre of the comment being edited, mapped from the scene to the viewport and then
        // to the view, since drops are delivered to the view.
        const QPointF inView = c->scrollView->viewPoint(c->editing->mapToScene(c->editing->boundingRect().center()));
        const QPointF onComment = c->scrollView->viewport()->mapTo(f.view.get(), inView);
        QMimeData words;
        words.setText(QStringLiteral("dropped words"));
        // A drop 300 from the right edge, away from the comment, is refused and leaves the comment
        // empty.
        QVERIFY(!drop(f.view.get(), &words, QPointF(f.view->width() - 300, f.view->height() / 2.0)));
        QVERIFY(c->editing->string().isEmpty());
        QVERIFY(drop(f.view.get(), &words, onComment));
        QCOMPARE(c->editing->string(), QStringLiteral("dropped words"));
    }

    // Closing a canvas opened for a further shot hides it and brings the parent forward.
    void closeInAddShotMode()
    {
        CanvasFixture f(QSize(1440, 875), 1, OverlayViewHost::Mode::Canvas);
        f.open(QRectF(100, 100, 300, 200));
        f.view->canvasClosedByUser();
        // In Canvas mode, closing ends the session and reactivates, shown as the host's last call.
        QCOMPARE(f.host->calls.last(), QStringLiteral("end reactivate"));

        OverlayFakeHost parent(OverlayViewHost::Mode::Canvas);
        OverlayFakeHost child(OverlayViewHost::Mode::AddShot, &parent);
        // An AddShot host with a parent: closing hides only the child's overlays and brings the
        // parent forward.
        f.view->setSession(&child);
        f.view->canvasClosedByUser();
        QCOMPARE(child.calls, QStringList{QStringLiteral("hideOverlays")});
        QCOMPARE(parent.calls, QStringList{QStringLiteral("bringForward")});
    }

    // The canvas goes while its samplers are still being made: nothing reaches it afterwards.
    void closingAtOnce()
    {
        for (int i = 0; i < 5; ++i) {
            auto f = std::make_unique<CanvasFixture>(QSize(1440, 875), 2);
            f->open(QRectF(100, 100, 600, 400));
            // The fixture is destroyed right after opening, while samplers may still be in
            // progress on the thread pool.
            f.reset();
        }
        // Waiting for the pool, then flushing events and deferred deletes, makes any late result
        // arrive inside this test.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cursorOverTheCanvas()
    {
        CanvasFixture f;
        CanvasController *c = f.open(QRectF(100, 100, 300, 200));
        const QPoint onCanvas = c->scrollView->geometry().center();
        QCOMPARE(f.view->cursorAt(onCanvas).shape(), Qt::CrossCursor);
        c->isPanning = true;
        // While panning, the canvas shows an open hand instead of the cross.
        QCOMPARE(f.view->cursorAt(onCanvas).shape(), Qt::OpenHandCursor);
        QCOMPARE(f.view->cursorAt(c->commands->geometry().center()).shape(), Qt::ArrowCursor);
        // Over the sidebar or outside the view the cursor is the arrow.
        QCOMPARE(f.view->cursorAt(QPoint(-5, 10)).shape(), Qt::ArrowCursor);
    }

    // Escape disarms, then deselects, then closes.
    void escape()
    {
        CanvasFixture f;
        CanvasController *c = f.open(QRectF(100, 100, 300, 200));
        c->armed = Tool::box;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // keyDown returns true when Escape is handled; the first press clears the armed tool.
        QVERIFY(c->keyDown(&esc));
        QVERIFY(!c->armed);
        c->selectedShot = c->markup.shots.first().id;
        // With no tool armed, the next press clears the selected shot.
        QVERIFY(c->keyDown(&esc));
        QVERIFY(!c->selectedShot);
        QKeyEvent other(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
        // An unhandled key returns false.
        QVERIFY(!c->keyDown(&other));
    }
};

QUILLET_TEST_MAIN(TestCanvasWindow)
#include "tst_canvaswindow.moc"
