/*
 * Checks the history's on-disk format one piece at a time: where the folder lies, how entry names
 * are drawn, the sizes of thumbnails and rail pictures, the quick PNG encoder, the encoding and
 * decoding of an entry's saved document, and which folder items the listing accepts as entries.
 * Each test starts from init, which leaves no history folder, so the listing test's first count of
 * zero and the folder test's "nothing is created" check both rely on it.
 */
#include "PageMaker.h"
#include "TestEnv.h"
#include "app/ActivityLog.h"
#include "history/QuickPng.h"
#include "history/RecentsSaved.h"

#include <QBuffer>

#include <QRegularExpression>

using namespace PageMaker;

class RecentsFormat : public QObject
{
    Q_OBJECT

private slots:
    // The override is cleared before the removal so that it is the default folder that gets
    // deleted, not a folder left over from an earlier test.
    void init()
    {
        Recents::setFolderOverride(QString());
        QDir(Recents::folder()).removeRecursively();
    }

    void folderFollowsDataHomeAndOverride()
    {
        // The default folder is built from XDG_DATA_HOME, and asking for it must not create it;
        // init has just removed it, so the check after this one means something.
        QCOMPARE(Recents::folder(), QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Vellum/History");
        QVERIFY(!QFileInfo::exists(Recents::folder())); // nothing is created
        Recents::setFolderOverride(TestEnv::home() + "/elsewhere/H");
        QCOMPARE(Recents::folder(), TestEnv::home() + "/elsewhere/H");
        // Cleared again so that a later call to folder() in this process gets the default.
        Recents::setFolderOverride(QString());
    }

    void newNameIsTimeStampAndSuffix()
    {
        // The name's first 15 characters (eight date digits, a dash, six time digits) must fall
        // between the two readings; fixed-width digits compare as text in the same order as the
        // times.
        const QString before = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
        const QString name = Recents::newName();
        const QString after = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
        // The suffix is four uppercase hex digits, so 65536 values in all.
        QVERIFY2(QRegularExpression("^\\d{8}-\\d{6}-[0-9A-F]{4}$").match(name).hasMatch(), qPrintable(name));
        QVERIFY(name.left(15) >= before && name.left(15) <= after);
    }

    // Two pages saved in the same second must never draw the same folder. 3000 draws within a
    // second or two of 65536 suffixes would repeat a name almost surely without the redraw.
    void newNameNeverRepeats()
    {
        QSet<QString> names;
        for (int i = 0; i < 3000; ++i) {
            const QString name = Recents::newName();
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name);
        }
    }

    void thumbnail_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("thumb");
        // A thumbnail is always 108 px high and at most 216 wide: 200x50 scales to 432x108 and is
        // cut to 216; 100x400 gives 27 wide; 1x4000 would round to 0 and is held at 1; 3840x2160
        // gives 192.
        QTest::newRow("wide, cut at both sides") << QSize(200, 50) << QSize(216, 108);
        QTest::newRow("tall") << QSize(100, 400) << QSize(27, 108);
        QTest::newRow("very tall, at least 1 px") << QSize(1, 4000) << QSize(1, 108);
        QTest::newRow("4K") << QSize(3840, 2160) << QSize(192, 108);
    }
    void thumbnail()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, thumb);
        // The source is fully transparent, so the corner's colour can only come from what the
        // thumbnail is drawn on.
        QImage source = PageMaker::picture(picture.width(), picture.height(), Qt::transparent);
        const QImage t = Recents::thumbnail(source);
        QCOMPARE(t.size(), thumb);
        QVERIFY(t.format() == QImage::Format_ARGB32_Premultiplied);
        // Drawn on opaque white.
        QCOMPARE(t.pixel(0, 0), qRgba(255, 255, 255, 255));
    }

    void thumbnailCentresTheCut()
    {
        // Left half red, right half blue: the 216 px cut of a 432 px wide drawing shows both.
        QImage source(200, 50, QImage::Format_RGB32);
        source.fill(Qt::red);
        for (int y = 0; y < 50; ++y)
            for (int x = 100; x < 200; ++x)
                source.setPixel(x, y, qRgb(0, 0, 255));
        const QImage t = Recents::thumbnail(source);
        // The 432 px drawing loses 108 px on each side, so x 0..107 come from its red half
        // (0..215) and x 108..215 from its blue half; x 10 must be red and x 205 blue.
        QCOMPARE(QColor(t.pixel(10, 50)).red(), 255);
        QCOMPARE(QColor(t.pixel(205, 50)).blue(), 255);
        // An empty picture gives an empty thumbnail.
        QVERIFY(Recents::thumbnail(QImage()).isNull());
    }

    void railPicture_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("rail");
        // The width is held to 720 with the aspect kept and the height rounded half up: 1440x3
        // gives 720x1.5, which rounds to 2, and 10000x1 gives 720x0.072, held at 1.
        QTest::newRow("wide") << QSize(1440, 900) << QSize(720, 450);
        QTest::newRow("exactly 720") << QSize(720, 333) << QSize(720, 333);
        QTest::newRow("721") << QSize(721, 100) << QSize(720, 100);
        QTest::newRow("half rounds up") << QSize(1440, 3) << QSize(720, 2);
        QTest::newRow("thin, at least 1") << QSize(10000, 1) << QSize(720, 1);
        // No higher than the rail picture is read back.
        QTest::newRow("narrow and taller") << QSize(700, 20000) << QSize(573, 16384);
        QTest::newRow("wide and taller once scaled") << QSize(1440, 40000) << QSize(590, 16384);
        QTest::newRow("exactly as high") << QSize(500, 16384) << QSize(500, 16384);
    }
    void railPicture()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, rail);
        const QImage source = PageMaker::picture(picture.width(), picture.height());
        const QImage r = Recents::railPicture(source);
        QCOMPARE(r.size(), rail);
        // When no resize is needed, the returned image shares the source's pixel buffer instead of
        // holding a copy.
        if (rail == picture)
            QVERIFY(r.constBits() == source.constBits()); // the picture itself
    }

    // The history's quick PNG gives back the pixels and resolution written, for every format a
    // shot comes in; a device that refuses a write ends the encoding with a failure.
    void quickPngReadsBack_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("seeThrough");
        QTest::newRow("RGB32") << int(QImage::Format_RGB32) << false;
        QTest::newRow("ARGB32") << int(QImage::Format_ARGB32) << true;
        QTest::newRow("ARGB32 premultiplied") << int(QImage::Format_ARGB32_Premultiplied) << true;
        QTest::newRow("ARGB32 premultiplied, opaque") << int(QImage::Format_ARGB32_Premultiplied) << false;
        QTest::newRow("RGBA8888 (the toolkit's encoder)") << int(QImage::Format_RGBA8888) << true;
        QTest::newRow("Grayscale8 (the toolkit's encoder)") << int(QImage::Format_Grayscale8) << false;
    }
    void quickPngReadsBack()
    {
        QFETCH(int, format);
        QFETCH(bool, seeThrough);
        QImage source(301, 97, QImage::Format_ARGB32);
        // Each channel varies with x and y, so a swapped channel or a shifted row would show;
        // alpha is 255 everywhere unless the row asks for see-through pixels.
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                source.setPixel(x, y, qRgba((x * 7 + y) & 255, (x ^ y) & 255, (y * 13) & 255,
                                            seeThrough ? (x * 3 + y * 5) & 255 : 255));
        QImage picture = source.convertToFormat(QImage::Format(format));
        // The two axes get different values, so a dropped or swapped resolution would fail the
        // checks below.
        picture.setDotsPerMeterX(5669);
        picture.setDotsPerMeterY(2835);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(QuickPng::write(picture, &buffer));
        const QImage back = QImage::fromData(png, "PNG");
        QCOMPARE(back.size(), picture.size());
        QCOMPARE(back.dotsPerMeterX(), 5669);
        QCOMPARE(back.dotsPerMeterY(), 2835);
        // Both sides are converted to ARGB32 first, so only the pixel values are compared, not how
        // a format stores them.
        QCOMPARE(back.convertToFormat(QImage::Format_ARGB32), picture.convertToFormat(QImage::Format_ARGB32));

        // Every write to this device fails, and the encoder must then report failure instead of
        // success.
        class Refusing : public QBuffer
        {
        protected:
            qint64 writeData(const char *, qint64) override { return -1; }
        } refusing;
        QVERIFY(refusing.open(QIODevice::WriteOnly));
        QVERIFY(!QuickPng::write(picture, &refusing));
    }

    void savedRoundTrip()
    {
        Recents::Saved saved;
        saved.markup = page(QList<QSize>{{40, 30}, {20, 20}}).markup;
        saved.pixelScale = 2;
        saved.scales = QHash<QString, double>{{Recents::uuidText(saved.markup.shots[0].id), 2},
                                              {Recents::uuidText(saved.markup.shots[1].id), 1.5}};
        // A UTC time with milliseconds, so the round trip must keep fractions of a second.
        saved.created = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
        saved.group = "G";
        saved.order = 3;
        const auto json = saved.encode();
        QVERIFY(json);
        const auto back = Recents::Saved::decode(*json);
        QVERIFY(back);
        QVERIFY(back->markup == saved.markup);
        QCOMPARE(back->scales, saved.scales);
        QCOMPARE(back->created, saved.created);
        QCOMPARE(back->group, saved.group);
        QCOMPARE(back->order, saved.order);

        // Absent optional values are left out, never written as null.
        saved.group.reset();
        saved.order.reset();
        saved.scales.reset();
        const QJsonObject o = QJsonDocument::fromJson(*saved.encode()).object();
        QVERIFY(!o.contains("group") && !o.contains("order") && !o.contains("scales"));
        // Seconds since 2001-01-01 UTC.
        QCOMPARE(o.value("created").toDouble(), 1700000000.123 - 978307200);
    }

    void savedDecodeRequirements_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("readable");
        // A change is either "-key", which removes the key, or "key=value", where the value is
        // JSON that replaces the key's value; an empty change leaves the document whole.
        QTest::newRow("complete") << "" << true;
        QTest::newRow("no markup") << "-markup" << false;
        QTest::newRow("no pixelScale") << "-pixelScale" << false;
        QTest::newRow("no created") << "-created" << false;
        QTest::newRow("created a text") << "created=\"x\"" << false;
        // A number in range for JSON but far too large to be a date.
        QTest::newRow("created far out") << "created=1e300" << false;
        QTest::newRow("pixelScale a text") << "pixelScale=\"2\"" << false;
        QTest::newRow("group a number") << "group=5" << false;
        QTest::newRow("order a fraction") << "order=1.5" << false;
        QTest::newRow("scales not an object") << "scales=[1]" << false;
        QTest::newRow("a scale not a number") << "scales={\"A\":\"2\"}" << false;
        QTest::newRow("unknown key ignored") << "extra=[1,2]" << true;
        QTest::newRow("no optional keys") << "-group" << true;
    }
    void savedDecodeRequirements()
    {
        QFETCH(QString, change);
        QFETCH(bool, readable);
        Recents::Saved saved;
        saved.markup = page().markup;
        saved.created = QDateTime::currentDateTimeUtc();
        saved.group = "G";
        saved.order = 1;
        QJsonObject o = QJsonDocument::fromJson(*saved.encode()).object();
        if (change.startsWith('-')) {
            o.remove(change.mid(1));
        } else if (!change.isEmpty()) {
            const QString key = change.section('=', 0, 0);
            const QByteArray value = change.section('=', 1).toUtf8();
            // The value is wrapped in brackets because fromJson parses only whole documents;
            // taking the array's first element gives back the bare value.
            o.insert(key, QJsonDocument::fromJson("[" + value + "]").array().at(0));
        }
        QString error;
        QCOMPARE(bool(Recents::Saved::decode(QJsonDocument(o).toJson(), &error)), readable);
        // An error text is given exactly when decoding fails.
        QCOMPARE(error.isEmpty(), readable);
        QVERIFY(!Recents::Saved::decode("not json"));
    }

    void listingFindsOnlyEntries()
    {
        // init has removed the folder, so the listing has nothing to read.
        QCOMPARE(Recents::list().size(), 0); // no folder yet
        const auto p = page();
        const auto a = Recents::save(p.markup, p.images, QImage(), {}, {}, {}, {}, true);
        // The pause puts the second entry's file date after the first's, so the newest-first order
        // checked below is fixed.
        QTest::qWait(20);
        const auto b = Recents::save(p.markup, p.images, QImage(), {}, {}, {}, {}, true);
        QVERIFY(a && b);
        const QString h = Recents::folder();
        // None of these counts as an entry: a folder without a canvas.json, a loose file, a
        // canvas.json at the top, a hidden folder holding a real entry's document, and a link to a
        // real entry.
        QDir().mkpath(h + "/no-canvas");
        writeFile(h + "/stray.txt", "x");
        writeFile(h + "/canvas.json", "{}");
        QDir().mkpath(h + "/.hidden");
        writeFile(h + "/.hidden/canvas.json", readFile(entryPath(*a, "canvas.json")));
        QFile::link(entryPath(*a), h + "/link-to-entry");

        const QList<Recents::Entry> entries = Recents::list();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].id, *b); // newest first
        QCOMPARE(entries[1].id, *a);
        QCOMPARE(entries[1].folder, entryPath(*a));
        // An entry's date is its canvas.json's modification time.
        QCOMPARE(entries[1].date, QFileInfo(entryPath(*a, "canvas.json")).lastModified());

        // Each stray item is reported once, however often the folder is listed.
        Recents::list();
        const QString log = QString::fromUtf8(readFile(ActivityLog::logPath()));
        QCOMPARE(log.count("history: no-canvas in the history folder is not an entry"), 1);
        QCOMPARE(log.count("history: stray.txt"), 1);
        // A link to a real entry is still reported as a stray item, not followed.
        QCOMPARE(log.count("history: link-to-entry"), 1);
    }
};

QUILLET_TEST_MAIN(RecentsFormat)
#include "tst_recentsformat.moc"
