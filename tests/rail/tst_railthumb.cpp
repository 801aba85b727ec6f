#include "rail/CardLayers.h"
#include "rail/DrawnThumbs.h"
#include "rail/RailThumb.h"
#include "platform/PaintInOnePiece.h"

#include "PoolJobs.h"
#include "TestEnv.h"


class TestRailThumb : public QObject
{
    Q_OBJECT

    // A thumbnail with a 100 x 60 card, shown in host.
    static RailThumb *shownThumb(QWidget &host)
    {
        auto *thumb = new RailThumb(QStringLiteral("k"), &host);
        thumb->setCardFrame(QRectF(20, 20, 100, 60));
        host.resize(300, 300);
        host.show();
        return thumb;
    }

private slots:
    void threePercentRule_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<bool>("fills");
        QTest::addColumn<QRectF>("drawn");
        const QRectF cell(0, 0, 200, 100);
        QTest::newRow("wide fills") << QSize(1000, 500) << true << cell;
        QTest::newRow("within 3 % fills") << QSize(200, 103) << true << QRectF(0, -1.5, 200, 103);
        QTest::newRow("tall is shown whole") << QSize(500, 1000) << false << QRectF(75, 0, 50, 100);
        QTest::newRow("wider than the cell is cut at the sides") << QSize(400, 100) << true << QRectF(-100, 0, 400, 100);
    }
    void threePercentRule()
    {
        QFETCH(QSize, pixels);
        QFETCH(bool, fills);
        QFETCH(QRectF, drawn);
        QCOMPARE(RailThumb::fills(pixels, QSizeF(200, 100)), fills);
        QCOMPARE(RailThumb::pictureRect(pixels, QRectF(0, 0, 200, 100)), drawn);
    }

    void applyOnlyWhatChanged()
    {
        RailThumb thumb(QStringLiteral("k"));
        QImage picture(10, 10, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::red);
        RailThumb::Look look{QStringLiteral("1"), picture, true, QStringLiteral("tip")};
        thumb.apply(look, false);
        thumb.apply(look, false);
        QCOMPARE(thumb.restyledForTest, 1);
        QCOMPARE(thumb.pictureChangesForTest, 1);

        look.tip = QStringLiteral("other tip"); // a new tip: one restyle, the picture stays
        thumb.apply(look, false);
        QCOMPARE(thumb.restyledForTest, 2);
        QCOMPARE(thumb.pictureChangesForTest, 1);
        QCOMPARE(thumb.toolTip(), QStringLiteral("other tip"));

        look.picture = picture.copy(); // same pixels, another picture
        thumb.apply(look, false);
        QCOMPARE(thumb.pictureChangesForTest, 2);

        thumb.apply(look, true);
        QCOMPARE(thumb.restyledForTest, 4);
        QVERIFY(thumb.isSelected);
    }

    void hoverRing()
    {
        QWidget host;
        RailThumb *thumb = shownThumb(host);
        const QPoint inside(RailThumb::margin + 50, RailThumb::margin + 30);
        QTest::mouseMove(thumb, inside);
        QVERIFY(thumb->hovered());
        QVERIFY(thumb->hasHoverRing());
        thumb->apply({}, true); // picking removes the hover ring
        QVERIFY(!thumb->hasHoverRing());
        QTest::mouseMove(thumb, QPoint(1, 1)); // the margin is not the card
        QVERIFY(!thumb->hovered());
        QTest::mouseMove(thumb, inside); // a picked thumb gets no hover ring
        QVERIFY(thumb->hovered());
        QVERIFY(!thumb->hasHoverRing());
    }

    // The thumbnail is drawn once and shown from that drawing, yet what it shows follows every
    // change: the picked ring, the picture, the hover ring, the card's size and a fade.
    void drawingFollowsChanges()
    {
        QWidget host;
        RailThumb *thumb = shownThumb(host);
        QImage red(10, 10, QImage::Format_ARGB32_Premultiplied), green = red.copy();
        red.fill(Qt::red);
        green.fill(Qt::green);
        thumb->apply({QStringLiteral("1"), red, false, {}}, false);
        const QImage plain = thumb->grab().toImage();
        const QPoint middle(RailThumb::margin + 50, RailThumb::margin + 20);
        QCOMPARE(plain.pixelColor(middle), QColor(Qt::red));

        thumb->apply({QStringLiteral("1"), red, false, {}}, true);
        const QImage picked = thumb->grab().toImage();
        QVERIFY(picked != plain);
        thumb->apply({QStringLiteral("1"), red, false, {}}, false);
        QCOMPARE(thumb->grab().toImage(), plain);

        thumb->apply({QStringLiteral("1"), green, false, {}}, false);
        QCOMPARE(thumb->grab().toImage().pixelColor(middle), QColor(Qt::green));
        QTest::mouseMove(thumb, middle);
        QVERIFY(thumb->hasHoverRing());
        const QImage hovered = thumb->grab().toImage();
        QTest::mouseMove(thumb, QPoint(1, 1));
        QVERIFY(thumb->grab().toImage() != hovered);

        thumb->setCardFrame(QRectF(20, 20, 120, 60));
        QCOMPARE(thumb->grab().toImage().size(), QSize(120 + 18, 60 + 18));
        thumb->setOpacity(0.5);
        QVERIFY(std::abs(thumb->grab().toImage().pixelColor(middle).alpha() - 128) <= 2);
    }

    // A thumbnail shows the drawing of another with the same look, kept from an earlier rail,
    // and only that: a drawing that differs in its label, current page, pick, hover ring,
    // picture or card size is never shown for another.
    void drawnFromOthersWithTheSameLook()
    {
        QImage red(10, 10, QImage::Format_ARGB32_Premultiplied), blue = red.copy();
        red.fill(Qt::red);
        blue.fill(Qt::blue);
        struct Shown {
            RailThumb::Look look;
            bool picked = false;
            bool hovered = false;
            QSizeF card{100, 60};
        };
        const QList<Shown> looks{
            {{QStringLiteral("1"), QImage(), false, {}}},
            {{QStringLiteral("2"), QImage(), false, {}}},
            {{QStringLiteral("1"), QImage(), true, {}}},
            {{QStringLiteral("1"), QImage(), false, {}}, true},
            {{QStringLiteral("1"), QImage(), false, {}}, false, true},
            {{QStringLiteral("1"), red, false, {}}},
            {{QStringLiteral("1"), blue, false, {}}},
            {{QStringLiteral("1"), QImage(), false, {}}, false, false, QSizeF(100, 60.4)},
        };
        const auto show = [](const Shown &s) {
            QWidget host;
            host.resize(300, 300);
            auto *thumb = new RailThumb(QStringLiteral("k"), &host);
            thumb->setCardFrame(QRectF(QPointF(20, 20), s.card));
            thumb->apply(s.look, s.picked);
            host.show();
            if (s.hovered) {
                QTest::mouseMove(thumb, QPoint(1, 1));
                QTest::mouseMove(thumb, QPoint(RailThumb::margin + 50, RailThumb::margin + 30));
            }
            return thumb->grab().toImage();
        };
        QList<QImage> alone;
        for (const Shown &s : looks) {
            DrawnThumbs::clear();
            alone << show(s);
        }
        DrawnThumbs::clear();
        for (qsizetype i = 0; i < looks.size(); ++i)
            QCOMPARE(show(looks[i]), alone[i]);
        QCOMPARE(DrawnThumbs::count(), int(looks.size()));
        for (qsizetype i = looks.size() - 1; i >= 0; --i)
            QCOMPARE(show(looks[i]), alone[i]);
        QCOMPARE(DrawnThumbs::count(), int(looks.size()));
    }

    // The card's shadow, rings and capsule are drawn once per size and state and shared: a rail
    // of many cards draws them for its first card and its current one, not again for each card.
    void cardsShareTheirLayers()
    {
        CardLayers::clear();
        DrawnThumbs::clear();
        QImage red(10, 10, QImage::Format_ARGB32_Premultiplied);
        red.fill(Qt::red);
        QWidget host;
        host.resize(300, 900);
        QList<QImage> drawn;
        for (int i = 0; i < 8; ++i) {
            auto *thumb = new RailThumb(QStringLiteral("k%1").arg(i), &host);
            thumb->setCardFrame(QRectF(20, 20 + i * 100, 100, 60));
            thumb->apply({QStringLiteral("Page"), i % 2 ? red : QImage(), i == 3, {}}, i == 3);
            drawn << thumb->grab().toImage();
        }
        // one under layer and one capsule layer for the plain cards, one of each for the current one
        QCOMPARE(CardLayers::count(), 4);
        QCOMPARE(drawn[0].pixelColor(RailThumb::margin + 50, RailThumb::margin + 20), QColor(Qt::white));
        QCOMPARE(drawn[1].pixelColor(RailThumb::margin + 50, RailThumb::margin + 20), QColor(Qt::red));
        QVERIFY(drawn[3] != drawn[1]);
    }

    // A card shown through a clip of several rectangles (a neighbour's shadow over it) is copied
    // rectangle by rectangle: it shows the same pixels as when drawn whole, at any scale, and no
    // job goes to Qt's global pool, whose threads the main thread would wait for mid-paint.
    void copiedRectByRectUnderAnUnevenClip_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("1") << 1.0;
        QTest::newRow("1.5") << 1.5;
    }
    void copiedRectByRectUnderAnUnevenClip()
    {
        QFETCH(double, scale);
        QImage red(200, 150, QImage::Format_ARGB32_Premultiplied);
        red.fill(Qt::red);
        QWidget host;
        host.resize(400, 400);
        auto *thumb = new RailThumb(QStringLiteral("k"), &host);
        thumb->setCardFrame(QRectF(20, 20, 220, 150));
        thumb->apply({QStringLiteral("Page"), red, true, {}}, false);
        host.show();
        const auto drawn = [&](const QRegion &region) {
            QImage out((QSizeF(thumb->size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
            out.setDevicePixelRatio(scale);
            out.fill(Qt::transparent);
            thumb->render(&out, QPoint(), region, QWidget::DrawChildren);
            return out;
        };
        const QImage whole = drawn(QRegion(thumb->rect()));

        // an L of two rectangles and a lone block, each over 96 rows of the card
        QRegion uneven(QRect(0, 0, 60, thumb->height()));
        uneven += QRect(60, 120, 120, 50);
        uneven += QRect(150, 10, 50, 100);
        QVERIFY(uneven.rectCount() > 1);
        drawn(uneven);
        QImage shown;
        {
            const PoolJobs jobs;
            for (int i = 0; i < 10; ++i)
                shown = drawn(uneven);
            QCOMPARE(jobs.all(), 0);
        }

        // Every pixel drawn is the whole card's (none twice), and none inside the region is left.
        QRegion inside;
        for (const QRect &r : uneven)
            inside += r.adjusted(1, 1, -1, -1);
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const QPoint at(x, y);
                const bool within = inside.contains((QPointF(at) / scale).toPoint());
                if (shown.pixel(at) != 0u && shown.pixel(at) != whole.pixel(at))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 for %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(shown.pixel(at), 8, 16)
                                         .arg(whole.pixel(at), 8, 16)));
                if (within && shown.pixel(at) != whole.pixel(at))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 left out").arg(x).arg(y)));
            }
    }

    // A card's layers (rings and shadow, outline and capsule, the picture in the rounded shape)
    // are each drawn in one piece at a fractional scale: one job of Qt's global pool for each,
    // where the painter's own way hands out several for every few dozen rows of each soft shape.
    // The pixels are those of the painter's own way.
    void layersDrawnInOnePiece_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("1.5") << 1.5;
        QTest::newRow("1.75") << 1.75;
    }
    void layersDrawnInOnePiece()
    {
        QFETCH(double, scale);
        QImage picture(400, 250, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x * 255 / 400, y * 255 / 250, (x + y) % 256));
        const QRgb accent = qRgb(30, 110, 230);
        // Each round draws new layers for four card sizes: none is taken from the shelf.
        const auto drawn = [&] {
            CardLayers::clear();
            QList<QImage> layers;
            for (int i = 0; i < 4; ++i) {
                const QRectF card(9, 9, 220 + 3 * i, 140);
                const CardLayers::Frame frame{(QSizeF(card.width() + 18, card.height() + 18) * scale).toSize(), scale,
                                              card};
                const QRectF capsule(card.left() + 7, card.bottom() - 27, 80, 20);
                layers << CardLayers::under(frame, accent, i % 2 == 1, false, i == 2)
                       << CardLayers::over(frame, capsule, accent, i % 2 == 0);
            }
            return layers;
        };
        RailThumb thumb(QStringLiteral("k"));
        thumb.apply({QStringLiteral("Page"), picture, false, {}}, false);
        int width = 200;
        // The picture's layer is drawn for a card of a new width each time.
        const auto pictureDrawn = [&] {
            thumb.setCardFrame(QRectF(0, 0, ++width, 130));
            thumb.drawLayersAhead();
            return thumb.grab().toImage();
        };
        drawn();
        pictureDrawn();
        {
            const PoolJobs jobs;
            const int handed = PaintInOnePiece::handedOut();
            for (int i = 0; i < 5; ++i) {
                drawn();
                pictureDrawn();
            }
            // 5 rounds of 8 shared layers and a card's own (its under and two over layers for the
            // new width, and its picture's layer: the picture scaled to the card keeps its size),
            // each handed to the pool whole; drawn in Qt's pieces, the same layers are handed out
            // in thousands of jobs.
            const int pieces = 5 * (8 + 4);
            QCOMPARE(PaintInOnePiece::handedOut() - handed, pieces);
            QCOMPARE(jobs.qts(), 0);
            QCOMPARE(jobs.all(), pieces);
        }
        QCOMPARE(drawn(), whilePoolBusy(drawn));
        const QImage shown = pictureDrawn();
        --width;
        QCOMPARE(shown, whilePoolBusy(pictureDrawn));
    }

    void paintsWithoutChildren()
    {
        RailThumb thumb(QStringLiteral("k"));
        thumb.setCardFrame(QRectF(0, 0, 132, 83));
        thumb.apply({QStringLiteral("a very long badge that does not fit"), QImage(), true, {}}, true);
        const QImage shot = thumb.grab().toImage();
        QCOMPARE(shot.size(), QSize(132 + 18, 83 + 18));
        QVERIFY(thumb.findChildren<QWidget *>().isEmpty());
        // the card is white in the middle, the margin is clear
        QCOMPARE(shot.pixelColor(75, 20), QColor(Qt::white));
        QCOMPARE(shot.pixelColor(0, 0).alpha(), 0);
    }
};

QUILLET_TEST_MAIN(TestRailThumb)
#include "tst_railthumb.moc"
