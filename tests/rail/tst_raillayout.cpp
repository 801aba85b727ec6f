/*
 * Checks how the page rail lays out thumbnails and animates their moves, driven through the
 * fixture's pages and test clock. A thumbnail's model place is its card frame, and it is shown at
 * that frame plus an offset that glides to zero. New thumbnails fade in, and reduced motion skips
 * both the glide and the fade. Relayouts and pinches keep the top thumbnail or the point under the
 * pointer in place, and hover rings follow cards moved under a still pointer.
 */
#include "RailFixture.h"

#include "TestEnv.h"
#include "rail/RailDocument.h"

#include <QScrollArea>

namespace {

// Where a thumbnail is seen now, in document coordinates.
QPointF seen(const RailThumb *t)
{
    // The card frame is where the layout puts a thumbnail, and the shown offset is how far from it
    // the thumbnail is still drawn, so their sum is its place on screen.
    return t->cardFrame().topLeft() + t->shownOffset();
}

void setShape(PageRail *rail, double width, double thumb, int columns, bool animated, bool keepAnchor = true)
{
    rail->shape = {width, thumb, columns};
    rail->layoutThumbs(animated, keepAnchor);
}

} // namespace

class TestRailLayout : public QObject
{
    Q_OBJECT
private slots:
    void firstLayoutNeverAnimates()
    {
        RailFixture f;
        f.pages(3);
        QCOMPARE(f.rail->glidingCount(), 0);
        for (RailThumb *t : f.rail->order())
            QCOMPARE(t->opacity(), 1.0);
        QVERIFY(f.rail->laidOut());
        QCOMPARE(f.rail->thumbFrames().first(), QRectF(16, 16, 132, 83));
    }

    void newThumbsFadeIn()
    {
        RailFixture f;
        f.pages(1);
        // The second call adds only p1 to a rail already laid out, so it alone fades and is part
        // way in at 0.11 s.
        f.pages(2);
        RailThumb *fresh = f.rail->thumbFor("p1");
        QCOMPARE(fresh->opacity(), 0.0);
        f.clock.advance(0.11);
        QVERIFY(fresh->opacity() > 0.3 && fresh->opacity() < 0.7);
        f.settle();
        QCOMPARE(fresh->opacity(), 1.0);
    }

    void glideThreshold_data()
    {
        QTest::addColumn<double>("thumb");
        QTest::addColumn<int>("gliding");
        // A change of 0.4 pt snaps and one of 0.6 pt glides, so the threshold lies between them.
        QTest::newRow("0.4 pt stays") << 100.4 << 0;
        QTest::newRow("0.6 pt glides") << 100.6 << 1;
    }
    void glideThreshold()
    {
        QFETCH(double, thumb);
        QFETCH(int, gliding);
        RailFixture f(QSize(270, 600));
        f.pages(2);
        setShape(f.rail, 270, 100, 2, false);
        f.settle();
        // In two columns at 270 wide, only the second column's x depends on the thumb width.
        const double x = f.rail->thumbFrames().at(1).x();
        setShape(f.rail, 270, thumb, 2, true);
        QCOMPARE(f.rail->thumbFrames().at(1).x() - x, thumb - 100); // only the second column moved
        QCOMPARE(f.rail->glidingCount(), gliding);
    }

    void glidesEndOnTheModel()
    {
        RailFixture f(QSize(484, 600));
        f.pages(6);
        setShape(f.rail, 484, 132, 3, true);
        QVERIFY(f.rail->glidingCount() > 0);
        const int started = f.rail->glides();
        // shown where they were: the first layout had one column
        QCOMPARE(seen(f.rail->order().at(1)), QPointF(f.rail->order().at(1)->cardFrame().x() - 150, 117));
        // In one column the second card stood at y 16 + 83 + 18 = 117 and 150 pt left of its new
        // x. Two 0.2 s steps end every glide without starting new ones.
        f.clock.advance(0.2);
        QVERIFY(f.rail->glidingCount() > 0);
        f.clock.advance(0.2);
        QCOMPARE(f.rail->glidingCount(), 0);
        for (RailThumb *t : f.rail->order())
            QCOMPARE(t->shownOffset(), QPointF());
        QCOMPARE(f.rail->glides(), started);
    }

    void relayoutMidGlideIsContinuous()
    {
        RailFixture f(QSize(484, 600));
        f.pages(7);
        setShape(f.rail, 484, 132, 3, true);
        f.clock.advance(0.1);
        QList<QPointF> before;
        for (RailThumb *t : f.rail->order())
            before.append(seen(t));
        // This change comes 0.1 s into the glides, so each thumbnail must start from where it is
        // shown, moving no more than 0.5 pt.
        setShape(f.rail, 484, 132, 2, true);
        for (int i = 0; i < before.size(); ++i) {
            const QPointF jump = seen(f.rail->order().at(i)) - before.at(i);
            QVERIFY2(qAbs(jump.x()) <= 0.5 && qAbs(jump.y()) <= 0.5,
                     qPrintable(QStringLiteral("thumb %1 jumped by %2, %3").arg(i).arg(jump.x()).arg(jump.y())));
        }
        f.settle();
        for (RailThumb *t : f.rail->order())
            QCOMPARE(seen(t), t->cardFrame().topLeft());
    }

    void reduceMotionMovesAtOnce()
    {
        RailFixture f(QSize(484, 600));
        f.pages(6);
        ReduceMotion::setOverride(true);
        setShape(f.rail, 484, 132, 3, true);
        QCOMPARE(f.rail->glidingCount(), 0);
        QCOMPARE(seen(f.rail->order().at(1)), f.rail->order().at(1)->cardFrame().topLeft());
        f.pages(7); // a new thumbnail shows at once too
        QCOMPARE(f.rail->thumbFor("p6")->opacity(), 1.0);
    }

    void documentFillsTheView()
    {
        RailFixture f(QSize(184, 600));
        f.pages(1);
        // One page gives 16 + 83 + 18 = 117, yet the document widget is as tall as the viewport.
        // With 12 pages it takes the content's height.
        QCOMPARE(f.rail->docHeight(), 16.0 + 83 + 18);
        QCOMPARE(f.rail->document()->height(), f.rail->scrollArea()->viewport()->height());
        f.pages(12);
        QCOMPARE(double(f.rail->document()->height()), f.rail->docHeight());
    }

    void topThumbKeepsItsPlace()
    {
        RailFixture f(QSize(484, 400));
        f.pages(20);
        f.rail->scrollTo(500);
        const double top = f.rail->visibleTop();
        // the first thumbnail whose bottom lies below the visible top
        RailThumb *anchor = nullptr;
        for (RailThumb *t : f.rail->order()) {
            if (t->cardFrame().bottom() > top + 1) {
                anchor = t;
                break;
            }
        }
        QVERIFY(anchor);
        // offset is where the anchor starts below the visible top (0 if cut off), and fraction is
        // the share of it scrolled above. After the relayout the same fraction must sit at the
        // same offset, within 0.5 pt.
        const double offset = std::max(anchor->cardFrame().top(), top) - top;
        const double fraction = (std::max(anchor->cardFrame().top(), top) - anchor->cardFrame().top())
            / anchor->cardFrame().height();
        setShape(f.rail, 484, 132, 3, true);
        const QRectF now = anchor->cardFrame();
        QVERIFY(qAbs(now.top() + fraction * now.height() - f.rail->visibleTop() - offset) <= 0.5);
    }

    // Thumbnails that a relayout moves under a pointer that stays still take the hover ring from
    // and to it: after a change of columns, only the card under the pointer has one.
    void hoverFollowsARelayout()
    {
        RailFixture f(QSize(484, 600));
        f.pages(6);
        RailThumb *first = f.rail->thumbFor("p1");
        // The ring starts on p1; after three columns another card lies under the still pointer and
        // must take the ring.
        const QPoint pointer = f.rail->document()->mapToGlobal(first->cardFrame().center().toPoint());
        QCursor::setPos(pointer);
        QTRY_VERIFY(first->hasHoverRing());

        setShape(f.rail, 484, 132, 3, true);
        f.settle();
        QStringList under;
        for (RailThumb *t : f.rail->order()) {
            const QRectF seenAt(f.rail->document()->mapToGlobal(t->cardFrame().topLeft()), t->cardFrame().size());
            if (seenAt.contains(pointer))
                under << t->key;
        }
        QCOMPARE(under.size(), 1);
        QVERIFY(under.first() != first->key);
        // The rings follow once the moved cards are painted.
        const auto ringed = [&] {
            QStringList keys;
            for (RailThumb *t : f.rail->order())
                if (t->hasHoverRing())
                    keys << t->key;
            return keys;
        };
        QTRY_COMPARE(ringed(), under);
    }

    void pinchKeepsThePointUnderThePointer()
    {
        RailFixture f(QSize(184, 400));
        f.pages(20);
        f.rail->scrollTo(600);
        double thumb = 132;
        f.rail->onPinch = [&](bool, double factor) {
            // A factor of 1.5 gives a thumb of 132 × 1.5 = 198 and a rail of 184 + 66 = 250 wide.
            thumb = std::clamp(thumb * factor, 96.0, 360.0);
            setShape(f.rail, 184 + thumb - 132, thumb, 1, false);
        };
        const QPointF at(60, 200); // in the host, over the rail
        const QPointF docBefore = f.rail->document()->mapFrom(&f.host, at.toPoint());
        RailThumb *under = nullptr;
        for (RailThumb *t : f.rail->order())
            if (t->cardFrame().contains(docBefore))
                under = t;
        QVERIFY(under);
        // After the pinch, this fraction of the resized card must map back within 1 pt of host y
        // 200.
        const double fraction = (docBefore.y() - under->cardFrame().top()) / under->cardFrame().height();
        f.rail->pinch(false, 1.5, at);
        const QRectF now = under->cardFrame();
        const double docY = now.top() + fraction * now.height();
        const double hostY = f.rail->document()->mapTo(&f.host, QPointF(0, docY)).y();
        QVERIFY2(qAbs(hostY - at.y()) <= 1.0, qPrintable(QString::number(hostY)));

        // at the top the view cannot scroll further: the top stays
        f.rail->scrollTo(0);
        // The thumb shrinks to 99, and holding y 390 still would need scrolling above 0.
        f.rail->pinch(false, 0.5, QPointF(60, 390));
        QCOMPARE(f.rail->visibleTop(), 0.0);
    }
};

QUILLET_TEST_MAIN(TestRailLayout)
#include "tst_raillayout.moc"
