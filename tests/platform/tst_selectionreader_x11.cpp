// Reading the clipboard of another program over X: the owners here are raw xcb clients of the
// test's own, each on its connection and thread: one that answers, one that sends its data in
// INCR pieces, one that refuses, and one that never answers at all. The reader gets the data, or
// says why not, and gives up on the silent one at its deadline without being held beyond it.
#include "TestEnv.h"

#include "platform/SelectionReader.h"

#include <xcb/xcb.h>

#include <atomic>
#include <cstring>
#include <poll.h>
#include <thread>

namespace {
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    auto *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// A program owning CLIPBOARD. silent: never reads its events; refusing: answers every request
// with no property; else it offers "image/png" and "UTF8_STRING" with the given bytes, in INCR
// pieces of `piece` bytes when the data is longer.
class Owner
{
public:
    enum class Kind { answering, silent, refusing };

    Owner(Kind kind, QByteArray bytes = {}, int piece = 0) : m_kind(kind), m_bytes(std::move(bytes)), m_piece(piece)
    {
        m_c = xcb_connect(nullptr, nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        m_clipboard = atom(m_c, "CLIPBOARD");
        m_targets = atom(m_c, "TARGETS");
        m_png = atom(m_c, "image/png");
        m_text = atom(m_c, "UTF8_STRING");
        m_incr = atom(m_c, "INCR");
        xcb_set_selection_owner(m_c, m_window, m_clipboard, XCB_CURRENT_TIME);
        auto *owner = xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, m_clipboard), nullptr);
        m_valid = owner && owner->owner == m_window;
        std::free(owner);
        if (m_kind != Kind::silent)
            m_thread = std::thread([this] { serve(); });
    }
    ~Owner()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        xcb_disconnect(m_c);
    }
    bool isValid() const { return m_valid; }
    int requests() const { return m_requests; }
    // A silent owner's requests, waiting unread in its queue.
    int queuedRequests()
    {
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); // a round trip
        int n = 0;
        while (xcb_generic_event_t *e = xcb_poll_for_event(m_c)) {
            n += (e->response_type & 0x7f) == XCB_SELECTION_REQUEST;
            std::free(e);
        }
        return n;
    }

private:
    void serve()
    {
        const int fd = xcb_get_file_descriptor(m_c);
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 20);
            while (xcb_generic_event_t *e = xcb_poll_for_event(m_c)) {
                const int type = e->response_type & 0x7f;
                if (type == XCB_SELECTION_REQUEST)
                    answer(*reinterpret_cast<xcb_selection_request_event_t *>(e));
                else if (type == XCB_PROPERTY_NOTIFY)
                    nextPiece(*reinterpret_cast<xcb_property_notify_event_t *>(e));
                std::free(e);
            }
        }
    }

    void notify(const xcb_selection_request_event_t &r, xcb_atom_t property)
    {
        xcb_selection_notify_event_t n{};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = r.time;
        n.requestor = r.requestor;
        n.selection = r.selection;
        n.target = r.target;
        n.property = property;
        xcb_send_event(m_c, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&n));
        xcb_flush(m_c);
    }

    void answer(const xcb_selection_request_event_t &r)
    {
        ++m_requests;
        if (m_kind == Kind::refusing) {
            notify(r, XCB_ATOM_NONE);
            return;
        }
        if (r.target == m_targets) {
            const xcb_atom_t offered[] = {m_targets, m_png, m_text};
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, r.requestor, r.property, XCB_ATOM_ATOM, 32, 3, offered);
        } else if (r.target == m_png || r.target == m_text) {
            if (m_piece > 0 && m_bytes.size() > m_piece) {
                // INCR: the size first; each piece once the requestor has deleted the last.
                const uint32_t size = uint32_t(m_bytes.size());
                const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(m_c, r.requestor, XCB_CW_EVENT_MASK, &events);
                xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, r.requestor, r.property, m_incr, 32, 1, &size);
                m_sending = {r.requestor, r.property, r.target, 0};
            } else {
                xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, r.requestor, r.property, r.target, 8,
                                    uint32_t(m_bytes.size()), m_bytes.constData());
            }
        } else {
            notify(r, XCB_ATOM_NONE);
            return;
        }
        notify(r, r.property);
    }

    void nextPiece(const xcb_property_notify_event_t &e)
    {
        if (!m_sending.window || e.window != m_sending.window || e.atom != m_sending.property
            || e.state != XCB_PROPERTY_DELETE)
            return;
        const qsizetype at = m_sending.sent;
        const qsizetype n = std::min<qsizetype>(m_piece, m_bytes.size() - at);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_sending.window, m_sending.property, m_sending.type, 8,
                            uint32_t(n), m_bytes.constData() + at);
        xcb_flush(m_c);
        m_sending.sent += n;
        if (n == 0)
            m_sending = {};
    }

    struct Sending {
        xcb_window_t window = 0;
        xcb_atom_t property = 0;
        xcb_atom_t type = 0;
        qsizetype sent = 0;
    };

    Kind m_kind;
    QByteArray m_bytes;
    int m_piece;
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = 0, m_targets = 0, m_png = 0, m_text = 0, m_incr = 0;
    bool m_valid = false;
    Sending m_sending;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};

QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7919) >> 3);
    return bytes;
}
} // namespace

class TestSelectionReaderX11 : public QObject
{
    Q_OBJECT

private slots:
    void answers_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("piece");
        QTest::newRow("small, whole") << 3000 << 0;
        QTest::newRow("2 MB in INCR pieces of 64 KB") << 2 * 1024 * 1024 << 64 * 1024;
        QTest::newRow("INCR of an exact number of pieces") << 4 * 4096 << 4096;
    }
    void answers()
    {
        QFETCH(int, size);
        QFETCH(int, piece);
        const QByteArray bytes = pattern(size);
        Owner owner(Owner::Kind::answering, bytes, piece);
        QVERIFY(owner.isValid());
        SelectionReader reader(SelectionReader::Selection::clipboard, std::chrono::seconds(20));
        QCOMPARE(reader.types(), std::optional<QStringList>(QStringList{"image/png", "UTF8_STRING"}));
        const std::optional<QByteArray> got = reader.data(QStringLiteral("image/png"), 64 * 1024 * 1024);
        QCOMPARE(reader.outcome(), SelectionReader::Outcome::ok);
        QVERIFY(got);
        QCOMPARE(got->size(), bytes.size());
        QVERIFY(*got == bytes);
        // The list was asked once and kept; the type once.
        QCOMPARE(reader.types()->size(), 2);
        QCOMPARE(owner.requests(), 2);
    }

    void tooLargeIsNotGathered()
    {
        Owner owner(Owner::Kind::answering, pattern(1024 * 1024), 64 * 1024);
        SelectionReader reader(SelectionReader::Selection::clipboard, std::chrono::seconds(20));
        QVERIFY(!reader.data(QStringLiteral("image/png"), 100 * 1024));
        QCOMPARE(reader.outcome(), SelectionReader::Outcome::tooLarge);
    }

    void refusedAndEmpty()
    {
        {
            Owner owner(Owner::Kind::refusing);
            SelectionReader reader(SelectionReader::Selection::clipboard, std::chrono::seconds(20));
            QVERIFY(!reader.types());
            QCOMPARE(reader.outcome(), SelectionReader::Outcome::refused);
            QVERIFY(!reader.givenUp());
        }
        // The owner has gone with its connection: nobody owns the clipboard.
        SelectionReader reader(SelectionReader::Selection::clipboard, std::chrono::seconds(20));
        QVERIFY(!reader.data(QStringLiteral("image/png"), 1024));
        QCOMPARE(reader.outcome(), SelectionReader::Outcome::empty);
    }

    // An owner that never answers: the first question waits out the deadline, and the reader
    // asks nothing more after that.
    void silentOwnerIsGivenUp()
    {
        Owner owner(Owner::Kind::silent);
        QVERIFY(owner.isValid());
        SelectionReader reader(SelectionReader::Selection::clipboard, std::chrono::milliseconds(1500));
        QVERIFY(!reader.types());
        QCOMPARE(reader.outcome(), SelectionReader::Outcome::noAnswer);
        QVERIFY(reader.givenUp());
        QVERIFY(!reader.data(QStringLiteral("image/png"), 1024));
        QVERIFY(!reader.data(QStringLiteral("UTF8_STRING"), 1024));
        QCOMPARE(reader.outcome(), SelectionReader::Outcome::noAnswer);
        // Asked once, for its list of types; nothing after it let that pass.
        QCOMPARE(owner.queuedRequests(), 1);
    }

    // A read waiting for a silent owner ends when every read is cancelled (at quit). Cancelling
    // lasts for the process: this case comes last.
    void cancelEndsAWaitingRead()
    {
        Owner owner(Owner::Kind::silent);
        std::atomic<int> outcome{-1};
        std::thread reading([&] {
            SelectionReader reader(SelectionReader::Selection::clipboard, std::chrono::minutes(10));
            reader.types();
            outcome = int(reader.outcome());
        });
        QTest::qWait(300);
        QCOMPARE(outcome.load(), -1);
        SelectionReader::cancelAll();
        reading.join();
        QCOMPARE(outcome.load(), int(SelectionReader::Outcome::cancelled));
        SelectionReader later(SelectionReader::Selection::clipboard, std::chrono::seconds(1));
        QCOMPARE(later.outcome(), SelectionReader::Outcome::cancelled);
    }
};

QUILLET_TEST_MAIN_CORE(TestSelectionReaderX11)
#include "tst_selectionreader_x11.moc"
