#include "platform/Paths.h"

#include "TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// The folder that holds the app's socket: the session's runtime folder, else one of the app's own
// in the temporary folder. Each must leave room in a socket's path for its name.
class TestRuntimeDir : public QObject
{
    Q_OBJECT

    QByteArray savedRuntime, savedTmp;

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

    void picksAFolderWithRoomForTheSocket_data()
    {
        QTest::addColumn<int>("runtimeLength"); // 0: no XDG_RUNTIME_DIR
        QTest::addColumn<int>("tmpLength");
        QTest::addColumn<QString>("expected"); // runtime, tmp or /tmp

        QTest::newRow("the session's folder") << 20 << 20 << "runtime";
        QTest::newRow("none: the temporary folder") << 0 << 20 << "tmp";
        QTest::newRow("a session folder too long: the temporary folder") << 100 << 20 << "tmp";
        QTest::newRow("none, a long TMPDIR: /tmp") << 0 << 100 << "/tmp";
    }
    void picksAFolderWithRoomForTheSocket()
    {
        QFETCH(int, runtimeLength);
        QFETCH(int, tmpLength);
        QFETCH(QString, expected);

        // Folders of the lengths asked for, made under a short private root in /tmp.
        QTemporaryDir root(QStringLiteral("/tmp/qrt-XXXXXX"));
        QVERIFY(root.isValid());
        const auto folderOf = [&root](const QString &name, int length) {
            QString path = root.path() + QLatin1Char('/') + name;
            path += QString(std::max<qsizetype>(0, length - path.size()), QLatin1Char('x'));
            QDir().mkpath(path);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            return path;
        };
        const QString runtime = runtimeLength ? folderOf(QStringLiteral("r"), runtimeLength) : QString();
        const QString tmp = folderOf(QStringLiteral("t"), tmpLength);
        if (runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("TMPDIR", QFile::encodeName(tmp));

        const QString own = QStringLiteral("/quillet-") + QString::number(::geteuid());
        const bool hadSystemOne = QFileInfo::exists(QStringLiteral("/tmp") + own);
        QStringList problems;
        const QString chosen = Paths::runtimeDir(&problems);
        if (!hadSystemOne)
            QDir().rmdir(QStringLiteral("/tmp") + own); // only when this test made it, and empty
        const QString want = expected == QLatin1String("runtime") ? runtime
                             : expected == QLatin1String("tmp")   ? tmp + own
                                                                  : QStringLiteral("/tmp") + own;
        QCOMPARE(chosen, want);
        // Room for the socket's name in a path of at most 107 bytes.
        QVERIFY(QFile::encodeName(chosen).size() + 32 < 108);
        if (runtimeLength >= 100)
            QVERIFY2(problems.join(u'\n').contains(QLatin1String("too long")), qPrintable(problems.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestRuntimeDir)
#include "tst_runtimedir.moc"
