// The pool's overlays have their backing stores written once before any capture, a band of at
// most OverlayPool::prepareBandBytes in each turn of the event loop (at 3840 x 2160 the whole
// store is 33 MB the system makes on first touch, 100 ms and more in one turn), and a window
// taken out of the pool meanwhile is never written over. Once written, an overlay is mapped once
// where no screen shows it, so that the first capture does not pay for a first mapping.
#include "capture/OverlayPool.h"
#include "capture/OverlayWindow.h"

#include "TestEnv.h"

#include <QBackingStore>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <xcb/xcb.h>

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
// What a second client hears of the root window's children: where each one stood whenever it was
// mapped, and where it stands now.
class RootWatch
{
public:
    RootWatch()
    {
        m_conn = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_conn))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    }
    ~RootWatch() { xcb_disconnect(m_conn); }
    bool isValid() const { return m_root != 0; }

    void read()
    {
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
        while (xcb_generic_event_t *e = xcb_poll_for_event(m_conn)) {
            switch (e->response_type & 0x7f) {
            case XCB_CREATE_NOTIFY: {
                const auto *c = reinterpret_cast<xcb_create_notify_event_t *>(e);
                m_rects[c->window] = QRect(c->x, c->y, c->width, c->height);
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                const auto *c = reinterpret_cast<xcb_configure_notify_event_t *>(e);
                m_rects[c->window] = QRect(c->x, c->y, c->width, c->height);
                break;
            }
            case XCB_MAP_NOTIFY:
                m_mappedAt[reinterpret_cast<xcb_map_notify_event_t *>(e)->window] << m_rects.value(
                    reinterpret_cast<xcb_map_notify_event_t *>(e)->window);
                break;
            case XCB_UNMAP_NOTIFY:
                m_unmapped << reinterpret_cast<xcb_unmap_notify_event_t *>(e)->window;
                break;
            }
            std::free(e);
        }
    }
    QList<QRect> mappedAt(xcb_window_t w) const { return m_mappedAt.value(w); }
    bool unmapped(xcb_window_t w) const { return m_unmapped.contains(w); }
    QRect rect(xcb_window_t w) const { return m_rects.value(w); }
    QRect screen() const
    {
        const xcb_screen_t *s = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        return QRect(0, 0, s->width_in_pixels, s->height_in_pixels);
    }

private:
    xcb_connection_t *m_conn = nullptr;
    xcb_window_t m_root = 0;
    QHash<xcb_window_t, QRect> m_rects;
    QHash<xcb_window_t, QList<QRect>> m_mappedAt;
    QList<xcb_window_t> m_unmapped;
};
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

    // Once its store is written, each kept overlay has been mapped once, wholly off the screen,
    // and taken down again; it waits hidden at its own frame for the first capture.
    void mappedOnceOutOfSight()
    {
        RootWatch watch;
        QVERIFY(watch.isValid());
        OverlayPool &pool = OverlayPool::shared();
        pool.clear();
        pool.warm();
        const QList<OverlayWindow *> kept = pool.kept();
        QVERIFY(!kept.isEmpty());
        QTRY_VERIFY(std::none_of(kept.cbegin(), kept.cend(), [&](OverlayWindow *w) { return pool.preparing(w); }));
        watch.read();
        for (OverlayWindow *w : kept) {
            const auto id = xcb_window_t(w->winId());
            const QList<QRect> mapped = watch.mappedAt(id);
            QCOMPARE(mapped.size(), 1);
            QVERIFY2(!mapped.first().intersects(watch.screen()),
                     qPrintable(QStringLiteral("mapped at %1,%2 %3x%4").arg(mapped.first().x()).arg(mapped.first().y())
                                    .arg(mapped.first().width()).arg(mapped.first().height())));
            QVERIFY(watch.unmapped(id));
            QVERIFY(!w->isVisible());
            QCOMPARE(w->geometry(), w->frame());
            QCOMPARE(watch.rect(id).topLeft(), (QPointF(w->frame().topLeft()) * w->devicePixelRatioF()).toPoint());
        }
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
