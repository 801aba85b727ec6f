// The chosen area turns into the canvas window with the canvas already built in it: the window is
// shown (and comes to the front) only once the canvas exists, while until then the overlay still
// shows the frozen screen. Shown first, the window stood blank until the canvas was made, which
// on a loaded machine took up to a second and more. Both ways a canvas window comes about are
// covered: the overlay's own window turned in place, and the canvas window the pool keeps.
#include "SessionFixture.h"
#include "TestEnv.h"

#include "capture/OverlayCanvas.h"
#include "capture/OverlayPool.h"
#include "capture/OverlayView.h"
#include "capture/OverlayWindow.h"

#include <QApplication>

namespace {
// A canvas that does nothing: what matters here is when it is made.
class NullCanvas : public OverlayCanvas
{
public:
    QWidget *documentWidget() const override { return nullptr; }
    bool keyDown(QKeyEvent *) override { return false; }
    bool keyEquivalent(QKeyEvent *) override { return false; }
    void layout() override {}
    bool sidebarHidden() const override { return false; }
    void updateHint() override {}
    void updateChrome() override {}
    void reveal() override { *steps << QStringLiteral("revealed"); }
    void firstFrameShown() override {}
    void openNoteForNewShot() override { *steps << QStringLiteral("note"); }
    void setEditingPlaceholder(const QString &) override {}
    void addPictures(const QList<Importer::Picture> &, bool) override {}
    bool takesTextAt(QPointF) const override { return false; }
    void dropText(QPointF, const QString &) override {}
    std::optional<QCursor> cursorOver(QWidget *) const override { return std::nullopt; }
    QStringList *steps = nullptr;
};

QList<OverlayWindow *> overlayWindows()
{
    QList<OverlayWindow *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *o = qobject_cast<OverlayWindow *>(w))
            out << o;
    return out;
}
} // namespace

class TestCanvasOpening : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        CaptureSession::resetForTesting();
        OverlayCanvas::make = {};
        OverlayPool::shared().clear();
        OverlayPool::shared().enabled = true;
    }

    void canvasIsBuiltBeforeItsWindowShows_data()
    {
        QTest::addColumn<bool>("pooled");
        QTest::addColumn<bool>("standingBy");
        QTest::newRow("the overlay's window turned in place") << false << false;
        QTest::newRow("the pool's canvas window, standing by") << true << true;
        // Released before the canvas window was mapped beneath the overlay.
        QTest::newRow("the pool's canvas window, hidden") << true << false;
    }
    void canvasIsBuiltBeforeItsWindowShows()
    {
        QFETCH(bool, pooled);
        QFETCH(bool, standingBy);
        OverlayPool &pool = OverlayPool::shared();
        pool.clear();
        pool.enabled = pooled;
        if (pooled)
            pool.warm();
        QStringList steps;
        auto *session = new CaptureSession(SessionFixture::screenFrames(), std::nullopt, OverlayViewHost::Mode::Canvas);
        CaptureSession::setCurrentSession(session);
        session->show();
        if (standingBy) {
            pool.standBy();
            QVERIFY(!pool.keptCanvases().isEmpty());
            QVERIFY(pool.keptCanvases().first()->isVisible()); // mapped beneath the overlay
        }
        OverlayView *view = session->views().first();
        OverlayWindow *overlay = session->windows().first();
        QObject listening; // the windows outlive the test: the connections do not
        for (OverlayWindow *w : overlayWindows())
            connect(w, &OverlayWindow::becameCanvas, &listening, [&steps] { steps << QStringLiteral("window shown"); });
        OverlayCanvas::make = [&](OverlayView &host, const ShotImages &, const Markup &markup, const QRectF &shot) {
            // The canvas is made at its window's size, in a shown window, with the frozen screen
            // still up.
            steps << QStringLiteral("made, overlay %1").arg(overlay->isVisible() && !overlay->isTitled() ? "up" : "gone");
            if (!host.isVisible())
                steps << QStringLiteral("made in a hidden window");
            const QRect content = OverlayPool::canvasFrames().first();
            if (host.size() != content.size())
                steps << QStringLiteral("made at %1x%2").arg(host.width()).arg(host.height());
            if (markup.shots.size() != 1 || shot.isEmpty())
                steps << QStringLiteral("no shot");
            auto canvas = std::make_unique<NullCanvas>();
            canvas->steps = &steps;
            return canvas;
        };
        view->finish(QRectF(100, 80, 240, 160));
        QVERIFY(view->canvas());
        QCOMPARE(steps, (QStringList{"made, overlay up", "revealed", "note", "window shown"}));
        auto *canvasWindow = qobject_cast<OverlayWindow *>(view->window());
        QVERIFY(canvasWindow && canvasWindow->isTitled() && canvasWindow->isVisible());
        QCOMPARE(canvasWindow->geometry(), OverlayPool::canvasFrames().first());
        QCOMPARE(view->size(), canvasWindow->size());
        if (pooled)
            QVERIFY(!overlay->isVisible()); // the overlay went back to the pool
    }
};

QUILLET_TEST_MAIN(TestCanvasOpening)
#include "tst_canvasopening.moc"
