// A pinch on the rail of a window on either of two monitors (Ctrl and the wheel, the pinch a user
// gives on X), with real input from the X server: the thumbnail under the pointer stays under it
// while the thumbnails shrink, wherever on the desktop the window is.
#include "RailFixture.h"
#include "TestEnv.h"
#include "TestMonitors.h"
#include "XTestInput.h"

#include "rail/RailDocument.h"
#include "rail/RailThumb.h"

#include <QtTest>

#include <algorithm>

namespace {
constexpr uint32_t XK_Control_L = 0xffe3;
constexpr int wheelDown = 5;

// A thumbnail's card as it is seen, in host coordinates.
QRectF cardIn(const RailThumb *thumb, const QWidget *host)
{
    const QRectF card = thumb->cardFrame().translated(thumb->shownOffset());
    return QRectF(thumb->parentWidget()->mapTo(host, card.topLeft()), card.size());
}
} // namespace

class TestRailPinchX11 : public QObject
{
    Q_OBJECT

    QList<TestMonitors::Monitor> before;

private slots:
    void initTestCase()
    {
        before = TestMonitors::list();
        if (const QString why = TestMonitors::ensurePair(); !why.isEmpty())
            QSKIP(qPrintable(why));
    }
    void cleanupTestCase() { TestMonitors::restore(before); }

    void theThumbnailUnderThePointerStays_data()
    {
        QTest::addColumn<QString>("monitor");
        QTest::newRow("first monitor") << "QUILLET-A";
        QTest::newRow("second monitor, right of the first") << "QUILLET-B";
    }
    void theThumbnailUnderThePointerStays()
    {
        QFETCH(QString, monitor);
        const QList<TestMonitors::Monitor> monitors = TestMonitors::list();
        const auto on = std::find_if(monitors.cbegin(), monitors.cend(),
                                     [&](const TestMonitors::Monitor &m) { return m.name == monitor; });
        QVERIFY(on != monitors.cend());

        // The rail in a window placed on the monitor (kept from the window manager, so that it
        // stays exactly there).
        RailFixture f(QSize(184, 700), Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint,
                      QRect(on->geometry.topLeft() + QPoint(300, 100), QSize(384, 700)));
        QVERIFY(QTest::qWaitForWindowExposed(&f.host));
        f.pages(30);
        f.settle();
        double thumb = 132;
        int pinches = 0;
        f.rail->onPinch = [&](bool, double factor) {
            ++pinches;
            thumb = std::clamp(thumb * factor, 96.0, 360.0);
            f.rail->shape = {thumb + 52, thumb, 1};
            f.rail->layoutThumbs(false, true);
        };
        f.rail->scrollTo(1200);

        // The pointer over the middle of the rail, on the thumbnail there.
        const QPoint at(92, 350);
        const RailThumb *under = nullptr;
        for (const RailThumb *t : f.rail->order())
            if (cardIn(t, &f.host).contains(at))
                under = t;
        QVERIFY(under);
        const QRectF card = cardIn(under, &f.host);
        const double fraction = (at.y() - card.top()) / card.height();

        XTestInput input;
        QVERIFY(input.isValid());
        input.moveTo(f.host.mapToGlobal(at) + QPoint(0, 8));
        input.moveTo(f.host.mapToGlobal(at));
        QTRY_VERIFY(f.rail->underMouse());
        input.keyDown(XK_Control_L);
        for (int notch = 1; notch <= 4; ++notch) {
            input.buttonDown(wheelDown);
            input.buttonUp(wheelDown);
            QTRY_COMPARE(pinches, notch);
            const QRectF now = cardIn(under, &f.host);
            QVERIFY2(std::abs(now.top() + fraction * now.height() - at.y()) <= 1,
                     qPrintable(QStringLiteral("notch %1: the card is at %2..%3, the pointer at %4")
                                    .arg(notch)
                                    .arg(now.top())
                                    .arg(now.bottom())
                                    .arg(at.y())));
        }
        input.keyUp(XK_Control_L);
        QVERIFY(thumb < 132);
    }
};

QUILLET_TEST_MAIN(TestRailPinchX11)
#include "tst_railpinch_x11.moc"
