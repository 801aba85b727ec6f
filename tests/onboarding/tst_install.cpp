/*
 * Tests the per-user install: InstallWindow::places() gives the target paths, and install(source,
 * places) copies the source program to places.binary and writes a desktop entry, an icon and a
 * record in places.madeFrom. It returns std::nullopt on success, or a message when it refuses or
 * fails. Each test starts from an emptied home folder and uses a fresh copy of the running test
 * executable as the source. The cases check these behaviours: a repeat install with nothing
 * changed copies nothing, and a newer source replaces the copy. Files and links the install did
 * not make are left alone. A failing step undoes the earlier ones. Login items are moved over to
 * the installed copy.
 */
#include "onboarding/InstallWindow.h"
#include "platform/linux/AutostartLoginItem.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {
// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty expectation such as oldBinary on a first install.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folders first so a test can plant a file anywhere, even where a folder is
// expected; a failing QVERIFY here returns only from this helper, with the failure recorded.
void write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Gives 0 when stat fails. A new inode shows the file was replaced, which a content check cannot
// show because each copy has the same bytes.
ino_t inode(const QString &path)
{
    struct stat s {};
    return ::stat(QFile::encodeName(path).constData(), &s) == 0 ? s.st_ino : 0;
}
} // namespace

// places is refilled from InstallWindow::places() in every init, so a test may change a field, as
// the autostart test does, without affecting the others.
class TestInstall : public QObject
{
    Q_OBJECT
    InstallWindow::Places places;
    QString source; // a Quillet build to install: this test, which carries the build's mark

private slots:
    void init()
    {
        // The home folder is wiped before every test so no earlier install, link or planted file
        // carries over.
        QDir(TestEnv::home()).removeRecursively();
        QDir().mkpath(TestEnv::home());
        places = InstallWindow::places();
        source = TestEnv::home() + QStringLiteral("/build/quillet");
        QDir().mkpath(QFileInfo(source).path());
        // The running test executable is copied in as the build that install() is given.
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), source));
    }

    void placesFollowTheXdgFolders()
    {
        const QString home = TestEnv::home();
        // The binary goes under home/.local/bin, while the entry and icon follow XDG_DATA_HOME and
        // the record follows XDG_CACHE_HOME as the environment sets them.
        QCOMPARE(places.binary, home + QStringLiteral("/.local/bin/quillet"));
        QCOMPARE(places.desktopEntry, qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/quillet.desktop"));
        QCOMPARE(places.icon, qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/icons/hicolor/scalable/apps/quillet.svg"));
        QCOMPARE(places.madeFrom, qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Quillet/install"));
    }

    void writesTheThreeFilesOnce()
    {
        // std::nullopt is success; any string is a problem to show the user.
        QCOMPARE(InstallWindow::install(source, places), std::nullopt);
        QCOMPARE(readAll(places.binary), readAll(source));
        QVERIFY(QFileInfo(places.binary).isExecutable());
        const QByteArray entry = readAll(places.desktopEntry);
        // The Exec line names the installed path followed by %F. The X-Quillet-Installed key marks
        // an entry as one an install wrote, which installedProgram checks further down.
        QVERIFY(entry.contains("\nExec=" + places.binary.toUtf8() + " %F\n"));
        QVERIFY(entry.contains("\nX-Quillet-Installed=true\n"));
        QVERIFY(readAll(places.icon).startsWith("<svg"));
        // The record holds madeFrom(source) for the source just installed.
        QCOMPARE(readAll(places.madeFrom), InstallWindow::madeFrom(source).toUtf8());

        // The validator runs only when it is found on PATH; without it a warning is printed and
        // the test still passes.
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (!validator.isEmpty()) {
            QProcess check;
            check.start(validator, {places.desktopEntry});
            QVERIFY(check.waitForFinished(10000));
            QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());
        } else {
            qWarning("desktop-file-validate is not installed (scripts/deps installs it)");
        }

        // Again, nothing changed: nothing is copied.
        const ino_t before = inode(places.binary);
        // With the source unchanged the copy is skipped, which the unchanged inode shows.
        QCOMPARE(InstallWindow::install(source, places), std::nullopt);
        QCOMPARE(inode(places.binary), before);
        // A newer build is copied over the earlier copy.
        {
            QFile newer(source);
            QVERIFY(newer.open(QIODevice::ReadWrite));
            // Setting the source's modification time 60 s ahead makes it a newer build, so the
            // next install copies again (new inode) and rewrites the record.
            QVERIFY(newer.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        }
        QCOMPARE(InstallWindow::install(source, places), std::nullopt);
        QVERIFY(inode(places.binary) != before);
        QCOMPARE(readAll(places.madeFrom), InstallWindow::madeFrom(source).toUtf8());
    }

    // Row 0 plants a foreign program, row 1 a desktop entry without the install mark, row 2 a
    // shell script in place of the icon; only row 0 checks the whole message, the others its
    // ending.
    void foreignFilesStay_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("problem");
        QTest::newRow("program") << 0 << "~/.local/bin/quillet is not an earlier Quillet™ copy; nothing was changed.";
        QTest::newRow("desktop entry") << 1 << "";
        QTest::newRow("icon") << 2 << "";
    }
    void foreignFilesStay()
    {
        QFETCH(int, which);
        QFETCH(QString, problem);
        // The list order binary, desktopEntry, icon must match the row numbers given in the data
        // function.
        const QString target = QList<QString>{places.binary, places.desktopEntry, places.icon}.at(which);
        const QByteArray foreign = which == 1 ? QByteArray("[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other\n")
                                              : QByteArray("#!/bin/sh\necho someone else's\n");
        write(target, foreign);
        const auto answer = InstallWindow::install(source, places);
        // A refusal returns a message, keeps the planted file byte for byte, and creates none of
        // the other files, the record included.
        QVERIFY(answer);
        if (!problem.isEmpty())
            QCOMPARE(*answer, problem);
        QVERIFY(answer->endsWith(QStringLiteral("nothing was changed.")));
        QCOMPARE(readAll(target), foreign);
        for (const QString &other : {places.binary, places.desktopEntry, places.icon, places.madeFrom})
            if (other != target)
                QVERIFY2(!QFileInfo::exists(other), qPrintable(other));
    }

    void aSymbolicLinkIsNotOurs()
    {
        // A link to another Quillet build: the user's own arrangement, left alone.
        const QString other = TestEnv::home() + QStringLiteral("/other/quillet");
        QDir().mkpath(QFileInfo(other).path());
        QVERIFY(QFile::copy(source, other));
        QDir().mkpath(QFileInfo(places.binary).path());
        QVERIFY(QFile::link(other, places.binary));
        // A link to another copy is refused even though its bytes equal the source, and the link
        // still points where it did.
        QVERIFY(InstallWindow::install(source, places));
        QCOMPARE(QFileInfo(places.binary).symLinkTarget(), other);
        // A link to the running build itself: that copy is installed already.
        QFile::remove(places.binary);
        QVERIFY(QFile::link(source, places.binary));
        // A link to the source itself counts as installed already: success, and the link is not
        // replaced by a copy.
        QCOMPARE(InstallWindow::install(source, places), std::nullopt);
        QVERIFY(QFileInfo(places.binary).isSymLink());
    }

    void anUnwritableFolderSaysWhyAndLeavesNothing()
    {
        // A file where the folder should be: nothing can be made in it.
        write(TestEnv::home() + QStringLiteral("/.local/bin"), "in the way");
        // A plain file at ~/.local/bin makes creating the folder fail; the message shows the path
        // in ~ form.
        const auto answer = InstallWindow::install(source, places);
        QCOMPARE(answer, QStringLiteral("Could not make the folder ~/.local/bin."));
        // Only the planted file is in .local afterwards, and no record is written.
        QCOMPARE(QDir(TestEnv::home() + QStringLiteral("/.local")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList(QStringLiteral("bin")));
        QVERIFY(!QFileInfo::exists(places.madeFrom));
    }

    // The desktop entry cannot be written (a file stands where its folder goes): what was written
    // before it is taken back, and an earlier install is back as it was.
    void aFailedStepTakesBackTheOthers_data()
    {
        QTest::addColumn<bool>("earlier");
        QTest::newRow("first install") << false;
        QTest::newRow("over an earlier one") << true;
    }
    void aFailedStepTakesBackTheOthers()
    {
        QFETCH(bool, earlier);
        QByteArray oldBinary, oldIcon;
        // A first install is made, its entry removed and the icon given known bytes so their
        // return can be checked; the source is then made newer so the second install really
        // copies.
        if (earlier) {
            QCOMPARE(InstallWindow::install(source, places), std::nullopt);
            QFile::remove(places.desktopEntry);
            write(places.icon, "<svg data-quillet-icon='old'/>");
            oldBinary = readAll(places.binary);
            oldIcon = readAll(places.icon);
            QFile newer(source);
            QVERIFY(newer.open(QIODevice::ReadWrite));
            QVERIFY(newer.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        }
        const QString applications = QFileInfo(places.desktopEntry).path();
        QDir(applications).removeRecursively();
        // A file in place of the applications folder makes the desktop-entry step fail after the
        // binary and icon steps.
        write(applications, "in the way");
        const auto answer = InstallWindow::install(source, places);
        QVERIFY(answer);
        QVERIFY2(answer->contains(QStringLiteral("applications")), qPrintable(*answer));
        // On a first install nothing remains; over an earlier one the old binary and icon come
        // back byte for byte (both arrays stay empty on a first install).
        QCOMPARE(QFileInfo::exists(places.binary), earlier);
        QCOMPARE(QFileInfo::exists(places.icon), earlier);
        QCOMPARE(readAll(places.binary), oldBinary);
        QCOMPARE(readAll(places.icon), oldIcon);
        QVERIFY(!QFileInfo::exists(places.madeFrom));
        // Nothing set aside is left behind.
        for (const QString &folder : {QFileInfo(places.binary).path(), QFileInfo(places.icon).path()})
            for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                QVERIFY2(name == QLatin1String("quillet") || name == QLatin1String("quillet.svg"), qPrintable(name));
    }

    // A login item that starts the build starts the installed copy afterwards; none stays none.
    void theLoginItemMovesToTheInstalledCopy()
    {
        // With an autostart path given but no item there, the install creates none.
        places.autostart = TestEnv::home() + QStringLiteral("/config/autostart/quillet.desktop");
        QCOMPARE(InstallWindow::install(source, places), std::nullopt);
        QVERIFY(!QFileInfo::exists(places.autostart));
        // The item starts the source; removing the record makes the next install copy again and
        // point the item at places.binary.
        QCOMPARE(AutostartLoginItem(places.autostart, source).setEnabled(true), std::nullopt);
        QFile::remove(places.madeFrom); // installed again
        QCOMPARE(InstallWindow::install(source, places), std::nullopt);
        QCOMPARE(readAll(places.autostart), AutostartLoginItem::entry(places.binary));
        QCOMPARE(InstallWindow::installedText(places),
                 QStringLiteral("Installed in ~/.local/bin; Quillet™ is now in your applications menu."));
    }

    // Turned on after the install, the login item starts the copy the installed desktop entry
    // names, not the build that happens to run (which may be gone by the next login); without an
    // install, the running program.
    void aLoginItemMadeAfterTheInstallStartsTheInstalledCopy()
    {
        const QString autostart = TestEnv::home() + QStringLiteral("/config/autostart/quillet.desktop");
        // Made with an empty program and the entry path: before any install it starts the running
        // executable, afterwards the program the installed entry names.
        AutostartLoginItem item(autostart, QString(), places.desktopEntry);
        QCOMPARE(item.setEnabled(true), std::nullopt);
        QCOMPARE(readAll(autostart), AutostartLoginItem::entry(QCoreApplication::applicationFilePath()));

        QCOMPARE(InstallWindow::install(source, places), std::nullopt);
        QCOMPARE(item.setEnabled(true), std::nullopt);
        QCOMPARE(readAll(autostart), AutostartLoginItem::entry(places.binary));

        // An entry that is not an install's names nothing to start.
        write(places.desktopEntry, "[Desktop Entry]\nType=Application\nName=Quillet\nExec=/bin/true\n");
        // An entry without the install mark yields nullopt even though it has an Exec line.
        QCOMPARE(AutostartLoginItem::installedProgram(places.desktopEntry), std::nullopt);
    }

    void theInstalledCopyHasNothingToDo()
    {
        QCOMPARE(InstallWindow::install(source, places), std::nullopt);
        QFile::remove(places.madeFrom);
        // Installing from the installed copy itself succeeds without copying or writing the record
        // again.
        QCOMPARE(InstallWindow::install(places.binary, places), std::nullopt);
        QVERIFY(!QFileInfo::exists(places.madeFrom));
    }

    void nothingOutsideTheHomeFolder()
    {
        InstallWindow::Places outside = places;
        // One target outside home refuses the whole install, so even the binary inside home is not
        // written.
        outside.desktopEntry = QStringLiteral("/usr/share/applications/quillet.desktop");
        const auto answer = InstallWindow::install(source, outside);
        QVERIFY(answer && answer->contains(QStringLiteral("outside your home folder")));
        QVERIFY(!QFileInfo::exists(places.binary));
    }

    void openAnswersOnceOnTheMainThread()
    {
        int calls = 0;
        std::optional<QString> problem = QStringLiteral("unset");
        QThread *thread = nullptr;
        // The answer is not given during open(): QTRY_COMPARE runs the event loop until exactly
        // one call arrives, made on the main thread.
        InstallWindow::open([&](std::optional<QString> p) {
            ++calls;
            problem = p;
            thread = QThread::currentThread();
        });
        QCOMPARE(calls, 0);
        QTRY_COMPARE(calls, 1);
        QCOMPARE(problem, std::nullopt);
        QCOMPARE(thread, QCoreApplication::instance()->thread());
        QVERIFY(QFileInfo(places.binary).isExecutable());
        // The log under XDG_STATE_HOME records the install.
        QVERIFY(readAll(qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/Quillet/app.log"))
                    .contains("install window: installed after "));
    }
};

QUILLET_TEST_MAIN(TestInstall)
#include "tst_install.moc"
