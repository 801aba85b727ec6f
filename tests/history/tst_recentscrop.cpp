// The history keeps exactly the pixels chosen at every scale: a choice made on whole pixels at
// 1.25, 1.5, 1.75 or 1.875 is stored as those pixels, not one row or column more or less, and a
// reopened page saved again keeps the same ones.
#include "PageMaker.h"
#include "PositionPattern.h"
#include "TestEnv.h"

using namespace PageMaker;

namespace {
// The stored picture of the entry's only shot.
QImage storedShot(const QString &id)
{
    const QStringList shots = QDir(entryPath(id)).entryList({QStringLiteral("shot-*.png")}, QDir::Files);
    return shots.size() == 1 ? QImage(entryPath(id, shots.first())) : QImage();
}
} // namespace

class RecentsCrop : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Recents::setFolderOverride(QString());
        Recents::removeAll();
    }

    void theChosenPixelsAreKept_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("screen"); // in pixels
        QTest::addColumn<QRect>("chosen"); // in pixels
        for (double scale : {1.25, 1.5, 1.75, 1.875}) {
            const QByteArray s = QByteArray::number(scale);
            QTest::addRow("%s: 61,115 to 461,415", s.constData()) << scale << QSize(1366, 768) << QRect(QPoint(61, 115), QPoint(460, 414));
            QTest::addRow("%s: from 467 to 467", s.constData()) << scale << QSize(1366, 768) << QRect(QPoint(467, 61), QPoint(866, 466));
            QTest::addRow("%s: into the corner", s.constData()) << scale << QSize(1280, 1200) << QRect(QPoint(115, 61), QPoint(1279, 1199));
            QTest::addRow("%s: whole screen", s.constData()) << scale << QSize(1920, 1200) << QRect(0, 0, 1920, 1200);
        }
    }
    void theChosenPixelsAreKept()
    {
        QFETCH(double, scale);
        QFETCH(QSize, screen);
        QFETCH(QRect, chosen);
        // The overlay's choice: whole pixels, each corner in points.
        const QRectF rect(QPointF(chosen.left() / scale, chosen.top() / scale),
                          QPointF((chosen.right() + 1) / scale, (chosen.bottom() + 1) / scale));
        const QSizeF bounds(screen.width() / scale, screen.height() / scale);
        Markup markup = Markup::single(rect, bounds, 1);
        ShotImages images;
        images.insert(markup.shots.first().id, ShotImage{PositionPattern::image(screen), scale});

        const auto check = [&](const QString &id) {
            const QImage stored = storedShot(id);
            QCOMPARE(stored.size(), chosen.size());
            QCOMPARE(PositionPattern::positionOf(stored.pixel(0, 0)), chosen.topLeft());
            QCOMPARE(PositionPattern::positionOf(stored.pixel(stored.width() - 1, stored.height() - 1)),
                     chosen.bottomRight());
        };
        const std::optional<QString> id = Recents::save(markup, images, QImage(), {}, {}, {}, {}, true);
        QVERIFY(id);
        check(*id);

        // Reopened, changed and saved again: the same pixels.
        std::optional<Recents::Loaded> loaded = Recents::load(*id);
        QVERIFY(loaded);
        loaded->markup.items.append(Item::arrowFrom(rect.center(), rect.topLeft(), 0, 2));
        QCOMPARE(Recents::save(loaded->markup, loaded->images, QImage(), id, {}, {}, {}, true), id);
        check(*id);
    }
};

QUILLET_TEST_MAIN(RecentsCrop)
#include "tst_recentscrop.moc"
