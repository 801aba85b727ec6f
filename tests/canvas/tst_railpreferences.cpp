// Stored rail widths and column counts far out of range (a hand-edited preferences file): the
// reader hands them on as they are, and the start's warm-up and the canvas clamp them to the
// room of the window, so no panel of a million points is drawn or kept.
#include "CanvasFixture.h"

#include "TestEnv.h"

#include "app/PreferenceReaders.h"
#include "rail/PageRail.h"

#include <QFile>

#include <cmath>

namespace {
// The process's resident memory in KiB, from the kernel's account of it.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
} // namespace

class TestRailPreferences : public QObject
{
    Q_OBJECT

private slots:
    // One canvas at the usual width first: what any first canvas loads (fonts, caches) is not
    // counted against the rows.
    void initTestCase()
    {
        init();
        PageRail::warmUp(2.0, QSize(1280, 800));
        CanvasFixture f(QSize(1280, 800));
        QVERIFY(f.open(QRectF(100, 100, 300, 200)));
    }
    void init()
    {
        Preferences::shared().remove(QStringLiteral("canvas.railWidth"));
        Preferences::shared().remove(QStringLiteral("canvas.railColumns"));
        Preferences::shared().remove(QStringLiteral("canvas.railThumb"));
    }

    void oddValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("value");
        for (const char *key : {"canvas.railWidth", "canvas.railColumns", "canvas.railThumb"}) {
            for (const double v : {1e5, 1e6, 1e9, -5.0, std::nan("")})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(key).arg(v))) << QString(key) << v;
        }
    }
    void oddValues()
    {
        QFETCH(QString, key);
        QFETCH(double, value);
        const QSize window(1280, 800);
        setPreference(key, value);
        const qint64 before = residentKiB();
        QVERIFY(before > 0);

        PageRail::warmUp(2.0, window);
        CanvasFixture f(window);
        CanvasController *c = f.open(QRectF(100, 100, 300, 200));
        QVERIFY(c);
        // The rail is never narrower than one column nor leaves the canvas less than its room.
        const QRect rail = c->rail->geometry();
        QVERIFY2(rail.width() >= 148 && rail.width() <= window.width() - 520,
                 qPrintable(QStringLiteral("the rail is %1 wide").arg(rail.width())));
        QCOMPARE(rail.height(), window.height());
        const QRectF area = c->visibleArea();
        QVERIFY2(std::isfinite(area.left()) && area.width() >= 520, qPrintable(QStringLiteral("%1").arg(area.width())));
        // A panel at the stored width would be hundreds of megabytes (1e5 points × 800 at 2 is
        // 1.3 GB); the window's own pictures are a few.
        const qint64 grown = residentKiB() - before;
        QVERIFY2(grown < 96 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));
    }
};

QUILLET_TEST_MAIN(TestRailPreferences)
#include "tst_railpreferences.moc"
