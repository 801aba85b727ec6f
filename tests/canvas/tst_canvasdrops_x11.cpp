// Pictures dragged onto the real application's canvas window by another program over XDND (a raw
// xcb drag source of the test's own). A picture dropped on the shot, the white area around it, the
// rail or the sidebar is taken and added as a page. A source that never answers the requests for
// its data holds nothing up: the drag is answered from its types alone, the window keeps answering
// the window manager's pings while the drop waits for the source, and the drop ends with a toast.
#include "CanvasApp.h"
#include "TestEnv.h"
#include "XdndSource.h"

#include "history/Recents.h"

#include <atomic>
#include <poll.h>
#include <thread>

using namespace CanvasApp;

namespace {
// Pings a window as the window manager does (_NET_WM_PING) and notes on the source's time line
// when each answer comes, and when a pop-up window (a toast) is mapped: on a connection and a
// thread of its own.
class PingWatch
{
public:
    explicit PingWatch(XdndSource &timeline) : m_timeline(timeline)
    {
        // Answers to pings go to the root window for its structure; pop-ups map among its children.
        const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_desktop.c, m_desktop.root, XCB_CW_EVENT_MASK, &events);
        xcb_flush(m_desktop.c);
        m_protocols = m_desktop.atom("WM_PROTOCOLS");
        m_ping = m_desktop.atom("_NET_WM_PING");
        m_thread = std::thread([this] { watch(); });
    }
    ~PingWatch()
    {
        m_stop = true;
        m_thread.join();
    }

    void ping(xcb_window_t window)
    {
        const uint32_t stamp = ++m_sent;
        m_timeline.note(QStringLiteral("ping %1").arg(stamp));
        sendClientMessage(m_desktop.c, window, m_protocols, {m_ping, stamp, window, 0, 0});
    }

private:
    void watch()
    {
        const int fd = xcb_get_file_descriptor(m_desktop.c);
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 20);
            while (xcb_generic_event_t *e = xcb_poll_for_event(m_desktop.c)) {
                const int kind = e->response_type & 0x7f;
                if (kind == XCB_CLIENT_MESSAGE) {
                    const auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
                    if (m->type == m_protocols && m->data.data32[0] == m_ping)
                        m_timeline.note(QStringLiteral("pong %1").arg(m->data.data32[1]));
                } else if (kind == XCB_MAP_NOTIFY) {
                    if (reinterpret_cast<xcb_map_notify_event_t *>(e)->override_redirect)
                        m_timeline.note(QStringLiteral("pop-up"));
                }
                std::free(e);
            }
        }
    }

    XdndSource &m_timeline;
    Desktop m_desktop;
    xcb_atom_t m_protocols = 0, m_ping = 0;
    std::atomic<uint32_t> m_sent{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// What a file manager offers for a picture file: its URL and the picture itself.
QList<std::pair<QByteArray, QByteArray>> pictureOffer(const QString &path)
{
    QFile file(path);
    const QByteArray png = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    return {{"text/uri-list", QUrl::fromLocalFile(path).toEncoded() + "\r\n"}, {"image/png", png}};
}

int pagesAdded()
{
    return logCount("app.log", "picture(s) added as pages");
}
} // namespace

class TestCanvasDropsX11 : public QObject
{
    Q_OBJECT

    Session session;
    QString picture;

    // The canvas window, and a point of each part of it (screen coordinates) by name.
    struct Canvas {
        xcb_window_t window = 0;
        QRect shot;
        QHash<QString, QPoint> parts;
    };

    Canvas openCanvas()
    {
        XTestInput input;
        Desktop desktop;
        Canvas out;
        out.window = session.openCanvas(input, desktop);
        if (!out.window)
            return out;
        out.shot = session.settledShot(desktop, out.window);
        const QRect w = desktop.geometry(out.window);
        out.parts.insert(QStringLiteral("shot"), out.shot.center());
        // Below the shot, above the toolbar at the bottom of the window.
        out.parts.insert(QStringLiteral("white area"), QPoint(out.shot.center().x(), (out.shot.bottom() + w.bottom() - 120) / 2));
        // The rail takes the left 184 pt, the sidebar the right 228 pt.
        out.parts.insert(QStringLiteral("rail"), QPoint(w.left() + 92, w.top() + 200));
        out.parts.insert(QStringLiteral("sidebar"), QPoint(w.right() - 114, w.top() + 200));
        return out;
    }

    void closeCanvas() { QVERIFY(session.recover()); }

private slots:
    void initTestCase()
    {
        // An earlier capture in the history: the canvas shows its rail.
        const QImage shot = chosenPattern(QRect(0, 0, 520, 400));
        const Markup markup = Markup::single(QRectF(QPointF(), QSizeF(shot.size())), QSizeF(shot.size()), 1);
        const std::optional<QString> saved =
            Recents::save(markup, {{markup.shots.first().id, ShotImage{shot, 1}}}, shot, std::nullopt, std::nullopt,
                          std::nullopt, QDateTime::currentDateTime().addSecs(-600), true);
        QVERIFY(saved);
        picture = TestEnv::home() + QStringLiteral("/dropped.png");
        QImage dropped(320, 200, QImage::Format_RGB32);
        dropped.fill(qRgb(200, 60, 40));
        QVERIFY(dropped.save(picture, "PNG"));
        QVERIFY(session.start());
    }

    void init()
    {
        QVERIFY(session.recover());
    }

    void droppedAnywhere_data()
    {
        QTest::addColumn<QString>("part");
        for (const char *part : {"shot", "white area", "rail", "sidebar"})
            QTest::newRow(part) << QString::fromLatin1(part);
    }

    // A picture dropped on any part of the canvas window is taken and becomes a page.
    void droppedAnywhere()
    {
        QFETCH(QString, part);
        const Canvas canvas = openCanvas();
        QVERIFY(canvas.window);
        const int added = pagesAdded();
        XdndSource source(pictureOffer(picture), XdndSource::Answers::yes);
        QVERIFY(source.isValid());
        const QPoint at = canvas.parts.value(part);
        QCOMPARE(source.moveTo(canvas.window, at - QPoint(10, 10)), std::optional<bool>(true));
        QCOMPARE(source.moveTo(canvas.window, at), std::optional<bool>(true));
        source.drop();
        QVERIFY2(source.waitFinished(10000) == std::optional<bool>(true),
                 qPrintable(source.events().join(QStringLiteral(", "))));
        QTRY_COMPARE_WITH_TIMEOUT(pagesAdded(), added + 1, 10000);
        closeCanvas();
    }

    // A source that never answers: the drag is answered from its types (no data is asked for
    // before the drop), the window answers pings all the while the drop waits for the source, and
    // the drop ends with the source told and a toast.
    void silentSource()
    {
        const Canvas canvas = openCanvas();
        QVERIFY(canvas.window);
        const int added = pagesAdded();
        XdndSource source(pictureOffer(picture), XdndSource::Answers::never);
        QVERIFY(source.isValid());
        PingWatch watch(source);
        const QPoint at = canvas.parts.value(QStringLiteral("rail"));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(source.moveTo(canvas.window, at + QPoint(0, 10 * i)), std::optional<bool>(true));
            QCOMPARE(source.requests(), 0);
        }
        source.drop();
        QTRY_VERIFY_WITH_TIMEOUT(source.requests() > 0, 10000);
        // The application waits for the source now; it answers the window manager meanwhile.
        watch.ping(canvas.window);
        QTRY_VERIFY2_WITH_TIMEOUT(source.events().contains(QStringLiteral("pong 1")),
                                  qPrintable(source.events().join(QStringLiteral(", "))), 10000);
        QCOMPARE(source.waitFinished(20000), std::optional<bool>(false));
        const QList<QString> events = source.events();
        QVERIFY2(events.indexOf(QStringLiteral("pong 1")) < events.indexOf(QStringLiteral("finished")),
                 qPrintable(events.join(QStringLiteral(", "))));
        QTRY_VERIFY_WITH_TIMEOUT(logCount("app.log", "a drop came from did not answer") == 1, 10000);
        // The toast that says so comes after the source was let go.
        QTRY_VERIFY_WITH_TIMEOUT(source.events().lastIndexOf(QStringLiteral("pop-up"))
                                     > source.events().indexOf(QStringLiteral("finished")),
                                 5000);
        QCOMPARE(pagesAdded(), added);
        closeCanvas();
    }

    // A source that answers every request for its data with a refusal (its data has gone): the
    // drop ends at once, the source told, and the user is told the picture cannot be read, not
    // that the source does not answer.
    void refusingSource()
    {
        const Canvas canvas = openCanvas();
        QVERIFY(canvas.window);
        const int added = pagesAdded();
        const int silent = logCount("app.log", "a drop came from did not answer");
        XdndSource source(pictureOffer(picture), XdndSource::Answers::refuses);
        QVERIFY(source.isValid());
        PingWatch watch(source);
        const QPoint at = canvas.parts.value(QStringLiteral("shot"));
        QCOMPARE(source.moveTo(canvas.window, at), std::optional<bool>(true));
        source.drop();
        QCOMPARE(source.waitFinished(20000), std::optional<bool>(false));
        QTRY_VERIFY2_WITH_TIMEOUT(source.events().lastIndexOf(QStringLiteral("pop-up"))
                                      > source.events().indexOf(QStringLiteral("finished")),
                                  qPrintable(source.events().join(QStringLiteral(", "))), 5000);
        QCOMPARE(logCount("app.log", "a drop came from did not answer"), silent);
        QCOMPARE(pagesAdded(), added);
        closeCanvas();
    }
};

QUILLET_TEST_MAIN(TestCanvasDropsX11)
#include "tst_canvasdrops_x11.moc"
