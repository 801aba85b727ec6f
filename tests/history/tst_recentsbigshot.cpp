// A large shot kept in the history reopens in a fresh process, where nothing has been imported
// before the history is read: Qt's own limit on one decoded picture (128 MiB) must not refuse what
// the application itself stored within its 150-megapixel limit.
#include "PageMaker.h"

#include "TestEnv.h"

#include <QImageReader>

class TestRecentsBigShot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Nothing in this process has decoded a picture yet: Qt's default stands.
        QCOMPARE(QImageReader::allocationLimit(), 128);
    }

    void reopensInAFreshProcess_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("6000 x 5900 (135 MiB decoded)") << QSize(6000, 5900);
        QTest::newRow("8000 x 6000 (183 MiB decoded)") << QSize(8000, 6000);
    }
    void reopensInAFreshProcess()
    {
        QFETCH(QSize, size);
        PageMaker::Page page = PageMaker::page(size, 1);
        const QUuid shot = page.markup.shots.first().id;
        const std::optional<QString> id =
            Recents::save(page.markup, page.images, QImage(), std::nullopt, std::nullopt, std::nullopt, std::nullopt, true);
        QVERIFY(id);
        page = {}; // the only pictures left are on disk

        const std::optional<Recents::Loaded> loaded = Recents::load(*id);
        QVERIFY(loaded);
        QCOMPARE(loaded->images.value(shot).image.size(), size);
        QCOMPARE(loaded->images.value(shot).image.pixelColor(size.width() - 1, size.height() - 1), QColor(Qt::darkCyan));
        QVERIFY(Recents::isReadable(*id));
    }
};

QUILLET_TEST_MAIN(TestRecentsBigShot)
#include "tst_recentsbigshot.moc"
