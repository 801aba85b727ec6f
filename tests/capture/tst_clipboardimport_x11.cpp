// Reading the desktop's clipboard as a paste does: from another program (a Qt program of the
// test's own, which sends large data in INCR pieces), from this process's own offer, and from an
// owner that never answers. The pictures come decoded and within the pixel budget, the text as it
// was offered, and a silent owner is reported as such while the main thread goes on.
#include "capture/ClipboardImport.h"
#include "capture/ClipboardPicture.h"

#include "AppUnderTest.h"
#include "BombPng.h"
#include "TestEnv.h"

#include <QClipboard>
#include <QDir>
#include <QProcess>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstring>

namespace {
// Another program offering a file's bytes as one type on the clipboard, until it ends.
std::unique_ptr<QProcess> offer(const QByteArray &bytes, const QString &type)
{
    const QString path = QDir(TestEnv::home()).filePath(QStringLiteral("offered"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return nullptr;
    f.close();
    auto p = std::make_unique<QProcess>();
    p->start(AppUnderTest::binDir() + QStringLiteral("/capture_helper_clipboardowner"), {path, type});
    if (!p->waitForStarted() || !p->waitForReadyRead(10000))
        return nullptr;
    return p;
}

ClipboardImport::Result read(ClipboardImport::Want want)
{
    std::optional<ClipboardImport::Result> got;
    QObject context;
    ClipboardImport::readClipboard(want, &context, [&](const ClipboardImport::Result &r) { got = r; });
    // Pictures are decoded on lowered workers, which a busy machine gives little time.
    if (!QTest::qWaitFor([&] { return got.has_value(); }, 200000))
        return {};
    return *got;
}
} // namespace

class TestClipboardImportX11 : public QObject
{
    Q_OBJECT

private slots:
    // 144 megapixels in a 445 KB PNG, from another program: it comes in pieces, is decoded off
    // the main thread and holds its pixels in the budget; a second while it is held is refused.
    void pictureFromAnotherProgram()
    {
        auto owner = offer(BombPng::make(12000), QStringLiteral("image/png"));
        QVERIFY(owner);
        QVERIFY(!QGuiApplication::clipboard()->ownsClipboard());
        ClipboardImport::Result first = read(ClipboardImport::Want::picturesOrText);
        QVERIFY(!first.noAnswer);
        QCOMPARE(first.loaded.pictures.size(), 1);
        QCOMPARE(first.loaded.pictures.first().image.size(), QSize(12000, 12000));
        QCOMPARE(Importer::budgetInUse(), 576000000); // its 144 megapixels, 4 bytes each
        const ClipboardImport::Result second = read(ClipboardImport::Want::picture);
        QVERIFY(second.loaded.pictures.isEmpty());
        QCOMPARE(second.loaded.refused, QStringList{ClipboardImport::pastedLabel()});
        first = {};
        QCOMPARE(Importer::budgetInUse(), 0);
        owner->kill();
        owner->waitForFinished();
    }

    void textFromAnotherProgram()
    {
        const QString words = QStringLiteral("Zürich, 2 × 3 — ok");
        auto owner = offer(words.toUtf8(), QStringLiteral("text/plain;charset=utf-8"));
        QVERIFY(owner);
        const ClipboardImport::Result r = read(ClipboardImport::Want::picturesOrText);
        QVERIFY(r.loaded.pictures.isEmpty());
        QCOMPARE(r.text, std::optional<QString>(words));
        owner->kill();
        owner->waitForFinished();
    }

    // What this process put on the clipboard itself is read from its own offer.
    void ourOwnPicture()
    {
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(qRgb(10, 200, 90));
        QVERIFY(ClipboardPicture::put(picture, 2));
        QVERIFY(QGuiApplication::clipboard()->ownsClipboard());
        const ClipboardImport::Result r = read(ClipboardImport::Want::picture);
        QCOMPARE(r.loaded.pictures.size(), 1);
        QCOMPARE(r.loaded.pictures.first().image.size(), QSize(300, 200));
        QCOMPARE(r.loaded.pictures.first().pixelScale, 2.0);
        QCOMPARE(r.loaded.pictures.first().image.pixelColor(150, 100), QColor(10, 200, 90));
    }

    // An owner that never answers: the read says so at its deadline, and the main thread has gone
    // on meanwhile.
    void silentOwner()
    {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        auto *a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 9, "CLIPBOARD"), nullptr);
        xcb_set_selection_owner(c, window, a->atom, XCB_CURRENT_TIME);
        std::free(a);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        QTRY_VERIFY(!QGuiApplication::clipboard()->ownsClipboard());

        int ticks = 0;
        QTimer ticking;
        connect(&ticking, &QTimer::timeout, [&] { ++ticks; });
        ticking.start(100);
        const ClipboardImport::Result r = read(ClipboardImport::Want::picturesOrText);
        QVERIFY(r.noAnswer);
        QVERIFY(r.loaded.pictures.isEmpty());
        QVERIFY(!r.text);
        // The deadline is seconds long; the main thread turned all along.
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        xcb_disconnect(c);
    }
};

QUILLET_TEST_MAIN(TestClipboardImportX11)
#include "tst_clipboardimport_x11.moc"
