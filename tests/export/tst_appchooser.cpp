/*
 * Checks the application chooser against a registry read from real entry files. initTestCase
 * writes entries into the folder under XDG_DATA_HOME and into a temporary share folder that it
 * puts first on XDG_DATA_DIRS. It then builds one registry that every test shares and waits for
 * its first reading. Each test makes its own chooser, types into its search field and compares the
 * names shown in order. With a match, Return passes the id of the current row to onChoose and
 * hides the chooser.
 */
#include "TestEnv.h"

#include "export/AppChooser.h"
#include "platform/linux/XdgAppRegistry.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>

namespace {
// Makes the parent folders first, because entries go into subfolders such as vendor/ that do not
// exist yet.
void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Builds the smallest Application entry. Any extra keys come after Exec=true and must end in their
// own newline, as every caller's do.
QByteArray entry(const QByteArray &name, const QByteArray &extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + extra;
}
} // namespace

// Members are destroyed in reverse order, so the registry goes before the temporary folder it
// reads.
class TestAppChooser : public QObject
{
    Q_OBJECT

    QTemporaryDir system; // a data folder of XDG_DATA_DIRS besides the user's own
    // A red 16x16 PNG named by the Zeta entry's Icon key, so one row has a file icon to show.
    QString iconFile;
    std::unique_ptr<XdgAppRegistry> registry;

private slots:
    void initTestCase()
    {
        // Only XDG_DATA_DIRS is set here; the user's folder is wherever XDG_DATA_HOME already
        // points.
        const QString home = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
        const QString extra = system.filePath("share/applications");
        // The temporary share folder comes first, followed by a folder that does not exist, so the
        // registry must pass over a missing data folder.
        qputenv("XDG_DATA_DIRS", (system.filePath("share") + ":/nonexistent").toLocal8Bit());
        iconFile = system.filePath("zeta.png");
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        QVERIFY(icon.save(iconFile));

        write(home + "/org.example.Zeta.desktop", entry("Zeta Viewer", "Icon=" + iconFile.toUtf8() + "\n"));
        // The user's own entry stands in for the system's of the same id.
        write(home + "/org.example.Shadowed.desktop", entry("Mine"));
        // Same id as the user's Shadowed entry, so only "Mine" may appear in the list.
        write(extra + "/org.example.Shadowed.desktop", entry("Theirs"));
        write(extra + "/org.example.alpha.desktop", entry("alpha editor"));
        // The subfolder makes the id vendor-beta. "Beta 10" and "Beta 9" check that numbers in
        // names sort by value.
        write(extra + "/vendor/beta.desktop", entry("Beta 10"));
        write(extra + "/vendor/beta2.desktop", entry("Beta 9"));
        // NoDisplay, Hidden and a Link-type entry make up three entries that must never reach the
        // list.
        write(extra + "/helper.desktop", entry("Helper", "NoDisplay=true\n"));
        write(extra + "/gone.desktop", entry("Gone", "Hidden=true\n"));
        write(extra + "/link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.org\n");
        // Built only after the environment is set, so the folders it reads include the temporary
        // one. Locale "C" keeps the names untranslated.
        registry = std::make_unique<XdgAppRegistry>(XdgAppRegistry::standardFolders(), "C");
        QVERIFY(registry->awaitFirstReading());
    }

    // Every data folder's applications by name as people sort them, without the hidden ones.
    void listsTheApplicationsOfEveryDataFolder()
    {
        // Expected order, traced: case is ignored (alpha before Beta), digits compare by value (9
        // before 10), Mine replaces Theirs, and helper, gone and link are left out.
        const QList<InstalledApp> apps = AppChooser::choices(*registry);
        QStringList names;
        for (const InstalledApp &app : apps)
            names << app.name;
        QCOMPARE(names, (QStringList{"alpha editor", "Beta 9", "Beta 10", "Mine", "Zeta Viewer"}));
        // Index 2 is "Beta 10", read from vendor/beta.desktop, so a subfolder joins the id with a
        // hyphen.
        QCOMPARE(apps.at(2).id, QStringLiteral("vendor-beta"));

        AppChooser chooser(nullptr, registry.get());
        QCOMPARE(chooser.shownNames(), names);
        // Row 4 is "Zeta Viewer", the only entry whose Icon names a file.
        const QModelIndex zeta = chooser.list()->model()->index(4, 0);
        QVERIFY(!zeta.data(Qt::DecorationRole).value<QIcon>().isNull());
    }

    void typingNarrowsTheList_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        // Matching ignores case: "VIEW" finds "Zeta Viewer".
        QTest::newRow("part of a name") << "VIEW" << QStringList{"Zeta Viewer"};
        QTest::newRow("several") << "beta" << QStringList{"Beta 9", "Beta 10"};
        // Ids are searched as well as names.
        QTest::newRow("part of an id") << "example.alpha" << QStringList{"alpha editor"};
        // A NoDisplay entry is not in the list at all, so even its own name finds nothing.
        QTest::newRow("a hidden one") << "helper" << QStringList{};
        QTest::newRow("nothing") << "qqq" << QStringList{};
    }
    void typingNarrowsTheList()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        AppChooser chooser(nullptr, registry.get());
        QString chosen;
        chooser.onChoose = [&chosen](const QString &id) { chosen = id; };
        chooser.show();
        // The button needs a current row, and nothing has been typed yet.
        QVERIFY(!chooser.confirmButton()->isEnabled()); // nothing chosen yet
        QTest::keyClicks(chooser.search(), typed);
        QCOMPARE(chooser.shownNames(), shown);
        // The first one left is ready for Return.
        QCOMPARE(chooser.confirmButton()->isEnabled(), !shown.isEmpty());
        // With no match, Return reports nothing and the chooser stays open.
        QTest::keyClick(chooser.search(), Qt::Key_Return);
        QCOMPARE(chosen.isEmpty(), shown.isEmpty());
        QCOMPARE(chooser.isVisible(), shown.isEmpty());
    }

    void arrowKeysInTheFieldMoveThroughTheList()
    {
        AppChooser chooser(nullptr, registry.get());
        QString chosen;
        chooser.onChoose = [&chosen](const QString &id) { chosen = id; };
        chooser.show();
        QTest::keyClicks(chooser.search(), "e"); // every one has an e
        QCOMPARE(chooser.shownNames().size(), 5);
        // The Down key goes to the list while the text stays "e". Starting from the first row, two
        // presses land on the third row, "Beta 10".
        QTest::keyClick(chooser.search(), Qt::Key_Down);
        QTest::keyClick(chooser.search(), Qt::Key_Down);
        QCOMPARE(chooser.search()->text(), QStringLiteral("e"));
        QTest::keyClick(chooser.search(), Qt::Key_Return);
        QCOMPARE(chosen, QStringLiteral("vendor-beta")); // alpha editor, Beta 9, then Beta 10
    }
};

QUILLET_TEST_MAIN(TestAppChooser)
#include "tst_appchooser.moc"
