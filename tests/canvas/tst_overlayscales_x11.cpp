// Choosing areas and windows at screen scales other than 1, as a user would with XTest: every
// device pixel can be the corner of an area, the coordinate label names the pixel under the
// pointer, and a canvas window keeps its distance from the edges of its own monitor's visible
// frame whatever the other monitor's scale. Each capture runs in a helper process started with
// the scale, since Qt reads it once at its start.
#include "CanvasApp.h"
#include "TestEnv.h"
#include "TestMonitors.h"

#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>

namespace {
// The helper's lines by their first word, for a run with the given environment.
QHash<QString, QString> run(const QStringList &env, const QStringList &args)
{
    QProcess helper;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove("QT_SCALE_FACTOR");
    e.remove("QT_SCREEN_SCALE_FACTORS");
    for (const QString &pair : env)
        e.insert(pair.section('=', 0, 0), pair.section('=', 1));
    helper.setProcessEnvironment(e);
    helper.start(TestEnv::helperPath("canvas_helper_scaledpointer"), args);
    QHash<QString, QString> lines;
    if (!helper.waitForFinished(30000)) {
        helper.kill();
        helper.waitForFinished();
    }
    const QString out = QString::fromUtf8(helper.readAllStandardOutput());
    for (const QString &line : out.split('\n', Qt::SkipEmptyParts))
        lines.insert(line.section(' ', 0, 0), line.section(' ', 1));
    if (helper.exitCode() != 0 || lines.contains("error"))
        qWarning("helper: %s %s", qPrintable(out), helper.readAllStandardError().constData());
    return lines;
}

// The frame (decorations included) of the managed window with that title on the root, or an
// empty rectangle while there is none.
QRect managedFrame(const QString &title)
{
    CanvasApp::Desktop desktop;
    const xcb_window_t w = desktop.window(title);
    if (!w)
        return {};
    const QList<quint32> extents = desktop.values(w, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    if (extents.size() != 4)
        return {};
    return desktop.geometry(w).adjusted(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
}

QStringList numbers(std::initializer_list<int> values)
{
    QStringList out;
    for (int v : values)
        out << QString::number(v);
    return out;
}
} // namespace

class TestOverlayScales : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QGuiApplication::primaryScreen() || QGuiApplication::primaryScreen()->geometry().height() < 1000)
            QSKIP("the test's display is smaller than 1920 x 1080");
    }

    // From the start pixel to the end pixel (the end pixel is the first one left out, as the
    // pointer's own pixel), in clipboard and canvas mode; the label names the pixel under the
    // pointer, odd ones included.
    void dragTakesEveryDevicePixel_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<QPoint>("end");
        const QList<std::pair<QPoint, QPoint>> drags = {
            {{1001, 301}, {1802, 902}}, // odd pixels: unreachable at scale 2 through whole points
            {{1000, 300}, {1801, 901}},
            {{999, 299}, {1400, 600}},
        };
        for (const QString scale : {"2", "1.5", "1.75"})
            for (const QString mode : {"clipboard", "canvas"})
                for (const auto &[start, end] : drags)
                    QTest::addRow("%s %s from %d,%d", qPrintable(scale), qPrintable(mode), start.x(), start.y())
                        << scale << mode << start << end;
    }
    void dragTakesEveryDevicePixel()
    {
        QFETCH(QString, scale);
        QFETCH(QString, mode);
        QFETCH(QPoint, start);
        QFETCH(QPoint, end);
        const auto out = run({"QT_SCALE_FACTOR=" + scale},
                             QStringList{mode, "drag"} + numbers({start.x(), start.y(), end.x(), end.y()}));
        const QString here = QStringLiteral("%1  %2").arg(start.x()).arg(start.y());
        const QString beside = QStringLiteral("%1  %2").arg(start.x() + 1).arg(start.y() + 1);
        QCOMPARE(out.value("labels"), here + " | " + beside + " | " + here);
        QCOMPARE(out.value("picture"), QStringLiteral("%1 %2 %3 %4")
                                           .arg(start.x()).arg(start.y())
                                           .arg(end.x() - start.x()).arg(end.y() - start.y()));
    }

    // A click on the first device pixel of a window picks it, and the pixel before it does not.
    void pickFindsTheWindowToThePixel_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<int>("x");
        QTest::addColumn<bool>("picked");
        for (const QString scale : {"2", "1.5", "1.75"}) {
            QTest::addRow("%s first pixel", qPrintable(scale)) << scale << 1001 << true;
            QTest::addRow("%s pixel before", qPrintable(scale)) << scale << 1000 << false;
        }
    }
    void pickFindsTheWindowToThePixel()
    {
        QFETCH(QString, scale);
        QFETCH(int, x);
        QFETCH(bool, picked);
        // A window whose left edge lies on pixel 1001.
        const auto out = run({"QT_SCALE_FACTOR=" + scale}, QStringList{"clipboard", "pick"} + numbers({1001, 301, 420, 315, x, 400}));
        QCOMPARE(out.value("hovered"), QString(picked ? "yes" : "no"));
        if (picked)
            QCOMPARE(out.value("picture"), QString("1001 301 420 315"));
    }

    // With monitors of scales 2 and 1 side by side, a window of another program across the
    // border is picked from either monitor: the click takes its part on the monitor under the
    // pointer, to the pixel.
    void pickAcrossTheBorder_data()
    {
        QTest::addColumn<int>("side");
        QTest::newRow("from the scale-2 monitor") << 0;
        QTest::newRow("from the scale-1 monitor") << 1;
    }
    void pickAcrossTheBorder()
    {
        QFETCH(int, side);
        const QList<TestMonitors::Monitor> before = TestMonitors::list();
        const QString why = TestMonitors::ensurePair();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QProcess pattern;
        pattern.start(AppUnderTest::captureHelper("helper_rawpattern"), {"1721", "301", "400", "300", "zero", "managed"});
        QVERIFY(pattern.waitForReadyRead(10000));
        // The window's frame, decorations included, on the root.
        QRect frame;
        QVERIFY(QTest::qWaitFor([&] { return !(frame = managedFrame("Raw pattern")).isEmpty(); }, 5000));
        QVERIFY2(frame.left() < 1920 && frame.right() >= 1920, "the window manager moved the window off the border");
        const QPoint at = side == 0 ? QPoint(1900, 400) : QPoint(1940, 400);
        const auto out = run({"QT_SCREEN_SCALE_FACTORS=QUILLET-A=2;QUILLET-B=1"},
                             {"clipboard", "pickwindow", QString::number(at.x()), QString::number(at.y())});
        pattern.kill();
        pattern.waitForFinished();
        TestMonitors::restore(before);
        QCOMPARE(out.value("hovered"), QString("yes"));
        // The frame's part on that monitor, in the pixels of the monitor's own picture.
        const QRect monitor = side == 0 ? QRect(0, 0, 1920, 1080) : QRect(1920, 0, 1280, 1024);
        const QRect part = (frame & monitor).translated(-monitor.topLeft());
        QCOMPARE(out.value("picture"), QStringLiteral("%1 %2 %3 %4").arg(part.x()).arg(part.y()).arg(part.width()).arg(part.height()));
    }

    // A monitor goes while the overlays are up: its overlay goes with it (its picture belongs to
    // no screen now), the one left takes the keyboard and the capture goes on there.
    void overlayGoesWithItsMonitor_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<QString>("removed");
        QTest::newRow("the monitor under the pointer") << 1 << "QUILLET-B";
        QTest::newRow("the other monitor") << 0 << "QUILLET-B";
    }
    void overlayGoesWithItsMonitor()
    {
        QFETCH(int, screen);
        QFETCH(QString, removed);
        const QList<TestMonitors::Monitor> before = TestMonitors::list();
        const QString why = TestMonitors::ensurePair();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        const auto out = run({"QT_SCREEN_SCALE_FACTORS=QUILLET-A=1;QUILLET-B=2"},
                             {"clipboard", "vanish", QString::number(screen), removed});
        TestMonitors::restore(before);
        QCOMPARE(out.value("overlays"), QString("1 key yes covering yes session live"));
    }

    // With monitors of scales 2 and 1, a canvas opened by F on either sits 50 pt inside the
    // monitor's visible frame on every side, title bar included: the title bar's device pixels
    // are that monitor's points at its own scale. A monitor of 640 points (1280 pixels at 2) has
    // less room than the canvas's smallest size, and the canvas shrinks to fit it; when that
    // monitor goes, the canvas is fitted into the one it lands on.
    void canvasKeepsItsInsetOnEachMonitor_data()
    {
        QTest::addColumn<QString>("scales");
        QTest::addColumn<int>("screen");
        QTest::addColumn<QString>("removed"); // the monitor deleted once the canvas is up
        QTest::newRow("scale 2") << "QUILLET-A=2;QUILLET-B=1" << 0 << "";
        QTest::newRow("scale 1") << "QUILLET-A=2;QUILLET-B=1" << 1 << "";
        QTest::newRow("640-pt monitor") << "QUILLET-A=1;QUILLET-B=2" << 1 << "";
        QTest::newRow("640-pt monitor goes") << "QUILLET-A=1;QUILLET-B=2" << 1 << "QUILLET-B";
    }
    void canvasKeepsItsInsetOnEachMonitor()
    {
        QFETCH(QString, scales);
        QFETCH(int, screen);
        QFETCH(QString, removed);
        const QList<TestMonitors::Monitor> before = TestMonitors::list();
        const QString why = TestMonitors::ensurePair();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        const QList<TestMonitors::Monitor> pair = TestMonitors::list();
        const auto named = [&pair](const QString &name) {
            return std::find_if(pair.cbegin(), pair.cend(), [&](const TestMonitors::Monitor &m) { return m.name == name; });
        };
        QStringList args{"canvas", "frame", QString::number(screen)};
        if (!removed.isEmpty())
            args << removed;
        const auto out = run({"QT_SCREEN_SCALE_FACTORS=" + scales}, args);
        TestMonitors::restore(before);
        // Where the window is now, on the monitor it is on now, at that monitor's scale.
        const QString name = removed.isEmpty() ? (screen == 0 ? "QUILLET-A" : "QUILLET-B") : "QUILLET-A";
        const auto monitor = named(name);
        QVERIFY(monitor != pair.cend());
        const double scale = scales.section(name + '=', 1).section(';', 0, 0).toDouble();
        const QString where = out.value(removed.isEmpty() ? "window" : "moved");
        const QStringList w = where.split(' ');
        QCOMPARE(w.size(), 8);
        const int x = w[0].toInt(), y = w[1].toInt(), top = w[2].toInt(), width = w[3].toInt(), height = w[4].toInt();
        QVERIFY2(top > 0, "the window manager put no title bar on the canvas");
        // The content's sides and the frame's top, in device pixels from the monitor's edges.
        const QRect m = monitor->geometry;
        const QList<int> insets{x - m.x(), y - top - m.y(), m.x() + m.width() - (x + width),
                                m.y() + m.height() - (y + height)};
        for (int inset : insets)
            QVERIFY2(std::abs(inset - 50 * scale) <= scale, qPrintable(where));
    }
};

QUILLET_TEST_MAIN(TestOverlayScales)
#include "tst_overlayscales_x11.moc"
