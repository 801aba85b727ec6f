// The canvas's toolbar and command sidebar draw their glass panels and outlines in one piece at
// a fractional scale: no thread of Qt's painting pool wakes for them but the one that draws each,
// and the pixels are those of the painter's own way.
#include "canvas/CommandSidebar.h"
#include "canvas/Toolbar.h"

#include "PoolWakes.h"
#include "TestEnv.h"

#include <functional>

class TestPanelsInOnePiece : public QObject
{
    Q_OBJECT
private slots:
    // Each panel drawn alone (its buttons and rows paint for themselves), with the pieces it
    // draws in one piece: a row's shape and its key caps are two.
    void drawnInOnePiece_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<int>("pieces");
        QTest::newRow("toolbar") << "toolbar" << 1;
        QTest::newRow("command sidebar") << "sidebar" << 1;
        QTest::newRow("command row") << "row" << 2;
    }
    void drawnInOnePiece()
    {
        QFETCH(QString, panel);
        QFETCH(int, pieces);
        QWidget host;
        host.resize(1400, 900);
        auto *bar = new Toolbar(&host);
        bar->setGeometry(100, 10, 1200, 52);
        auto *sidebar = new CommandSidebar(QRect(1100, 0, 300, 900), &host);
        host.show();
        QWidget *widget = panel == QLatin1String("toolbar") ? static_cast<QWidget *>(bar)
                          : panel == QLatin1String("sidebar") ? static_cast<QWidget *>(sidebar)
                                                              : sidebar->sendRow();
        QRegion uneven(QRect(QPoint(), widget->size()));
        uneven -= QRect(widget->width() / 3, widget->height() / 4, widget->width() / 3, widget->height() / 2);
        const auto drawn = [&] {
            QImage out((QSizeF(widget->size()) * 1.5).toSize(), QImage::Format_ARGB32_Premultiplied);
            out.setDevicePixelRatio(1.5);
            out.fill(qRgb(90, 120, 150));
            widget->render(&out, QPoint(), uneven, QWidget::RenderFlags());
            return out;
        };
        drawn();
        const auto before = poolAsleep();
        QVERIFY(!before.isEmpty());
        QImage shown;
        for (int i = 0; i < 10; ++i)
            shown = drawn();
        const auto after = poolAsleep();
        QVERIFY(!after.isEmpty());
        // Under load a pool thread may sleep a few times more within its job (waiting for locks);
        // the painter's own way wakes several threads for every few dozen rows of each shape.
        const int sleeps = sleepsBetween(before, after);
        QVERIFY2(sleeps <= 5 * 10 * pieces,
                 qPrintable(QStringLiteral("pool threads woke %1 times for 10 paints of %2 pieces").arg(sleeps).arg(pieces)));
        QCOMPARE(shown, whilePoolBusy(drawn));
    }
};

QUILLET_TEST_MAIN(TestPanelsInOnePiece)
#include "tst_panelsinonepiece.moc"
