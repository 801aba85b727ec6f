/*
 * Checks the rail's resize edge. A drag reports widths that keep the grabbed point under the
 * pointer, and the cursor's arrows follow which ways the width may still change. The grip has a
 * fixed idle size, colour and tooltip, and it paints exactly like one antialiased rounded bar
 * without giving Qt's painting pool any job.
 */
#include "rail/RailEdge.h"

#include "PoolJobs.h"
#include "TestEnv.h"
#include "app/PreferenceReaders.h"

#include <QMenu>
#include <QPainter>

class TestRailEdge : public QObject
{
    Q_OBJECT
private slots:
    void dragKeepsTheGrabOffset()
    {
        QWidget host;
        host.resize(800, 400);
        auto *edge = new RailEdge(&host);
        edge->setGeometry(170, 0, 22, 400); // rail 184 wide, edge 14 pt inside it
        host.show();
        QList<std::pair<double, bool>> widths;
        // Each report is kept with its done flag, so the test sees both the live width during the
        // drag and the final one.
        edge->onWidth = [&](double w, bool done) { widths.append({w, done}); };

        // a release without a press asks nothing
        QTest::mouseRelease(edge, Qt::LeftButton, {}, QPoint(10, 200));
        QVERIFY(widths.isEmpty());

        // press 3 pt right of the rail's edge (x 187 in the host), drag to 300
        QTest::mousePress(edge, Qt::LeftButton, {}, QPoint(17, 200));
        // The press is at x 17 in the edge, which is x 187 in the host and 3 pt right of the
        // rail's edge at 184. held() keeps that offset while the button is down.
        QCOMPARE(edge->held(), std::optional<double>(3));
        QCOMPARE(edge->gripColor(), Prefs::accentColor());
        QTest::mouseMove(edge, QPoint(300 - 170, 200));
        QTest::mouseRelease(edge, Qt::LeftButton, {}, QPoint(300 - 170, 200));
        // There is one report for the move and one for the release, both 300 - 3 = 297, because
        // the width is the pointer's host x less the held offset.
        QCOMPARE(widths.size(), 2);
        QCOMPARE(widths.at(0), std::make_pair(297.0, false));
        QCOMPARE(widths.at(1), std::make_pair(297.0, true));
        QVERIFY(!edge->held());
    }

    void cursorArrows_data()
    {
        QTest::addColumn<bool>("narrower");
        QTest::addColumn<bool>("wider");
        QTest::addColumn<int>("arrows");
        QTest::newRow("both ways") << true << true << int(RailEdge::Arrows::both);
        QTest::newRow("narrower only") << true << false << int(RailEdge::Arrows::left);
        QTest::newRow("wider only") << false << true << int(RailEdge::Arrows::right);
        QTest::newRow("neither still points right") << false << false << int(RailEdge::Arrows::right);
    }
    void cursorArrows()
    {
        QFETCH(bool, narrower);
        QFETCH(bool, wider);
        QFETCH(int, arrows);
        RailEdge edge;
        // The opposite limits go first, so the second call changes each flag and the arrows must
        // follow a change.
        edge.setLimits(!narrower, !wider);
        edge.setLimits(narrower, wider);
        QCOMPARE(int(edge.arrows()), arrows);
        QCOMPARE(edge.cursor().shape(), Qt::BitmapCursor);
    }

    void gripLooks()
    {
        RailEdge edge;
        edge.resize(22, 400);
        // The grip is 4 by 44, set at (400 - 44) / 2 = 178 down; its idle colour is black at alpha
        // 51.
        QCOMPARE(edge.gripRect(), QRect(7, 178, 4, 44));
        QCOMPARE(edge.gripColor(), QColor(0, 0, 0, 51));
        QCOMPARE(edge.toolTip(), QStringLiteral("Drag to make the sidebar wider or narrower. Hold Ctrl and scroll "
                                                "over the thumbnails to size them."));
    }

    // The grip at whole and fractional scales, idle and hot: pixel for pixel the rounded bar a
    // painter draws in one go, and drawn without a job for Qt's painting pool.
    void gripDrawnInOnePiece_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("hot");
        QTest::newRow("1") << 1.0 << false;
        QTest::newRow("1.25") << 1.25 << false;
        QTest::newRow("1.5") << 1.5 << false;
        QTest::newRow("1.5, hot") << 1.5 << true;
        QTest::newRow("1.75") << 1.75 << false;
        QTest::newRow("2") << 2.0 << false;
    }
    void gripDrawnInOnePiece()
    {
        QFETCH(double, scale);
        QFETCH(bool, hot);
        RailEdge edge;
        // With an odd height, the 44 pt grip cannot have equal room above and below.
        edge.resize(22, 401);
        if (hot) {
            QEnterEvent enter(QPointF(9, 200), QPointF(9, 200), QPointF(9, 200));
            QCoreApplication::sendEvent(&edge, &enter);
            QVERIFY(edge.gripColor() != QColor(0, 0, 0, 51));
        }
        // The image matches the widget at the row's scale with that device pixel ratio, so
        // painting is in points. Both images share the grey ground, so only the grip differs.
        const auto blank = [&] {
            QImage out((QSizeF(edge.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
            out.setDevicePixelRatio(scale);
            out.fill(qRgb(236, 236, 236));
            return out;
        };
        QImage expected = blank();
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(edge.gripColor());
            p.drawRoundedRect(QRectF(edge.gripRect()), 2, 2);
        }
        // (Its own paint only: a window's background is no part of the edge in the canvas.)
        QImage seen = blank();
        edge.render(&seen, QPoint(), QRegion(), QWidget::DrawChildren);
        QVERIFY(expected != blank());
        QCOMPARE(seen, expected);

        // Counting starts here, after the first render, so the ten renders below must hand Qt's
        // pool no job.
        const PoolJobs jobs;
        for (int i = 0; i < 10; ++i) {
            QImage again = blank();
            edge.render(&again, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        QCOMPARE(jobs.all(), 0);
    }
};

QUILLET_TEST_MAIN(TestRailEdge)
#include "tst_railedge.moc"
