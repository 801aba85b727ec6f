/*
 * Exercises the desktop-entry layer in three parts. The first is parsing single entries: localized
 * names, escapes, lists, refused files and Exec splitting. The second is XdgAppRegistry, which
 * reads entry folders on a worker. Its tests cover precedence between folders, TryExec, strange
 * files, rereading on change, hanging folders, file-to-id lookup and launching. The third is
 * matching a window to an entry, done on FakeAppRegistry. Each registry test writes its own
 * folders in a QTemporaryDir, passes them to the registry user folder first, and usually waits for
 * the first reading before asking. Any folder hook or log sink is undone by a scope guard, so a
 * failed check cannot leave it set for later tests.
 */
#include "TestEnv.h"

#include "platform/DesktopEntry.h"
#include "platform/IconTheme.h"
#include "platform/PlatformLog.h"
#include "platform/StalledPaths.h"
#include "platform/fake/FakeAppRegistry.h"
#include "platform/linux/XdgAppRegistry.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

namespace {
// The file is emptied before writing, so rewriting one used earlier leaves none of its old content
// behind.
void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

QByteArray app(const QByteArray &name, const QByteArray &extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + extra;
}

// Puts something that is no regular file at path: "fifo", a link to one ("fifo link"), a link to
// an endless device ("zero link") or a file larger than any entry ("huge").
bool plant(const QString &path, const QString &kind, const QString &spare)
{
    QDir().mkpath(QFileInfo(path).path());
    if (kind == u"fifo")
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == u"fifo link")
        return ::mkfifo(QFile::encodeName(spare).constData(), 0600) == 0 && QFile::link(spare, path);
    if (kind == u"zero link")
        return QFile::link(QStringLiteral("/dev/zero"), path);
    // Any other kind, "huge" in practice, is a 64 MiB file, far beyond the 2 MiB that parse
    // already refuses.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(qint64(64) * 1024 * 1024);
}

// A solid red square of the given side, saved as PNG whatever the file's suffix.
void writePng(const QString &path, int side)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage picture(side, side, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(path, "PNG"));
}
} // namespace

class TestAppRegistry : public QObject
{
    Q_OBJECT
private slots:
    void localizedNames_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("name");
        // de_AT has no key of its own, so it falls back to Name[de]. The encoding part of the
        // locale plays no part.
        QTest::newRow("language") << "de_AT.UTF-8" << "Bildschirmfoto";
        QTest::newRow("language and country first") << "de_DE.UTF-8" << "Bildschirmfoto (DE)";
        // lang_COUNTRY outranks lang@MODIFIER: sr_RS@latin picks Name[sr_RS] over Name[sr@latin].
        QTest::newRow("country before modifier") << "sr_RS@latin" << "Снимак";
        QTest::newRow("modifier") << "sr_ME@latin" << "Snimak";
        QTest::newRow("C") << "C.UTF-8" << "Screenshot";
        // A language with no key, like the C locale, gets the plain Name.
        QTest::newRow("unknown language") << "fr_FR" << "Screenshot";
    }
    void localizedNames()
    {
        QFETCH(QString, locale);
        QFETCH(QString, name);
        // A comment line and a blank line before the first group are accepted.
        const auto entry = DesktopEntry::parse("# comment\n\n[Desktop Entry]\nName=Screenshot\nName[de]=Bildschirmfoto\n"
                                               "Name[de_DE]=Bildschirmfoto (DE)\nName[sr@latin]=Snimak\n"
                                               "Name[sr_RS]=Снимак\n");
        QVERIFY(entry);
        QCOMPARE(entry->localized("Name", locale), name);
    }

    void valuesAndLists()
    {
        const auto entry = DesktopEntry::parse("[Desktop Entry]\r\nComment = two\\slines\\nhere \\\\ ok\r\n"
                                               "Categories=System;TerminalEmulator;;\n"
                                               "Keywords=a\\;b;c\nHidden=true\n[Other]\nName=x\n");
        QVERIFY(entry);
        QCOMPARE(entry->string("Comment"), QStringLiteral("two lines\nhere \\ ok"));
        // Empty list items are dropped: "System;TerminalEmulator;;" gives two items.
        QCOMPARE(entry->list("Categories"), (QStringList{"System", "TerminalEmulator"}));
        // An escaped \; stays inside its item instead of splitting it.
        QCOMPARE(entry->list("Keywords"), (QStringList{"a;b", "c"}));
        QVERIFY(entry->boolean("Hidden"));
        // A boolean key that is absent reads as false.
        QVERIFY(!entry->boolean("NoDisplay"));
        // raw reaches keys of groups other than Desktop Entry.
        QCOMPARE(entry->raw("Other", "Name"), std::optional<QString>("x"));
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("line without =") << QByteArray("[Desktop Entry]\nName=a\njust words\n");
        QTest::newRow("key before a group") << QByteArray("Name=a\n[Desktop Entry]\n");
        QTest::newRow("group twice") << QByteArray("[Desktop Entry]\nName=a\n[Desktop Entry]\nName=b\n");
        QTest::newRow("bad key") << QByteArray("[Desktop Entry]\nNa me=a\n");
        QTest::newRow("bad locale") << QByteArray("[Desktop Entry]\nName[de=a\n");
        QTest::newRow("unclosed group") << QByteArray("[Desktop Entry\nName=a\n");
        QTest::newRow("not UTF-8") << QByteArray("[Desktop Entry]\nName=\xff\xfe\n");
        QTest::newRow("no main group") << QByteArray("[Other]\nName=a\n");
        // Well-formed lines do not save it: a file this large is refused by size.
        QTest::newRow("2 MiB") << (QByteArray("[Desktop Entry]\nName=a\nComment=") + QByteArray(2 * 1024 * 1024, 'x'));
    }
    void refused()
    {
        QFETCH(QByteArray, data);
        QVERIFY(!DesktopEntry::parse(data));
    }

    void execSplitting_data()
    {
        QTest::addColumn<QByteArray>("exec"); // as written in the file
        QTest::addColumn<QStringList>("command");
        QTest::newRow("field codes dropped") << QByteArray("firefox %u --new %F") << QStringList{"firefox", "--new"};
        QTest::newRow("code inside an argument") << QByteArray("app --file=%f") << QStringList{"app", "--file="};
        QTest::newRow("percent") << QByteArray("app 100%%") << QStringList{"app", "100%"};
        QTest::newRow("quoted program") << QByteArray("\"/opt/My App/run\" -x") << QStringList{"/opt/My App/run", "-x"};
        QTest::newRow("escapes in quotes") << QByteArray("sh -c \"echo \\\\\"a b\\\\\" \\\\$HOME\"")
                                           << QStringList{"sh", "-c", "echo \"a b\" $HOME"};
        QTest::newRow("empty quoted argument") << QByteArray("app \"\" b") << QStringList{"app", "", "b"};
        QTest::newRow("spaces") << QByteArray("  app   a  ") << QStringList{"app", "a"};
        // Rows expecting an empty list cover both a refused line and one that splits into nothing,
        // because value_or below folds the two together.
        QTest::newRow("unterminated quote") << QByteArray("app \"a b") << QStringList{};
        QTest::newRow("only a field code") << QByteArray("%U") << QStringList{};
        QTest::newRow("empty") << QByteArray("") << QStringList{};
    }
    void execSplitting()
    {
        QFETCH(QByteArray, exec);
        QFETCH(QStringList, command);
        const auto entry = DesktopEntry::parse("[Desktop Entry]\nExec=" + exec + "\n");
        QVERIFY(entry);
        QCOMPARE(DesktopEntry::splitExec(entry->string("Exec")).value_or(QStringList()), command);
    }

    void scanOfFolders()
    {
        QTemporaryDir dir;
        const QString home = dir.filePath("home/applications");
        const QString system = dir.filePath("system/applications");
        write(home + "/shadowed.desktop", app("Mine"));
        // The home folder is listed first, so its entry of this id wins.
        write(system + "/shadowed.desktop", app("System's"));
        // Hidden in the home folder removes the id entirely, even though the system folder still
        // has an entry for it.
        write(home + "/removed.desktop", app("Removed", "Hidden=true\n"));
        write(system + "/removed.desktop", app("Still here"));
        // An unreadable home entry does not shadow anything; the system's "Readable" comes through
        // instead.
        write(home + "/broken.desktop", "[Desktop Entry]\nnonsense\n");
        write(system + "/broken.desktop", app("Readable"));
        write(system + "/link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n");
        // A subfolder adds its name to the id with a hyphen, and the de_DE locale picks Name[de].
        write(system + "/kde4/org.kde.tool.desktop", app("Tool", "Name[de]=Werkzeug\n"));
        // An entry without Name is listed under its id.
        write(system + "/noname.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
        // Over the size cap, so it is skipped like any refused file.
        write(system + "/huge.desktop", app("Huge", "Comment=" + QByteArray(2 * 1024 * 1024, 'x') + "\n"));
        // Only .desktop files are read.
        write(system + "/notes.txt", app("Not an entry"));

        XdgAppRegistry registry({home, system}, "de_DE.UTF-8");
        QVERIFY(registry.awaitFirstReading());
        QCOMPARE(registry.find("shadowed")->name, QStringLiteral("Mine"));
        QVERIFY(!registry.find("removed"));
        QCOMPARE(registry.find("broken")->name, QStringLiteral("Readable"));
        QVERIFY(!registry.find("link"));
        QCOMPARE(registry.find("kde4-org.kde.tool")->name, QStringLiteral("Werkzeug"));
        QCOMPARE(registry.find("noname")->name, QStringLiteral("noname"));
        QVERIFY(!registry.find("huge"));
        QVERIFY(!registry.find("notes"));
        QStringList ids;
        for (const InstalledApp &a : registry.all())
            ids << a.id;
        // Compared in alphabetical order by id, not by name ("Readable" comes before "Mine").
        QCOMPARE(ids, (QStringList{"broken", "kde4-org.kde.tool", "noname", "shadowed"}));
        // The whole reading plus every find above took one scan: answers come from what was read.
        QCOMPARE(registry.scans(), 1);
    }

    // An entry whose TryExec program is gone, cannot run or is not on the PATH is not installed,
    // and a system entry of the same id does not come through in its place.
    void tryExec_data()
    {
        QTest::addColumn<QString>("tryExec"); // "HERE/" is the test's folder
        QTest::addColumn<bool>("installed");
        QTest::newRow("an executable file") << "HERE/tool" << true;
        QTest::newRow("a name on the PATH") << "sh" << true;
        QTest::newRow("a file that is gone") << "HERE/gone" << false;
        QTest::newRow("a file that cannot run") << "HERE/notes" << false;
        // After the replacement this is the test's folder itself, which cannot be run as a
        // program.
        QTest::newRow("a folder") << "HERE/" << false;
        QTest::newRow("a name not on the PATH") << "quillet-no-such-program" << false;
    }
    void tryExec()
    {
        QFETCH(QString, tryExec);
        QFETCH(bool, installed);
        QTemporaryDir dir;
        const QString home = dir.filePath("home/applications");
        const QString system = dir.filePath("system/applications");
        write(dir.filePath("tool"), "#!/bin/sh\n");
        // Owner read and execute only, enough for TryExec to count it as runnable.
        QVERIFY(QFile::setPermissions(dir.filePath("tool"), QFile::ReadOwner | QFile::ExeOwner));
        write(dir.filePath("notes"), "words\n");
        tryExec.replace("HERE/", dir.path() + "/");
        write(home + "/tool.desktop", app("Tool", "TryExec=" + QFile::encodeName(tryExec) + "\n"));
        // Same id as the home entry: when the home entry's TryExec fails, this one must not take
        // its place.
        write(system + "/tool.desktop", app("System's tool"));
        XdgAppRegistry registry({home, system});
        QVERIFY(registry.awaitFirstReading());
        const std::optional<InstalledApp> found = registry.find("tool");
        QCOMPARE(bool(found), installed);
        if (found)
            QCOMPARE(found->name, QStringLiteral("Tool"));
        QCOMPARE(registry.all().size(), installed ? 1 : 0);
    }

    void iconsFromAFileOrTheTheme()
    {
        QTemporaryDir dir;
        QImage picture(32, 32, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(dir.filePath("own.png")));
        InstalledApp app;
        app.icon = dir.filePath("own.png");
        // A path in Icon is loaded as a file. A missing file and an empty Icon both give a null
        // icon.
        QVERIFY(!AppRegistry::icon(app).isNull());
        app.icon = dir.filePath("missing.png");
        QVERIFY(AppRegistry::icon(app).isNull());
        app.icon.clear();
        QVERIFY(AppRegistry::icon(app).isNull());
    }

    // Entry and icon folders are open to every program of the user: a FIFO there (or a link to
    // one) would hold a blocking reader for good, a link to a device would fill the memory. The
    // scan passes them over and the icons they would give are null; the entries beside them are
    // read as ever.
    void strangeFilesArePassedOver_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a link to a FIFO") << "fifo link";
        QTest::newRow("a link to /dev/zero") << "zero link";
        QTest::newRow("a huge file") << "huge";
    }
    void strangeFilesArePassedOver()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString folder = dir.filePath("applications");
        // The entry that must keep working. Its themed icon is a real PNG, and its StartupWMClass
        // lets forWindow find it.
        write(folder + "/plain.desktop", app("Plain", "StartupWMClass=Plain\nIcon=plain-icon\n"));
        QVERIFY(plant(folder + "/evil.desktop", kind, dir.filePath("spare1")));
        // An entry whose icon, by file name and by theme name, is the strange file.
        QVERIFY(plant(dir.filePath("icon.png"), kind, dir.filePath("spare2")));
        write(folder + "/bynamed.desktop", app("By path", "Icon=" + dir.filePath("icon.png").toUtf8() + "\n"));
        const QString theme = dir.filePath("icons/hicolor");
        // The smallest theme index: one fixed 48-pixel folder of app icons.
        write(theme + "/index.theme", "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
                                      "[48x48/apps]\nSize=48\nType=Fixed\n");
        QVERIFY(plant(theme + "/48x48/apps/themed-evil.png", kind, dir.filePath("spare3")));
        writePng(theme + "/48x48/apps/plain-icon.png", 48);
        write(folder + "/themed.desktop", app("Themed", "Icon=themed-evil\n"));
        QIcon::setThemeSearchPaths({dir.filePath("icons")});
        QIcon::setThemeName(QStringLiteral("hicolor"));
        // Called after the theme is set, and again at the end after it is cleared, so this theme
        // neither meets nor outlasts earlier icon state.
        IconTheme::forget();

        XdgAppRegistry registry({folder}, "C");
        QVERIFY(registry.awaitFirstReading());
        QVERIFY(!registry.find("evil"));
        // Matched through StartupWMClass=Plain.
        const auto plain = registry.forWindow(WindowClass{"plain", "Plain", ""});
        QVERIFY(plain);
        QCOMPARE(plain->id, QStringLiteral("plain"));
        const QIcon plainIcon = AppRegistry::icon(*plain);
        QVERIFY(!plainIcon.isNull());
        // A red centre pixel shows the theme's PNG was read, not some fallback.
        QCOMPARE(plainIcon.pixmap(QSize(48, 48), 1.0).toImage().pixelColor(24, 24), QColor(Qt::red));

        for (const char *id : {"bynamed", "themed"}) {
            const auto entry = registry.find(id);
            QVERIFY(entry);
            const QIcon icon = AppRegistry::icon(*entry);
            // Null at device pixel ratio 2 as well, so no scaled lookup reaches the strange file.
            QVERIFY2(icon.isNull() && icon.pixmap(QSize(32, 32), 2.0).isNull(), id);
        }
        // Reading the strange file directly, at 64 pixels, also gives a null image.
        QCOMPARE(IconTheme::readFile(dir.filePath("icon.png"), 64), QImage());
        QIcon::setThemeSearchPaths({});
        IconTheme::forget();
    }

    // A large folder is read whole, every entry found by id and by window class.
    void fiveThousandEntries()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("applications");
        // Ten subfolders of 500 each; entry i gets the id sub(i%10)-app(i).
        for (int i = 0; i < 5000; ++i)
            write(folder + QStringLiteral("/sub%1/app%2.desktop").arg(i % 10).arg(i),
                  app("App " + QByteArray::number(i), "StartupWMClass=Class" + QByteArray::number(i) + "\n"));
        // A link to a FIFO among them must not stall the rest of the reading.
        QVERIFY(plant(folder + "/sub3/fifo.desktop", QStringLiteral("fifo link"), dir.filePath("spare")));
        XdgAppRegistry registry({folder}, "C");
        QVERIFY(registry.awaitFirstReading());
        // Read on a worker: a loaded machine may take longer than the first question waits.
        QTRY_COMPARE_WITH_TIMEOUT(registry.all().size(), 5000, 60000);
        // 4997 % 10 = 7, hence sub7.
        QCOMPARE(registry.find("sub7-app4997")->name, QStringLiteral("App 4997"));
        // 4242 % 10 = 2, so sub2-app4242, found by its StartupWMClass Class4242 whatever the
        // instance is.
        QCOMPARE(registry.forWindow(WindowClass{"x", "Class4242", ""})->id, QStringLiteral("sub2-app4242"));
    }

    // The folders are read again when something in them changes, a file edited in place too
    // (which changes no folder's time); the answers come from the last reading, never from the
    // folders themselves.
    void readAgainWhenAFolderChanges()
    {
        QTemporaryDir dir;
        const QString home = dir.filePath("home/applications"); // missing at first
        const QString system = dir.filePath("system/applications");
        write(system + "/one.desktop", app("One"));
        XdgAppRegistry registry({home, system}, "C");
        QVERIFY(registry.awaitFirstReading());
        QVERIFY(registry.find("one"));
        QVERIFY(registry.find("one"));
        // The two finds above added no scan.
        QCOMPARE(registry.scans(), 1);

        // A new subfolder, so files created under it must be noticed as well.
        write(system + "/sub/three.desktop", app("Three"));
        QTRY_VERIFY(registry.find("sub-three"));
        write(system + "/sub/four.desktop", app("Four")); // a change inside a subfolder only
        QTRY_VERIFY(registry.find("sub-four"));
        // Edited in place: the same file, the same folder times.
        QFile edited(system + "/one.desktop");
        QVERIFY(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
        edited.write(app("Uno"));
        edited.close();
        QTRY_COMPARE(registry.find("one")->name, QStringLiteral("Uno"));
        // Removing the file drops the id at the next reading.
        QVERIFY(QFile::remove(system + "/one.desktop"));
        QTRY_VERIFY(!registry.find("one"));
        // A folder that was missing is looked for again now and then.
        write(home + "/two.desktop", app("Two"));
        // The longer timeout leaves room for the next look at the missing folder.
        QTRY_VERIFY_WITH_TIMEOUT(registry.find("two"), 15000);
        QCOMPARE(registry.find("two")->name, QStringLiteral("Two"));
    }

    // A folder whose reading hangs (here held; a mount that stopped answering holds it so) holds
    // up neither the main thread nor the other folders: they are answered from once its reading
    // is given up, and its entries come in when it ends.
    void aHangingFolderHoldsUpNothing()
    {
        QTemporaryDir dir;
        const QString stalled = dir.filePath("stalled/applications");
        const QString system = dir.filePath("system/applications");
        write(stalled + "/first.desktop", app("First"));
        write(system + "/other.desktop", app("Other"));
        QSemaphore letGo;
        // Called with each folder about to be read. It holds the stalled folder for up to 30 s, or
        // until letGo is released.
        XdgAppRegistry::setFolderHook([&letGo, stalled](const QString &folder) {
            if (folder == stalled)
                letGo.tryAcquire(1, 30000);
        });
        // Releasing 100 permits lets any held call through, and the hook is cleared even when a
        // check fails.
        auto release = qScopeGuard([&letGo] {
            letGo.release(100);
            XdgAppRegistry::setFolderHook({});
        });
        int pings = 0;
        // Ticks every 5 ms; the count only grows while the main event loop keeps turning.
        QTimer ping;
        connect(&ping, &QTimer::timeout, this, [&pings] { ++pings; });
        ping.start(5);
        XdgAppRegistry registry({stalled, system}, "C");
        registry.find("other"); // the first question waits a moment at most
        const int before = pings;
        // The loop keeps turning while the stalled folder is still held.
        QTRY_VERIFY(pings > before + 3);
        // The other folder is answered once the stalled reading is given up, within a few stall
        // bounds.
        QTRY_VERIFY_WITH_TIMEOUT(registry.find("other"), 4 * StalledPaths::stallMs);
        // The held folder's entries are not there yet.
        QVERIFY(!registry.find("first"));
        letGo.release(100);
        QTRY_VERIFY(registry.find("first"));
        QVERIFY(registry.find("other"));
    }

    void idOfAChosenFile()
    {
        QTemporaryDir dir;
        const QString home = dir.filePath("home/applications");
        const QString system = dir.filePath("system/applications");
        write(system + "/vendor/editor.desktop", app("Editor"));
        write(system + "/gone.desktop", app("Gone", "Hidden=true\n"));
        write(dir.filePath("elsewhere/vendor-editor.desktop"), app("Copy"));
        write(dir.filePath("elsewhere/stranger.desktop"), app("Stranger"));
        XdgAppRegistry registry({home, system}, "C");
        QVERIFY(registry.awaitFirstReading());
        // A file inside a registry folder gets its id from its path below that folder.
        QCOMPARE(registry.idForFile(system + "/vendor/editor.desktop"), std::optional<QString>("vendor-editor"));
        // A file elsewhere whose name matches an installed id maps to that id.
        QCOMPARE(registry.idForFile(dir.filePath("elsewhere/vendor-editor.desktop")), std::optional<QString>("vendor-editor"));
        QVERIFY(!registry.idForFile(dir.filePath("elsewhere/stranger.desktop")));
        // Hidden entries and folders have no id.
        QVERIFY(!registry.idForFile(system + "/gone.desktop"));
        QVERIFY(!registry.idForFile(system + "/vendor"));
    }

    void launchStartsTheCommandWithoutAShell()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("applications");
        // The semicolon and $(...) would be acted on by a shell. A file of exactly this name
        // proves the arguments reached touch unchanged.
        const QString marker = dir.filePath("launched; $(rm -rf x)");
        // The %U field code is dropped, so touch gets only the quoted path.
        write(folder + "/toucher.desktop", app("Toucher").replace("Exec=true", "Exec=touch \"" + marker.toUtf8() + "\" %U"));
        write(folder + "/broken.desktop", app("Broken").replace("Exec=true", "Exec=\"unterminated"));
        write(folder + "/missing.desktop", app("Missing").replace("Exec=true", "Exec=/nonexistent/program"));
        XdgAppRegistry registry({folder}, "C");
        QVERIFY(registry.awaitFirstReading());

        // Each is told once, afterwards on the event loop (started on a worker, in any order).
        QMap<QString, std::pair<bool, qint64>> done;
        // "not-installed" has no entry, so it must fail as well.
        for (const char *id : {"toucher", "broken", "missing", "not-installed"})
            registry.launch(id, [&done, id](bool started, qint64 pid) {
                QVERIFY(!done.contains(id));
                done.insert(id, {started, pid});
            });
        // No callback runs inside launch itself.
        QVERIFY(done.isEmpty());
        QTRY_COMPARE(done.size(), 4);
        QVERIFY(done["toucher"].first);
        QVERIFY(done["toucher"].second > 0); // the started process, for finding its windows
        for (const char *id : {"broken", "missing", "not-installed"})
            QCOMPARE(done[id], std::make_pair(false, qint64(0)));
        QTRY_VERIFY(QFile::exists(marker));
    }

    // A start that takes longer than the workers' bound (its working folder on a mount that
    // hangs, held here) is not told as failed at the bound: the log says it is still starting,
    // and the caller hears the real outcome once the start ends.
    void aSlowStartIsToldByItsOutcome()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("applications");
        const QString slowFolder = dir.filePath("slow");
        QVERIFY(QDir().mkpath(slowFolder));
        // Path sets the working folder, which the hook below holds.
        write(folder + "/slow.desktop", app("Slow") + "Path=" + slowFolder.toUtf8() + "\n");
        XdgAppRegistry registry({folder}, "C");
        QVERIFY(registry.awaitFirstReading());
        QSemaphore letGo;
        XdgAppRegistry::setFolderHook([&letGo, slowFolder](const QString &folder) {
            if (folder == slowFolder)
                letGo.tryAcquire(1, 30000);
        });
        QStringList said;
        // Collects log lines so the "still starting" message can be seen.
        PlatformLog::setSink([&said](const QString &line) { said << line; });
        auto release = qScopeGuard([&letGo] {
            letGo.release(100);
            XdgAppRegistry::setFolderHook({});
            PlatformLog::setSink({});
        });
        std::optional<std::pair<bool, qint64>> told;
        int tellings = 0;
        registry.launch("slow", [&told, &tellings](bool started, qint64 pid) {
            told = std::make_pair(started, pid);
            ++tellings;
        });
        QTRY_VERIFY_WITH_TIMEOUT(said.join(u'\n').contains("slow is still starting"), 4 * StalledPaths::stallMs);
        // Reaching the bound did not produce a failure report.
        QVERIFY(!told);
        letGo.release(100);
        QTRY_VERIFY(told);
        QVERIFY(told->first);
        QVERIFY(told->second > 0);
        // Only the real outcome was reported, exactly once.
        QCOMPARE(tellings, 1);
    }

    void entryOfAWindow_data()
    {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("id");
        // A hint is taken as a desktop-file name, ".desktop" suffix included.
        QTest::newRow("desktop-file hint") << "navigator" << "firefox" << "org.mozilla.firefox.desktop" << "org.mozilla.firefox";
        QTest::newRow("hint in other case") << "x" << "y" << "ORG.MOZILLA.FIREFOX" << "org.mozilla.firefox";
        // Matched through the StartupWMClass set to "code" below.
        QTest::newRow("StartupWMClass") << "code" << "Code" << "" << "com.visualstudio.code";
        QTest::newRow("id is the instance") << "kitty" << "Kitty" << "" << "kitty";
        // When the instance matches nothing, the class is tried as an id.
        QTest::newRow("id is the class") << "alacritty-x" << "Alacritty" << "" << "Alacritty";
        // "konsole" matches the last dotted part of org.kde.konsole.
        QTest::newRow("last dotted part") << "konsole" << "konsole" << "" << "org.kde.konsole";
        // A hint with no entry does not stop the later rules; the instance still finds kitty.
        QTest::newRow("unknown hint falls back") << "kitty" << "kitty" << "nothing.here" << "kitty";
        QTest::newRow("none") << "xterm" << "XTerm" << "" << "";
    }
    void entryOfAWindow()
    {
        QFETCH(QString, instance);
        QFETCH(QString, className);
        QFETCH(QString, hint);
        QFETCH(QString, id);
        FakeAppRegistry registry;
        registry.add("org.mozilla.firefox");
        registry.add("com.visualstudio.code").startupWMClass = "code";
        registry.add("kitty");
        registry.add("Alacritty");
        registry.add("org.kde.konsole");
        const auto found = registry.forWindow(WindowClass{instance, className, hint});
        // An empty expected id stands for no entry found.
        QCOMPARE(found ? found->id : QString(), id);
    }
};

QUILLET_TEST_MAIN(TestAppRegistry)
#include "tst_appregistry.moc"
