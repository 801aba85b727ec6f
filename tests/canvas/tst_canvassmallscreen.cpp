// A canvas opened on a screen that is small in points (a laptop panel at 150 % to 200 %): the shot
// is shown as large as the window lets it be beside or above its first comment, clear of the
// toolbar however many rows that wraps to, and the comment comes at its standard size on screen.
// Each case opens the canvas in a real overlay window on a screen of that size and scale.
#include "CanvasFixture.h"

#include "TestEnv.h"

#include "../capture/SessionFixture.h"
#include "../history/PageMaker.h"

#include "canvas/TextItemView.h"
#include "canvas/Toolbar.h"
#include "capture/CaptureSession.h"
#include "history/Recents.h"
#include "platform/WindowFrame.h"

#include <QDir>
#include <QScreen>

namespace {
struct Panel
{
    const char *name;
    int width, height; // pixels
    double scale;
};

const Panel panels[] = {
    {"1366x768@1.5", 1366, 768, 1.5},   {"1366x768@1.75", 1366, 768, 1.75}, {"1366x768@2", 1366, 768, 2},
    {"1280x1024@2", 1280, 1024, 2},     {"1440x900@1.75", 1440, 900, 1.75}, {"1920x1080@2", 1920, 1080, 2},
    {"1280x1024@1", 1280, 1024, 1},
};

// The offscreen platform with one screen of each panel, side by side; before the application.
QString describeScreens()
{
    QString screens;
    int x = 0;
    for (const Panel &p : panels) {
        // As on X11 with Xft.dpi: Qt scales by the logical dots per inch over 96.
        screens += QStringLiteral(R"(%1{"name": "%2", "x": %3, "y": 0, "width": %4, "height": %5,
                                     "logicalDpi": %6, "logicalBaseDpi": 96, "dpr": 1})")
                       .arg(screens.isEmpty() ? "" : ",", QLatin1String(p.name))
                       .arg(x)
                       .arg(p.width)
                       .arg(p.height)
                       .arg(96 * p.scale);
        x += 4000;
    }
    const QString path = QDir::temp().filePath(QStringLiteral("quillet-small-screens-%1.json").arg(QCoreApplication::applicationPid()));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QStringLiteral(R"({"screens": [%1]})").arg(screens).toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    return path;
}

QScreen *screenNamed(const QString &name)
{
    for (QScreen *s : QGuiApplication::screens())
        if (s->name() == name)
            return s;
    return nullptr;
}

// A document rectangle where the host shows it.
QRectF onHost(const CanvasController *c, const QRectF &r)
{
    const QPointF at(c->scrollView->pos());
    return QRectF(c->scrollView->viewPoint(r.topLeft()) + at, c->scrollView->viewPoint(r.bottomRight()) + at);
}

QString describe(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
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
        QTest::addColumn<QRectF>("part");      // the chosen area in fractions of the display: F takes it all
        QTest::addColumn<bool>("rail");        // an earlier capture in the history: the page rail shows
        QTest::addColumn<double>("leastZoom");
        QTest::addColumn<bool>("noteOutside"); // the note beside or above the shot, not over it
        const QRectF all(0, 0, 1, 1), drag(0.25, 0.25, 0.35, 0.35), tall(0.4, 0.1, 0.2, 0.8);
        QTest::newRow("1366x768 at 1.5, F") << "1366x768@1.5" << all << false << 0.35 << true;
        QTest::newRow("1366x768 at 1.5, drag") << "1366x768@1.5" << drag << false << 0.8 << true;
        QTest::newRow("1366x768 at 1.5, F, rail") << "1366x768@1.5" << all << true << 0.2 << true;
        QTest::newRow("1366x768 at 1.75, F") << "1366x768@1.75" << all << false << 0.25 << true;
        QTest::newRow("1366x768 at 1.75, F, rail") << "1366x768@1.75" << all << true << 0.15 << false;
        QTest::newRow("1366x768 at 2, F") << "1366x768@2" << all << false << 0.15 << true;
        QTest::newRow("1366x768 at 2, F, rail") << "1366x768@2" << all << true << 0.08 << false;
        QTest::newRow("1280x1024 at 2, F") << "1280x1024@2" << all << false << 0.2 << true;
        QTest::newRow("1280x1024 at 2, F, rail") << "1280x1024@2" << all << true << 0.12 << false;
        QTest::newRow("1280x1024 at 2, drag, rail") << "1280x1024@2" << drag << true << 0.4 << false;
        QTest::newRow("1280x1024 at 2, tall drag, rail") << "1280x1024@2" << tall << true << 0.2 << false;
        QTest::newRow("1440x900 at 1.75, F") << "1440x900@1.75" << all << false << 0.25 << true;
        QTest::newRow("1920x1080 at 2, F, rail") << "1920x1080@2" << all << true << 0.2 << true;
        QTest::newRow("1280x1024 at 1, F") << "1280x1024@1" << all << false << 0.45 << true;
    }
    void shotLargeAndClearWithItsNote()
    {
        QFETCH(QString, screen);
        QFETCH(QRectF, part);
        QFETCH(bool, rail);
        QFETCH(double, leastZoom);
        QFETCH(bool, noteOutside);
        QScreen *s = screenNamed(screen);
        QVERIFY2(s, "the offscreen platform has no such screen");
        if (rail) {
            const PageMaker::Page page = PageMaker::page(QSize(80, 60));
            QVERIFY(Recents::save(page.markup, page.images, PageMaker::picture(80, 60), std::nullopt, std::nullopt,
                                  std::nullopt, QDateTime::currentDateTime(), true));
        }
        auto *session = new CaptureSession({SessionFixture::frame(s->geometry(), 1, s->devicePixelRatio())},
                                           std::nullopt, OverlayViewHost::Mode::Canvas);
        CaptureSession::setCurrentSession(session);
        OverlayView *view = session->views().first();
        const QSizeF size = view->size();
        const QRectF chosen(part.x() * size.width(), part.y() * size.height(), part.width() * size.width(),
                            part.height() * size.height());
        view->finish(chosen);
        auto *c = dynamic_cast<CanvasController *>(view->canvas());
        QVERIFY(c);
        QVERIFY(c->editing);
        QCOMPARE(c->rail->isVisible(), rail);
        QVERIFY(view->window()->screen() == s);

        const double zoom = c->scrollView->magnification();
        const QRectF area = c->visibleArea();
        const QRectF bar(c->toolbar->geometry());
        const QRectF shot = onHost(c, c->markup.shots.first().rect);
        const QRectF note = onHost(c, CanvasController::textRectOf(c->editing));
        const QString seen = QStringLiteral("zoom %1, area %2, shot %3, note %4, toolbar %5")
                                 .arg(zoom).arg(describe(area), describe(shot), describe(note), describe(bar));
        // As large as the window allows, not a sliver.
        QVERIFY2(zoom >= leastZoom, qPrintable(seen));
        // The comment at its standard size on screen: its unit undoes the zoom.
        QVERIFY2(qAbs(c->markup.unit * zoom - 1) < 0.01, qPrintable(seen));
        // The shot within the canvas area and above the toolbar.
        QVERIFY2(area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(shot), qPrintable(seen));
        QVERIFY2(shot.bottom() <= bar.top(), qPrintable(seen));
        // The note within the area, above the toolbar, and off the shot where there is room.
        QVERIFY2(note.left() >= area.left() - 0.5 && note.right() <= area.right() + 0.5 && note.top() >= area.top()
                     && note.bottom() <= bar.top(),
                 qPrintable(seen));
        if (noteOutside)
            QVERIFY2(!note.intersects(shot), qPrintable(seen));

        // Zoom to fit (Ctrl+0), the empty comment gone, keeps the shot above the toolbar too.
        c->endEditing();
        c->zoomToFit();
        const QRectF fitted = onHost(c, c->markup.shots.first().rect);
        const QString fit = QStringLiteral("fitted at %1: %2, toolbar %3")
                                .arg(c->scrollView->magnification()).arg(describe(fitted), describe(bar));
        QVERIFY2(c->scrollView->magnification() > CanvasScrollView::minMagnification, qPrintable(fit));
        QVERIFY2(area.contains(fitted) && fitted.bottom() <= bar.top(), qPrintable(fit));
    }
};

int main(int argc, char **argv)
{
    TestEnv::prepare();
    const QString screens = describeScreens();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QFile::remove(screens);
    TestCanvasSmallScreen tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_canvassmallscreen.moc"
