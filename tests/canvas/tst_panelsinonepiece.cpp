// The canvas's toolbar and command sidebar draw their glass panels and outlines in one piece at
// a fractional scale: each is one job of Qt's painting pool, and the pixels are those of the
// painter's own way.
#include "canvas/CommandSidebar.h"
#include "canvas/Toolbar.h"
#include "platform/PaintInOnePiece.h"

#include "PoolJobs.h"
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
        QImage shown;
        {
            const PoolJobs jobs;
            const int handed = PaintInOnePiece::handedOut();
            for (int i = 0; i < 10; ++i)
                shown = drawn();
            // One job of the pool for each piece; the painter's own way hands out several for
            // every few dozen rows of each shape.
            QCOMPARE(PaintInOnePiece::handedOut() - handed, 10 * pieces);
            QCOMPARE(jobs.qts(), 0);
            QCOMPARE(jobs.all(), 10 * pieces);
        }
        QCOMPARE(shown, whilePoolBusy(drawn));
    }
};

QUILLET_TEST_MAIN(TestPanelsInOnePiece)
#include "tst_panelsinonepiece.moc"
