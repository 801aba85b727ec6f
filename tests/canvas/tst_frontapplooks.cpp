// The application the user was in before a capture is named, with its icon, by the hint line, the
// send button and the sidebar's send row of every canvas: its desktop entry is found and its icon
// drawn once per application, not once per canvas (a canvas that did both took 16-40 ms before its
// first frame).
#include "TestEnv.h"

#include "canvas/CommandSidebar.h"
#include "export/Destinations.h"
#include "export/SendButton.h"
#include "platform/AppLooks.h"
#include "platform/Preferences.h"
#include "platform/fake/FakeAppRegistry.h"

#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWidget>

namespace {
const RunningApp editor{7, 321, "Editor", "org.example.Editor"};
const RunningApp viewer{8, 654, "Viewer", "org.example.Viewer"};

// What one canvas does with the application in front as it comes up.
struct CanvasNaming
{
    SendButton button;
    CommandSidebar sidebar{QRect(0, 0, 228, 400)};
    QString hint;

    explicit CanvasNaming(const RunningApp &front)
    {
        button.previous = [front] { return std::optional<RunningApp>(front); };
        sidebar.previous = button.previous;
        hint = Destinations::actionTitle(front);
        button.refresh();
        sidebar.refreshSendRow();
    }
};

QColor middleOf(const QIcon &icon, int points, qreal ratio)
{
    const QImage image = icon.pixmap(QSize(points, points), ratio).toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// A window that keeps the icon it was given and draws it at each paint, as a canvas's buttons do.
class IconWindow : public QWidget
{
public:
    explicit IconWindow(QIcon icon) : m_icon(std::move(icon)) { resize(40, 40); }
    QColor painted; // the middle of the icon as last painted
    int paints = 0;
    const QIcon &icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).drawPixmap(0, 0, m_icon.pixmap(QSize(16, 16), 1.0));
        painted = middleOf(m_icon, 16, 1.0);
        ++paints;
    }

private:
    QIcon m_icon;
};
} // namespace

class TestFrontAppLooks : public QObject
{
    Q_OBJECT
    std::shared_ptr<FakeAppRegistry> apps;
    QTemporaryDir icons;

    // An application whose entry names an icon file of one colour.
    void addApp(const RunningApp &app, const QColor &color)
    {
        QImage picture(64, 64, QImage::Format_ARGB32);
        picture.fill(color);
        const QString path = icons.filePath(app.identifier + QStringLiteral(".png"));
        QVERIFY(picture.save(path));
        apps->add(app.identifier, app.name).icon = path;
    }

private slots:
    void init()
    {
        apps = std::make_shared<FakeAppRegistry>();
        AppRegistry::setShared(apps);
        addApp(editor, Qt::red);
        addApp(viewer, Qt::blue);
        Preferences::shared().remove("send.to");
    }

    void lookedUpOncePerApplicationNotPerCanvas_data()
    {
        QTest::addColumn<bool>("warmed");
        QTest::newRow("noted at the capture's start") << true;
        QTest::newRow("first asked for by a canvas") << false;
    }
    void lookedUpOncePerApplicationNotPerCanvas()
    {
        QFETCH(bool, warmed);
        const int lookups = AppLooks::registryLookups(), drawings = AppLooks::iconDrawings();
        if (warmed) {
            AppLooks::warm(editor.identifier);
            // Warmed at the capture's start, the icons are in by the time a canvas comes up.
            QTRY_COMPARE(middleOf(AppLooks::icon(editor.identifier, 16), 16, 1.0), QColor(Qt::red));
        }
        {
            CanvasNaming first(editor);
            QCOMPARE(first.hint, QStringLiteral("paste into Editor"));
            QCOMPARE(first.sidebar.sendRow()->title, QStringLiteral("Paste into Editor"));
            QCOMPARE(middleOf(first.button.icon(), 16, 1.0), QColor(Qt::red));
            QCOMPARE(middleOf(first.sidebar.sendRow()->icon, 22, 2.0), QColor(Qt::red));
        }
        const int drawnForOne = AppLooks::iconDrawings() - drawings;
        // Warmed, both sizes are drawn in one go; else each size the canvas shows once.
        QCOMPARE(drawnForOne, warmed ? 1 : 2);
        for (int canvas = 0; canvas < 3; ++canvas) {
            CanvasNaming later(editor);
            QCOMPARE(later.sidebar.sendRow()->title, QStringLiteral("Paste into Editor"));
            QCOMPARE(middleOf(later.button.icon(), 16, 2.0), QColor(Qt::red));
        }
        QCOMPARE(apps->finds.value(editor.identifier), 1);
        QCOMPARE(AppLooks::registryLookups() - lookups, 1);
        QCOMPARE(AppLooks::iconDrawings() - drawings, drawnForOne);

        // Another application in front is looked up once more, for itself.
        CanvasNaming other(viewer);
        QCOMPARE(middleOf(other.button.icon(), 16, 1.0), QColor(Qt::blue));
        CanvasNaming again(viewer);
        QCOMPARE(apps->finds.value(viewer.identifier), 1);
        QCOMPARE(AppLooks::registryLookups() - lookups, 2);
    }

    // A canvas that asks while the worker still draws the icon does not wait for it nor draw it
    // again: its window shows the icon once the worker is done, also when what is kept was
    // dropped meanwhile (the registry read its folders again).
    void askedWhileWarmingShowsTheIconWhenItLands_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("kept") << false;
        QTest::newRow("dropped meanwhile") << true;
    }
    void askedWhileWarmingShowsTheIconWhenItLands()
    {
        QFETCH(bool, dropped);
        AppLooks::forget();
        // Every icon worker is kept busy until the canvas has asked (the pool has more than one).
        QSemaphore held, holding;
        const int threads = AppLooks::workers()->maxThreadCount();
        for (int i = 0; i < threads; ++i)
            AppLooks::workers()->start([&held, &holding] {
                holding.release();
                held.acquire();
            });
        QVERIFY(holding.tryAcquire(threads, 10000));
        auto release = qScopeGuard([&held, threads] {
            held.release(threads);
            AppLooks::workers()->waitForDone();
        });
        AppLooks::warm(editor.identifier);
        const int drawings = AppLooks::iconDrawings();
        IconWindow window(AppLooks::icon(editor.identifier, 16));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.paints > 0);
        QCOMPARE(window.painted.alpha(), 0);
        const int paintsBefore = window.paints;
        if (dropped)
            AppLooks::forget();

        release.dismiss();
        held.release(threads);
        QTRY_COMPARE(window.painted, QColor(Qt::red));
        QVERIFY(window.paints > paintsBefore);
        const QPixmap sharp = window.icon().pixmap(QSize(16, 16), 2.0);
        QCOMPARE(sharp.size(), QSize(32, 32));
        QCOMPARE(sharp.toImage().pixelColor(16, 16), QColor(Qt::red));
        if (!dropped) {
            QCOMPARE(middleOf(AppLooks::icon(editor.identifier, 22), 22, 2.0), QColor(Qt::red));
            QCOMPARE(AppLooks::iconDrawings(), drawings);
        }
    }

    // An icon is drawn at its size in points at each scale, whatever the size of its file: a
    // file smaller than the pixels a scale needs is drawn larger, not marked for that scale as
    // it is (a 16-pixel file at 2 would show as an 8-point dot).
    void iconAtItsSizeWhateverTheFile_data()
    {
        QTest::addColumn<int>("filePixels");
        QTest::addColumn<int>("points");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("16 px file, 16 pt at 2") << 16 << 16 << 2.0;
        QTest::newRow("16 px file, 22 pt at 2") << 16 << 22 << 2.0;
        QTest::newRow("16 px file, 22 pt at 1") << 16 << 22 << 1.0;
        QTest::newRow("64 px file, 16 pt at 2") << 64 << 16 << 2.0;
    }
    void iconAtItsSizeWhateverTheFile()
    {
        QFETCH(int, filePixels);
        QFETCH(int, points);
        QFETCH(qreal, ratio);
        QImage picture(filePixels, filePixels, QImage::Format_ARGB32);
        picture.fill(Qt::magenta);
        const QString path = icons.filePath(QStringLiteral("small.png"));
        QVERIFY(picture.save(path));
        apps->apps.first().icon = path;
        AppLooks::forget();
        const QPixmap drawn = AppLooks::icon(editor.identifier, points).pixmap(QSize(points, points), ratio);
        QCOMPARE(drawn.deviceIndependentSize(), QSizeF(points, points));
        QCOMPARE(drawn.size(), QSize(qRound(points * ratio), qRound(points * ratio)));
        QCOMPARE(drawn.toImage().pixelColor(1, 1), QColor(Qt::magenta));
    }

    void aChangedRegistryIsLookedUpAgain()
    {
        CanvasNaming before(editor);
        QCOMPARE(before.hint, QStringLiteral("paste into Editor"));
        // The entry is renamed and its icon changes (an update of the application).
        apps->apps.first().name = QStringLiteral("Editor Pro");
        QImage green(64, 64, QImage::Format_ARGB32);
        green.fill(Qt::green);
        const QString path = icons.filePath(QStringLiteral("pro.png"));
        QVERIFY(green.save(path));
        apps->apps.first().icon = path;
        CanvasNaming after(editor);
        QCOMPARE(after.hint, QStringLiteral("paste into Editor Pro"));
        QCOMPARE(middleOf(after.button.icon(), 16, 1.0), QColor(Qt::green));
        // Uninstalled: nothing to paste into, the send row only copies.
        apps->apps.removeFirst();
        CanvasNaming gone(editor);
        QCOMPARE(gone.hint, QStringLiteral("copy only"));
        QCOMPARE(gone.sidebar.sendRow()->title, QStringLiteral("Copy to clipboard"));
        QVERIFY(gone.sidebar.sendRow()->icon.isNull());
    }
};

QUILLET_TEST_MAIN(TestFrontAppLooks)
#include "tst_frontapplooks.moc"
