// The rail's scroll bar draws its handle itself, in one piece: pixel for pixel what the rail's
// style sheet draws, at whole and fractional scales and over the range of handle sizes.
#include "rail/RailScrollBar.h"

#include "PoolJobs.h"
#include "TestEnv.h"

#include <QPainter>

class TestRailScrollBar : public QObject
{
    Q_OBJECT

    // A bar of either kind under the rail's style sheet, drawn at a scale.
    static QImage drawn(QScrollBar &bar, double scale)
    {
        QImage out((QSizeF(bar.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        out.setDevicePixelRatio(scale);
        out.fill(qRgb(236, 236, 236));
        bar.render(&out);
        return out;
    }

private slots:
    void sameAsTheStyleSheet_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::newRow("1, long rail, top") << 1.0 << 700 << 3000 << 0;
        QTest::newRow("1.5, long rail, middle") << 1.5 << 900 << 2000 << 1000;
        QTest::newRow("1.75, short rail, end") << 1.75 << 500 << 200 << 200;
        QTest::newRow("1.5, at its least height") << 1.5 << 600 << 100000 << 33333;
        QTest::newRow("1.25, nothing to scroll") << 1.25 << 600 << 0 << 0;
        QTest::newRow("2, long rail, near the end") << 2.0 << 800 << 5000 << 4990;
        QTest::newRow("1.33, a handle of odd height") << 1.33 << 777 << 1234 << 617;
    }
    void sameAsTheStyleSheet()
    {
        QFETCH(double, scale);
        QFETCH(int, height);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QWidget host;
        host.setStyleSheet(RailScrollBar::styleSheet());
        auto *own = new RailScrollBar(&host);
        auto *styled = new QScrollBar(Qt::Vertical, &host);
        for (QScrollBar *bar : {static_cast<QScrollBar *>(own), styled}) {
            bar->setRange(0, maximum);
            bar->setPageStep(height);
            bar->setValue(value);
            bar->resize(8, height);
            bar->ensurePolished();
        }
        const QImage expected = drawn(*styled, scale);
        const QImage seen = drawn(*own, scale);
        QImage blank(expected.size(), expected.format());
        blank.setDevicePixelRatio(scale);
        blank.fill(qRgb(236, 236, 236));
        QVERIFY(expected != blank);
        QCOMPARE(seen, expected);
    }

    // A tall handle is drawn on the painting thread at whole and fractional scales, its rounded
    // ends and the plain rows between them: no job goes to Qt's painting pool.
    void drawnInOnePiece_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("1.25") << 1.25;
        QTest::newRow("1.5") << 1.5;
        QTest::newRow("1.75") << 1.75;
        QTest::newRow("2") << 2.0;
    }
    void drawnInOnePiece()
    {
        QFETCH(double, scale);
        QWidget host;
        host.setStyleSheet(RailScrollBar::styleSheet());
        auto *bar = new RailScrollBar(&host);
        bar->setRange(0, 400);
        bar->setPageStep(900);
        bar->resize(8, 900);
        drawn(*bar, scale);
        const PoolJobs jobs;
        for (int i = 0; i < 10; ++i)
            drawn(*bar, scale);
        // (The style sheet's way hands the pool dozens of jobs a paint here.)
        QCOMPARE(jobs.all(), 0);
    }
};

QUILLET_TEST_MAIN(TestRailScrollBar)
#include "tst_railscrollbar.moc"
