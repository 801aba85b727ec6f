// The room the comment stage gives its checks, chosen from the canvas's area alone: the largest
// text size at which a full comment column fits beside a shot at its own width and as tall as the
// long comment in that column, the 600 x 380 pt shot or a narrower one of its proportions; where no
// size has that room, the smallest size and the shot the screen holds, and the room missing named
// with its sizes.
#include "selfcheck/CanvasRoom.h"
#include "selfcheck/CommentChecks.h"

#include "canvas/CanvasController.h"
#include "document/NoteLayout.h"

#include "TestEnv.h"

using namespace Autopilot;

class TestCanvasRoom : public QObject
{
    Q_OBJECT

private slots:
    // The canvas's own hooks (the toolbar's rows in a narrow area); an empty history, no rail.
    void initTestCase() { CanvasController::install(); }

    void theCommentStagesRoom_data()
    {
        QTest::addColumn<QSize>("screen"); // points
        QTest::addColumn<int>("size");     // the text size the run has
        QTest::addColumn<int>("chosen");
        QTest::addColumn<double>("width"); // of the shot
        QTest::addColumn<bool>("missing");
        // Without a rail (an empty history) the canvas of a 1440 x 900 pt screen is 1112 pt wide.
        QTest::newRow("1440 x 900, size L") << QSize(1440, 900) << 2 << 2 << 600.0 << false;
        QTest::newRow("1440 x 900, size XL: a narrower shot") << QSize(1440, 900) << 3 << 3 << 482.4 << false;
        // At XL no shot as tall as the long comment fits beside a column on the canvas.
        QTest::newRow("960 x 540, size XL: size L") << QSize(960, 540) << 3 << 2 << 408.0 << false;
        QTest::newRow("683 x 512, size XL: size S") << QSize(683, 512) << 3 << 0 << 171.0 << false;
        QTest::newRow("640 x 360, size L: size S") << QSize(640, 360) << 2 << 0 << 128.0 << false;
        QTest::newRow("480 x 400: no room at any size, the shot the screen holds")
            << QSize(480, 400) << 2 << 0 << 440.0 << true;
    }
    void theCommentStagesRoom()
    {
        QFETCH(QSize, screen);
        QFETCH(int, size);
        QFETCH(int, chosen);
        QFETCH(double, width);
        QFETCH(bool, missing);
        const CommentRoom room = commentRoom(screen, size, QStringLiteral("Menlo-Bold"));
        const QSizeF area = CanvasRoom::area(screen);
        QCOMPARE(room.size, chosen);
        QVERIFY2(std::abs(room.shot.width() - width) < 0.5, qPrintable(QString::number(room.shot.width())));
        QVERIFY(std::abs(room.shot.width() / room.shot.height() - 600.0 / 380) < 1e-9);
        QCOMPARE(room.beside.missing(), missing);
        if (!missing) {
            // The shot at its own width, a full column and the margins fit across the canvas.
            const double k = Item::sizeScales[std::size_t(chosen)];
            QVERIFY(room.shot.width() + std::max(CanvasRoom::besideWidth(k), 380 + 32 * std::max(k, 1.0)) <= area.width());
        } else {
            QCOMPARE(room.beside.text(),
                     QStringLiteral("a full comment column (380 pt) and its margins beside a shot as tall as the long "
                                    "comment in it (80 pt) needs (539, 240) pt, there are (380, 300) pt"));
        }
    }

    // The widths the published layout gives a comment column and the margins beside a shot.
    void publishedWidths_data()
    {
        QTest::addColumn<double>("k");
        QTest::addColumn<double>("width");
        QTest::newRow("S") << 0.6 << 316.0;
        QTest::newRow("L") << 1.0 << 452.0;
        QTest::newRow("XL") << 1.4 << 629.6;
    }
    void publishedWidths()
    {
        QFETCH(double, k);
        QFETCH(double, width);
        QCOMPARE(CanvasRoom::besideWidth(k), width);
    }

    // A short area keeps a shot up to 240 pt; a tall one all but 360 pt.
    void shotHeights_data()
    {
        QTest::addColumn<double>("area");
        QTest::addColumn<double>("kept");
        QTest::addColumn<double>("height");
        QTest::newRow("short, beside") << 399.0 << 100.0 << 239.0;
        QTest::newRow("very short") << 250.0 << 100.0 << 90.0;
        QTest::newRow("tall") << 900.0 << 100.0 << 540.0;
    }
    void shotHeights()
    {
        QFETCH(double, area);
        QFETCH(double, kept);
        QFETCH(double, height);
        QCOMPARE(CanvasRoom::shotHeightIn(area, kept), height);
    }
};

QUILLET_TEST_MAIN(TestCanvasRoom)
#include "tst_canvasroom.moc"
