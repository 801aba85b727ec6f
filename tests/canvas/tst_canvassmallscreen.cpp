// A canvas opened on a screen that is small in points (a laptop panel at 150 % to 200 %): the shot
// is shown as large as the window lets it be beside or above its first comment, clear of the
// toolbar however many rows that wraps to, and the comment comes at its standard size on screen.
// Each case opens the canvas in a real overlay window on a screen of that size and scale (all
// screens of the offscreen platform at once; tst_canvassmallscreen_x11 runs the panels under a
// window manager).
#include "CanvasFixture.h"
#include "SmallScreenCanvas.h"

#include "OffscreenScreens.h"
#include "TestEnv.h"

#include "../history/PageMaker.h"

#include "history/Recents.h"
#include "capture/OverlayView.h"
#include "platform/WindowFrame.h"

#include <QDir>
#include <QScreen>

namespace {
using OffscreenScreens::Panel;

const QList<Panel> panels = {
    {"1366x768@1.5", 1366, 768, 1.5},   {"1366x768@1.75", 1366, 768, 1.75}, {"1366x768@2", 1366, 768, 2},
    {"1280x1024@2", 1280, 1024, 2},     {"1440x900@1.75", 1440, 900, 1.75}, {"1920x1080@2", 1920, 1080, 2},
    {"1280x1024@1", 1280, 1024, 1},     {"1280x720@1", 1280, 720, 1},
};

// The share of the pixels of a picture that are light (as the canvas's white is).
double lightShare(const QImage &picture)
{
    qsizetype light = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            light += qGray(picture.pixel(x, y)) > 200;
    return double(light) / std::max<qsizetype>(1, qsizetype(picture.width()) * picture.height());
}
} // namespace

class TestCanvasSmallScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A title bar as the window manager of the X tests draws it.
        WindowFrame::setTitleBarHeightForTesting(20);
        CanvasController::install();
    }

    void cleanup()
    {
        CaptureSession::resetForTesting();
        QVERIFY(Recents::removeAll());
    }

    void shotLargeAndClearWithItsNote_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QRectF>("part"); // the chosen area in fractions of the display: F takes it all
        QTest::addColumn<bool>("rail");   // an earlier capture in the history: the page rail shows
        QTest::addColumn<double>("leastZoom");
        const QRectF all(0, 0, 1, 1), drag(0.25, 0.25, 0.35, 0.35), tall(0.4, 0.1, 0.2, 0.8);
        QTest::newRow("1366x768 at 1.5, F") << "1366x768@1.5" << all << false << 0.35;
        QTest::newRow("1366x768 at 1.5, drag") << "1366x768@1.5" << drag << false << 0.8;
        QTest::newRow("1366x768 at 1.5, F, rail") << "1366x768@1.5" << all << true << 0.3;
        QTest::newRow("1366x768 at 1.75, F") << "1366x768@1.75" << all << false << 0.25;
        QTest::newRow("1366x768 at 1.75, F, rail") << "1366x768@1.75" << all << true << 0.22;
        QTest::newRow("1366x768 at 2, F") << "1366x768@2" << all << false << 0.15;
        // A canvas area of 435 x 274 pt: the toolbar keeps to one row (the groups that do not fit
        // give way into its overflow panel), and the comment goes above a shot of a size to see.
        QTest::newRow("1366x768 at 2, F, rail") << "1366x768@2" << all << true << 0.15;
        QTest::newRow("1280x1024 at 2, F") << "1280x1024@2" << all << false << 0.3;
        QTest::newRow("1280x1024 at 2, F, rail") << "1280x1024@2" << all << true << 0.2;
        QTest::newRow("1280x1024 at 2, drag, rail") << "1280x1024@2" << drag << true << 0.6;
        QTest::newRow("1280x1024 at 2, tall drag, rail") << "1280x1024@2" << tall << true << 0.25;
        QTest::newRow("1440x900 at 1.75, F") << "1440x900@1.75" << all << false << 0.3;
        QTest::newRow("1920x1080 at 2, F, rail") << "1920x1080@2" << all << true << 0.33;
        QTest::newRow("1280x1024 at 1, F") << "1280x1024@1" << all << false << 0.45;
    }
    void shotLargeAndClearWithItsNote()
    {
        QFETCH(QString, screen);
        QFETCH(QRectF, part);
        QFETCH(bool, rail);
        QFETCH(double, leastZoom);
        QScreen *s = OffscreenScreens::named(screen);
        QVERIFY2(s, "the offscreen platform has no such screen");
        if (rail) {
            const PageMaker::Page page = PageMaker::page(QSize(80, 60));
            QVERIFY(Recents::save(page.markup, page.images, PageMaker::picture(80, 60), std::nullopt, std::nullopt,
                                  std::nullopt, QDateTime::currentDateTime(), true));
        }
        const std::optional<SmallScreenCanvas::Seen> seen = SmallScreenCanvas::open(s, part, false);
        QVERIFY2(seen, "no canvas opened");
        QCOMPARE(seen->rail, rail);
        const QString wrong = SmallScreenCanvas::judge(*seen, leastZoom, true);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong + QStringLiteral(": ") + SmallScreenCanvas::describe(*seen)));
    }

    // A canvas window made smaller (900 x 400 on a 1280 x 720 screen) keeps its shot in view and
    // clear of the toolbar and the hint line; where a dark shot is moved under the hint line
    // anyway, the line stays on its light plate.
    void windowMadeSmallerKeepsTheShotClear_data()
    {
        QTest::addColumn<QRectF>("part");
        QTest::addColumn<QSize>("size");
        QTest::newRow("F, 900x400") << QRectF(0, 0, 1, 1) << QSize(900, 400);
        QTest::newRow("drag, 900x400") << QRectF(0.3, 0.4, 0.4, 0.5) << QSize(900, 400);
        QTest::newRow("drag low, 960x440") << QRectF(0.1, 0.6, 0.3, 0.35) << QSize(960, 440);
    }
    void windowMadeSmallerKeepsTheShotClear()
    {
        QFETCH(QRectF, part);
        QFETCH(QSize, size);
        QScreen *s = OffscreenScreens::named(QStringLiteral("1280x720@1"));
        QVERIFY(s);
        const PageMaker::Page page = PageMaker::page(QSize(80, 60));
        QVERIFY(Recents::save(page.markup, page.images, PageMaker::picture(80, 60), std::nullopt, std::nullopt,
                              std::nullopt, QDateTime::currentDateTime(), true));
        FrozenFrame frame = SessionFixture::frame(s->geometry(), 1, 1);
        frame.image.fill(QColor(24, 26, 30));
        auto *session = new CaptureSession({frame}, std::nullopt, OverlayViewHost::Mode::Canvas);
        CaptureSession::setCurrentSession(session);
        OverlayView *view = session->views().first();
        view->finish(QRectF(part.x() * view->width(), part.y() * view->height(), part.width() * view->width(),
                            part.height() * view->height()));
        auto *c = dynamic_cast<CanvasController *>(view->canvas());
        QVERIFY(c);
        c->endEditing();
        QWidget *window = view->window();
        window->resize(size);
        QTRY_COMPARE(view->size(), size);
        // Once the resize has been handled.
        SmallScreenCanvas::Clearance now;
        const bool wasClear = QTest::qWaitFor([&] { return (now = SmallScreenCanvas::clearance(c)).clear(); });
        const auto &[shot, bar, hint, area] = now;
        const QString seen = now.described();
        QVERIFY2(wasClear, qPrintable(seen));
        QVERIFY2(shot.width() > area.width() / 5 || shot.height() > area.height() / 5, qPrintable(seen));

        // Zoomed in, the shot fills the area and lies under the hint line, faded in by now.
        const double k = 1.5 * std::max(area.width() / shot.width(), area.height() / shot.height());
        QRectF cover(0, 0, shot.width() * k, shot.height() * k);
        cover.moveCenter(area.center());
        c->scrollView->showDocumentRect(c->markup.shots.first().rect, cover.translated(-QPointF(c->scrollView->pos())));
        QVERIFY(SmallScreenCanvas::onHost(c, c->markup.shots.first().rect).contains(hint));
        QTRY_VERIFY(!c->hint->graphicsEffect());
        const QImage drawn = view->grab(hint.toRect()).toImage();
        QVERIFY2(lightShare(drawn) > 0.6, qPrintable(QStringLiteral("%1 of the hint line light").arg(lightShare(drawn))));
    }
};

QUILLET_OFFSCREEN_TEST_MAIN(TestCanvasSmallScreen, panels)
#include "tst_canvassmallscreen.moc"
