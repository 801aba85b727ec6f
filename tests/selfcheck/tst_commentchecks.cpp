// The comment checks alone on the canvas the comment stage opens: comment placement, crop
// handles, a comment's hover, edit and drag, a box by the window's edge and the crop pan.
#include "StageFixture.h"

#include "selfcheck/CommentChecks.h"
#include "selfcheck/PasteStages.h"

#include "selfcheck/Detail.h"

#include "canvas/CanvasController.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/TextItemView.h"
#include "canvas/Toolbar.h"
#include "capture/CaptureSession.h"
#include "document/NoteLayout.h"
#include "rail/PageRail.h"
#include "selfcheck/ShapeChecks.h"

#include <QScopeGuard>

using namespace Autopilot;

namespace {
const QString stopsThePan =
    QStringLiteral("a crop handle held in the window's corner stops the pan once the picture's end is in sight");

// The canvas of the comment stage on a screen of that size, as it hands it on.
Handover commentCanvas(const QString &folder, QSize screen = StageFixture::points)
{
    StageFixture::Next next;
    Handover start = StageFixture::start(folder);
    start.screen = screen;
    commentStage(start);
    return next.handover;
}
} // namespace

class TestCommentChecks : public QObject
{
    Q_OBJECT

    std::unique_ptr<StageFixture::Services> services;

private slots:
    void initTestCase() { services = std::make_unique<StageFixture::Services>(); }
    void init() { services->fresh(); }
    void cleanup()
    {
        cornerPanStepForTesting() = [](CanvasController *c, QPointF s) { return c->edgePanStep(s.x(), s.y()); };
    }

    // Every check is made and passes and every picture is written; the canvas closes and the wide
    // shot's canvas opens for the checks that follow 0.5 s later. The canvas opens as a user's
    // does: with earlier captures it has the rail, which leaves a canvas of the 1440 x 900 screen
    // 928 pt wide, too narrow for the comment's column beside the 600 x 380 shot: the stage takes
    // a narrower shot of the same proportions, 40 pt short of the screen's right edge, and at text
    // size XL, where no shot as tall as the long comment fits beside its column, size L.
    void theStage_data()
    {
        QTest::addColumn<int>("earlier");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QSizeF>("shot");
        QTest::newRow("no earlier capture") << 0 << 2 << 2 << QSizeF(600, 380);
        QTest::newRow("with the rail") << 1 << 2 << 2 << QSizeF(476, 476 * 380.0 / 600);
        QTest::newRow("with the rail, text size XL (as the canvas stage leaves it)")
            << 2 << 3 << 2 << QSizeF(476, 476 * 380.0 / 600);
    }
    void theStage()
    {
        QFETCH(int, earlier);
        QFETCH(int, size);
        QFETCH(int, chosen);
        QFETCH(QSizeF, shot);
        for (int i = 0; i < earlier; ++i)
            StageFixture::saveEntry(i);
        Preferences::shared().setValue(QStringLiteral("style.size"), size);
        const Handover h = commentCanvas(services->pictures.path());
        QPointer<CaptureSession> session = h.session.data();
        const CanvasController *c = canvasOf(session);
        QVERIFY(c);
        QCOMPARE(c->rail->isVisible(), earlier > 0);
        QCOMPARE(c->size, chosen);
        const QRectF taken = c->markup.shotRect();
        QVERIFY2(std::abs(taken.width() - shot.width()) < 0.01 && std::abs(taken.height() - shot.height()) < 0.01
                     && std::abs(taken.right() - 1400) < 0.01 && taken.top() == 220,
                 qPrintable(Detail::text(taken)));
        StageFixture::Output out(services->pictures.path());
        StageFixture::Next next;
        commentChecks(h);
        QVERIFY2(out.failed().isEmpty(), qPrintable(out.lines.join('\n')));
        QVERIFY2(out.lines.filter(QRegularExpression(QStringLiteral("^skip "))).isEmpty(), qPrintable(out.lines.join('\n')));
        QVERIFY(out.lines.contains(QStringLiteral("ok   the comment's box is beside the shot, inside the window")));
        QVERIFY(out.lines.contains(QStringLiteral("ok   and Undo brings it back")));
        QCOMPARE(out.lines.last(), QStringLiteral("ok   other drags pan as before"));
        for (const char *name : {"13-note-beside", "13b-note-wrapped", "13c-handle-near", "13d-comment-hover",
                                 "13e-note-at-edge", "13f-crop-at-its-end"})
            QVERIFY2(services->pictureWritten(QLatin1String(name)), name);
        QTRY_VERIFY(!session);
        QCOMPARE(next.number, std::optional<int>(21));
        QCOMPARE(next.delay, std::optional<double>(0.5));
        CanvasController *wide = canvasOf(next.handover.session);
        QVERIFY(wide);
        QCOMPARE(wide->markup.shotRect().size(), QSizeF(1400, 240));
        closeCanvas(next.handover.session);
        Preferences::shared().setValue(QStringLiteral("style.size"), 2);
    }

    // The verdict over the comment and shape stages, with the rail of a run: a layout that never
    // gives a shot its comment beside it fails the run (the checks of the column are made, not
    // passed over), as it does not without that fault.
    void theVerdictOnALayoutThatNeverPlacesBeside_data()
    {
        QTest::addColumn<bool>("never");
        QTest::newRow("the layout as it is") << false;
        QTest::newRow("never beside") << true;
    }
    void theVerdictOnALayoutThatNeverPlacesBeside()
    {
        QFETCH(bool, never);
        StageFixture::saveEntry();
        NoteLayout::neverBesideForTesting() = never;
        const auto restore = qScopeGuard([] { NoteLayout::neverBesideForTesting() = false; });
        const Handover h = commentCanvas(services->pictures.path());
        StageFixture::Output out(services->pictures.path());
        {
            StageFixture::Next next;
            commentChecks(h);
            QCOMPARE(next.number, std::optional<int>(21));
            closeCanvas(next.handover.session);
        }
        StageFixture::Next next;
        shapeStage(h);
        while (next.number == 23) {
            const Handover shape = next.handover;
            QTRY_VERIFY(canvasOf(shape.session) && !canvasOf(shape.session)->toolbar->graphicsEffect());
            next.number.reset();
            shapeChecks(shape);
        }
        finish();
        QVERIFY2(out.lines.filter(QRegularExpression(QStringLiteral("^skip "))).isEmpty(), qPrintable(out.lines.join('\n')));
        QCOMPARE(out.status, std::optional<int>(never ? 1 : 0));
        const QStringList failed = out.failed();
        if (!never) {
            QVERIFY2(failed.isEmpty(), qPrintable(failed.join('\n')));
            return;
        }
        for (const QString &sentence : {QStringLiteral("the comment's box is beside the shot, inside the window"),
                                        QStringLiteral("an ordinary shot has its comment beside it, in a good column"),
                                        QStringLiteral("a tall shot has its comment beside it, in a good column")})
            QVERIFY2(!failed.filter(QStringLiteral("FAIL ") + sentence).isEmpty(), qPrintable(failed.join('\n')));
    }

    // The 600 x 380 shot on a canvas with room for its column, whose comment a faulty canvas
    // put above it: the shot leaves the column, and the check of the comment's box fails (it is
    // not passed over as a screen too small), also on the larger screen a run has with the rail
    // and the text size the canvas stage leaves.
    void aCommentAboveTheShotFails_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("earlier");
        QTest::addColumn<int>("size");
        QTest::newRow("1440 × 900") << QSize(1440, 900) << 0 << 2;
        QTest::newRow("1920 × 1080, the rail, text size XL") << QSize(1920, 1080) << 1 << 3;
    }
    void aCommentAboveTheShotFails()
    {
        QFETCH(QSize, screen);
        QFETCH(int, earlier);
        QFETCH(int, size);
        for (int i = 0; i < earlier; ++i)
            StageFixture::saveEntry(i);
        Preferences::shared().setValue(QStringLiteral("style.size"), size);
        const Handover h = commentCanvas(services->pictures.path(), screen);
        CanvasController *c = canvasOf(h.session);
        QVERIFY(c);
        QCOMPARE(c->rail->isVisible(), earlier > 0);
        c->endEditing();
        const QRectF shot = c->markup.shotRect();
        c->addComment(TextSide::aboveLeading, c->markup, shot.topLeft() - QPointF(0, 20), shot.width());
        StageFixture::Output out(services->pictures.path());
        StageFixture::Next next;
        commentChecks(h);
        QCOMPARE(out.lines.at(0), QStringLiteral("ok   a shot from the right of the screen leaves a full column on its right"));
        QVERIFY2(out.lines.at(1).startsWith(QStringLiteral("FAIL the comment's box is beside the shot, inside the window  box (")),
                 qPrintable(out.lines.at(1)));
        closeCanvas(next.handover.session);
        Preferences::shared().setValue(QStringLiteral("style.size"), 2);
    }

    // A faulty canvas that wraps the comment in a column far narrower than any it makes, its box
    // taller than the window: the gestures on the comment and its controls are still made (and
    // fail), never passed over as if the screen had no room for them.
    void aCommentTallerThanTheWindowIsNoReasonToPassOver()
    {
        const Handover h = commentCanvas(services->pictures.path());
        CanvasController *c = canvasOf(h.session);
        QVERIFY(c);
        c->endEditing();
        const QRectF shot = c->markup.shotRect();
        c->addComment(TextSide::right, c->markup, shot.topRight() + QPointF(20, 0), 12);
        StageFixture::Output out(services->pictures.path());
        StageFixture::Next next;
        commentChecks(h);
        const QStringList gestures = out.lines.filter(QStringLiteral("a comment lights up under the pointer"));
        QCOMPARE(gestures.size(), 1);
        QVERIFY2(!gestures.first().startsWith(QStringLiteral("skip ")), qPrintable(gestures.first()));
        QVERIFY2(out.lines.filter(QRegularExpression(QStringLiteral("^skip "))).isEmpty(), qPrintable(out.lines.join('\n')));
        QVERIFY(!out.failed().isEmpty());
        closeCanvas(next.handover.session);
    }

    // The long comment finished beside the shot, the click by the right edge makes a comment
    // that, as long again, stays clear of it, at every text size the run may have left.
    void theCommentByTheEdgeClearsTheEarlierOne_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("M") << 2;
        QTest::newRow("XL") << 3;
    }
    void theCommentByTheEdgeClearsTheEarlierOne()
    {
        QFETCH(int, size);
        Preferences::shared().setValue(QStringLiteral("style.size"), size);
        const Handover h = commentCanvas(services->pictures.path());
        CanvasController *c = canvasOf(h.session);
        QVERIFY(c && c->editing);
        const QUuid first = c->editing->itemID();
        type(c, longComment);
        c->endEditing();
        const QRectF area = QRectF(QPointF(c->scrollView->mapTo(canvasHost(c), QPoint())), QSizeF(c->scrollView->size()));
        const QPointF p = clickByTheEdge(c, area);
        QCOMPARE(p.x(), area.right() - 30);
        click(c, c->fromHost(p));
        QVERIFY(c->editing && c->editing->itemID() != first);
        type(c, longComment);
        const QRectF earlier = c->toHost(*c->textFrame(first));
        const QRectF typed = c->toHost(*c->textFrame(c->editing->itemID()));
        QVERIFY2(!typed.intersects(earlier), qPrintable(QStringLiteral("%1 over %2").arg(Detail::text(typed), Detail::text(earlier))));
        QVERIFY(area.contains(typed));
        closeCanvas(h.session);
        Preferences::shared().setValue(QStringLiteral("style.size"), 2);
    }

    // A canvas that lets the corner pan on past the picture's end never comes to rest.
    void aPanThatNeverStops()
    {
        cornerPanStepForTesting() = [](CanvasController *, QPointF step) { return step; };
        const Handover h = commentCanvas(services->pictures.path());
        StageFixture::Output out(services->pictures.path());
        StageFixture::Next next;
        commentChecks(h);
        const QStringList lines = out.lines.filter(stopsThePan);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("FAIL ") + stopsThePan + QStringLiteral("  ticks 2000 panned (")),
                 qPrintable(lines.first()));
        QVERIFY(lines.first().contains(QStringLiteral(" shot (")));
        closeCanvas(next.handover.session);
    }
};

QUILLET_STAGE_TEST_MAIN(TestCommentChecks)
#include "tst_commentchecks.moc"
