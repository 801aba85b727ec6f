// Every writer of the application on a disk without a free byte: the file it would replace stays
// byte for byte as it was, nothing half-written is left beside it, and the failure reaches the
// caller with its reason (Qt's own QSaveFile reported such a write as a success and left an empty
// file in place of the old one).
#include "app/PreferenceReaders.h"
#include "app/UpdateInstaller.h"
#include "launch/AppDelegate.h"
#include "onboarding/InstallWindow.h"
#include "platform/Preferences.h"
#include "platform/linux/AutostartLoginItem.h"
#include "rail/RailDragOut.h"
#include "reports/Reports.h"
#include "reports/ReportWindowController.h"

#include "../history/PageMaker.h"
#include "FullDisk.h"
#include "OneScreen.h"
#include "TestEnv.h"
#include "ToastText.h"

#include <QDir>
#include <QFile>

namespace {
const QString noSpace = QStringLiteral("No space left on device");

// The names in a folder, hidden ones too.
QStringList names(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}
} // namespace

class TestFullDiskWriters : public QObject
{
    Q_OBJECT

private slots:
    void init() { Preferences::shared().reload(); }

    void oldFileStaysAndTheFailureIsTold_data()
    {
        QTest::addColumn<QString>("writer");
        for (const char *writer : {"preferences", "autostart entry", "install", "rail drag-out", "saved report",
                                   "update archive"})
            QTest::newRow(writer) << QString::fromLatin1(writer);
    }
    void oldFileStaysAndTheFailureIsTold()
    {
        QFETCH(QString, writer);
        FullDisk disk(4 * 1024 * 1024);
        if (!disk.isValid())
            QSKIP(qPrintable(disk.skipReason()));
        const QString root = disk.path();

        // The file each writer would replace, made while there is room, and how to run the writer.
        QString old;
        std::function<std::optional<QString>()> run;
        if (writer == QLatin1String("preferences")) {
            // The user keeps the file as a link to a disk of its own: the link stays, its target is
            // what is written.
            const QString path = Preferences::shared().filePath();
            QVERIFY(Preferences::shared().setValue(QStringLiteral("capture.count"), 1));
            old = root + QStringLiteral("/preferences.json");
            QVERIFY(QFile::copy(path, old));
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::link(old, path));
            Preferences::shared().reload();
            run = [] {
                std::optional<QString> told;
                Preferences::setNotKeptNotice([&](const QString &reason) { told = reason; });
                const bool written = Preferences::shared().setValue(QStringLiteral("capture.count"), 2);
                Preferences::setNotKeptNotice({});
                return written ? std::nullopt : told;
            };
        } else if (writer == QLatin1String("autostart entry")) {
            old = root + QStringLiteral("/autostart/quillet.desktop");
            QCOMPARE(AutostartLoginItem(old, QStringLiteral("/usr/bin/true")).setEnabled(true), std::nullopt);
            run = [old] { return AutostartLoginItem(old, QStringLiteral("/usr/local/bin/quillet")).setEnabled(true); };
        } else if (writer == QLatin1String("install")) {
            // A build is anything that carries the build's mark: an earlier install of it, then a
            // newer build.
            const QString source = TestEnv::home() + QStringLiteral("/build/quillet");
            PageMaker::writeFile(source, "#!/bin/sh\n# quillet-build-mark:5d1c7a0e-install\n");
            InstallWindow::Places places = InstallWindow::places();
            places.binary = root + QStringLiteral("/bin/quillet");
            places.desktopEntry = root + QStringLiteral("/applications/quillet.desktop");
            places.icon = root + QStringLiteral("/icons/quillet.svg");
            places.madeFrom = root + QStringLiteral("/cache/install");
            places.autostart = root + QStringLiteral("/autostart/quillet.desktop");
            QCOMPARE(InstallWindow::install(source, places), std::nullopt);
            old = places.binary;
            PageMaker::writeFile(source, "#!/bin/sh\n# quillet-build-mark:5d1c7a0e-install\n# a newer build\n");
            QFile newer(source);
            QVERIFY(newer.open(QIODevice::ReadWrite));
            QVERIFY(newer.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
            run = [source, places] { return InstallWindow::install(source, places); };
        } else if (writer == QLatin1String("rail drag-out")) {
            // A fresh file: nothing to keep, and nothing may be left.
            old = root + QStringLiteral("/drag/Quillet.png");
            QVERIFY(QDir().mkpath(QFileInfo(old).path()));
            run = [old] {
                const RailDragOut::Written w =
                    RailDragOut::writeData(QByteArray(100, 'p'), QStringLiteral("Quillet.png"), QFileInfo(old).path());
                return w.ok() ? std::nullopt : std::optional<QString>(w.error);
            };
        } else if (writer == QLatin1String("saved report")) {
            old = root + QStringLiteral("/Quillet report.json");
            PageMaker::writeFile(old, "{\"an\": \"earlier report\"}");
            run = [old] {
                const Report report(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(), Report::Kind::feedback,
                                    QDateTime::currentDateTimeUtc(), Reports::appInfo(), {}, QStringLiteral("install"),
                                    QStringLiteral("a problem"), QStringLiteral("log"), {});
                ReportWindowController window(ReportWindowController::Mode::feedback, {report}, QString(), {});
                return window.writeSavedDetails(old);
            };
        } else {
            const QString folder = root + QStringLiteral("/app");
            old = folder + QStringLiteral("/quillet");
            PageMaker::writeFile(folder + QLatin1Char('/') + UpdateInstaller::markerName, "");
            PageMaker::writeFile(old, "the installed program");
            run = [folder] {
                QString error;
                if (UpdateInstaller::install(QByteArray(256 * 1024, 'z'), folder, &error))
                    return std::optional<QString>();
                return std::optional<QString>(error);
            };
        }
        const QByteArray before = PageMaker::readFile(old);
        QVERIFY(disk.fill());
        const QStringList namesBefore = names(QFileInfo(old).path());

        const std::optional<QString> failure = run();
        QVERIFY2(failure, "the write was reported as a success");
        QVERIFY2(failure->contains(noSpace), qPrintable(*failure));
        QCOMPARE(PageMaker::readFile(old), before);
        QCOMPARE(names(QFileInfo(old).path()), namesBefore);
        if (writer == QLatin1String("preferences")) {
            QVERIFY(QFileInfo(Preferences::shared().filePath()).isSymLink());
            QFile::remove(Preferences::shared().filePath());
        }
    }

    // A setting changed from a menu on a full disk: the toast left showing says that the change
    // was not kept, not what it would have done ("Quillet™ stays in the taskbar" came last).
    void theLastWordIsThatTheChangeWasNotKept()
    {
        FullDisk disk;
        if (!disk.isValid())
            QSKIP(qPrintable(disk.skipReason()));
        const QString path = Preferences::shared().filePath();
        QFile::remove(path);
        QVERIFY(QFile::link(disk.path() + QStringLiteral("/preferences.json"), path));
        Prefs::store().reload();
        QVERIFY(Prefs::store().setValue(QStringLiteral("dock.hidden"), false));
        AppDelegate delegate(QStringList{"quillet"}, oneScreen());
        QVERIFY(disk.fill());
        delegate.setDockHidden(true);
        QTRY_COMPARE(toastText(), QStringLiteral("Could not save your settings: ") + noSpace);
        QCOMPARE(Prefs::store().boolValue(QStringLiteral("dock.hidden")), std::optional<bool>(false));
        QFile::remove(path);
    }
};

QUILLET_TEST_MAIN(TestFullDiskWriters)
#include "tst_fulldiskwriters.moc"
