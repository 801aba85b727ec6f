// Reports never name the user's files: the log lines that would (a second start's hand-over, a
// picture that cannot be read, a dragged-out export that cannot be written, the export's scratch
// folder) write them as words, the report built from that log holds no path and no file name,
// and lines of an older version that did name them are scrubbed on their way into a report.
#include "launch/AppDelegate.h"

#include "app/ActivityLog.h"
#include "canvas/CanvasController.h"
#include "capture/Importer.h"
#include "export/ExportScene.h"
#include "platform/fake/FakeScreenSource.h"
#include "reports/Reports.h"

#include "TestEnv.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {
// The report's JSON must never contain either of these names.
const QString secretFolder = QStringLiteral("Quarterly Secrets");
const QString secretName = QStringLiteral("salary-review-2027");

// Returns an empty array when the file cannot be opened.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each value is one kind of log line the test provokes.
enum class Line { handOver, unreadablePicture, dragOut, scratchFolder, olderVersion };
} // namespace
// Declaring the metatype lets Line serve as a QTest data column.
Q_DECLARE_METATYPE(Line)

class TestReportPrivacy : public QObject
{
    Q_OBJECT
    std::unique_ptr<AppDelegate> delegate;
    // The template lies under /tmp, so paths in it fall outside the test's home; the log is
    // expected to call such a folder "/tmp".
    QTemporaryDir outside{QStringLiteral("/tmp/quillet-privacy-XXXXXX")}; // outside the home folder

private slots:
    // One delegate serves every row. The tray check and the welcome are stubbed so that launching
    // finishes without either one.
    void initTestCase()
    {
        QVERIFY(!outside.path().startsWith(TestEnv::home()));
        auto screens = std::make_shared<FakeScreenSource>();
        screens->screenList = {{11, "A", QRect(0, 0, 800, 600), 1.0, QRect()}};
        delegate = std::make_unique<AppDelegate>(QStringList{"quillet"}, screens);
        delegate->trayAvailable = [] { return true; };
        delegate->showWelcome = [] {};
        delegate->applicationDidFinishLaunching();
    }

    void cleanupTestCase() { delegate.reset(); }

    void init()
    {
        // The log is closed before its files are removed, so each row's lines land in a new log
        // that holds only that row's lines.
        ActivityLog::closeForTesting();
        QFile::remove(ActivityLog::logPath());
        QFile::remove(ActivityLog::previousLogPath());
    }

    void noPathNorNameInTheReport_data()
    {
        QTest::addColumn<Line>("line");
        QTest::addColumn<bool>("atHome");
        QTest::addColumn<QString>("logged"); // what the log says in place of the file ("%1": where)
        // An empty logged string marks a row whose lines are written directly, so no rewritten
        // line is looked for.
        const struct {
            const char *name;
            Line line;
            QString logged;
        } lines[] = {
            {"second-start hand-over", Line::handOver, "launch: a second start handed over --reopen a picture in %1"},
            {"unreadable picture", Line::unreadablePicture, "import: a picture in %1 is not read: not a regular file"},
            {"export dragged out", Line::dragOut,
             "export: the dragged file could not be written: a folder in %1 is a broken link"},
            {"export scratch folder", Line::scratchFolder,
             "export: the scratch folder (a folder in %1) is not a private folder of ours"},
            {"an older version's line", Line::olderVersion, ""},
        };
        // Every kind except the scratch folder gets one row outside home and one at home, which
        // makes nine rows in all.
        for (const auto &l : lines) {
            // The scratch folder always lies in the runtime folder, inside the test's home.
            if (l.line != Line::scratchFolder)
                QTest::newRow(qPrintable(QStringLiteral("%1, outside home").arg(QLatin1String(l.name))))
                    << l.line << false << l.logged;
            QTest::newRow(qPrintable(QStringLiteral("%1, at home").arg(QLatin1String(l.name)))) << l.line << true << l.logged;
        }
    }
    void noPathNorNameInTheReport()
    {
        QFETCH(Line, line);
        QFETCH(bool, atHome);
        QFETCH(QString, logged);
        const QString folder = (atHome ? TestEnv::home() : outside.path()) + QLatin1Char('/') + secretFolder;
        // The folder is cleared first so that a FIFO or link left from an earlier run cannot make
        // mkfifo or link fail.
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QLatin1Char('/') + secretName + QStringLiteral(".png");
        switch (line) {
        case Line::handOver:
            delegate->handleArguments({"quillet", "--reopen", file}); // no such file: nothing opens
            break;
        case Line::unreadablePicture:
            // A FIFO is not a regular file, so the import yields no pictures and logs why.
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
            QVERIFY(Importer::load({QUrl::fromLocalFile(file)}).pictures.isEmpty());
            break;
        case Line::dragOut: {
            const QString exports = folder + QStringLiteral("/Exports");
            // Exports becomes a link to a "gone" that does not exist, so writing the drag file
            // into it has to fail.
            QVERIFY(QFile::link(folder + QStringLiteral("/gone"), exports));
            QImage picture(20, 20, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::red);
            QVERIFY(!CanvasController::writeDragFile(picture, 1, false, exports));
            break;
        }
        case Line::scratchFolder: {
            const QString scratch = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/Quillet");
            QVERIFY(QDir().mkpath(scratch));
            // The mode is 0705, readable and listable by others, so scratchFolder() refuses the
            // folder and returns an empty path.
            QVERIFY(QFile::setPermissions(scratch, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                       | QFile::ReadOther | QFile::ExeOther));
            QVERIFY(ExportScene::scratchFolder().isEmpty());
            // Restores mode 0700 so that later rows and exports find the scratch folder acceptable
            // again.
            QFile::setPermissions(scratch, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            break;
        }
        case Line::olderVersion: {
            // Written as a version before this one wrote them.
            QDir().mkpath(ActivityLog::folder());
            QFile log(ActivityLog::logPath());
            QVERIFY(log.open(QIODevice::WriteOnly));
            // Opening WriteOnly truncates the log. These lines name the full path and a bare file
            // name, so only the scrubbing done while the report is built can remove them.
            log.write("2026-01-31T09:15:02.125Z launch: a second start handed over " + QFile::encodeName(file) + "\n"
                      "2026-01-31T09:15:03.125Z import: " + QFile::encodeName(file) + " is not read: a link\n"
                      "2026-01-31T09:15:04.125Z launch: a second start handed over -- " + secretName.toUtf8()
                      + ".png\n");
            break;
        }
        }
        // QTRY keeps the event loop turning, allowing for log lines that are written later.
        QTRY_VERIFY(QFileInfo(ActivityLog::logPath()).size() > 0);
        const QString log = QString::fromUtf8(readFile(ActivityLog::logPath()));
        if (!logged.isEmpty())
            QVERIFY2(log.contains(logged.arg(atHome ? QStringLiteral("~") : QStringLiteral("/tmp"))), qPrintable(log));

        const Report report = Reports::makeReport(Report::Kind::feedback, QStringLiteral("privacy"));
        QVERIFY2(!report.log.isEmpty(), "the report carries the log");
        // The check runs on the report's serialized JSON, so every field is covered and not only
        // its log.
        const QString json = QString::fromUtf8(report.json(true).value_or(QByteArray()));
        QVERIFY(!json.isEmpty());
        // Checks the bare names, the full folder path, the home path and the outside path, and
        // shows the report's log when one of them turns up.
        for (const QString &named : {secretName, secretFolder, folder, TestEnv::home(), outside.path()})
            QVERIFY2(!json.contains(named), qPrintable(named + QStringLiteral(" in ") + report.log));
        // The folder is removed so the next row starts without this row's FIFO or links.
        QDir(folder).removeRecursively();
    }
};

QUILLET_TEST_MAIN(TestReportPrivacy)
#include "tst_reportprivacy.moc"
