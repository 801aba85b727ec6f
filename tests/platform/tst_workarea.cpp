// The rules of the visible frame: which of the panels' struts cut which monitor (a panel on one
// monitor reserves from the root's edge across the others), the values as X11 clients write
// them, and keeping a window's frame inside the free part.
#include "platform/WorkArea.h"

#include "TestEnv.h"

#include <QtTest>

using Strut = WorkArea::Strut;

namespace {
// A band along one edge of the root, from start to end (inclusive), depth deep.
Strut band(int Strut::*edge, int Strut::*from, int Strut::*to, int depth, int start, int end)
{
    Strut s;
    s.*edge = depth;
    s.*from = start;
    s.*to = end;
    return s;
}
Strut top(int depth, int start, int end) { return band(&Strut::top, &Strut::topStartX, &Strut::topEndX, depth, start, end); }
Strut bottom(int depth, int start, int end)
{
    return band(&Strut::bottom, &Strut::bottomStartX, &Strut::bottomEndX, depth, start, end);
}
Strut left(int depth, int start, int end) { return band(&Strut::left, &Strut::leftStartY, &Strut::leftEndY, depth, start, end); }
Strut right(int depth, int start, int end)
{
    return band(&Strut::right, &Strut::rightStartY, &Strut::rightEndY, depth, start, end);
}

// Monitor A 2560 x 1440 and monitor B 1920 x 1080 to its right, tops aligned: a root of 4480 x 1440.
const QSize root(4480, 1440);
const QRect monitorA(0, 0, 2560, 1440);
const QRect monitorB(2560, 0, 1920, 1080);
} // namespace

class TestWorkArea : public QObject
{
    Q_OBJECT

private slots:
    void freeArea_data()
    {
        QTest::addColumn<QList<Strut>>("struts");
        QTest::addColumn<QRect>("freeA");
        QTest::addColumn<QRect>("freeB");
        QTest::newRow("no panel") << QList<Strut>{} << monitorA << monitorB;
        QTest::newRow("200 px at the bottom of A")
            << QList<Strut>{bottom(200, 0, 2559)} << QRect(0, 0, 2560, 1240) << monitorB;
        // B is 360 px shorter than the root: its bottom panel reserves 360 + 32 from the root's
        // bottom edge, a band that runs alongside B only.
        QTest::newRow("32 px at the bottom of the shorter B")
            << QList<Strut>{bottom(392, 2560, 4479)} << monitorA << QRect(2560, 0, 1920, 1048);
        QTest::newRow("a top bar across both")
            << QList<Strut>{top(27, 0, 4479)} << QRect(0, 27, 2560, 1413) << QRect(2560, 27, 1920, 1053);
        // A dock on B's left edge reserves from the root's left edge over all of A: A keeps it all.
        QTest::newRow("a dock at the left of B")
            << QList<Strut>{left(2624, 0, 1079)} << monitorA << QRect(2624, 0, 1856, 1080);
        QTest::newRow("a dock at the right of A")
            << QList<Strut>{right(1984, 0, 1439)} << QRect(0, 0, 2496, 1440) << monitorB;
        QTest::newRow("panels on two edges of A, the deeper wins")
            << QList<Strut>{top(32, 0, 2559), top(48, 100, 900), left(64, 0, 1439)}
            << QRect(64, 48, 2496, 1392) << monitorB;
        QTest::newRow("a band that would leave nothing counts for nothing")
            << QList<Strut>{bottom(1440, 0, 2559)} << monitorA << monitorB;
        QTest::newRow("a band that ends before it starts is none")
            << QList<Strut>{bottom(200, 2559, 0)} << monitorA << monitorB;
    }
    void freeArea()
    {
        QFETCH(QList<Strut>, struts);
        QFETCH(QRect, freeA);
        QFETCH(QRect, freeB);
        QCOMPARE(WorkArea::freeArea(monitorA, root, struts), freeA);
        QCOMPARE(WorkArea::freeArea(monitorB, root, struts), freeB);
    }

    void strutValues_data()
    {
        QTest::addColumn<QList<quint32>>("values");
        QTest::addColumn<std::optional<Strut>>("expected");
        QTest::newRow("partial") << QList<quint32>{0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, 2559}
                                 << std::optional<Strut>(bottom(200, 0, 2559));
        // _NET_WM_STRUT: the bands run their whole edge.
        Strut whole = top(27, 0, 4479);
        whole.leftEndY = whole.rightEndY = 1439;
        whole.bottomEndX = 4479;
        QTest::newRow("whole edge") << QList<quint32>{0, 0, 27, 0} << std::optional<Strut>(whole);
        // A value past the root (or a negative one written as a cardinal) is cut to the root.
        QTest::newRow("too deep") << QList<quint32>{0, 0, 0, 0xffffffe0u, 0, 0, 0, 0, 0, 0, 0, 99999}
                                  << std::optional<Strut>(bottom(1440, 0, 4480));
        QTest::newRow("neither") << QList<quint32>{0, 0, 27} << std::optional<Strut>();
    }
    void strutValues()
    {
        QFETCH(QList<quint32>, values);
        QFETCH(std::optional<Strut>, expected);
        QCOMPARE(Strut::fromValues(values, root), expected);
    }

    void keepInside_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("expected");
        // In the visible frame of a 1366 x 768 screen under a 32 px top panel.
        QTest::newRow("inside stays") << QRect(100, 100, 500, 400) << QRect(100, 100, 500, 400);
        QTest::newRow("below the bottom moves up") << QRect(263, 153, 840, 665) << QRect(263, 103, 840, 665);
        QTest::newRow("under the top panel moves down") << QRect(263, 10, 840, 665) << QRect(263, 32, 840, 665);
        QTest::newRow("off the right moves left") << QRect(1000, 100, 500, 400) << QRect(866, 100, 500, 400);
        QTest::newRow("taller than the frame: its top on the frame's")
            << QRect(100, 0, 500, 900) << QRect(100, 32, 500, 900);
        QTest::newRow("wider than the frame: its left on the frame's")
            << QRect(-50, 100, 1500, 400) << QRect(0, 100, 1500, 400);
    }
    void keepInside()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, expected);
        QCOMPARE(WorkArea::keepInside(frame, QRect(0, 32, 1366, 736)), expected);
    }

    // A first show: the frame centred in the free part and inside it, the content made smaller
    // where the frame would not fit, down to its least.
    void centredInside_data()
    {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QRect>("visible");
        QTest::addColumn<QRect>("expected");
        const QSize settings(840, 640);
        // A frame of a 25 pt title bar, 1 pt borders and a 3 pt bottom edge: 842 x 668.
        QTest::newRow("room: centred") << settings << QRect(0, 32, 1366, 736) << QRect(263, 91, 840, 640);
        QTest::newRow("1920 x 1080 at 2 over a 24 pt panel: shorter")
            << settings << QRect(0, 0, 960, 516) << QRect(60, 25, 840, 488);
        QTest::newRow("1366 x 768 at 1.5 between panels: shorter")
            << settings << QRect(0, 19, 911, 467) << QRect(36, 44, 840, 439);
        QTest::newRow("narrower than the window: narrower") << settings << QRect(0, 0, 640, 360) << QRect(1, 25, 638, 332);
        QTest::newRow("smaller than the least: the least, its top on screen")
            << settings << QRect(0, 0, 400, 200) << QRect(1, 25, 400, 300);
    }
    void centredInside()
    {
        QFETCH(QSize, wanted);
        QFETCH(QRect, visible);
        QFETCH(QRect, expected);
        const QMargins frame(1, 25, 1, 3);
        const QRect content = WorkArea::centredInside(wanted, frame, visible, QSize(400, 300));
        QCOMPARE(content, expected);
        if (content.width() > 400 && content.height() > 300)
            QVERIFY(visible.contains(content.marginsAdded(frame)));
    }
};

QUILLET_TEST_MAIN_CORE(TestWorkArea)
#include "tst_workarea.moc"
