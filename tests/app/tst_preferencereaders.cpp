/*
 * Tests the Prefs readers, which read typed settings from the shared Preferences file and fall
 * back to defaults or clamp when a value is missing, out of range or of the wrong type. Each case
 * writes the whole JSON file and reloads it before reading, so no value is left over from another
 * case. The cases also cover font names, the list of recent fonts and a preferences file that does
 * not parse.
 */
#include "app/PreferenceReaders.h"
#include "platform/Preferences.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Writes the bytes to the file itself instead of going through setValue, so that JSON which does
// not parse can be stored as well; the reload makes Preferences read the new contents.
void storeRaw(const QByteArray &json)
{
    const QString path = Preferences::shared().filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(json);
    f.close();
    Preferences::shared().reload();
}

void store(const QJsonObject &o)
{
    storeRaw(QJsonDocument(o).toJson());
}
} // namespace

class TestPreferenceReaders : public QObject
{
    Q_OBJECT
private slots:
    // Each test starts from an empty object, where every reader gives its default.
    void init() { store({}); }

    void sizeIndex_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<int>("expected");
        // The size index defaults to 2 and is clamped to 0 through 3; a fraction or a text is not
        // clamped but replaced by the default.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 2;
        QTest::newRow("9 clamps") << QJsonValue(9) << 3;
        QTest::newRow("-1 clamps") << QJsonValue(-1) << 0;
        QTest::newRow("1.5 not integral") << QJsonValue(1.5) << 2;
        QTest::newRow("text") << QJsonValue(QStringLiteral("1")) << 2;
        QTest::newRow("1") << QJsonValue(1) << 1;
    }
    void sizeIndex()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(int, expected);
        QJsonObject o;
        if (!stored.isUndefined())
            o.insert(QStringLiteral("style.size"), stored);
        store(o);
        QCOMPARE(Prefs::styleSizeIndex(), expected);
    }

    void railWidth_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<double>("expected");
        // Without a usable width, fewer than two columns or a non-number gives the default of 184,
        // and each column past the first adds 150: 2 gives 334, 4 gives 634.
        QTest::newRow("missing") << QJsonObject{} << 184.0;
        QTest::newRow("columns 0") << QJsonObject{{"canvas.railColumns", 0}} << 184.0;
        QTest::newRow("columns 1") << QJsonObject{{"canvas.railColumns", 1}} << 184.0;
        QTest::newRow("columns text") << QJsonObject{{"canvas.railColumns", "3"}} << 184.0;
        QTest::newRow("columns 2") << QJsonObject{{"canvas.railColumns", 2}} << 334.0;
        QTest::newRow("columns 4") << QJsonObject{{"canvas.railColumns", 4}} << 634.0;
        // A stored width is used as it is, and the column count is then ignored.
        QTest::newRow("width wins") << QJsonObject{{"canvas.railColumns", 3}, {"canvas.railWidth", 250}}
                                    << 250.0;
    }
    void railWidth()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(double, expected);
        store(stored);
        QCOMPARE(Prefs::railWidth(), expected);
    }

    void railThumb_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<double>("expected");
        // The thumb size defaults to 132 and is clamped to 96 through 360; fractions are kept.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 132.0;
        QTest::newRow("50") << QJsonValue(50) << 96.0;
        QTest::newRow("500") << QJsonValue(500) << 360.0;
        QTest::newRow("200.5") << QJsonValue(200.5) << 200.5;
    }
    void railThumb()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(double, expected);
        QJsonObject o;
        if (!stored.isUndefined())
            o.insert(QStringLiteral("canvas.railThumb"), stored);
        store(o);
        QCOMPARE(Prefs::railThumb(), expected);
    }

    void flagsTalkKeyAndTakenShortcuts()
    {
        store({{"canvas.exportBox", false}, {"style.remember", "no"}, {"talk.key", "rightcommand"},
               {"shortcuts.takenFromSystem", QJsonArray{28, "x"}}});
        QCOMPARE(Prefs::showsExportBox(), false);
        // Each boolean reader takes only a JSON boolean; anything else, like this text, gives its
        // default.
        QCOMPARE(Prefs::remembersStyle(), true); // a text is not a boolean
        QCOMPARE(Prefs::talkEnabled(), true);
        QCOMPARE(Prefs::autoDirection(), true);
        QCOMPARE(Prefs::talkKey(), TalkKey::rightCommand); // compared exactly; the default
        // One element that is not a number discards the whole list and leaves it empty, not just
        // that element.
        QCOMPARE(Prefs::takenFromSystem(), QList<qint64>());

        store({{"talk.key", "rightOption"}, {"shortcuts.takenFromSystem", QJsonArray{28, 30}}});
        QCOMPARE(Prefs::talkKey(), TalkKey::rightOption);
        QCOMPARE(Prefs::takenFromSystem(), (QList<qint64>{28, 30}));
        // Talk keys are matched exactly, with their case, as the default row above shows.
        store({{"talk.key", "control"}});
        QCOMPARE(Prefs::talkKey(), TalkKey::control);
    }

    void shareStats_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QString>("region");
        QTest::addColumn<bool>("expected");
        // With nothing stored, the default depends on the region: DE in either case gives false,
        // while US or no region gives true.
        QTest::newRow("DE") << QJsonObject{} << "DE" << false;
        QTest::newRow("de lower") << QJsonObject{} << "de" << false;
        QTest::newRow("US") << QJsonObject{} << "US" << true;
        QTest::newRow("no region") << QJsonObject{} << QString() << true;
        QTest::newRow("stored wins") << QJsonObject{{"stats.share", true}} << "DE" << true;
    }
    void shareStats()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(QString, region);
        QFETCH(bool, expected);
        store(stored);
        QCOMPARE(Prefs::shareStatsFor(region.isNull() ? std::nullopt : std::optional<QString>(region)),
                 expected);
    }

    void exportFolder()
    {
        // Even with nothing stored the folder is not empty; a stored path is returned unchanged,
        // whether or not it exists.
        QVERIFY(!Prefs::exportFolder().isEmpty());
        store({{"export.folder", "/nowhere/at/all"}});
        QCOMPARE(Prefs::exportFolder(), QStringLiteral("/nowhere/at/all"));
    }

    void recentFonts()
    {
        QCOMPARE(Prefs::recentFonts(), QStringList{"Menlo-Bold"});
        // An empty stored list stays empty and does not revert to the Menlo-Bold default.
        store({{"style.recentFonts", QJsonArray{}}});
        QCOMPARE(Prefs::recentFonts(), QStringList());
        store({{"style.recentFonts", QJsonArray{"NoSuchFont-Bold", "Menlo-Bold"}}});
        QCOMPARE(Prefs::recentFonts(), QStringList{"Menlo-Bold"});
    }

    // The font of new text as stored; a name longer than any font's (a hundred thousand
    // characters) reads as missing and loads as no font, whatever it starts with.
    void styleFontWithinAFontNamesLength()
    {
        QVERIFY(!Prefs::styleFont());
        store({{"style.font", "DejaVuSans-Bold"}});
        QCOMPARE(Prefs::styleFont(), std::optional<QString>("DejaVuSans-Bold"));
        // Ten letters followed by a hundred thousand more: longer than any font name, so it is
        // read as no font at all.
        const QString huge = QStringLiteral("DejaVuSans") + QString(100000, u'x');
        store({{"style.font", huge}});
        QVERIFY(!Prefs::styleFont());
        QVERIFY(!Prefs::loadFont(huge, 12));
        // In the recent list only the huge entry is dropped, and the valid one stays.
        store({{"style.recentFonts", QJsonArray{huge, "Menlo-Bold"}}});
        QCOMPARE(Prefs::recentFonts(), QStringList{"Menlo-Bold"});
    }

    void rememberFontPutsItFirst()
    {
        const QStringList names{"DejaVuSans", "DejaVuSans-Bold", "DejaVuSansMono", "DejaVuSerif",
                                "DejaVuSansMono-Bold", "Menlo-Bold"};
        // The expected list assumes all six fonts load, so a machine that lacks one skips the
        // test.
        for (const QString &n : names)
            if (!Prefs::loadFont(n, 12))
                QSKIP(qPrintable(QStringLiteral("font %1 is not installed").arg(n)));
        // [A, B, N, C, D, E] with N = DejaVuSansMono
        store({{"style.recentFonts", QJsonArray::fromStringList(names)}});
        // The remembered font becomes style.font and moves to the front. The six entries come back
        // as five, so Menlo-Bold, now last, falls off the end.
        Prefs::rememberFont(QStringLiteral("DejaVuSansMono"));
        QCOMPARE(Preferences::shared().stringValue("style.font"), std::optional<QString>("DejaVuSansMono"));
        QCOMPARE(Preferences::shared().stringList("style.recentFonts"),
                 std::optional<QStringList>({"DejaVuSansMono", "DejaVuSans", "DejaVuSans-Bold",
                                             "DejaVuSerif", "DejaVuSansMono-Bold"}));
    }

    void textFontFallsBackToMonospaceBold()
    {
        const QFont f = Prefs::textFont(QStringLiteral("NoSuchFont"), 1.0);
        QVERIFY(f.bold());
        // At scale 1.0 the fallback is 22 pixels, bold and fixed-pitch.
        QCOMPARE(f.pixelSize(), 22);
        QCOMPARE(QFontInfo(f).fixedPitch(), true);
    }

    void brokenFileIsKeptAsideAndDefaultsApply()
    {
        // A file that does not parse leaves every reader at its default (size index 2) and is kept
        // beside the original path with a .bad suffix, byte for byte.
        storeRaw("{ this is not json");
        QCOMPARE(Prefs::styleSizeIndex(), 2);
        const QString path = Preferences::shared().filePath();
        QVERIFY(QFile::exists(path + QStringLiteral(".bad")));
        QFile bad(path + QStringLiteral(".bad"));
        QVERIFY(bad.open(QIODevice::ReadOnly));
        QCOMPARE(bad.readAll(), QByteArray("{ this is not json"));
        // Writing afterwards makes a fresh file and leaves the bad one alone.
        QVERIFY(Preferences::shared().setValue(QStringLiteral("style.size"), 1));
        QCOMPARE(Prefs::styleSizeIndex(), 1);
        QVERIFY(QFile::exists(path + QStringLiteral(".bad")));
    }
};

QUILLET_TEST_MAIN(TestPreferenceReaders)
#include "tst_preferencereaders.moc"
