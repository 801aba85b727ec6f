// A reopened page of many marks: the canvas holds every stored mark, every picture of it that
// leaves the app draws them all, and a mark drawn on it shows on every later reopen.
#include "launch/ReopenedCanvas.h"

#include "canvas/CanvasController.h"
#include "capture/ClipboardPicture.h"
#include "capture/CaptureSession.h"
#include "document/Palette.h"
#include "export/ExportScene.h"
#include "history/PageWriter.h"
#include "history/Recents.h"
#include "platform/MemoryPasteboard.h"
#include "rail/RailDragOut.h"

#include "../history/PageMaker.h"
#include "TestEnv.h"

#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace {
constexpr int red = 0, yellow = 1, green = 2, blue = 3; // palette indices
const QSize shotSize(633, 389);

// A page of one white shot (one pixel a point) with `count` arrows: the first 1,000 red in the
// shot's left half, the rest blue in its right half; the very first one yellow, in the bottom
// strip, which is otherwise left free. Each end of the stored order has a colour of its own.
PageMaker::Page twoColourPage(int count)
{
    PageMaker::Page page = PageMaker::page(shotSize, 1);
    page.images.begin()->image.fill(Qt::white);
    page.markup.unit = 1;
    page.markup.items.clear();
    page.markup.items.reserve(count);
    for (int i = 0; i < count; ++i) {
        const bool early = i < 1000;
        const QPointF tail((early ? 20 : 340) + i % 240, 20 + (i / 240) % 300);
        page.markup.items.append(Item::arrowFrom(tail, tail + QPointF(30, 12), early ? red : blue, 1));
    }
    page.markup.items.first() = Item::arrowFrom(QPointF(200, 350), QPointF(260, 370), yellow, 1);
    return page;
}

// How many pixels of the picture are the palette colour (give or take the edges' blending).
int pixelsOf(const QImage &picture, int colour)
{
    const QColor want = QColor::fromRgbF(float(Palette::color(colour).r), float(Palette::color(colour).g),
                                         float(Palette::color(colour).b));
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            n += std::abs(c.red() - want.red()) < 12 && std::abs(c.green() - want.green()) < 12
                 && std::abs(c.blue() - want.blue()) < 12;
        }
    return n;
}

// How many pixels of the picture's right half are blue: only marks stored past the first 1,000
// are.
int blueOnTheRight(const QImage &picture)
{
    return pixelsOf(picture.copy(picture.width() / 2, 0, picture.width() - picture.width() / 2, picture.height()), blue);
}

QImage clipboardPicture(const MemoryPasteboard &board)
{
    CaptureSession::waitForExportsForTesting();
    return board.mimeData() ? QImage::fromData(board.mimeData()->data("image/png"), "png") : QImage();
}
} // namespace

class TestReopenPictures : public QObject
{
    Q_OBJECT

    QTemporaryDir saved;
    std::shared_ptr<MemoryPasteboard> board = std::make_shared<MemoryPasteboard>(QStringLiteral("reopen"));
    QHash<int, QString> entries; // one stored page for each count, made once

    QList<ScreenInfo> screens() const
    {
        const QScreen *s = QGuiApplication::primaryScreen();
        return {{1, s->name(), s->geometry(), s->devicePixelRatio(), QRect()}};
    }

    QString entryOf(int count)
    {
        if (!entries.contains(count))
            entries.insert(count, newEntry(count));
        return entries.value(count);
    }
    // A stored page of twoColourPage(count) of its own (no other case has drawn on it).
    static QString newEntry(int count)
    {
        const PageMaker::Page page = twoColourPage(count);
        const auto id = Recents::save(page.markup, page.images, PageMaker::picture(200, 100, Qt::white), std::nullopt,
                                      {}, {}, QDateTime::currentDateTime().addSecs(-100), true);
        return id.value_or(QString());
    }

    // The entry reopened as --reopen and the Recent menu do.
    CanvasController *reopen(const QString &id)
    {
        const auto loaded = Recents::load(id);
        if (!loaded)
            return nullptr;
        auto *session = new CaptureSession(loaded->markup, loaded->images, id, std::nullopt, screens());
        CaptureSession::setCurrentSession(session);
        return session->active() ? dynamic_cast<CanvasController *>(session->active()->canvas()) : nullptr;
    }

    static void draw(CanvasController *canvas, const Item &item)
    {
        canvas->markup.items.append(item);
        canvas->refresh(false);
    }

private slots:
    void initTestCase()
    {
        CanvasController::install();
        PageWriter::install();
        CaptureSession::openPictures = ReopenedCanvas::open;
        CaptureSession::savePicture = [this](const QImage &picture, const QString &, double scale, QString *error) {
            return ExportScene::save(picture, saved.path(), scale, error);
        };
        ClipboardPicture::setTestPasteboard(board);
    }
    void cleanup()
    {
        CaptureSession::setExportGateForTesting({});
        CaptureSession::waitForExportsForTesting();
        CaptureSession::setCurrentSession(nullptr);
        Recents::queue().sync([] {});
    }

    // The copied picture, the saved file, the dragged-out files and the entry's rail.png of a
    // page of many marks, all of them on the canvas: each has every mark.
    void everyPictureDrawsEveryMark_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("picture");
        for (const char *picture : {"clipboard", "saved file", "drag-out file", "rail drag-out file", "rail.png"})
            for (int count : {1001, 1500, 40000})
                QTest::addRow("%d marks, %s", count, picture) << count << QString::fromLatin1(picture);
    }
    void everyPictureDrawsEveryMark()
    {
        QFETCH(int, count);
        QFETCH(QString, picture);
        const QString id = entryOf(count);
        CanvasController *canvas = reopen(id);
        QVERIFY(canvas);
        QCOMPARE(canvas->markup.items.size(), count); // every mark is on the canvas
        board->clear();

        QImage out;
        if (picture == QLatin1String("clipboard")) {
            canvas->session->copy();
            out = clipboardPicture(*board);
        } else if (picture == QLatin1String("saved file")) {
            const QStringList before = QDir(saved.path()).entryList(QDir::Files);
            canvas->session->save();
            CaptureSession::waitForExportsForTesting();
            const QStringList after = QDir(saved.path()).entryList(QDir::Files);
            QCOMPARE(after.size(), before.size() + 1);
            for (const QString &name : after)
                if (!before.contains(name))
                    out = QImage(saved.filePath(name));
        } else if (picture == QLatin1String("drag-out file")) {
            const std::optional<DragFile> file = canvas->makeDragFile();
            QVERIFY(file);
            out = QImage(file->path.result());
        } else if (picture == QLatin1String("rail drag-out file")) {
            const QList<PageRail::Row> rows = canvas->railRows();
            const auto row = std::find_if(rows.begin(), rows.end(), [](const PageRail::Row &r) { return r.isPage(); });
            QVERIFY(row != rows.end());
            const std::optional<RailDragOut::File> file = canvas->fileFor(*row);
            QVERIFY(file);
            const std::optional<RailDragOut::Data> data = file->make();
            QVERIFY(data);
            out = RailDragOut::picture(*data);
        } else {
            // Any edit writes the page again, with its pictures: a green arrow in the free strip.
            draw(canvas, Item::arrowFrom(QPointF(40, 360), QPointF(90, 370), green, 1));
            canvas->session->end(false);
            Recents::queue().sync([] {});
            out = QImage(PageMaker::entryPath(id, QStringLiteral("rail.png")));
            QVERIFY(pixelsOf(out, green) > 0);
        }
        QVERIFY(!out.isNull());
        QVERIFY(pixelsOf(out, red) > 0);
        QVERIFY2(blueOnTheRight(out) > 0, "the marks stored past the first 1,000 are drawn");
        QVERIFY2(pixelsOf(out, yellow) > 0, "the first stored mark is drawn");
    }

    // Return on a page of 40,000 marks: the page is drawn on another thread while the main loop
    // keeps turning (its timers fire meanwhile), as it stood when the key was pressed (a green
    // arrow drawn meanwhile in the bottom strip's free right end is not in it), and the clipboard
    // gets it with every mark, also when the canvas is closed right after the key.
    void copyDrawsOffTheMainThread_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::newRow("the canvas stays") << false;
        QTest::newRow("closed right after Return") << true;
    }
    void copyDrawsOffTheMainThread()
    {
        QFETCH(bool, closed);
        CanvasController *canvas = reopen(newEntry(40000));
        QVERIFY(canvas);
        board->clear();
        std::atomic<QThread *> drawnOn = nullptr;
        QSemaphore drawing, go;
        CaptureSession::setExportGateForTesting([&] {
            drawnOn = QThread::currentThread();
            drawing.release();
            go.acquire();
        });
        QPointer<CaptureSession> session = canvas->session;
        session->copy();
        QVERIFY(drawing.tryAcquire(1, 60000));
        QVERIFY(drawnOn != QThread::currentThread());
        // The main loop turns while the page is drawn.
        bool turned = false;
        QTimer::singleShot(0, [&] { turned = true; });
        QTRY_VERIFY(turned);
        draw(canvas, Item::arrowFrom(QPointF(320, 360), QPointF(380, 372), green, 1));
        if (closed)
            session->end(false);
        go.release();
        const QImage out = clipboardPicture(*board);
        QVERIFY(!out.isNull());
        QCOMPARE(out.size(), shotSize); // the marks lie inside the shot
        QCOMPARE(pixelsOf(out.copy(QRect(300, 345, 120, 44)), green), 0);
        QVERIFY(pixelsOf(out, red) > 0);
        QVERIFY2(blueOnTheRight(out) > 0, "the marks stored past the first 1,000 are drawn");
        QVERIFY2(pixelsOf(out, yellow) > 0, "the first stored mark is drawn");
        QTRY_COMPARE(CaptureSession::currentSession(), nullptr); // a canvas of one page closes after a copy
    }

    // Reopened, drawn on, closed and reopened: the new mark shows on the canvas and in the copied
    // picture, with every mark stored before it.
    void aDrawnMarkShowsOnTheNextReopen()
    {
        const PageMaker::Page page = twoColourPage(1500);
        const auto id = Recents::save(page.markup, page.images, QImage(), std::nullopt, {}, {},
                                      QDateTime::currentDateTime().addSecs(-50), true);
        QVERIFY(id);
        CanvasController *canvas = reopen(*id);
        QVERIFY(canvas);
        const Item drawn = Item::arrowFrom(QPointF(400, 355), QPointF(460, 375), green, 1);
        draw(canvas, drawn);
        canvas->session->end(false);
        Recents::queue().sync([] {});
        QVERIFY(!CaptureSession::currentSession() || !CaptureSession::currentSession()->active());

        canvas = reopen(*id);
        QVERIFY(canvas);
        QCOMPARE(canvas->markup.items.last().id, drawn.id);
        QVERIFY(canvas->shapes.count(drawn.id)); // drawn on the canvas
        QCOMPARE(canvas->markup.items.size(), 1501);
        board->clear();
        canvas->session->copy();
        const QImage out = clipboardPicture(*board);
        QVERIFY(pixelsOf(out, green) > 0);
        QVERIFY(pixelsOf(out, red) > 0);
        QVERIFY(blueOnTheRight(out) > 0);
        QVERIFY(pixelsOf(out, yellow) > 0);
    }
};

QUILLET_TEST_MAIN(TestReopenPictures)
#include "tst_reopenpictures.moc"
