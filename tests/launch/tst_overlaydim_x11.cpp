// While an area is dragged out on the overlay, every device pixel outside it is dimmed, on
// monitors at fractional scales as a desktop sets them ("Xft.dpi" in the X resources): no row or
// column at the edge of a repaint shows the screen undimmed, and the monitor's last column is
// dimmed too where Qt's backing store falls a column short of it (1280 pixels at 1.75, 2560 at
// 1.875). The screen shows the position pattern as the root window's background, so an undimmed
// pixel is one that shows the pattern's own colour.
#include "../canvas/CanvasApp.h"
#include "PatternRoot.h"
#include "PrivateDisplay.h"
#include "RealApp.h"
#include "TestEnv.h"

#include <QProcess>
#include <QProcessEnvironment>

using namespace AppUnderTest;
using CanvasApp::Desktop;

namespace {
constexpr uint32_t XK_Control_L = 0xffe3, XK_Shift_L = 0xffe1, XK_Super_L = 0xffeb, XK_2 = 0x32;

// The pixels outside the selection that show the screen undimmed (where the pattern is not so
// dark that dimming leaves it alike): how many, in how many rows, and the first; empty when none.
QString undimmed(const QImage &shown, const QRect &selection)
{
    qsizetype count = 0;
    QList<int> rows;
    QString first;
    for (int y = 0; y < shown.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb pattern = PositionPattern::colour(x, y);
            if (selection.contains(x, y) || qMax(qRed(pattern), qMax(qGreen(pattern), qBlue(pattern))) < 8
                || (line[x] & 0xffffff) != (pattern & 0xffffff))
                continue;
            if (first.isEmpty())
                first = QStringLiteral("%1,%2").arg(x).arg(y);
            if (rows.isEmpty() || rows.last() != y)
                rows << y;
            ++count;
        }
    }
    return count ? QStringLiteral("%1 undimmed pixels in %2 rows, the first at %3").arg(count).arg(rows.size()).arg(first)
                 : QString();
}
} // namespace

class TestOverlayDimX11 : public QObject
{
    Q_OBJECT

private slots:
    void dimCoversAllButTheSelection_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("dpi");
        QTest::newRow("1.25") << QSize(1920, 1080) << 120;
        QTest::newRow("1.5") << QSize(1920, 1080) << 144;
        QTest::newRow("1.75") << QSize(1920, 1080) << 168;
        QTest::newRow("1.75, 1280 pixels wide") << QSize(1280, 720) << 168;
        QTest::newRow("1.875, 2560 pixels wide") << QSize(2560, 1440) << 180;
    }
    void dimCoversAllButTheSelection()
    {
        QFETCH(QSize, screen);
        QFETCH(int, dpi);
        PrivateDisplay display;
        const QString why = display.start(screen, QStringLiteral("Xft.dpi: %1\n").arg(dpi).toLatin1());
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        xcb_connection_t *background = PatternRoot::patternTheRoot();
        QVERIFY(background);
        const auto closeBackground = qScopeGuard([background] { xcb_disconnect(background); });
        XTestInput input;
        QVERIFY(input.isValid());
        Desktop desktop;
        QVERIFY(RealApp::markWelcomed());

        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_SCALE_FACTOR_ROUNDING_POLICY",
                                 "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI"})
            env.remove(QString::fromLatin1(name));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        const int started = CanvasApp::logCount("app.log", "launch: started");
        app.start(appPath(), {});
        QVERIFY(app.waitForStarted());
        const auto stopApp = qScopeGuard([&app] { stop(app); });
        QVERIFY(QTest::qWaitFor([&] { return CanvasApp::logCount("app.log", "launch: started") > started; }, 15000));

        // The clipboard capture's overlay, and a drag out to a far corner and back: each step
        // repaints the edges of the selection it leaves.
        const int captures = CanvasApp::logCount("capture.log", "\n");
        input.chord({XK_Control_L, XK_Shift_L, XK_Super_L}, XK_2);
        QVERIFY(QTest::qWaitFor([&] { return CanvasApp::logCount("capture.log", "\n") > captures; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return desktop.keyboardTaken(); }, 5000));
        const QPoint from(screen.width() * 3 / 10 + 1, screen.height() * 3 / 10 + 2);
        const QPoint far(screen.width() * 8 / 10 + 3, screen.height() * 8 / 10 + 1);
        const QPoint to(screen.width() * 6 / 10 + 2, screen.height() * 6 / 10 + 3);
        input.moveTo(from);
        input.buttonDown();
        for (int i = 1; i <= 20; ++i)
            input.moveTo(from + (far - from) * i / 20);
        for (int i = 1; i <= 10; ++i)
            input.moveTo(far + (to - far) * i / 10);
        const QRect selection(from, to - QPoint(1, 1));
        QString fault;
        const bool clean = QTest::qWaitFor([&] {
            fault = undimmed(PatternRoot::screenPixels(background, QRect(QPoint(), screen)), selection);
            return fault.isEmpty();
        }, 5000);
        // The release copies the area and ends the capture.
        input.buttonUp();
        QVERIFY(QTest::qWaitFor([&] { return !desktop.keyboardTaken(); }, 5000));
        QVERIFY2(clean, qPrintable(fault));
    }
};

QUILLET_TEST_MAIN(TestOverlayDimX11)
#include "tst_overlaydim_x11.moc"
