// Opening several decompression bombs at once: small files that each decode to a picture within
// the single-picture limits, but together would fill the memory. The first that fit in the
// budget open, the rest are refused by name, and the main thread keeps running meanwhile.
#include "capture/CaptureSession.h"
#include "capture/ClipboardImport.h"
#include "capture/ClipboardPicture.h"
#include "capture/Importer.h"
#include "platform/MemoryPasteboard.h"

#include "BenchApp.h"
#include "BombPng.h"
#include "MainThreadShare.h"
#include "SessionFixture.h"
#include "TestEnv.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

namespace {
QUrl write(const QString &name, const QByteArray &data)
{
    const QString path = QDir(TestEnv::home()).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
    return QUrl::fromLocalFile(path);
}

} // namespace

class TestImportBudget : public QObject
{
    Q_OBJECT

private slots:
    // Pictures of 16 bits a channel decode to twice or more the bytes of the picture kept (8 bytes
    // a pixel for RGBA, 2 for grey beside the 4 of the copy in colour): the budget counts those
    // bytes. The RGBA one of 12,000 x 12,000 pixels (1.15 GB decoded) is refused before it is
    // decoded, by name; the grey one (864 MB at most) opens, and the process stays under 1.25 GB
    // meanwhile. First, while no other test has filled the memory.
    void sixteenBitPictures_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<qint64>("peakBoundMegabytes");
        QTest::newRow("RGBA at 16 bits") << 4 << false << qint64(400);
        QTest::newRow("grey at 16 bits") << 1 << true << qint64(1250);
    }
    void sixteenBitPictures()
    {
        QFETCH(int, channels);
        QFETCH(bool, opens);
        QFETCH(qint64, peakBoundMegabytes);
        const QByteArray png = BombPng::makeSixteenBit(12000, channels);
        QVERIFY(png.size() < 4 * 1024 * 1024);
        const QUrl url = write("deep.png", png);
        // The peak is counted from here.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        QVERIFY(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1);
        clear.close();
        std::optional<Importer::Loaded> loaded;
        QObject context;
        Importer::loadLater({url}, &context, [&](const Importer::Loaded &l) { loaded = l; });
        QTRY_VERIFY_WITH_TIMEOUT(loaded.has_value(), 120000);
        const qint64 peak = BenchApp::peakMegabytes();
        qDebug("peak %lld MB", peak);
        QVERIFY2(peak > 0 && peak < peakBoundMegabytes, qPrintable(QStringLiteral("%1 MB at the peak").arg(peak)));
        if (opens) {
            QCOMPARE(loaded->pictures.size(), 1);
            const QImage &image = loaded->pictures.first().image;
            QCOMPARE(image.size(), QSize(12000, 12000));
            QCOMPARE(image.format(), QImage::Format_RGB32);
            QCOMPARE(QColor(image.pixel(11999, 11999)).red(), 0x40);
            QCOMPARE(Importer::budgetInUse(), 576000000);
        } else {
            QVERIFY(loaded->pictures.isEmpty());
            QCOMPARE(loaded->refused, QStringList{"deep.png"});
            QCOMPARE(loaded->failed, 0);
            QCOMPARE(Importer::budgetInUse(), 0);
        }
        loaded.reset();
        QCOMPARE(Importer::budgetInUse(), 0);
    }

    void fourBombsAtOnce()
    {
        const QByteArray png = BombPng::make(12000);
        QVERIFY(png.size() < 1024 * 1024);
        const QList<QUrl> urls = {write("b1.png", png), write("b2.png", png), write("b3.png", png), write("b4.png", png)};

        std::optional<Importer::Loaded> loaded;
        QObject context;
        const MainThreadShare share;
        Importer::loadLater(urls, &context, [&](const Importer::Loaded &l) { loaded = l; });
        QTRY_VERIFY_WITH_TIMEOUT(loaded.has_value(), 60000);
        const double mainMs = share.threadMs(), allMs = share.processMs();

        // 144 megapixels each (576 MB decoded): one fits in the budget; the others are refused
        // before they are decoded.
        QCOMPARE(loaded->pictures.size(), 1);
        QCOMPARE(loaded->pictures.first().image.size(), QSize(12000, 12000));
        QCOMPARE(loaded->refused, (QStringList{"b2.png", "b3.png", "b4.png"}));
        QCOMPARE(loaded->failed, 0);
        QCOMPARE(Importer::refusedMessage(loaded->refused),
                 QStringLiteral("Not opened, too many pixels at once: b2.png, b3.png, b4.png"));
        // Decoding 144 megapixels is nearly all of the work; on the main thread it would be most
        // of that thread's time.
        qDebug("processor time: main thread %.0f ms of %.0f ms", mainMs, allMs);
        QVERIFY2(mainMs < allMs / 3, qPrintable(QStringLiteral("the main thread took %1 ms of %2 ms").arg(mainMs).arg(allMs)));
        const qint64 peak = BenchApp::peakMegabytes();
        QVERIFY2(peak > 0 && peak < 1536, qPrintable(QStringLiteral("%1 MB at the peak").arg(peak)));

        // The picture's pixels stay in the budget while its image (or a copy sharing its pixels)
        // lives, after the opening's result has gone, as a canvas holds it; once the last copy
        // goes the next opening gets them.
        QImage held = loaded->pictures.first().image;
        loaded.reset();
        QVERIFY(Importer::budgetInUse() >= 576000000);
        const Importer::Loaded whileHeld = Importer::load({urls.at(1)});
        QCOMPARE(whileHeld.refused, QStringList{"b2.png"});
        QImage sharing = held;
        held = QImage();
        QVERIFY(Importer::budgetInUse() >= 576000000);
        QCOMPARE(sharing.pixelColor(11999, 11999), QColor(0x40, 0x80, 0xc0));
        sharing = QImage();
        QCOMPARE(Importer::budgetInUse(), 0);
        Importer::Loaded after = Importer::load({urls.at(1)});
        QCOMPARE(after.pictures.size(), 1);
        QVERIFY(after.refused.isEmpty());
        after = {};
        QCOMPARE(Importer::budgetInUse(), 0);
    }

    // Every way a picture comes in keeps to the one budget and decodes off the main thread: a
    // file opened (the second start's way too), a paste and a drop. While one 144-megapixel
    // picture is held a second is refused by name; once it is gone the second opens, and a
    // closing canvas gives its pixels back while copies still live (the history writes them).
    void everyWayInKeepsToTheBudget_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("refusedAs");
        QTest::newRow("file") << "file" << "second.png";
        QTest::newRow("paste") << "paste" << ClipboardImport::pastedLabel();
        QTest::newRow("drop") << "drop" << ClipboardImport::droppedLabel();
    }
    void everyWayInKeepsToTheBudget()
    {
        QFETCH(QString, way);
        QFETCH(QString, refusedAs);
        const QByteArray png = BombPng::make(12000);
        const QUrl second = write("second.png", png);
        const auto bring = [&]() -> Importer::Loaded {
            std::optional<Importer::Loaded> got;
            QObject context;
            const auto keep = [&](const ClipboardImport::Result &r) { got = r.loaded; };
            auto *data = new QMimeData;
            data->setData(QStringLiteral("image/png"), png);
            auto board = std::make_shared<MemoryPasteboard>(QStringLiteral("test"));
            if (way == u"file") {
                delete data;
                Importer::loadLater({second}, &context, [&](const Importer::Loaded &l) { got = l; });
            } else if (way == u"paste") {
                board->setMimeData(data);
                ClipboardPicture::setTestPasteboard(board);
                ClipboardImport::readClipboard(ClipboardImport::Want::picturesOrText, &context, keep);
            } else {
                ClipboardImport::readDrop(data, &context, keep);
                delete data; // the drop's data goes with its event
            }
            const bool came = QTest::qWaitFor([&] { return got.has_value(); }, 60000);
            ClipboardPicture::setTestPasteboard(nullptr);
            return came ? *got : Importer::Loaded{};
        };

        Importer::Loaded held = Importer::load({write("held.png", png)});
        QCOMPARE(held.pictures.size(), 1);
        const Importer::Loaded refused = bring();
        QVERIFY(refused.pictures.isEmpty());
        QCOMPARE(refused.refused, QStringList{refusedAs});
        QCOMPARE(Importer::budgetInUse(), 576000000);

        held = {};
        QCOMPARE(Importer::budgetInUse(), 0);
        const MainThreadShare share;
        const Importer::Loaded opened = bring();
        const double mainMs = share.threadMs(), allMs = share.processMs();
        QCOMPARE(opened.pictures.size(), 1);
        QCOMPARE(opened.pictures.first().image.size(), QSize(12000, 12000));
        QCOMPARE(Importer::budgetInUse(), 576000000);
        QVERIFY2(mainMs < allMs / 3, qPrintable(QStringLiteral("the main thread took %1 ms of %2 ms").arg(mainMs).arg(allMs)));

        // The canvas that held it closes: the pixels are back, though a copy is still about.
        const QImage stillWritten = opened.pictures.first().image;
        Importer::giveBack(stillWritten);
        QCOMPARE(Importer::budgetInUse(), 0);
        QCOMPARE(stillWritten.pixelColor(11999, 11999), QColor(0x40, 0x80, 0xc0));
    }

    // A canvas that closes gives its opened pictures' pixels back to the budget at once, while
    // the history's writer still holds them for seconds (here: for good).
    void closingCanvasGivesBack()
    {
        Importer::Loaded opened = Importer::load({write("opened.png", BombPng::make(12000))});
        QCOMPARE(opened.pictures.size(), 1);
        QStringList steps;
        struct HoldingCanvas : FakeCanvas {
            using FakeCanvas::FakeCanvas;
            QList<SessionPage> pagesForSaving() const override { return pages; }
            QList<SessionPage> pages;
        } canvas(&steps);
        SessionPage page;
        const Shot shot(QUuid::createUuid(), QPointF(), QSizeF(12000, 12000), QRectF(0, 0, 12000, 12000));
        page.markup.shots << shot;
        page.images.insert(shot.id, ShotImage{opened.pictures.first().image, 1});
        canvas.pages << page;
        opened = {};
        QList<QImage> writer;
        CaptureSession::writePages = [&](CaptureSession &, SessionCanvas &c, bool) {
            for (const SessionPage &p : c.pagesForSaving())
                for (const ShotImage &i : p.images)
                    writer << i.image;
        };
        auto *s = new CaptureSession({SessionFixture::frame(QRect(0, 0, 400, 300), 1)}, std::nullopt,
                                     OverlayViewHost::Mode::Canvas);
        QPointer<OverlayView> view = s->views()[0];
        CaptureSession::canvasOf = [&](OverlayView *v) -> SessionCanvas * { return v && v == view ? &canvas : nullptr; };
        s->commitArea(s->views()[0], QRectF(10, 10, 100, 80));
        QCOMPARE(Importer::budgetInUse(), 576000000);
        s->end(false);
        QCOMPARE(writer.size(), 1);
        QCOMPARE(Importer::budgetInUse(), 0);
        canvas.pages.clear();
        writer.clear();
        QCOMPARE(Importer::budgetInUse(), 0); // not given back twice
        CaptureSession::writePages = nullptr;
        CaptureSession::canvasOf = nullptr;
        SessionFixture::flushDeletes();
    }

    // A file whose header passes but whose pixels cannot be decoded holds no budget after its
    // opening: nothing would give the pixels back later.
    void undecodableHoldsNothing()
    {
        const QByteArray whole = BombPng::make(2000);
        const QUrl cut = write("cut.png", whole.left(whole.size() / 2));
        const Importer::Loaded loaded = Importer::load({cut});
        QCOMPARE(loaded.pictures.size(), 0);
        QCOMPARE(loaded.failed, 1);
        QCOMPARE(Importer::budgetInUse(), 0);
    }

    // A context that is gone when the pictures are ready hears nothing, and holds no budget.
    void goneContextHearsNothing()
    {
        const QList<QUrl> urls = {write("small.png", BombPng::make(300))};
        bool called = false;
        {
            QObject context;
            Importer::loadLater(urls, &context, [&](const Importer::Loaded &) { called = true; });
        }
        QTRY_COMPARE_WITH_TIMEOUT(Importer::budgetInUse(), 0, 10000);
        QTest::qWait(200);
        QVERIFY(!called);
    }
};

QUILLET_TEST_MAIN(TestImportBudget)
#include "tst_importbudget.moc"
