// A toast on a display with no compositing manager: the capsule's corners show what is below,
// not black.
#include "app/Toast.h"
#include "platform/Compositing.h"
#include "platform/linux/X11Props.h"

#include "TestEnv.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

class TestToastX11 : public QObject
{
    Q_OBJECT

private slots:
    void cornersShowTheWindowBelow()
    {
        if (Compositing::isActive())
            QSKIP("a compositing manager runs on this display");
        QWidget below(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        below.setStyleSheet(QStringLiteral("background: #20c040"));
        below.setGeometry(100, 100, 600, 300);
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below));
        QCursor::setPos(400, 320);
        QTest::qWait(100);

        toast(QStringLiteral("Copied to the clipboard"), 5.0);
        QWidget *panel = Toast::current();
        QVERIFY(panel);
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QTest::qWait(200);
        const QRect r = panel->geometry();
        QVERIFY(below.geometry().contains(r));

        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QColor green(0x20, 0xc0, 0x40);
        for (const QPoint &corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
            QCOMPARE(QColor(screen.pixel(corner)), green);
        // The capsule itself is drawn: its middle is the light glass, not the green below.
        QVERIFY(QColor(screen.pixel(r.center())) != green);
        panel->close();
    }

    // A toast's window carries no more than a small icon: the application's own, a quarter of a
    // megabyte, was written to the server with every toast, and a busy server held the main thread
    // up for as long as it took to read it.
    void carriesOnlyASmallIcon()
    {
        QIcon large;
        QPixmap big(256, 256);
        big.fill(Qt::red);
        large.addPixmap(big);
        QGuiApplication::setWindowIcon(large);
        for (int i = 0; i < 2; ++i) {
            toast(QStringLiteral("Saved"), 5.0);
            QWidget *panel = Toast::current();
            QVERIFY(panel);
            QVERIFY(QTest::qWaitForWindowExposed(panel));
            const QList<quint32> icon =
                X11Props::values(xcb_window_t(panel->winId()), X11Props::atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL)
                    .value_or(QList<quint32>());
            // Width, height and the pixels of each size the icon is given in.
            QVERIFY2(icon.size() <= 2 + 16 * 16, qPrintable(QString::number(icon.size())));
        }
        QVERIFY(Toast::dismiss());
        QGuiApplication::setWindowIcon(QIcon());
    }
};

QUILLET_TEST_MAIN(TestToastX11)
#include "tst_toast_x11.moc"
