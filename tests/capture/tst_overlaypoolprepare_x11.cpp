// The pool's overlays have their backing stores written once before any capture, a band of at
// most OverlayPool::prepareBandBytes in each turn of the event loop (at 3840 x 2160 the whole
// store is 33 MB the system makes on first touch, 100 ms and more in one turn), and a window
// taken out of the pool meanwhile is never written over.
#include "capture/OverlayPool.h"
#include "capture/OverlayWindow.h"

#include "TestEnv.h"

#include <QBackingStore>
#include <QImage>

#include <cmath>

namespace {
// The store's pixels (the raster backing store paints into an image).
QImage *storeImage(OverlayWindow *window)
{
    QBackingStore *store = window->backingStore();
    return store ? dynamic_cast<QImage *>(store->paintDevice()) : nullptr;
}

// The rows of the store whose pixels have all been written black by the preparation: opaque
// black (a new store's memory is zero, alpha included).
int preparedRows(const QImage &image)
{
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        if (std::all_of(line, line + image.width(), [](QRgb p) { return p == 0xff000000u; }))
            ++rows;
    }
    return rows;
}
} // namespace

class TestOverlayPoolPrepare : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { OverlayPool::shared().clear(); }

    void storeWrittenABandATurn()
    {
        OverlayPool &pool = OverlayPool::shared();
        pool.clear();
        pool.warm();
        const QList<OverlayWindow *> kept = pool.kept();
        QVERIFY(!kept.isEmpty());
        OverlayWindow *window = kept.first();
        QVERIFY(pool.preparing(window));
        QImage *image = storeImage(window);
        QVERIFY(image);
        // warm() itself writes nothing; each turn after writes one band.
        QCOMPARE(preparedRows(*image), 0);
        const qint64 rowBytes = image->bytesPerLine();
        const int bandRows = int(std::max<qint64>(1, OverlayPool::prepareBandBytes / rowBytes));
        QVERIFY2(image->height() > 2 * bandRows, "the screen is too small to need several bands");
        int turns = 0, before = 0;
        while (pool.preparing(window) && turns < 10000) {
            QCoreApplication::processEvents();
            ++turns;
            const int now = preparedRows(*image);
            QVERIFY2(now - before <= bandRows + 1,
                     qPrintable(QStringLiteral("turn %1 wrote %2 rows, more than a band of %3").arg(turns).arg(now - before).arg(bandRows)));
            before = now;
        }
        QVERIFY(!pool.preparing(window));
        QCOMPARE(preparedRows(*image), image->height());
        QVERIFY(turns >= int(std::ceil(double(image->height()) / (bandRows + 1))));
    }

    // A capture that takes a window whose store is still being written paints it itself: the
    // preparation stops for it, and the other screens' windows are prepared as before.
    void takenWindowIsLeftAlone()
    {
        OverlayPool &pool = OverlayPool::shared();
        pool.clear();
        pool.warm();
        const QList<OverlayWindow *> kept = pool.kept();
        QVERIFY(!kept.isEmpty());
        OverlayWindow *first = kept.first();
        QCoreApplication::processEvents(); // one band
        QVERIFY(pool.preparing(first));
        OverlayWindow *taken = pool.take(first->frame());
        QCOMPARE(taken, first);
        QVERIFY(!pool.preparing(taken));
        QImage *image = storeImage(taken);
        QVERIFY(image);
        image->fill(Qt::red); // what the capture painted
        QTRY_VERIFY(std::none_of(kept.cbegin(), kept.cend(), [&](OverlayWindow *w) { return pool.preparing(w); }));
        for (int y = 0; y < image->height(); y += 7)
            QCOMPARE(image->pixel(image->width() / 2, y), qRgb(255, 0, 0));
        for (OverlayWindow *w : kept.mid(1)) {
            QImage *other = storeImage(w);
            QVERIFY(other);
            QCOMPARE(preparedRows(*other), other->height());
        }
        delete taken;
    }
};

QUILLET_TEST_MAIN(TestOverlayPoolPrepare)
#include "tst_overlaypoolprepare_x11.moc"
