#include "canvas/CanvasChrome.h"
#include "canvas/ChromeLayer.h"
#include "canvas/CommentControls.h"

#include "PixelsAlike.h"
#include "PoolJobs.h"
#include "TestEnv.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>

#include <atomic>


namespace {
QList<CanvasChrome::GripMark> marks(int n)
{
    QList<CanvasChrome::GripMark> out;
    for (int i = 0; i < n; ++i)
        out << CanvasChrome::GripMark{QPointF(20 + 30 * i, 40), 6.5, false};
    return out;
}
QPainterPath rectPath(const QRectF &rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

} // namespace

// The chrome over the canvas: grips and their growth, comment controls, the text box path.
class TestCanvasChrome : public QObject
{
    Q_OBJECT
private slots:
    void gripsAreReusedAndGrowOnce()
    {
        CanvasChrome chrome(QRect(0, 0, 400, 200));
        chrome.showGrips(marks(8), std::nullopt);
        QCOMPARE(chrome.shownGripSizes().size(), 8);
        chrome.showGrips(marks(3), std::nullopt);
        QCOMPARE(chrome.shownGripSizes(), QList<double>(3, 13.0));
        chrome.showGrips(marks(8), std::nullopt);
        QCOMPARE(chrome.gripsMade(), 8);
        QCOMPARE(chrome.growthsStarted(), 0);

        chrome.showGrips(marks(8), 2);
        chrome.showGrips(marks(8), 2);
        QCOMPARE(chrome.growthsStarted(), 1);
        // The size a grip grows or shrinks to counts at once, before its animation has run.
        QCOMPARE(chrome.shownGripSizes().at(2), 19.5);
        chrome.showGrips(marks(8), std::nullopt);
        QCOMPARE(chrome.growthsStarted(), 2);
        QCOMPARE(chrome.shownGripSizes().at(2), 13.0);

        // A grip hidden mid-growth comes back at its plain size.
        chrome.showGrips(marks(8), 5);
        chrome.showGrips(marks(3), std::nullopt);
        chrome.showGrips(marks(8), std::nullopt);
        QCOMPARE(chrome.shownGripSizes().at(5), 13.0);
    }

    void textBoxPath()
    {
        const auto path = CanvasChrome::textBoxPath(QRectF(10.3, 20.7, 100.4, 9.6));
        QVERIFY(path);
        QCOMPARE(path->boundingRect(), QRectF(10.5, 21.5, 100, 10));
        // Radius 5 (half the height): the path passes the middle of the left side at full width.
        QVERIFY(path->contains(QPointF(10.6, 26.5)));
        QVERIFY(!path->contains(QPointF(11, 22)));
        QVERIFY(!CanvasChrome::textBoxPath(QRectF(10, 10, 0, 20)));
        QVERIFY(!CanvasChrome::textBoxPath(std::nullopt));
    }

    void controlsHit_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<int>("part"); // -1 none
        QTest::newRow("grip zone right and below") << QPointF(130, 120) << int(CommentControls::Part::grip);
        QTest::newRow("grip zone above") << QPointF(100, 95) << int(CommentControls::Part::grip);
        QTest::newRow("left of the grip") << QPointF(99, 110) << -1;
    }
    void controlsHit()
    {
        QFETCH(QPointF, point);
        QFETCH(int, part);
        const CommentControls::Layout grip{QRectF(-500, -500, 22, 22), QRectF(100, 100, 22, 22)};
        const auto got = CommentControls::hit(grip, point);
        QCOMPARE(got ? int(*got) : -1, part);
    }
    void trashHitAndOverlap()
    {
        const CommentControls::Layout trash{QRectF(100, 100, 22, 22), QRectF(-500, -500, 22, 22)};
        QCOMPARE(CommentControls::hit(trash, QPointF(95, 95)), CommentControls::Part::trash);
        QCOMPARE(CommentControls::hit(trash, QPointF(123, 110)), std::nullopt);
        const CommentControls::Layout both{QRectF(78, 100, 22, 22), QRectF(100, 100, 22, 22)};
        QCOMPARE(CommentControls::hit(both, QPointF(100, 110)), CommentControls::Part::grip);
        QCOMPARE(CommentControls::hit(both, QPointF(99, 110)), CommentControls::Part::trash);
    }

    void iconsAreDrawnOncePerKey()
    {
        const int before = CommentControls::iconsDrawn();
        const QImage a = CommentControls::icon(CommentControls::Part::grip, false, 2);
        const QImage b = CommentControls::icon(CommentControls::Part::grip, false, 2);
        QCOMPARE(CommentControls::iconsDrawn(), before + 1);
        QCOMPARE(a.cacheKey(), b.cacheKey());
        QCOMPARE(a.size(), QSize(44, 44));
        QCOMPARE(CommentControls::icon(CommentControls::Part::trash, true, 1.5).size(), QSize(33, 33));
        QCOMPARE(CommentControls::iconKey(CommentControls::Part::trash, false, 2), QStringLiteral("trash-false-2.0"));
        QVERIFY(CommentControls::iconKey(CommentControls::Part::grip, true, 1.5).endsWith(QStringLiteral("-1.5")));
        // The hovered bin is tinted red, the idle one grey.
        const QImage hot = CommentControls::icon(CommentControls::Part::trash, true, 2);
        const QImage idle = CommentControls::icon(CommentControls::Part::trash, false, 2);
        const auto reddest = [](const QImage &img) {
            int best = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    best = std::max(best, c.red() - c.green());
                }
            return best;
        };
        QVERIFY(reddest(hot) > 100);
        QVERIFY(reddest(idle) < 10);
    }

    // Every aid at once at a fractional scale, over a document of uneven pixels, through a region
    // of several rectangles: the picture laid over gives the very pixels the aids painted straight
    // onto the document give, whether painted on a pool thread or, every pool thread being busy,
    // here. Painting it never hands pieces out to the pool: a picture is painted on one pool
    // thread, and laying it over hands the pool nothing.
    void aidsLaidOverAsPaintedStraight_data()
    {
        QTest::addColumn<QPointF>("shake");
        QTest::newRow("still") << QPointF();
        QTest::newRow("shaken") << QPointF(3.25, -1.5);
    }
    void aidsLaidOverAsPaintedStraight()
    {
        QFETCH(QPointF, shake);
        QWidget host;
        host.resize(1400, 900);
        auto *chrome = new CanvasChrome(QRect(0, 0, 1400, 900), &host);
        chrome->setCanvasArea(QRectF(180, 0, 1220, 900));
        QPainterPath box = rectPath(QRectF(200.5, 40.5, 1100, 800));
        chrome->setExportBox(box);
        chrome->setCropBorder(rectPath(QRectF(210.5, 50.5, 1080, 780)));
        chrome->setTextBox(CanvasChrome::textBoxPath(QRectF(300.3, 200.6, 240, 90)));
        chrome->setTextHover(CanvasChrome::textBoxPath(QRectF(520, 260, 200, 60)));
        QPainterPath outline;
        outline.addEllipse(QRectF(700.2, 400.7, 300, 200));
        chrome->setSelectionOutline(outline);
        chrome->setMarquee(rectPath(QRectF(650, 380, 420, 260)));
        chrome->showGrips(marks(8), 3);
        chrome->showCommentControls(QRectF(560, 190, 22, 22), QRectF(560, 300, 22, 22), std::nullopt);
        chrome->setShake(shake);
        host.show();
        // Let the hot grip finish growing.
        QTRY_COMPARE(chrome->scene(QTransform()).grips.at(3).radius, 6.5 * 1.5);

        QRegion uneven(QRect(0, 0, 700, 900));
        uneven += QRect(700, 30, 600, 300);
        uneven += QRect(700, 500, 650, 380);
        const QImage document = unevenPicture(QSize(2100, 1350), 1.5);
        const auto laidOver = [&] {
            QImage out = document;
            chrome->render(&out, QPoint(), uneven, QWidget::DrawChildren);
            return out;
        };
        // The aids painted straight onto the whole document, kept within the region.
        QImage painted = document;
        {
            QPainter p(&painted);
            ChromeLayer::paint(p, chrome->scene(QTransform::fromScale(1.5, 1.5)));
        }
        QImage straight = document;
        {
            QPainter p(&straight);
            p.setClipRegion(uneven);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(), painted);
        }
        QVERIFY(straight != document);

        const int made = chrome->picturesMade();
        COMPARE_ALIKE(laidOver(), straight);
        QCOMPARE(chrome->picturesMade(), made + 1);
        {
            const PoolJobs jobs;
            for (int i = 0; i < 10; ++i)
                COMPARE_ALIKE(laidOver(), straight);
            QCOMPARE(jobs.all(), 0);
        }
        QCOMPARE(chrome->picturesMade(), made + 1);

        // A new picture every paint, painted whole on a pool thread: by the job that paints it
        // ahead, or by the paint when that job has not begun it yet, so at most two jobs a paint.
        // The painter's own way hands the pool some 200 pieces a paint here.
        {
            const PoolJobs jobs;
            for (int i = 0; i < 10; ++i) {
                box.translate(0, i % 2 ? 1 : -1);
                chrome->setExportBox(box);
                laidOver();
            }
            QCOMPARE(chrome->picturesMade(), made + 11);
            QCOMPARE(jobs.qts(), 0);
            QVERIFY2(jobs.all() >= 10 && jobs.all() <= 2 * 10, qPrintable(QString::number(jobs.all())));
        }

        // Every pool thread busy: the picture is painted here, with the same pixels.
        chrome->setExportBox(box.translated(0, 1));
        chrome->setExportBox(box);
        COMPARE_ALIKE(whilePoolBusy(laidOver), straight);
    }

    // A change has its picture painted ahead, in the pixels of the window that shows the chrome;
    // the window's repaint lays that one over without painting another.
    void pictureMadeAheadOfTheRepaint_data()
    {
        QTest::addColumn<bool>("viewFirst");
        // The posted start runs before the window's repaint, as after a stroke.
        QTest::newRow("start posted first") << false;
        // A graphics view under the chrome changed first in the same turn, as on a page switch:
        // the call its scene queues sends the window's repaint before the chrome's posted start.
        QTest::newRow("view changed first") << true;
    }

    void pictureMadeAheadOfTheRepaint()
    {
        QFETCH(bool, viewFirst);
        QWidget host;
        host.resize(900, 600);
        QGraphicsScene scene(0, 0, 800, 500);
        auto *item = scene.addRect(QRectF(10, 10, 200, 100), QPen(Qt::NoPen), QColor(200, 60, 40));
        auto *view = new QGraphicsView(&scene, &host);
        view->setFrameShape(QFrame::NoFrame);
        view->setGeometry(37, 21, 800, 500);
        auto *chrome = new CanvasChrome(QRect(37, 21, 800, 500), &host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCoreApplication::processEvents();
        const int made = chrome->picturesMade();
        const int unforeseen = chrome->picturesUnforeseen();
        if (viewFirst)
            item->setPos(30, 20);
        chrome->setExportBox(rectPath(QRectF(100.5, 40.5, 500, 300)));
        chrome->showGrips(marks(4), std::nullopt);
        if (viewFirst) {
            QCoreApplication::sendPostedEvents();
        } else {
            QCoreApplication::sendPostedEvents(chrome);
            QCOMPARE(chrome->picturesMade(), made + 1);
            host.repaint();
        }
        QCOMPARE(chrome->picturesMade(), made + 1);
        QCOMPARE(chrome->picturesUnforeseen(), unforeseen);
        const QImage shown = chrome->grab().toImage();
        QImage straight(shown.size(), shown.format());
        straight.setDevicePixelRatio(shown.devicePixelRatio());
        straight.fill(Qt::transparent);
        {
            QPainter p(&straight);
            ChromeLayer::paint(p, chrome->scene(QTransform()));
        }
        COMPARE_ALIKE(shown, straight);
    }

    // Pictures of aids that move and change size one after another, then a chrome that grows:
    // each is laid over with the very pixels the aids painted straight give, keeping nothing of
    // the one before, and all are painted in the memory set aside for the first as long as the
    // chrome keeps its size (the picture after one whose job was late may take one more).
    void picturesOfChangingSizesShareMemory()
    {
        QImage document = unevenPicture(QSize(1350, 900), 1);
        const auto sceneOf = [](const QRectF &box, const QSizeF &size) {
            ChromeLayer::Scene scene;
            scene.bounds = QRectF(QPointF(), size);
            scene.device = QTransform::fromScale(1.5, 1.5);
            scene.exportBox = rectPath(box);
            scene.grips = {{box.topLeft(), 6.5, true}, {box.bottomRight(), 6.5, false}};
            scene.accent = QColor(10, 110, 230);
            return scene;
        };
        const auto straight = [&](const ChromeLayer::Scene &scene) {
            QImage out = document;
            QPainter p(&out);
            p.setTransform(scene.device);
            ChromeLayer::paint(p, scene);
            return out;
        };
        ChromeLayer layer;
        const auto laidOver = [&](const ChromeLayer::Scene &scene) {
            layer.prepare(scene);
            QImage out = document;
            QPainter p(&out);
            layer.draw(p, scene);
            return out;
        };
        const QSizeF small(600, 400);
        for (const QRectF &box : {QRectF(40.5, 30.5, 500, 300), QRectF(100.5, 200.5, 80, 40),
                                  QRectF(10.5, 10.5, 570, 370), QRectF(300.5, 20.5, 200, 350)}) {
            const ChromeLayer::Scene scene = sceneOf(box, small);
            COMPARE_ALIKE(laidOver(scene), straight(scene));
        }
        QCOMPARE(layer.picturesMade(), 4);
        QVERIFY2(layer.roomsMade() <= 1 + layer.paintedStraight(),
                 qPrintable(QStringLiteral("%1 rooms for 4 pictures").arg(layer.roomsMade())));

        const int rooms = layer.roomsMade();
        const ChromeLayer::Scene grown = sceneOf(QRectF(20.5, 20.5, 860, 560), QSizeF(900, 600));
        COMPARE_ALIKE(laidOver(grown), straight(grown));
        QVERIFY(layer.roomsMade() > rooms);
    }

    // A job held up after it began, as its thread is when it waits for a processor on a busy
    // machine: the paint that needs its picture does not wait for it, but paints the aids straight
    // over the document, within the repaint's region and the canvas, making no picture; a second
    // paint meanwhile does the same. The late job finishes on its own and its picture is laid over
    // after that.
    void lateJobIsNotWaitedFor()
    {
        ChromeLayer::Scene scene;
        scene.bounds = QRectF(0, 0, 600, 400);
        scene.device = QTransform::fromScale(1.5, 1.5);
        scene.canvasArea = QRectF(36, 0, 564, 400); // cuts the first grip's shadow
        scene.exportBox = rectPath(QRectF(40.5, 30.5, 500, 300));
        scene.grips = {{QPointF(40.5, 30.5), 6.5, true}, {QPointF(540.5, 330.5), 6.5, false}};
        scene.accent = QColor(10, 110, 230);
        const QImage document = unevenPicture(QSize(900, 600), 1);
        // A repaint's region that cuts both the outline and the second grip.
        QRegion region(QRect(0, 0, 450, 600));
        region += QRect(450, 0, 450, 500);
        region += QRect(450, 500, 360, 100);
        QImage painted = document;
        {
            QPainter p(&painted);
            p.setTransform(scene.device);
            ChromeLayer::paint(p, scene);
        }
        QImage straight = document;
        {
            QPainter p(&straight);
            p.setClipRegion(region);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(), painted);
        }
        QVERIFY(straight != document);
        QVERIFY(straight != painted);

        ChromeLayer layer;
        QSemaphore begun, go, done;
        std::atomic<int> begins = 0;
        std::atomic<bool> letGo = false;
        layer.setOnMaking([&] {
            if (begins++ > 0)
                return;
            begun.release();
            // Let go by the test, or after 10 s by itself, so that a paint that waits for it
            // cannot hang the test.
            go.tryAcquire(1, 10000);
            letGo = true;
            done.release();
        });
        layer.prepare(scene);
        QVERIFY(begun.tryAcquire(1, 10000));

        const auto shown = [&] {
            QImage out = document;
            QPainter p(&out);
            p.setClipRegion(region);
            layer.draw(p, scene);
            return out;
        };
        COMPARE_ALIKE(shown(), straight);
        COMPARE_ALIKE(shown(), straight);
        QVERIFY2(!letGo, "the paint waited for the late job");
        QCOMPARE(layer.paintedStraight(), 2);
        QCOMPARE(begins.load(), 1);

        go.release();
        QVERIFY(done.tryAcquire(1, 10000));
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        COMPARE_ALIKE(shown(), straight);
        QCOMPARE(layer.picturesMade(), 1);
        QCOMPARE(layer.paintedStraight(), 2);
        QCOMPARE(begins.load(), 1);
    }

    void controlsShowOnlyWhatIsGiven()
    {
        CanvasChrome chrome(QRect(0, 0, 400, 200));
        chrome.showCommentControls(std::nullopt, QRectF(40.4, 50.6, 22, 22), CommentControls::Part::grip);
        QVERIFY(!chrome.trashRect());
        QCOMPARE(*chrome.gripRect(), QRectF(40, 51, 22, 22));
        QCOMPARE(chrome.gripIcon().cacheKey(), CommentControls::icon(CommentControls::Part::grip, true, 2).cacheKey());
    }
};

QUILLET_TEST_MAIN(TestCanvasChrome)
#include "tst_canvaschrome.moc"
