// Reopened pages of many marks: the canvas holds and shows every stored mark, Ctrl+A selects them
// all and Delete takes them all away (the copy then has none), and what the canvas shows at 100 %
// (and at 200 % of a shot of twice the pixels) is the exported picture, stacking included, within
// the rounding of antialiased edges.
#include "app/ActivityLog.h"
#include "canvas/CanvasController.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/DocumentView.h"
#include "canvas/MarkSheet.h"
#include "capture/CaptureSession.h"
#include "capture/ClipboardPicture.h"
#include "capture/OverlayView.h"
#include "history/Recents.h"
#include "platform/MemoryPasteboard.h"

#include "TestEnv.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QtTest>

namespace {
const QSize shotSize(420, 260);

// The shot: a warm left half and dark stripes on the right, so that marks of every colour get
// outlines somewhere and redactions have something to pixelate.
// At a pixel scale of 2 each point is two pixels of the same colour.
QImage shotPicture(int scale = 1)
{
    QImage image(shotSize * scale, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int px = x / scale, py = y / scale;
            image.setPixel(x, y, px < 210 ? qRgb(240, 200 - py / 2, 150) : ((px / 4) % 2 ? qRgb(30, 40, 60) : qRgb(230, 230, 240)));
        }
    return image;
}

// count marks crossing each other in every colour and size, most of them arrows, some boxes;
// redactions under them and two comments, the later one's plate over the earlier one's text.
Markup pageOf(int count)
{
    Markup page = Markup::single(QRectF(QPointF(), QSizeF(shotSize)), QSizeF(shotSize), 1);
    for (int i = 0; i < 4; ++i)
        page.items.append(Item::withRect(ItemKind::redaction, QRectF(30 + i * 90, 40 + (i % 2) * 120, 60, 50), 0, 2));
    for (int i = 0; i < count; ++i) {
        const QPointF tail(30 + (i * 37) % 340, 30 + (i * 23) % 180);
        if (i % 9 == 8)
            page.items.append(Item::withRect(ItemKind::box, QRectF(tail, QSizeF(20 + i % 30, 15 + i % 20)), i % 6, i % 4));
        else
            page.items.append(Item::arrowFrom(tail, QPointF(60 + (i * 53) % 300, 40 + (i * 31) % 180), i % 6, i % 4));
    }
    // Red words, and near-black ones on a light plate over them, over the stripes.
    Item first = Item::noteAt(QPointF(230, 110), TextSide::right, 160, QString(), 0, 3);
    first.string = QStringLiteral("earlier words");
    Item second = Item::noteAt(QPointF(240, 118), TextSide::right, 160, QString(), 4, 3);
    second.string = QStringLiteral("later words");
    page.items.append(first);
    page.items.append(second);
    return page;
}

int logCount(const QString &text)
{
    QFile log(ActivityLog::logPath());
    return log.open(QIODevice::ReadOnly) ? int(QString::fromUtf8(log.readAll()).count(text)) : 0;
}

// What antialiased edges drawn in other steps (the canvas's picture of its marks, the export's
// strokes) may round to otherwise, a channel.
constexpr int edgeRounding = 4;

// The largest difference of one channel between two pictures of one size, and how many pixels
// differ by more than `by`.
std::pair<int, int> compare(const QImage &a, const QImage &b, int by)
{
    int most = 0, over = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                    std::abs(qBlue(p[x]) - qBlue(q[x]))});
            most = std::max(most, d);
            over += d > by;
        }
    }
    return {most, over};
}
} // namespace

class TestLargePages : public QObject
{
    Q_OBJECT

    std::shared_ptr<MemoryPasteboard> board = std::make_shared<MemoryPasteboard>(QStringLiteral("large"));

    static QList<ScreenInfo> screens()
    {
        const QScreen *s = QGuiApplication::primaryScreen();
        return {{1, s->name(), s->geometry(), s->devicePixelRatio(), QRect()}};
    }

    // The page stored and reopened, as --reopen and the Recent menu do.
    static CanvasController *reopen(const Markup &page, int scale = 1)
    {
        const QImage picture = shotPicture(scale);
        const std::optional<QString> id = Recents::save(page, {{page.shots.first().id, ShotImage{picture, double(scale)}}}, picture,
                                                        std::nullopt, {}, {}, {}, true);
        const std::optional<Recents::Loaded> loaded = id ? Recents::load(*id) : std::nullopt;
        if (!loaded)
            return nullptr;
        auto *session = new CaptureSession(loaded->markup, loaded->images, id, std::nullopt, screens());
        CaptureSession::setCurrentSession(session);
        return session->active() ? dynamic_cast<CanvasController *>(session->active()->canvas()) : nullptr;
    }

    // The shot as the canvas shows it at that zoom (the shot's pixel scale: one pixel of the shot a
    // pixel of the screen), once the marks' pictures are there, and the part of the page's picture
    // the view shows.
    static std::pair<QImage, QImage> shownAndExported(CanvasController *c, int zoom = 1)
    {
        c->scrollView->zoom(zoom, c->scrollView->viewPoint(c->markup.shotsBounds().center()));
        QWidget *viewport = c->scrollView->viewport();
        MarkSheet *sheet = c->docView->markSheet();
        QImage shown;
        const bool settled = QTest::qWaitFor([&] {
            shown = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
            return !sheet || sheet->settled();
        }, 60000);
        if (!settled) {
            qWarning("the marks' pictures did not come");
            return {};
        }
        shown = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect shot = QRectF(c->scrollView->viewPoint(QPointF()), QSizeF(shotSize * zoom)).toRect();
        const QRect seen = shot & viewport->rect();
        PageExport taken = c->exportCurrentPage(false);
        const QImage exported = taken.render().picture.convertToFormat(QImage::Format_RGB32);
        if (exported.size() != shotSize * zoom) {
            qWarning("the picture is %dx%d, not the shot's size", exported.width(), exported.height());
            return {};
        }
        return {shown.copy(seen), exported.copy(seen.translated(-shot.topLeft()))};
    }

private slots:
    void initTestCase()
    {
        CanvasController::install();
        CaptureSession::openPictures = [](CaptureSession &session, OverlayView *view, const Markup &markup,
                                          const ShotImages &images, const std::optional<QString> &id) {
            Q_UNUSED(session);
            if (!view)
                return;
            view->openPicturesCanvas(markup, images);
            if (auto *c = dynamic_cast<CanvasController *>(view->canvas()); c && id)
                c->setPageHistory(0, id, std::nullopt);
        };
        ClipboardPicture::setTestPasteboard(board);
    }
    void cleanup()
    {
        CaptureSession::waitForExportsForTesting();
        CaptureSession::setCurrentSession(nullptr);
        Recents::queue().sync([] {});
    }

    void everyMarkShownSelectableAndDeletable_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("zoom"); // the shot's pixel scale, shown at as many screen pixels a point
        QTest::newRow("1,001 marks") << 1001 << 1;
        QTest::newRow("5,000 marks") << 5000 << 1;
        QTest::newRow("5,000 marks, scale 2 at 200 %") << 5000 << 2;
    }
    void everyMarkShownSelectableAndDeletable()
    {
        QFETCH(int, count);
        QFETCH(int, zoom);
        const Markup page = pageOf(count);
        CanvasController *c = reopen(page, zoom);
        QVERIFY(c);
        QCOMPARE(c->markup.items.size(), page.items.size());

        // At 100 % the canvas shows what the copy draws; a mark stacked otherwise, held back or
        // left out would differ by whole colours.
        auto [shown, exported] = shownAndExported(c, zoom);
        QVERIFY(!shown.isNull());
        const auto [most, over] = compare(shown, exported, edgeRounding);
        QVERIFY2(over == 0, qPrintable(QStringLiteral("%1 pixels differ, by up to %2").arg(over).arg(most)));

        // Ctrl+A selects every mark; Delete takes them all.
        c->scrollView->setFocus();
        QTest::keyClick(c->scrollView, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(c->selection.size(), c->markup.items.size());
        QTest::keyClick(c->scrollView, Qt::Key_Delete);
        QVERIFY(c->markup.items.isEmpty());
        std::tie(shown, exported) = shownAndExported(c, zoom);
        QVERIFY(!shown.isNull());
        QCOMPARE(compare(shown, exported, 0).second, 0);

        // The copy has no mark.
        board->clear();
        c->session->copy();
        CaptureSession::waitForExportsForTesting();
        QVERIFY(board->mimeData());
        const QImage copied = QImage::fromData(board->mimeData()->data(QStringLiteral("image/png")), "png");
        QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), shotPicture(zoom));
    }

    // On a page of many marks the pointer finds the mark on top, also right after it was drawn,
    // moved or taken away.
    void hitsFollowEdits()
    {
        CanvasController *c = reopen(pageOf(1001));
        QVERIFY(c);
        // The lower right corner holds no mark: a new arrow there is what the pointer finds.
        const QPointF free(405, 245);
        QVERIFY(!c->itemAt(free));
        Item added = Item::arrowFrom(QPointF(385, 240), QPointF(415, 250), 2, 2);
        c->markup.items.append(added);
        c->refresh(false);
        QCOMPARE(c->itemAt(free), std::optional<QUuid>(added.id));
        // Moved onto the marks, it is on top of them; its old place is free again.
        const QPointF busy(200, 120);
        const std::optional<QUuid> under = c->itemAt(busy);
        QVERIFY(under && *under != added.id);
        c->markup.items.last().moveBy(busy.x() - 400, busy.y() - 245);
        c->refresh(false);
        QCOMPARE(c->itemAt(busy), std::optional<QUuid>(added.id));
        QVERIFY(!c->itemAt(free));
        // Taken away: what lay under it is found again.
        c->markup.items.removeLast();
        c->refresh(false);
        QCOMPARE(c->itemAt(busy), under);
    }

    // A stored arrow to (1e15, 1e15) would make every picture of its page too large: the page
    // reopens without it (told in the log), shows its ordinary arrow, and copies it.
    void markOutOfReachLeavesTheRestExportable()
    {
        Markup page = Markup::single(QRectF(QPointF(), QSizeF(shotSize)), QSizeF(shotSize), 1);
        const Item far = Item::arrowFrom(QPointF(40, 40), QPointF(1e15, 1e15), 0, 3);
        const Item ordinary = Item::arrowFrom(QPointF(60, 200), QPointF(180, 60), 0, 3);
        page.items = {far, ordinary};
        const int lines = logCount("of its marks cannot be drawn");
        CanvasController *c = reopen(page);
        QVERIFY(c);
        QCOMPARE(c->markup.items.size(), 1);
        QCOMPARE(c->markup.items.first().id, ordinary.id);
        QCOMPARE(logCount("of its marks cannot be drawn"), lines + 1);
        QVERIFY(c->shapes.count(ordinary.id));

        auto [shown, exported] = shownAndExported(c);
        QVERIFY(!shown.isNull());
        QCOMPARE(compare(shown, exported, edgeRounding).second, 0);

        board->clear();
        c->session->copy();
        CaptureSession::waitForExportsForTesting();
        QVERIFY(board->mimeData());
        const QImage copied = QImage::fromData(board->mimeData()->data(QStringLiteral("image/png")), "png")
                                  .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(copied.size(), shotSize);
        // The arrow's middle is drawn over the shot; the far arrow's start is not.
        const QImage raw = shotPicture();
        QVERIFY(copied.pixel(120, 130) != raw.pixel(120, 130));
        QCOMPARE(copied.pixel(44, 44), raw.pixel(44, 44));
    }
};

QUILLET_TEST_MAIN(TestLargePages)
#include "tst_largepages.moc"
