// Every start on one display finds the one copy running there, however it spells the display and
// whatever runtime folder its shell has: a second start hands over, "--demo" is refused and
// "--quit" asks that copy, and none of them starts a copy beside it or takes its mark. This test
// process stands in for the running copy (it claims the display as the application does, in its
// own runtime folder), so that the real program's starts can be counted without ending it.
#include "AppUnderTest.h"
#include "ShellStart.h"
#include "TestEnv.h"

#include "launch/SingleInstance.h"
#include "platform/InstanceMark.h"

#include <QDir>
#include <QProcess>

#include <atomic>
#include <csignal>

namespace {
std::atomic<int> termsSeen{0};
void countTerm(int) { termsSeen.fetch_add(1); }
} // namespace

class TestCopyOnDisplayX11 : public QObject
{
    Q_OBJECT

    SingleInstance copy;
    QList<QStringList> received;
    struct sigaction before = {};

    // The one holder of the display's mark is this process.
    static bool markIsOurs()
    {
        const std::optional<InstanceMark::Holder> holder = InstanceMark::holderOnDisplay();
        return holder && holder->pid == QCoreApplication::applicationPid();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ShellStart::makeFolders());

        QCOMPARE(copy.claim({}), SingleInstance::Claim::first);
        connect(&copy, &SingleInstance::argumentsReceived, this,
                [this](const QStringList &arguments) { received << arguments; });
        QVERIFY(markIsOurs());
        struct sigaction counting = {};
        counting.sa_handler = countTerm;
        sigemptyset(&counting.sa_mask);
        QCOMPARE(::sigaction(SIGTERM, &counting, &before), 0);
    }

    void cleanupTestCase()
    {
        ::sigaction(SIGTERM, &before, nullptr);
        copy.stop();
    }

    void everyStartFindsTheOneCopy_data()
    {
        QTest::addColumn<QString>("spelling"); // %1: the display's number
        QTest::addColumn<QString>("runtime");  // the copy's, unset, or another
        for (const char *spelling : {":%1", ":%1.0", "unix:%1", "unix/:%1"})
            for (const char *runtime : {"the copy's", "unset", "another"})
                QTest::addRow("%s, %s runtime folder", qPrintable(QString(spelling).replace("%1", "N")), runtime)
                    << spelling << runtime;
    }
    void everyStartFindsTheOneCopy()
    {
        QFETCH(QString, spelling);
        QFETCH(QString, runtime);
        const QByteArray own = qgetenv("DISPLAY");
        bool isNumber = false;
        const int number = own.mid(1).toInt(&isNumber);
        QVERIFY2(own.startsWith(':') && isNumber, own.constData());
        const QProcessEnvironment env = ShellStart::shell(spelling.arg(number), runtime);
        received.clear();
        termsSeen = 0;

        const ShellStart::Run demo = ShellStart::run({"--demo"}, env);
        QCOMPARE(demo.status, 1);
        QVERIFY2(demo.err.contains("running already, and --demo takes effect only when it starts"), demo.err);

        const ShellStart::Run second = ShellStart::run({"--settings", "about"}, env);
        QCOMPARE(second.status, 0);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().mid(1), (QStringList{"--settings", "about"}));
        QVERIFY(markIsOurs());

        // "--quit" asks this process, then waits for it to end, which it does not: it is ended
        // once it has asked.
        QProcess quit;
        quit.setProcessEnvironment(env);
        quit.start(AppUnderTest::appPath(), {"--quit"});
        QTRY_COMPARE_WITH_TIMEOUT(termsSeen.load(), 1, 20000);
        quit.kill();
        quit.waitForFinished();
        const QByteArray said = quit.readAllStandardOutput();
        QVERIFY2(said.contains(QByteArray("(process ") + QByteArray::number(QCoreApplication::applicationPid())
                               + "): asking it to quit"),
                 said.constData());
        QVERIFY(markIsOurs());
        QCOMPARE(received.size(), 1);
    }
};

QUILLET_TEST_MAIN(TestCopyOnDisplayX11)
#include "tst_copyondisplay_x11.moc"
