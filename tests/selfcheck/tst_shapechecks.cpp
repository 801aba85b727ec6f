// The wide-shot and shape stages on canvases of the staged screen: where a comment goes for
// each shape of shot, and that the export holds it on that side only.
#include "selfcheck/PasteStages.h"
#include "selfcheck/ShapeChecks.h"

#include "canvas/CanvasController.h"
#include "document/TextSide.h"
#include "canvas/Toolbar.h"
#include "rail/PageRail.h"

#include "SelfCheckOutput.h"
#include "StageFixture.h"

using namespace Autopilot;

namespace {
// Waits for the canvas's bars to have faded in, as they have when a stage runs 0.5 s later.
void settle(CaptureSession *session)
{
    const CanvasController *c = canvasOf(session);
    QVERIFY(c);
    QTRY_VERIFY(!c->toolbar->graphicsEffect());
}
} // namespace

class TestShapeChecks : public QObject
{
    Q_OBJECT

    std::unique_ptr<StageFixture::Services> services;

private slots:
    void initTestCase() { services = std::make_unique<StageFixture::Services>(); }
    void init()
    {
        services->fresh();
        Preferences::shared().setValue(QStringLiteral("export.halfSize"), false);
    }

    void shapesFromTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QList<QRect>>("areas");
        QTest::newRow("1440 × 900") << QSize(1440, 900)
                                    << QList<QRect>{{127, 513, 1076, 122}, {432, 180, 720, 450}, {864, 90, 240, 720}};
        // 433.5, 722.5 and 90.5 go up: halves away from zero.
        QTest::newRow("1445 × 905") << QSize(1445, 905)
                                    << QList<QRect>{{127, 516, 1079, 123}, {434, 181, 723, 452}, {867, 91, 241, 724}};
    }
    void shapesFromTheScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(QList<QRect>, areas);
        const QList<Shape> shapes = shapesFor(screen);
        QCOMPARE(shapes.size(), 3);
        for (qsizetype i = 0; i < shapes.size(); ++i)
            QCOMPARE(shapes.at(i).area, areas.at(i));
        QCOMPARE(shapes.at(0).name, QStringLiteral("wide"));
        QCOMPARE(shapes.at(1).name, QStringLiteral("ordinary"));
        QCOMPARE(shapes.at(2).name, QStringLiteral("tall"));
        QCOMPARE((QList<int>{shapes.at(0).size, shapes.at(1).size, shapes.at(2).size}), (QList<int>{0, 2, 2}));
        QVERIFY(shapes.at(0).above && !shapes.at(1).above && !shapes.at(2).above);
        QCOMPARE(shapeComment.size(), 126);
    }

    // The canvas the comment checks open: the screen's width less 20 on each side, 240 high. On
    // the smaller screens, at the largest text, the long comment takes more lines than the room
    // above the shot holds: the canvas scrolls to keep them in view, the shot moving down with
    // the document, and they stay clear of it.
    void wideShot_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("size");
        QTest::newRow("1440 × 900") << QSize(1440, 900) << 2;
        QTest::newRow("1024 × 768, text size XL") << QSize(1024, 768) << 3;
        QTest::newRow("1280 × 720, text size XL") << QSize(1280, 720) << 3;
    }
    void wideShot()
    {
        QFETCH(QSize, screen);
        QFETCH(int, size);
        SelfCheckOutput out;
        services->fresh();
        StageFixture::saveEntry();
        Preferences::shared().setValue(QStringLiteral("style.size"), size);
        StageFixture::Next next;
        Handover h = StageFixture::start(services->pictures.path());
        h.screen = screen;
        QPointer<CaptureSession> session = openCanvas(stagedScreen(screen, h.picture), h.picture,
                                                      QRectF(20, 320, screen.width() - 40, 240));
        settle(session);
        h.session = session;
        wideShotChecks(h, longComment);
        QCOMPARE(out.lines, QStringList({"ok   a wide shot is centred with its comment's box above it, inside the window",
                                         "ok   its lines grow upwards, clear of the shot, and stay in view"}));
        QVERIFY(services->pictureWritten(QStringLiteral("14-note-above")));
        QCOMPARE(next.number, std::optional<int>(22));
        QVERIFY(!next.delay);
        QTRY_VERIFY(!session);
        Preferences::shared().setValue(QStringLiteral("style.size"), 2);
    }

    // The chain's steps 22 and 23 for the three shapes, each 0.5 s after the one before; the
    // last hands on to step 24 with the style size back at 2 and the history kept again. Every
    // check is made: where the canvas (with the rail of a run) is too narrow for a column beside
    // the ordinary shot at its own width, the shot is narrower. On a 1280 × 720 screen the wide
    // shot's comment is as wide as the shot could let it be: its lines still end clear of the
    // shot's right edge, and its export takes the margin on the left only.
    void threeShapes_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("earlier");
        QTest::addColumn<int>("ordinaryWidth");
        const QStringList wide{"ok   a wide shot is centred with its comment above it, across it in a few lines",
                               "ok   the wide shot's export holds its comment on that side only"};
        QTest::newRow("no earlier capture") << QSize(1440, 900) << false << 660;
        QTest::newRow("an earlier capture in the rail, as in a run") << QSize(1440, 900) << true << 476;
        QTest::newRow("1920 × 1080, the rail") << QSize(1920, 1080) << true << 956;
        QTest::newRow("1280 × 720, the rail") << QSize(1280, 720) << true << 316;
    }
    void threeShapes()
    {
        QFETCH(QSize, screen);
        QFETCH(bool, earlier);
        QFETCH(int, ordinaryWidth);
        const QStringList lines{"ok   a wide shot is centred with its comment above it, across it in a few lines",
                                "ok   the wide shot's export holds its comment on that side only",
                                "ok   an ordinary shot has its comment beside it, in a good column",
                                "ok   the ordinary shot's export holds its comment on that side only",
                                "ok   a tall shot has its comment beside it, in a good column",
                                "ok   the tall shot's export holds its comment on that side only"};
        SelfCheckOutput out;
        services->fresh();
        if (earlier)
            StageFixture::saveEntry();
        Preferences::shared().setValue(QStringLiteral("history.paused"), true);
        StageFixture::Next next;
        Handover start = StageFixture::start(services->pictures.path());
        start.screen = screen;
        shapeStage(start);
        QCOMPARE(Preferences::shared().intValue(QStringLiteral("style.size")), std::optional<qint64>(0));
        QStringList sizes;
        QList<double> widths;
        while (next.number == 23) {
            QCOMPARE(next.delay, std::optional<double>(0.5));
            const Handover h = next.handover;
            settle(h.session);
            sizes.append(QString::number(canvasOf(h.session)->size));
            widths.append(canvasOf(h.session)->markup.shotRect().width());
            QCOMPARE(canvasOf(h.session)->rail->isVisible(), earlier);
            next.number.reset();
            shapeChecks(h);
        }
        QCOMPARE(next.number, std::optional<int>(24));
        QCOMPARE(sizes, QStringList({"0", "2", "2"}));
        QCOMPARE(widths.value(1), double(ordinaryWidth));
        QCOMPARE(out.lines, lines);
        for (const char *name : {"wide", "ordinary", "tall"}) {
            QVERIFY2(services->pictureWritten(QStringLiteral("15-shape-") + name), name);
            QVERIFY2(services->pictureWritten(QStringLiteral("15-shape-%1-export").arg(name)), name);
        }
        QCOMPARE(Preferences::shared().intValue(QStringLiteral("style.size")), std::optional<qint64>(2));
        QVERIFY(!StageFixture::historyPaused());
    }

    // On a screen whose canvas has no room for a comment column beside a shot as tall as its
    // comment, the checks of the ordinary and tall shots are not made, each naming the room
    // missing with its sizes; the wide shot's are.
    void noRoomBeside()
    {
        SelfCheckOutput out;
        services->fresh();
        StageFixture::saveEntry();
        Preferences::shared().setValue(QStringLiteral("history.paused"), true);
        StageFixture::Next next;
        Handover start = StageFixture::start(services->pictures.path());
        start.screen = QSize(683, 512);
        shapeStage(start);
        while (next.number == 23) {
            const Handover h = next.handover;
            settle(h.session);
            next.number.reset();
            shapeChecks(h);
        }
        QCOMPARE(out.lines.size(), 6);
        QVERIFY(out.lines.at(0).startsWith("ok   a wide shot is centred"));
        const QRegularExpression room(QStringLiteral(
            "^skip (an ordinary|the ordinary|a tall|the tall) .*  not checked: the (ordinary|tall) shot shown as tall as its "
            "comment \\(156 pt\\) beside a comment column of 340 pt needs \\([0-9.]+, [0-9.]+\\) pt, there are "
            "\\([0-9.]+, [0-9.]+\\) pt$"));
        for (int i = 2; i < 6; ++i)
            QVERIFY2(room.match(out.lines.at(i)).hasMatch(), qPrintable(out.lines.at(i)));
    }

    // The ordinary shot on a canvas with room for its column, whose comment a faulty
    // canvas put above it: the check fails and says where the comment went.
    void anOrdinaryShotsCommentAboveFails()
    {
        SelfCheckOutput out;
        services->fresh();
        Preferences::shared().setValue(QStringLiteral("history.paused"), true);
        StageFixture::Next next;
        shapeStage(StageFixture::start(services->pictures.path()));
        settle(next.handover.session);
        next.number.reset();
        shapeChecks(next.handover); // wide
        QCOMPARE(next.number, std::optional<int>(23));
        const Handover h = next.handover;
        settle(h.session);
        CanvasController *c = canvasOf(h.session);
        QVERIFY(c);
        // As wide as leaves a comment column its room beside it on the canvas.
        QCOMPARE(c->markup.shotRect().size(), QSizeF(660, 412));
        c->endEditing();
        const QRectF shot = c->markup.shotRect();
        c->addComment(TextSide::aboveLeading, c->markup, shot.topLeft() - QPointF(0, 20), shot.width());
        next.number.reset();
        shapeChecks(h);
        QCOMPARE(out.lines.size(), 4);
        QVERIFY2(out.lines.at(2).startsWith("FAIL an ordinary shot has its comment beside it, in a good column  shot ("),
                 qPrintable(out.lines.at(2)));
        QVERIFY2(out.lines.at(3).startsWith("FAIL the ordinary shot's export holds its comment on that side only  export "),
                 qPrintable(out.lines.at(3)));
        closeCanvas(next.handover.session);
        Preferences::shared().setValue(QStringLiteral("style.size"), 2);
    }

    // The export's size against the shot's, in pixels: above, the margin on the left and the
    // comment's height; beside, a column and no height.
    void exportBounds_data()
    {
        QTest::addColumn<bool>("above");
        QTest::addColumn<QSize>("exported");
        QTest::addColumn<bool>("holds");
        QTest::newRow("above: the margin on the left") << true << QSize(1928, 390) << true;
        QTest::newRow("above: 15 wider") << true << QSize(1927, 390) << true;
        QTest::newRow("above: 18 wider") << true << QSize(1930, 390) << true;
        QTest::newRow("above: 14 wider") << true << QSize(1926, 390) << false;
        QTest::newRow("above: 19 wider") << true << QSize(1931, 390) << false;
        QTest::newRow("above: 26 wider, the comment by the right edge") << true << QSize(1938, 390) << false;
        QTest::newRow("above: not higher") << true << QSize(1928, 264) << false;
        QTest::newRow("beside: a column") << false << QSize(2600, 245) << true;
        QTest::newRow("beside: taller") << false << QSize(2600, 247) << false;
        QTest::newRow("beside: no column") << false << QSize(2012, 244) << false;
    }
    void exportBounds()
    {
        QFETCH(bool, above);
        QFETCH(QSize, exported);
        QFETCH(bool, holds);
        QCOMPARE(exportHoldsComment(above, exported, QSizeF(1912, 244)), holds);
    }

    // A half-size export is half as wide as the shot's pixels: the check says by how much.
    void anExportOfTheWrongSizeIsMeasured()
    {
        SelfCheckOutput out;
        services->fresh();
        Preferences::shared().setValue(QStringLiteral("export.halfSize"), true);
        StageFixture::Next next;
        shapeStage(StageFixture::start(services->pictures.path()));
        settle(next.handover.session);
        shapeChecks(next.handover);
        QCOMPARE(out.lines.size(), 2);
        QVERIFY2(out.lines.at(1).startsWith("FAIL the wide shot's export holds its comment on that side only  export "),
                 qPrintable(out.lines.at(1)));
        QVERIFY2(out.lines.at(1).endsWith(", shot 2152.0 x 244.0"), qPrintable(out.lines.at(1)));
        closeCanvas(next.handover.session);
    }

    void noCanvasEndsTheRun_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("shape");
        QTest::addColumn<QString>("line");
        QTest::newRow("wide-shot checks") << 21 << 0 << "FAIL canvas for the wide shot  ";
        QTest::newRow("ordinary shape") << 23 << 1 << "FAIL canvas for the ordinary shot  ";
    }
    void noCanvasEndsTheRun()
    {
        QFETCH(int, step);
        QFETCH(int, shape);
        QFETCH(QString, line);
        SelfCheckOutput out;
        StageFixture::Next next;
        Handover h = StageFixture::start(services->pictures.path());
        h.shape = shape;
        if (step == 21)
            wideShotChecks(h, longComment);
        else
            shapeChecks(h);
        QCOMPARE(out.lines, QStringList({line, "1 checks FAILED"}));
        QCOMPARE(out.status, std::optional<int>(1));
        QVERIFY(!next.number);
    }
};

QUILLET_STAGE_TEST_MAIN(TestShapeChecks)
#include "tst_shapechecks.moc"
