// The pool's canvas windows open inside the screen's visible frame, and follow it: when a panel
// comes, a canvas window kept for the old frame goes and one for the new frame is made.
#include "capture/OverlayPool.h"
#include "capture/OverlayView.h"
#include "capture/OverlayWindow.h"
#include "platform/WindowFrame.h"
#include "platform/WorkArea.h"
#include "platform/fake/FakeWorkArea.h"

#include "TestEnv.h"

#include <QScreen>

class TestOverlayPool : public QObject
{
    Q_OBJECT

    static QList<QRect> keptFrames()
    {
        QList<QRect> frames;
        for (const OverlayWindow *w : OverlayPool::shared().keptCanvases())
            frames << w->frame();
        return frames;
    }

private slots:
    void cleanup()
    {
        OverlayPool::shared().clear();
        WorkArea::shared().setSource(nullptr);
    }

    void canvasWindowsFollowTheVisibleFrame()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        auto fake = std::make_unique<FakeWorkArea>();
        FakeWorkArea *panels = fake.get();
        WorkArea::shared().setSource(std::move(fake));
        const auto contentIn = [screen](const QRect &visible) {
            return OverlayView::canvasContent(QRectF(visible), WindowFrame::titleBarHeight(screen)).toRect();
        };

        OverlayPool::shared().warm();
        QCOMPARE(keptFrames(), QList<QRect>{contentIn(screen->geometry())});

        // A 200 pt panel along the bottom.
        const QRect visible = screen->geometry().adjusted(0, 0, 0, -200);
        panels->set(screen, visible);
        QCOMPARE(OverlayPool::canvasFrames(), QList<QRect>{contentIn(visible)});
        QTRY_COMPARE(keptFrames(), QList<QRect>{contentIn(visible)});
    }
};

QUILLET_TEST_MAIN(TestOverlayPool)
#include "tst_overlaypool.moc"
