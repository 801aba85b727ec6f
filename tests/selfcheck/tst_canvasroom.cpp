// Where the self-check expects a shot's comment: beside the shot exactly where the rule for the
// note side puts it there, whatever the canvas's height, and above it otherwise.
#include "selfcheck/CanvasRoom.h"

#include "TestEnv.h"

using namespace Autopilot;

class TestCanvasRoom : public QObject
{
    Q_OBJECT

private slots:
    void besideWhereTheRuleSays_data()
    {
        QTest::addColumn<QSizeF>("room");
        QTest::addColumn<QSizeF>("shot");
        QTest::addColumn<double>("k");
        QTest::addColumn<bool>("beside");
        // A canvas lower than 600 pt: the shot is shown at 70 % either way, and the column wins.
        QTest::newRow("a low canvas") << QSizeF(1200, 500) << QSizeF(300, 200) << 1.0 << true;
        // A column beside the shot would show it at 79 %, notes above at its full size.
        QTest::newRow("a canvas too narrow for the column") << QSizeF(928, 800) << QSizeF(600, 380) << 1.0 << false;
        // The column and the room around it grow with the text scale: at 1.5 the shot beside it is
        // shown at 71 %, where notes above show it whole.
        QTest::newRow("a column for larger text") << QSizeF(1100, 900) << QSizeF(600, 400) << 1.5 << false;
        QTest::newRow("the same at the standard size") << QSizeF(1100, 900) << QSizeF(600, 400) << 1.0 << true;
        // Exactly 2.5 times as wide as high: above, though the column has room.
        QTest::newRow("a wide shot") << QSizeF(2400, 1400) << QSizeF(1000, 400) << 1.0 << false;
        QTest::newRow("just short of wide") << QSizeF(2400, 1400) << QSizeF(999, 400) << 1.0 << true;
        // A canvas with no room at all: both sides show the shot at 2 %, and the column is kept.
        QTest::newRow("no room") << QSizeF(300, 200) << QSizeF(1600, 1000) << 1.0 << true;
    }
    void besideWhereTheRuleSays()
    {
        QFETCH(QSizeF, room);
        QFETCH(QSizeF, shot);
        QFETCH(double, k);
        QFETCH(bool, beside);
        const CanvasRoom::BesideRule rule = CanvasRoom::besideRule(room, shot, k);
        QVERIFY2(rule.besideChosen() == beside,
                 qPrintable(QStringLiteral("above %1 beside %2").arg(rule.above).arg(rule.beside)));
    }
};

QUILLET_TEST_MAIN(TestCanvasRoom)
#include "tst_canvasroom.moc"
