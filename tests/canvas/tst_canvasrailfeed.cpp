#include "CanvasFixture.h"

#include "TestEnv.h"

#include "../history/PageMaker.h"

#include "canvas/DisplayImages.h"
#include "canvas/RailPictureShelf.h"
#include "canvas/ShotItems.h"
#include "canvas/SmoothShrink.h"
#include "platform/fake/FakeScheduler.h"

#include <QBuffer>
#include <QImageReader>

namespace {
using Rows = QStringList;

QDateTime at(const QString &hhmm)
{
    return QDateTime(QDate(2025, 3, 4), QTime::fromString(hhmm, "hh:mm"));
}

QString saveEntry(const QDateTime &created, const PageMaker::Page &page, QSize size)
{
    const auto id = Recents::save(page.markup, page.images, PageMaker::picture(size.width(), size.height()),
                                  std::nullopt, std::nullopt, std::nullopt, created, true);
    return id.value_or(QString());
}

QString saveEntry(const QDateTime &created, QSize size = QSize(80, 60))
{
    return saveEntry(created, PageMaker::page(size), size);
}

double pngScale(const QByteArray &png)
{
    const QImage image = QImage::fromData(png, "PNG");
    return image.dotsPerMeterX() * 0.0254 / 72;
}
} // namespace

// What the canvas hands its page rail: the rows in order, the earlier captures with their
// pictures, and the files dragged out.
class TestCanvasRailFeed : public QObject
{
    Q_OBJECT

    std::unique_ptr<CanvasFixture> f;
    CanvasController *c = nullptr;
    FakeScheduler clock;

private slots:
    void init()
    {
        QDir(Recents::folder()).removeRecursively();
        CanvasController::scheduler() = &clock;
        f = std::make_unique<CanvasFixture>(QSize(1440, 875), 1, OverlayViewHost::Mode::Canvas);
        c = f->open(QRectF(100, 100, 600, 400));
    }
    void cleanup()
    {
        f.reset();
        Recents::queue().sync([] {});
        CanvasController::scheduler() = &Scheduler::system();
    }

    // Earlier captures sit between the pages by date; one dated like a page follows it.
    void rows_data()
    {
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QStringList>("recents");
        QTest::addColumn<Rows>("rows");
        QTest::newRow("interleaved") << QStringList{"10:00", "09:00"} << QStringList{"10:30", "09:30", "08:00"}
                                     << Rows{"r10:30", "p0", "r09:30", "p1", "r08:00"};
        QTest::newRow("same date after the page")
            << QStringList{"10:00"} << QStringList{"10:00", "09:00"} << Rows{"p0", "r10:00", "r09:00"};
        QTest::newRow("no recents") << QStringList{"10:00", "09:00"} << QStringList{} << Rows{"p0", "p1"};
        QTest::newRow("all newer") << QStringList{"08:00"} << QStringList{"10:00", "09:00"}
                                   << Rows{"r10:00", "r09:00", "p0"};
    }
    void rows()
    {
        QFETCH(QStringList, pages);
        QFETCH(QStringList, recents);
        QFETCH(Rows, rows);
        c->pages.resize(pages.size());
        for (int i = 0; i < pages.size(); ++i)
            c->pages[i].created = at(pages[i]);
        c->recentShown.clear();
        for (const QString &r : recents)
            c->recentShown << PageRail::Recent{r, r, QImage(), at(r)};
        Rows got;
        for (const PageRail::Row &row : c->railRows())
            got << (row.isPage() ? QStringLiteral("p%1").arg(row.page) : QStringLiteral("r") + row.recent);
        QCOMPARE(got, rows);
    }

    // Of 25 entries the 20 newest, leaving out a page's own and forgotten ones.
    void newestTwenty()
    {
        QStringList ids; // newest first
        for (int i = 0; i < 25; ++i)
            ids.prepend(saveEntry(at("08:00").addSecs(60 * i)));
        c->refreshRail(false);
        QCOMPARE(c->recentShownIDs(), ids.mid(0, 20));
        QVERIFY(!c->rail->isHidden());

        // A page given its entry (a reopened capture, a page just saved) takes it off the list.
        c->setPageHistory(0, ids[0], std::nullopt);
        QCOMPARE(c->recentShownIDs(), ids.mid(1, 20));
        c->forgotten.insert(ids[3]);
        c->refreshRail(false);
        QStringList expected = ids.mid(1, 21);
        expected.removeAll(ids[3]);
        QCOMPARE(c->recentShownIDs(), expected);
        QCOMPARE(c->railRowIDs().size(), 21);
        QVERIFY(c->railRowIDs().contains(ids[0])); // the page, by its entry id
        // Each shows the key of its first shot, so that it keeps its thumbnail when opened.
        QCOMPARE(c->recentShown[0].key, Recents::firstShotID(expected[0])->toString(QUuid::WithoutBraces));
    }

    // An entry with only its small thumb shows that at once, then gets a rail picture made and
    // saved; one that cannot be loaded shows nothing and is not tried again.
    void recentPictures()
    {
        const QString thumbOnly = saveEntry(at("09:00"), QSize(1600, 1000));
        const QString broken = saveEntry(at("08:00"));
        QVERIFY(QFile::remove(PageMaker::entryPath(thumbOnly, "rail.png")));
        QVERIFY(QFile::remove(PageMaker::entryPath(broken, "rail.png")));
        QVERIFY(QFile::remove(PageMaker::entryPath(broken, "thumb.png")));
        PageMaker::writeFile(PageMaker::entryPath(broken, "canvas.json"), "{ not json");
        // The rail picture of the thumb-only entry is held back until its thumbnail has shown:
        // made first, it would take the thumbnail's place before anything could see it.
        c->picturing.insert(thumbOnly);
        c->refreshRail(false);
        QTRY_COMPARE(c->recentPictures.value(thumbOnly).height(), 108);
        QVERIFY(!QFileInfo::exists(PageMaker::entryPath(thumbOnly, "rail.png")));
        c->picturing.remove(thumbOnly);
        c->pictureNextRecent();
        QTRY_VERIFY(QFileInfo::exists(PageMaker::entryPath(thumbOnly, "rail.png")));
        Recents::queue().sync([] {});
        QTRY_COMPARE(c->recentPictures.value(thumbOnly).width(), 720);
        QCOMPARE(QImageReader(PageMaker::entryPath(thumbOnly, "rail.png")).size().width(), 720);
        QTRY_VERIFY(c->picturing.contains(broken));
        QVERIFY(!c->recentPictures.contains(broken));
        QVERIFY(c->recentShown[1].picture.isNull());
        QVERIFY(!QFileInfo::exists(PageMaker::entryPath(broken, "rail.png")));
    }

    // A canvas is laid out with its rail when the history has entries, but lists them once its
    // first frame is out: the opening reads and draws none of them, and nothing moves when they
    // come. Without entries the rail stays hidden.
    void earlierCapturesAfterTheFirstFrame()
    {
        f.reset();
        QStringList ids; // newest first
        for (int i = 0; i < 3; ++i)
            ids.prepend(saveEntry(at("08:00").addSecs(60 * i)));
        f = std::make_unique<CanvasFixture>(QSize(1440, 875), 1, OverlayViewHost::Mode::Canvas);
        c = f->open(QRectF(100, 100, 600, 400));
        QVERIFY(!c->rail->isHidden());
        QVERIFY(c->recentShownIDs().isEmpty());
        QCOMPARE(c->rail->order().size(), 1); // the page
        const QRectF area = c->visibleArea();
        QTRY_COMPARE(c->recentShownIDs(), ids);
        QCOMPARE(c->rail->order().size(), 4);
        QCOMPARE(c->visibleArea(), area);

        f.reset();
        QDir(Recents::folder()).removeRecursively();
        f = std::make_unique<CanvasFixture>(QSize(1440, 875), 1, OverlayViewHost::Mode::Canvas);
        c = f->open(QRectF(100, 100, 600, 400));
        QVERIFY(c->rail->isHidden());
        QTRY_VERIFY(c->samplersReady()); // the picture work began after the first frame
        QVERIFY(c->rail->isHidden());
    }

    // The rail's cards come with their pictures, at the size they keep: the earlier captures as
    // they are listed (after the first frame; one just saved has no copy kept yet), the page
    // before its picture is made (a stand-in of its shots in the picture's shape). No card is
    // blank, and none changes size when the pictures come.
    void cardsKeepTheirSizeFromTheFirstFrame()
    {
        f.reset();
        RailPictureShelf::keepOnly({});
        QStringList ids; // newest first
        ids.prepend(saveEntry(at("08:00"), QSize(100, 300)));
        ids.prepend(saveEntry(at("08:01"), QSize(400, 100)));
        f = std::make_unique<CanvasFixture>(QSize(1440, 875), 1, OverlayViewHost::Mode::Canvas);
        c = f->open(QRectF(100, 100, 300, 560));
        QCOMPARE(c->rail->order().size(), 1);
        QVERIFY(!c->pages[c->currentPage].picture);
        QVERIFY(!c->rail->order().first()->look.picture.isNull());

        QTRY_COMPARE(c->recentShownIDs(), ids);
        const QList<QRectF> listed = c->rail->thumbFrames();
        QCOMPARE(listed.size(), 3);
        for (const RailThumb *card : c->rail->order())
            QVERIFY2(!card->look.picture.isNull(), qPrintable(card->key));

        // The page's picture made.
        QTRY_VERIFY((clock.advance(0.2), c->pages[c->currentPage].picture.has_value()));
        QCoreApplication::processEvents();
        QCOMPARE(c->rail->thumbFrames(), listed);
    }

    // The rail's pictures of earlier captures are copies at its size, kept between canvases: a
    // later canvas shows them as it lists them, without reading them again, except an entry saved
    // again since, which is read again on a worker while its card keeps the copy it showed (no
    // blank card, no change of height). Thumbnails grown past a copy get a larger one.
    void picturesKeptBetweenCanvases()
    {
        const QString kept = saveEntry(at("09:00"), QSize(1600, 1000));
        const QString changed = saveEntry(at("08:00"), QSize(1600, 1000));
        c->refreshRail(false);
        QTRY_VERIFY(c->recentPictures.contains(kept) && c->recentPictures.contains(changed));
        const int width = RailPictureShelf::widthFor(c->rail->shape.thumb, c->rail->devicePixelRatioF());
        QCOMPARE(c->recentShown[0].picture.width(), width);
        QCOMPARE(c->recentPictures.value(kept).width(), 720); // the picture read stays whole
        const qint64 first = c->recentShown[0].picture.cacheKey();
        const qint64 before = c->recentShown[1].picture.cacheKey();

        const PageMaker::Page now = PageMaker::page(QSize(90, 300));
        QVERIFY(Recents::save(now.markup, now.images, PageMaker::picture(90, 300), changed, std::nullopt, std::nullopt,
                              at("08:00"), true));
        f = std::make_unique<CanvasFixture>(QSize(1440, 875), 1, OverlayViewHost::Mode::Canvas);
        c = f->open(QRectF(100, 100, 600, 400));
        c->refreshRail(false);
        QCOMPARE(c->recentShownIDs(), (QStringList{kept, changed}));
        QCOMPARE(c->recentShown[0].picture.cacheKey(), first);
        QCOMPARE(c->recentShown[1].picture.cacheKey(), before);
        QTRY_VERIFY(c->recentShown[1].picture.height() > c->recentShown[1].picture.width());

        c->scaleRailThumbnails(2.5, false);
        QVERIFY(c->rail->shape.thumb * c->rail->devicePixelRatioF() > width);
        QTRY_VERIFY(c->recentShown[0].picture.width() > width);
    }

    // The minute's refresh moves the rail's labels on where the user left the rail: scrolled away
    // from the page being edited, the rail stays where it was.
    void timedRefreshKeepsTheScroll()
    {
        for (int i = 0; i < 20; ++i)
            saveEntry(at("08:00").addSecs(60 * i));
        c->addShot(PageMaker::picture(300, 200), 1, QRectF(0, 0, 300, 200));
        c->refreshRail(false);
        QCOMPARE(c->rail->order().size(), 22);
        const double bottom = c->rail->docHeight() - c->rail->scrollArea()->viewport()->height();
        QVERIFY(bottom > 400);
        c->rail->scrollTo(bottom);
        const double scrolled = c->rail->visibleTop();
        QVERIFY(scrolled > 300);
        // A change the refresh shows: the second page is marked done meanwhile.
        c->pages[1].done = true;
        QSignalSpy fired(c->agoTimer, &QTimer::timeout);
        c->agoTimer->start(1);
        QVERIFY(fired.wait());
        const auto secondPage = [&]() -> RailThumb * {
            for (RailThumb *t : c->rail->order())
                if (t->row.isPage() && t->row.page == 1)
                    return t;
            return nullptr;
        };
        QVERIFY(secondPage());
        QTRY_COMPARE(secondPage()->look.badge, QStringLiteral("✓ 2"));
        QCOMPARE(c->rail->visibleTop(), scrolled);
    }

    // A removed earlier capture comes back to the rail when told.
    void unforget()
    {
        const QString id = saveEntry(at("09:00"));
        c->forgotten.insert(id);
        c->refreshRail(false);
        QVERIFY(c->recentShownIDs().isEmpty());
        c->unforgetRecent(id);
        QCOMPARE(c->recentShownIDs(), QStringList{id});
    }

    // The earlier captures the arrow keys reach next are read on workers ahead of them: three
    // rows on in the direction the last key went. The arrow opens a capture from its read, and a
    // page with nothing that way reads nothing.
    void readAheadFollowsTheArrows()
    {
        QStringList ids; // newest first, the rows below the page
        for (int i = 0; i < 5; ++i)
            ids.prepend(saveEntry(at("08:00").addSecs(60 * i), QSize(80 + i, 60)));
        c->refreshRail(false);
        c->showPage(0);
        QCOMPARE(c->earlierReadIDs(false), ids.mid(0, 3));
        QTRY_COMPARE(c->earlierReadIDs(true), ids.mid(0, 3));

        QVERIFY(c->stepRail(RailGrid::Move::down));
        QCOMPARE(c->pageID(c->currentPage), ids[0]);
        QCOMPARE(c->images.begin()->image.size(), QSize(84, 60));
        QCOMPARE(c->earlierReadIDs(false), ids.mid(1, 3));
        QVERIFY(c->stepRail(RailGrid::Move::up)); // the first page: nothing above it
        QCOMPARE(c->currentPage, 0);
        QVERIFY(c->earlierReadIDs(false).isEmpty());
        QVERIFY(c->stepRail(RailGrid::Move::down)); // the opened page: three captures below
        QCOMPARE(c->earlierReadIDs(false), ids.mid(1, 3));
        QVERIFY(c->stepRail(RailGrid::Move::down)); // opens now, or once its read is done
        QTRY_COMPARE(c->pageID(c->currentPage), ids[1]);
        QCOMPARE(c->images.begin()->image.size(), QSize(83, 60));
    }

    // A large earlier capture opened by the arrow is first drawn from a copy made where it was
    // read, so the main thread samples nothing of the large picture, and its page's card shows
    // the copy the rail made for its row (scaling the large rail picture would be the main
    // thread's). Made at the size the page is shown at, that copy is the shrunk copy itself: the
    // first paint draws it pixel for pixel and nothing is shrunk again. A mark beyond the shot
    // zooms the page out further than the read foresaw: the copy only stands in meanwhile.
    void largeEarlierCaptureOpensFromCopiesMadeAhead_data()
    {
        QTest::addColumn<bool>("markBeyond");
        QTest::addColumn<bool>("markInside");
        QTest::newRow("shot alone") << false << false;
        QTest::newRow("a mark inside the shot") << false << true;
        QTest::newRow("a mark beyond the shot") << true << false;
    }
    void largeEarlierCaptureOpensFromCopiesMadeAhead()
    {
        QFETCH(bool, markBeyond);
        QFETCH(bool, markInside);
        const QSize size(3000, 2000);
        PageMaker::Page made = PageMaker::page(size);
        made.markup.items.clear();
        const QRectF s = made.markup.shotsBounds();
        if (markInside)
            made.markup.items.append(Item::arrowFrom(s.center(), s.center() + QPointF(200, 100), 0, 2));
        if (markBeyond)
            made.markup.items.append(Item::withRect(ItemKind::box, QRectF(s.right() + 500, s.top(), 400, 100), 0, 2));
        const QString id = saveEntry(at("08:00"), made, size);
        c->refreshRail(false);
        c->showPage(0);
        QTRY_COMPARE(c->earlierReadIDs(true), QStringList{id});
        QTRY_VERIFY(c->recentPictures.contains(id));
        const int railWidth = RailPictureShelf::widthFor(c->rail->shape.thumb, c->rail->devicePixelRatioF());
        QVERIFY(c->recentPictures.value(id).width() > railWidth);
        QVERIFY(c->stepRail(RailGrid::Move::down));
        QCOMPARE(c->pageID(c->currentPage), id);
        QCOMPARE(c->shotLayers.size(), 1);
        auto *item = static_cast<ShotPictureItem *>(c->shotLayers.begin()->image);
        QCOMPARE(item->image().size(), size);
        const QImage madeAhead = item->standIn();
        QVERIFY(!madeAhead.isNull());
        QVERIFY(madeAhead.width() < size.width());
        f->view->grab();
        QCOMPARE(item->standInsMade(), 0);
        const QSize shown = item->shownSize(c->scrollView->magnification() * item->boundingRect().width() / size.width());
        if (markBeyond) {
            QVERIFY(madeAhead.size() != shown);
            QVERIFY(item->shrinking() || item->shrunkCopiesMade() == 1);
        } else {
            QCOMPARE(madeAhead.size(), shown);
            QCOMPARE(item->shrunk().cacheKey(), madeAhead.cacheKey());
            QVERIFY(!item->shrinking());
            QCOMPARE(item->shrunkCopiesMade(), 0);
            QCOMPARE(madeAhead, SmoothShrink::shrunk(item->image(), shown));
        }

        const RailThumb *card = nullptr;
        for (const RailThumb *t : c->rail->order())
            if (t->look.isCurrent)
                card = t;
        QVERIFY(card);
        QCOMPARE(card->look.picture.width(), railWidth);
        QCOMPARE(c->pages[c->currentPage].picture->width(), c->recentPictures.value(id).width());
    }

    // An arrow that reaches a capture not read yet does not wait for it: the capture opens once
    // read, and further arrows go on from it meanwhile (back onto one drops those after it).
    void arrowsNeverWaitForARead()
    {
        QStringList ids; // newest first, the rows below the page
        for (int i = 0; i < 4; ++i)
            ids.prepend(saveEntry(at("08:00").addSecs(60 * i), QSize(80 + i, 60)));
        c->refreshRail(false); // nothing read ahead
        const int pages = c->pageCount();
        for (const RailGrid::Move move : {RailGrid::Move::down, RailGrid::Move::down, RailGrid::Move::down})
            QVERIFY(c->stepRail(move));
        QCOMPARE(c->pageCount(), pages);
        QCOMPARE(c->earlierComing(), ids.mid(0, 3));
        QVERIFY(c->stepRail(RailGrid::Move::up));
        QCOMPARE(c->earlierComing(), ids.mid(0, 2));
        QTRY_VERIFY(c->earlierComing().isEmpty());
        QCOMPARE(c->pageCount(), pages + 2);
        QCOMPARE(c->pageID(c->currentPage), ids[1]);
        QCOMPARE(c->images.begin()->image.size(), QSize(82, 60));
    }

    // A click on an earlier capture not read yet does not decode it on the main thread: the
    // capture opens once read, as from the arrow keys; one read ahead opens at once.
    void aClickedCaptureOpensOnceRead()
    {
        const QString older = saveEntry(at("08:00"), QSize(81, 60));
        const QString newer = saveEntry(at("08:01"), QSize(82, 60));
        c->refreshRail(false); // nothing read ahead
        const int pages = c->pageCount();
        c->rail->onOpenRecent(newer);
        QCOMPARE(c->pageCount(), pages);
        QCOMPARE(c->earlierComing(), QStringList{newer});
        QTRY_VERIFY(c->earlierComing().isEmpty());
        QCOMPARE(c->pageCount(), pages + 1);
        QCOMPARE(c->pageID(c->currentPage), newer);
        QCOMPARE(c->images.begin()->image.size(), QSize(82, 60));

        QTRY_COMPARE(c->earlierReadIDs(true), QStringList{older});
        c->rail->onOpenRecent(older);
        QCOMPARE(c->pageCount(), pages + 2);
        QCOMPARE(c->pageID(c->currentPage), older);
    }

    // A page opened otherwise while a capture the arrows asked for is read: the capture does not
    // open.
    void pageOpenedMeanwhileDropsTheArrows()
    {
        const QString id = saveEntry(at("08:00"));
        c->refreshRail(false); // nothing read ahead
        QVERIFY(c->stepRail(RailGrid::Move::down));
        QCOMPARE(c->earlierComing(), QStringList{id});
        c->addShot(PageMaker::picture(300, 200), 1, QRectF(0, 0, 300, 200));
        QTRY_VERIFY(c->earlierComing().isEmpty());
        QCOMPARE(c->pageCount(), 2);
        QCOMPARE(c->currentPage, 0);
        QVERIFY(!c->railRowIDs().mid(0, 2).contains(id));
    }

    // A capture saved again after it was read ahead opens as it is now; one deleted meanwhile
    // does not open.
    void readAheadOfAChangedEntry()
    {
        const QString changed = saveEntry(at("09:00"));
        const QString deleted = saveEntry(at("08:00"));
        c->refreshRail(false);
        c->showPage(0);
        QTRY_COMPARE(c->earlierReadIDs(true), (QStringList{changed, deleted}));
        const PageMaker::Page now = PageMaker::page(QSize(120, 90));
        QVERIFY(Recents::save(now.markup, now.images, PageMaker::picture(120, 90), changed, std::nullopt,
                              std::nullopt, at("09:00"), true));
        QVERIFY(c->stepRail(RailGrid::Move::down));
        QCOMPARE(c->pageID(c->currentPage), changed);
        QCOMPARE(c->images.begin()->image.size(), QSize(120, 90));

        QTRY_COMPARE(c->earlierReadIDs(true), QStringList{deleted});
        Recents::remove(deleted);
        Recents::queue().sync([] {});
        const int pages = int(c->pages.size());
        QVERIFY(!c->openRecent(deleted));
        QCOMPARE(c->pages.size(), pages);
    }

    // The PNG of a page records half the density under "export.halfSize", never below 1.
    void pageFileData_data()
    {
        QTest::addColumn<bool>("half");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("recorded");
        QTest::newRow("full 2") << false << 2.0 << 2.0;
        QTest::newRow("half 1.5") << true << 1.5 << 1.0;
        QTest::newRow("half 4") << true << 4.0 << 2.0;
    }
    void pageFileData()
    {
        QFETCH(bool, half);
        QFETCH(double, scale);
        QFETCH(double, recorded);
        setPreference(QStringLiteral("export.halfSize"), half);
        const auto data = CanvasController::pageFileData(c->exportScene(), scale);
        setPreference(QStringLiteral("export.halfSize"), false);
        QVERIFY(data);
        QVERIFY(std::abs(pngScale(*data) - recorded) < 0.01);
    }

    // The rail drags out files named by the page's or entry's date, each picture drawn where the
    // file is written (not on the main thread, as the drag begins); an entry that cannot be read
    // gives no picture.
    void dragOutFiles()
    {
        const QString id = saveEntry(at("09:00"));
        c->refreshRail(false);
        const auto page = c->fileFor(PageRail::Row::ofPage(0));
        QVERIFY(page);
        QCOMPARE(page->name, ExportScene::fileName(c->pages[0].created));
        const auto data = page->make();
        QVERIFY(data && std::holds_alternative<RailDragOut::Drawing>(*data));
        QCOMPARE(RailDragOut::picture(*data).size(), QSize(600, 400));

        const auto recent = c->fileFor(PageRail::Row::ofRecent(id));
        QVERIFY(recent);
        QCOMPARE(recent->name, ExportScene::fileName(at("09:00")));
        const auto recentData = recent->make();
        QVERIFY(recentData && std::holds_alternative<RailDragOut::Drawing>(*recentData));
        QVERIFY(!RailDragOut::picture(*recentData).isNull());
        QVERIFY(CanvasController::recentFileData(id));
        QVERIFY(!c->fileFor(PageRail::Row::ofPage(3)));
        QVERIFY(!CanvasController::recentFileData(QStringLiteral("20250101-000000-0000")));
        QVERIFY(QDir(QDir(Recents::folder()).filePath(id)).removeRecursively());
        QVERIFY(RailDragOut::picture(*recent->make()).isNull());
    }
};

QUILLET_TEST_MAIN(TestCanvasRailFeed)
#include "tst_canvasrailfeed.moc"
