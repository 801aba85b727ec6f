// Application icons whose files hang: an SVG that names a FIFO (the SVG reader would open it and
// wait for a writer for good) and a PNG whose read does not return (held here, as a mount that
// stopped answering holds it), for an application of the send menu and for the application in
// front, whose icon the send button shows. The main thread answers meanwhile, a read that hangs is
// given up within a bound and a placeholder stands in for its icon, and the icons after it draw.
#include "TestEnv.h"

#include "app/ActivityLog.h"
#include "export/SendButton.h"
#include "platform/AppLooks.h"
#include "platform/BoundedWorkers.h"
#include "platform/IconTheme.h"
#include "platform/StalledPaths.h"
#include "platform/Preferences.h"
#include "platform/fake/FakeAppRegistry.h"

#include <QJsonArray>
#include <QMenu>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>

#include <sys/stat.h>

namespace {
QColor middleOf(const QIcon &icon)
{
    const QImage image = icon.pixmap(QSize(16, 16), 1.0).toImage();
    return image.isNull() ? QColor(Qt::transparent) : image.pixelColor(8, 8);
}
} // namespace

class TestSendIcons : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    int refusedSvgs = 0;
    std::shared_ptr<FakeAppRegistry> apps;

private slots:
    // The platform's lines reach the activity log once it has had its first line.
    void initTestCase() { activityLog(QStringLiteral("test: icons that hang")); }

    void hangingIconsHoldUpNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("where");
        for (const char *where : {"the send menu", "the front application's button"}) {
            QTest::addRow("an SVG naming a FIFO, %s", where) << "fifo svg" << where;
            QTest::addRow("a PNG whose read hangs, %s", where) << "hanging png" << where;
        }
    }
    void hangingIconsHoldUpNothing()
    {
        QFETCH(QString, file);
        QFETCH(QString, where);
        const bool hangs = file == u"hanging png";
        const QString tag = QString::number(qHash(QString::fromLatin1(QTest::currentDataTag())));
        apps = std::make_shared<FakeAppRegistry>();
        AppRegistry::setShared(apps);
        IconTheme::forget();
        AppLooks::forget();

        QImage blue(32, 32, QImage::Format_ARGB32);
        blue.fill(Qt::blue);
        const QString later = dir.filePath("later" + tag + ".png");
        QVERIFY(blue.save(later));
        QString stuck;
        if (hangs) {
            stuck = dir.filePath("stuck" + tag + ".png");
            QVERIFY(blue.save(stuck));
        } else {
            const QString fifo = dir.filePath("fifo" + tag);
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            stuck = dir.filePath("stuck" + tag + ".svg");
            QFile svg(stuck);
            QVERIFY(svg.open(QIODevice::WriteOnly));
            svg.write("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='32' height='32'>"
                      "<rect width='32' height='32' fill='blue'/><image width='32' height='32' xlink:href='"
                      + QFile::encodeName(fifo) + "'/></svg>");
        }
        apps->add("stuck", "Stuck").icon = stuck;
        apps->add("later", "Later").icon = later;

        // The read of the hanging file does not return until the test lets it go (or 30 s have
        // passed, so that a build that reads it on the main thread fails instead of hanging).
        QSemaphore letGo;
        std::atomic<bool> holding{false};
        IconTheme::setReadHook([&letGo, &holding, stuck, hangs](const QString &path) {
            if (!hangs || path != stuck)
                return;
            holding = true;
            letGo.tryAcquire(1, 30000);
            holding = false;
        });
        auto release = qScopeGuard([&letGo] {
            letGo.release(100);
            IconTheme::setReadHook({});
            IconTheme::workers().pool()->waitForDone();
        });

        int pings = 0;
        QTimer ping;
        connect(&ping, &QTimer::timeout, this, [&pings] { ++pings; });
        ping.start(5);

        SendButton button;
        QIcon stuckIcon, laterIcon;
        if (where == u"the send menu") {
            Preferences::shared().setValue("send.to", "clipboard");
            Preferences::shared().setValue("send.extraApps", QJsonArray{"stuck", "later"});
            button.rebuildMenu();
            int found = 0;
            for (QAction *a : button.menu()->actions()) {
                if (a->text() == u"Stuck" || a->text() == u"Later") {
                    (a->text() == u"Stuck" ? stuckIcon : laterIcon) = a->icon();
                    ++found;
                }
            }
            QCOMPARE(found, 2);
        } else {
            Preferences::shared().setValue("send.to", "previous");
            // Both noted at a capture's start, the one in front first.
            AppLooks::warm("stuck");
            AppLooks::warm("later");
            button.previous = [] { return std::optional<RunningApp>(RunningApp{7, 4242, "Stuck", "stuck"}); };
            button.refresh();
            stuckIcon = button.icon();
            laterIcon = AppLooks::icon("later", 16);
        }
        // The main thread answers while the read hangs, and the icon after it draws.
        if (hangs)
            QTRY_VERIFY(holding);
        const int pingsBefore = pings;
        QTRY_VERIFY(pings > pingsBefore + 3);
        QCOMPARE(bool(holding), hangs);
        QTRY_COMPARE(middleOf(laterIcon), QColor(Qt::blue));
        if (hangs) {
            // Given up at the bound: the placeholder stands in while the read still hangs.
            QTRY_VERIFY_WITH_TIMEOUT(IconTheme::workers().givenUpRunning() == 1, 4 * StalledPaths::stallMs);
            QTRY_VERIFY(middleOf(stuckIcon).alpha() == 255 && middleOf(stuckIcon) != QColor(Qt::blue));
            // An icon asked for again meanwhile does not read the hanging file again.
            QVERIFY(middleOf(AppLooks::icon("stuck", 16)).alpha() == 255);
            QCOMPARE(IconTheme::workers().givenUpRunning(), 1);
            // Once the read comes back, its picture replaces the placeholder.
            letGo.release(100);
            QTRY_COMPARE(middleOf(stuckIcon), QColor(Qt::blue));
            QTRY_COMPARE(IconTheme::workers().givenUpRunning(), 0);
        } else {
            // Not drawn at all, and the log says why.
            ++refusedSvgs;
            QTRY_VERIFY2(activityLogTail(4096).count("names a file outside it") == refusedSvgs,
                         qPrintable(activityLogTail(4096)));
            QCOMPARE(middleOf(stuckIcon).alpha(), 0);
            QCOMPARE(IconTheme::workers().givenUpRunning(), 0);
        }
        QVERIFY(pings > pingsBefore + 3);
    }
};

QUILLET_TEST_MAIN(TestSendIcons)
#include "tst_sendicons.moc"
