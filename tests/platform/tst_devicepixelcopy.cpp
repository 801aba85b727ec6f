// A picture at the screen's scale drawn as a copy of its rows: the same pixels as QPainter's own
// drawImage puts there, at whole and fractional scales, from fractional places, through a clip and
// at an opacity.
#include "platform/DevicePixelCopy.h"

#include "TestEnv.h"

#include <QPainter>
#include <QRandomGenerator>

class TestDevicePixelCopy : public QObject
{
    Q_OBJECT

    // Translucent rounded shapes over transparency, as the rail's card layers are.
    static QImage layer(QSize pixels, double ratio)
    {
        QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QRandomGenerator random(7);
        for (int i = 0; i < 30; ++i) {
            p.setBrush(QColor(random.bounded(256), random.bounded(256), random.bounded(256), random.bounded(256)));
            p.drawRoundedRect(QRectF(random.bounded(pixels.width()), random.bounded(pixels.height()),
                                     random.bounded(pixels.width()), random.bounded(pixels.height())),
                              9, 9);
        }
        p.end();
        out.setDevicePixelRatio(ratio);
        return out;
    }
    static QImage ground(QSize pixels, double ratio)
    {
        QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                out.setPixel(x, y, qRgb((x * 13) % 256, (y * 7) % 256, (x + y) % 256));
        out.setDevicePixelRatio(ratio);
        return out;
    }

private slots:
    void sameAsDrawImage_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPointF>("widget"); // where the painter's origin lies, in points
        QTest::addColumn<bool>("smooth");
        QTest::newRow("1") << 1.0 << QPointF(37, 21) << false;
        QTest::newRow("1.25, quarter pixels") << 1.25 << QPointF(37, 22) << false;
        QTest::newRow("1.5, half pixels") << 1.5 << QPointF(37, 21) << false;
        QTest::newRow("1.5, half pixels, smooth") << 1.5 << QPointF(39, 23) << true;
        QTest::newRow("1.75, quarter pixels") << 1.75 << QPointF(38, 23) << false;
        QTest::newRow("2") << 2.0 << QPointF(37, 21) << false;
        // Above or left of the device's corner, a half rounds up, as the engine's smooth path
        // has it.
        QTest::newRow("1.5, scrolled above, smooth") << 1.5 << QPointF(-38, -24) << true;
        QTest::newRow("1.25, scrolled above, smooth") << 1.25 << QPointF(-38, -25) << true;
    }
    void sameAsDrawImage()
    {
        QFETCH(double, scale);
        QFETCH(QPointF, widget);
        QFETCH(bool, smooth);
        const QImage picture = layer(QSize(301, 197), scale);
        const QImage under = ground(QSize(700, 500), scale);
        for (const double opacity : {1.0, 0.6}) {
            QImage expected = under, seen = under;
            const auto paint = [&](QImage &on, bool copy) {
                QPainter p(&on);
                p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
                p.translate(widget);
                p.setOpacity(opacity);
                // A clip set before, in the painter's coordinates, holds for the copy too.
                p.setClipRect(QRectF(-widget + QPointF(20, 20), QSizeF(300, 200)));
                for (const QPointF at : {QPointF(5, 3), QPointF(-widget.x() + 60, -widget.y() + 70)}) {
                    if (copy)
                        DevicePixelCopy::draw(p, at, picture);
                    else
                        p.drawImage(at, picture);
                }
                // The painter is left as it was.
                if (copy)
                    QCOMPARE(p.worldTransform(), QTransform::fromTranslate(widget.x(), widget.y()));
            };
            paint(expected, false);
            paint(seen, true);
            QVERIFY(expected != under);
            QCOMPARE(seen, expected);
        }
    }

    // A painter that does more than scale by the picture's ratio draws the picture as drawImage
    // does: turned, or at another scale.
    void otherTransformsDrawAsDrawImage_data()
    {
        QTest::addColumn<QTransform>("transform");
        QTest::newRow("turned") << QTransform().rotate(10);
        QTest::newRow("scaled again") << QTransform::fromScale(0.8, 0.8);
    }
    void otherTransformsDrawAsDrawImage()
    {
        QFETCH(QTransform, transform);
        const QImage picture = layer(QSize(150, 100), 1.5);
        QImage expected = ground(QSize(400, 300), 1.5), seen = expected;
        for (QImage *on : {&expected, &seen}) {
            QPainter p(on);
            p.setTransform(transform);
            if (on == &seen)
                DevicePixelCopy::draw(p, QPointF(20, 10), picture);
            else
                p.drawImage(QPointF(20, 10), picture);
        }
        QCOMPARE(seen, expected);
    }
};

QUILLET_TEST_MAIN(TestDevicePixelCopy)
#include "tst_devicepixelcopy.moc"
