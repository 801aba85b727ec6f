#include "platform/Paths.h"

#include "TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// The folder that holds the app's socket: the session's runtime folder, else one of the app's own
// in the temporary folder; where either is too long to leave room for a socket's name, a folder
// of that environment's own in /tmp. Never one that two environments share.
class TestRuntimeDir : public QObject
{
    Q_OBJECT

    QByteArray savedRuntime, savedTmp;

    // A test's environment as the build gives it: its home's run folder and its temporary folder
    // under the build folder. Returns the folder picked there.
    static QString pickedFor(const QString &build, const QString &test, bool runtimeSet)
    {
        const QString run = build + QStringLiteral("/testhome/") + test + QStringLiteral("/run");
        const QString tmp = build + QStringLiteral("/testtmp/") + test;
        QDir().mkpath(run);
        QDir().mkpath(tmp);
        QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (runtimeSet)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(tmp));
        return Paths::runtimeDir();
    }

private slots:
    void init()
    {
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        savedTmp = qgetenv("TMPDIR");
    }
    void cleanup()
    {
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("TMPDIR", savedTmp);
    }

    void eachEnvironmentHasItsOwn_data()
    {
        QTest::addColumn<int>("buildLength");
        QTest::addColumn<bool>("runtimeSet"); // XDG_RUNTIME_DIR as the test gets it, or only TMPDIR
        for (int length : {15, 30, 60}) {
            QTest::addRow("build path of %d, XDG_RUNTIME_DIR", length) << length << true;
            QTest::addRow("build path of %d, TMPDIR", length) << length << false;
        }
    }
    void eachEnvironmentHasItsOwn()
    {
        QFETCH(int, buildLength);
        QFETCH(bool, runtimeSet);
        QTemporaryDir root(QStringLiteral("/tmp/qrt-XXXXXX"));
        QVERIFY(root.isValid());
        QString build = root.path() + QStringLiteral("/b");
        build += QString(std::max<qsizetype>(0, buildLength - build.size()), QLatin1Char('x'));
        const QString sharedOne = QStringLiteral("/tmp/quillet-") + QString::number(::geteuid());
        const bool sharedWasThere = QFileInfo::exists(sharedOne);

        // Two of the tests that run the application, in one build.
        const QString a = pickedFor(build, QStringLiteral("selfcheck_tst_selfcheckprocess"), runtimeSet);
        QCOMPARE(Paths::runtimeDir(), a); // found again
        const QString b = pickedFor(build, QStringLiteral("selfcheck_tst_talkcheckprocess"), runtimeSet);
        QVERIFY2(a != b, qPrintable(a));
        for (const QString &picked : {a, b}) {
            QVERIFY(!picked.isEmpty());
            QVERIFY2(picked != sharedOne, qPrintable(picked));
            QVERIFY2(QFile::encodeName(picked).size() + 32 < 108, qPrintable(picked)); // room for the socket's name
            QVERIFY2(Paths::isPrivateFolder(picked), qPrintable(picked));
            struct stat st;
            QCOMPARE(::stat(QFile::encodeName(picked).constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, mode_t(0700));
        }
        QCOMPARE(QFileInfo::exists(sharedOne), sharedWasThere);

        // As the processes end, a folder of ours in a temporary folder (a stand-in in /tmp, or
        // the one in TMPDIR) is removed with the notes in it; the session's runtime folder stays.
        for (const QString &test : {QStringLiteral("selfcheck_tst_selfcheckprocess"), QStringLiteral("selfcheck_tst_talkcheckprocess")}) {
            const QString picked = pickedFor(build, test, runtimeSet);
            QFile note(picked + QStringLiteral("/quillet-no-tray-none"));
            QVERIFY(note.open(QIODevice::WriteOnly));
            note.close();
            Paths::tidyRuntimeDir();
            const bool sessions = runtimeSet && picked.startsWith(build);
            QCOMPARE(QFileInfo::exists(picked), sessions);
            if (sessions)
                QFile::remove(note.fileName());
        }
    }

    // A long path that is no folder (a file in its place) is passed over, never stood in for:
    // with no folder left that could hold the socket, there is none.
    void aLongPathThatIsNoFolderIsNotStoodInFor()
    {
        QTemporaryDir root(QStringLiteral("/tmp/qrt-XXXXXX"));
        QVERIFY(root.isValid());
        const QString longName = root.path() + QStringLiteral("/") + QString(90, QLatin1Char('x'));
        for (const char *name : {"run", "tmp"}) {
            QFile f(longName + QLatin1String(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(longName + QStringLiteral("run")));
        qputenv("TMPDIR", QFile::encodeName(longName + QStringLiteral("tmp")));
        const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
        QFile cache(root.path() + QStringLiteral("/cache"));
        QVERIFY(cache.open(QIODevice::WriteOnly));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.fileName()));
        QStringList problems;
        const QString picked = Paths::runtimeDir(&problems);
        qputenv("XDG_CACHE_HOME", savedCache);
        QVERIFY2(picked.isEmpty(), qPrintable(picked));
        QVERIFY2(problems.filter(QStringLiteral("not a folder")).size() >= 2, qPrintable(problems.join(u'\n')));
    }

    // Without a runtime folder named, ours in the temporary folder and the one the toolkit makes
    // for itself there go as the process ends; not while a copy listens in ours, and not the
    // toolkit's when it was there before this process.
    void foldersInTheTemporaryFolderGo_data()
    {
        QTest::addColumn<bool>("toolkitsWasThere");
        QTest::addColumn<bool>("listening");
        QTest::newRow("both made here") << false << false;
        QTest::newRow("the toolkit's there before") << true << false;
        QTest::newRow("a copy listens") << false << true;
    }
    void foldersInTheTemporaryFolderGo()
    {
        QFETCH(bool, toolkitsWasThere);
        QFETCH(bool, listening);
        const QString tmp = QString::fromLocal8Bit(savedTmp) + QStringLiteral("/gone");
        QVERIFY(QDir(tmp).removeRecursively() && QDir().mkpath(tmp));
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(tmp));
        const passwd *pw = getpwuid(::geteuid());
        const QString toolkits = tmp + QStringLiteral("/runtime-") + QString::fromLocal8Bit(pw->pw_name);
        if (toolkitsWasThere)
            QVERIFY(QDir().mkdir(toolkits));
        Paths::noteToolkitRuntimeDir();
        QDir().mkdir(toolkits); // as the toolkit starts
        QFile::setPermissions(toolkits, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString ours = Paths::runtimeDir();
        QCOMPARE(ours, tmp + QStringLiteral("/quillet-") + QString::number(::geteuid()));
        QFile note(ours + QStringLiteral("/quillet-no-tray-none"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.close();
        const QString socket = ours + QStringLiteral("/quillet-none.sock");
        if (listening)
            QVERIFY(::mknod(QFile::encodeName(socket).constData(), S_IFSOCK | 0600, 0) == 0);
        Paths::tidyRuntimeDir();
        QCOMPARE(QFileInfo::exists(ours), listening);
        QCOMPARE(QFileInfo::exists(toolkits), toolkitsWasThere);
        QDir(tmp).removeRecursively();
    }

    // A stand-in where a copy still listens (its socket) is left as it is.
    void aStandInInUseIsKept()
    {
        QTemporaryDir root(QStringLiteral("/tmp/qrt-XXXXXX"));
        const QString build = root.path() + QLatin1Char('/') + QString(100, QLatin1Char('y'));
        const QString picked = pickedFor(build, QStringLiteral("launch_tst_x"), true);
        QVERIFY(picked.startsWith(QStringLiteral("/tmp/quillet-")));
        QStringList problems;
        Paths::runtimeDir(&problems);
        // The line names the path and keeps its words after it, whatever a scrubber makes of the path.
        QCOMPARE(problems.size(), 1);
        const QString logged = Scrub::paths(QStringLiteral("launch: ") + problems.first(), {Paths::home()}, false);
        QVERIFY2(logged.endsWith(QLatin1String(": cannot hold the socket, its path is too long for one")), qPrintable(logged));
        QVERIFY2(logged.startsWith(QLatin1String("launch: a folder in /tmp:")), qPrintable(logged)); // no file
        const QString socket = picked + QStringLiteral("/quillet-none.sock");
        QVERIFY(::mknod(QFile::encodeName(socket).constData(), S_IFSOCK | 0600, 0) == 0);
        Paths::tidyRuntimeDir();
        QVERIFY(QFileInfo::exists(socket));
        QFile::remove(socket);
        Paths::tidyRuntimeDir();
        QVERIFY(!QFileInfo::exists(picked));
    }
};

QTEST_GUILESS_MAIN(TestRuntimeDir)
#include "tst_runtimedir.moc"
