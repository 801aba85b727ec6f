// Pictures named on the command line in bytes that are not UTF-8 (a name written under another
// locale): the argument reaches the very file, by a link whose name the toolkit can carry, from
// an absolute or a relative path; a UTF-8 name and a name of nothing on disk stay as they were.
#include "TestEnv.h"

#include "platform/CommandLinePaths.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

class TestCommandLinePaths : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    // Writes bytes under a name of raw bytes in the test's folder.
    QByteArray writeRaw(const QByteArray &name, const QByteArray &bytes)
    {
        const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
            qFatal("cannot write %s", path.constData());
        ::close(fd);
        return path;
    }

private slots:
    void nonUtf8NamesReachTheirFile_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("relative");
        QTest::newRow("Latin-1 name, absolute") << QByteArray("caf\xe9.png") << false;
        QTest::newRow("Latin-1 name, relative") << QByteArray("\xe9t\xe9.png") << true;
        QTest::newRow("a lone byte in a folder's name") << QByteArray("sub\xff/shot.png") << false;
    }
    void nonUtf8NamesReachTheirFile()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, relative);
        if (name.contains('/'))
            QCOMPARE(::mkdir((QFile::encodeName(dir.path()) + '/' + name.left(name.indexOf('/'))).constData(), 0700), 0);
        const QByteArray contents = "picture bytes of " + name;
        const QByteArray path = writeRaw(name, contents);
        // The toolkit's own reading cannot reach it.
        QVERIFY(!QFileInfo::exists(QString::fromLocal8Bit(path)));

        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const QString decoded = CommandLinePaths::decode(relative ? name : path);
        QDir::setCurrent(previous);
        QVERIFY2(decoded.startsWith(u'/'), qPrintable(decoded));
        const RegularFile::Contents read = RegularFile::read(decoded, 1024);
        QVERIFY2(read.ok(), qPrintable(decoded + ": " + read.error));
        QCOMPARE(read.data, contents);
        QVERIFY2(decoded.endsWith(QStringLiteral(".png")), qPrintable(decoded));
        QVERIFY(!decoded.contains(QChar::ReplacementCharacter));
    }

    // Links left by processes that have gone are let go once they are old; a fresh one (its
    // running copy may not have opened it yet) and one whose maker still runs stay.
    void oldLinksOfGoneProcessesAreLetGo()
    {
        const QString folder = Paths::runtimeDir() + QStringLiteral("/arguments");
        QVERIFY(Paths::makePrivateFolder(folder));
        pid_t gone = 4194000;
        while (::kill(gone, 0) == 0 || errno != ESRCH)
            --gone;
        const auto link = [&](qint64 pid, const char *name, qint64 ageSeconds) {
            const QByteArray path = QFile::encodeName(folder) + '/' + QByteArray::number(pid) + "-1-" + name;
            ::unlink(path.constData());
            if (::symlink("/nonexistent", path.constData()) != 0)
                qFatal("cannot link %s", path.constData());
            struct timeval times[2];
            ::gettimeofday(&times[0], nullptr);
            times[0].tv_sec -= ageSeconds;
            times[1] = times[0];
            ::lutimes(path.constData(), times);
            return QString::fromLocal8Bit(path);
        };
        const QString oldGone = link(gone, "old.png", 3600);
        const QString freshGone = link(gone, "fresh.png", 5);
        const QString oldRunning = link(::getppid(), "running.png", 3600);

        const QByteArray path = writeRaw("sweep\xe9.png", "x");
        const QString decoded = CommandLinePaths::decode(path);
        QVERIFY(decoded.startsWith(folder));
        QVERIFY(!QFileInfo(oldGone).isSymLink());
        QVERIFY(QFileInfo(freshGone).isSymLink());
        QVERIFY(QFileInfo(oldRunning).isSymLink());
        QVERIFY(QFileInfo(decoded).isSymLink());
        for (const QString &made : {freshGone, oldRunning, decoded})
            QFile::remove(made);
    }

    void otherArgumentsStayAsGiven()
    {
        const QByteArray utf8 = writeRaw("\xc3\xa9t\xc3\xa9.png", "x");
        QCOMPARE(CommandLinePaths::decode(utf8), QString::fromUtf8(utf8));
        const QByteArray nothing = QFile::encodeName(dir.path()) + "/gone\xe9.png";
        QCOMPARE(CommandLinePaths::decode(nothing), QString::fromLocal8Bit(nothing));
        QCOMPARE(CommandLinePaths::decode("--reopen"), QStringLiteral("--reopen"));
    }
};

QUILLET_TEST_MAIN_CORE(TestCommandLinePaths)
#include "tst_commandlinepaths.moc"
