// One instance per user and display: a later start hands over to the running one, and once that
// one quits (stops listening) a later start runs on its own instead of handing over to it. What
// the display's mark says of the running copy is believed only as far as it holds: its socket must
// be this user's and answer for the process it names, and only a live copy of ours keeps its mark.
#include "launch/CopyOnDisplay.h"
#include "launch/SingleInstance.h"
#include "platform/InstanceMark.h"
#include "platform/Paths.h"

#include "TestEnv.h"

#include <QDir>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <future>

using State = CopyOnDisplay::State;
Q_DECLARE_METATYPE(State)

namespace {
// A socket that listens (and answers no more than the kernel does) in a folder with the given
// permissions.
struct Listener
{
    QString path;
    QLocalServer server;
    Listener(const QString &folder, QFile::Permissions permissions)
    {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, permissions);
        path = folder + QStringLiteral("/quillet-x.sock");
        server.setSocketOptions(QLocalServer::UserAccessOption);
        server.listen(path);
    }
};
// Environment variables a test changes, given back as they were when it ends.
class KeptEnvironment
{
public:
    explicit KeptEnvironment(std::initializer_list<const char *> names)
    {
        for (const char *name : names)
            m_values.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    }
    ~KeptEnvironment()
    {
        for (const Value &v : m_values)
            v.set ? qputenv(v.name, v.value) : qunsetenv(v.name);
    }

private:
    struct Value {
        const char *name;
        bool set;
        QByteArray value;
    };
    QList<Value> m_values;
};
// The running instance on a thread of its own, as the application's main thread, while this one
// plays the later starts. What it received and passed on is kept.
struct RunningOnAThread
{
    QThread thread;
    SingleInstance *instance = new SingleInstance;
    bool claimed = false;
    QObject here; // on this thread: what the instance gives out is kept here
    QList<QStringList> received;
    QList<QStringList> passedOn;

    RunningOnAThread()
    {
        claimed = instance->claim({}) == SingleInstance::Claim::first;
        QObject::connect(instance, &SingleInstance::argumentsReceived, &here,
                         [this](const QStringList &arguments) { received.append(arguments); });
        instance->passOn = [this](const QStringList &arguments) {
            QMetaObject::invokeMethod(&here, [this, arguments] { passedOn.append(arguments); });
        };
        instance->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, instance, &QObject::deleteLater);
        thread.start();
    }
    ~RunningOnAThread()
    {
        thread.quit();
        thread.wait();
    }
    void call(const std::function<void(SingleInstance &)> &what)
    {
        QMetaObject::invokeMethod(instance, [this, what] { what(*instance); }, Qt::BlockingQueuedConnection);
    }
};

QByteArray logged()
{
    QFile log(QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME")) + QStringLiteral("/Quillet/app.log"));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}
} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    // The usual spellings of one local display name it one way; the screen is no part of it.
    void displaysAreNamedOneWay_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("key");
        for (const char *local : {":243", ":243.0", ":243.1", "unix:243", "unix:243.0", "unix/:243", "unix/:243.1",
                                  "unix/host:243"})
            QTest::newRow(local) << local << ":243";
        QTest::newRow("over the network") << "localhost:243.0" << "localhost:243";
        QTest::newRow("over TCP by name") << "tcp/localhost:243" << "localhost:243";
        QTest::newRow("another protocol: left to the server") << "inet6/host:243" << "inet6/host:243";
        QTest::newRow("a socket's path") << "/tmp/launch-x/org.x:0" << "/tmp/launch-x/org.x:0";
        QTest::newRow("no number") << ":x" << ":x";
        QTest::newRow("no display") << "" << "";
    }
    void displaysAreNamedOneWay()
    {
        QFETCH(QString, display);
        QFETCH(QString, key);
        QCOMPARE(InstanceMark::displayKey(display), key);
    }

    // Rows: what the mark says (its socket, its process, its machine) against what runs. A socket
    // is named by %private (a folder of the user's alone) or %open (one anyone may write to).
    void theMarkIsBelievedAsFarAsItHolds_data()
    {
        QTest::addColumn<QString>("socket");
        QTest::addColumn<QString>("process"); // self, none (not named), ended, other (a live non-copy)
        QTest::addColumn<QString>("host");    // ours, none, or a name
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("knowsPid");
        QTest::addColumn<QString>("why");
        const QString listening = QStringLiteral("%private/quillet-x.sock");
        const QString gone = QStringLiteral("%private/quillet-gone.sock");
        QTest::newRow("a copy listening in another runtime folder")
            << listening << "self" << "ours" << State::reachable << true << "";
        QTest::newRow("a mark naming no process or machine (an earlier build's)")
            << listening << "none" << "none" << State::reachable << true << "";
        QTest::newRow("a copy on another machine") << listening << "self" << "elsewhere" << State::unreachable
                                                   << false << "from the machine elsewhere";
        QTest::newRow("a live copy whose socket is gone")
            << gone << "self" << "ours" << State::unreachable << true << "quillet-gone.sock is gone";
        QTest::newRow("a live copy naming no socket")
            << "" << "self" << "ours" << State::unreachable << true << "it names no socket";
        QTest::newRow("a socket in a folder others may write to, never connected to")
            << "%open/quillet-x.sock" << "self" << "ours" << State::unreachable << true << "not private";
        QTest::newRow("a socket listened on by another process than the mark names")
            << listening << "other" << "ours" << State::none << false << "";
        QTest::newRow("the process named has ended: the mark may be taken")
            << gone << "ended" << "ours" << State::none << false << "";
        QTest::newRow("a live process that is no copy: the mark may be taken")
            << gone << "other" << "ours" << State::none << false << "";
    }
    void theMarkIsBelievedAsFarAsItHolds()
    {
        QFETCH(QString, socket);
        QFETCH(QString, process);
        QFETCH(QString, host);
        QFETCH(State, state);
        QFETCH(bool, knowsPid);
        QFETCH(QString, why);
        const QString home = TestEnv::home();
        Listener ours(home + "/run-a", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Listener open(home + "/run-open", QFile::Permissions(0x7777));
        QVERIFY(ours.server.isListening() && open.server.isListening());

        QProcess other; // a live process of this user's that runs another program
        other.start("sleep", {"30"});
        QVERIFY(other.waitForStarted());
        QProcess ended;
        ended.start("true");
        QVERIFY(ended.waitForStarted());
        const qint64 endedPid = ended.processId();
        QVERIFY(ended.waitForFinished());

        InstanceMark::Holder holder;
        holder.socket = QString(socket).replace("%private", home + "/run-a").replace("%open", home + "/run-open");
        holder.pid = process == "self"    ? QCoreApplication::applicationPid()
                     : process == "other" ? other.processId()
                     : process == "ended" ? endedPid
                                          : 0;
        holder.host = host == "ours" ? InstanceMark::hostName() : host == "none" ? QString() : host;
        const CopyOnDisplay copy = CopyOnDisplay::find(holder, home + "/run-b/quillet-x.sock");
        other.kill();
        other.waitForFinished();

        QCOMPARE(copy.state, state);
        QCOMPARE(copy.pid, knowsPid ? QCoreApplication::applicationPid() : 0);
        QCOMPARE(copy.socket, state == State::reachable ? holder.socket : QString());
        QVERIFY2(copy.why.contains(why), qPrintable(copy.why));
        if (state == State::unreachable)
            QVERIFY2(copy.why.startsWith("Quillet™ runs on this display"), qPrintable(copy.why));
        QVERIFY(!open.server.waitForNewConnection(0));
    }

    // Without a mark (no X server, or none holds it) the copy is the one at this start's socket.
    void withoutAMarkTheOwnSocketAnswers()
    {
        const QString home = TestEnv::home();
        Listener ours(home + "/run-a", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const CopyOnDisplay found = CopyOnDisplay::find(std::nullopt, ours.path);
        QCOMPARE(found.state, State::reachable);
        QCOMPARE(found.pid, QCoreApplication::applicationPid());
        QCOMPARE(CopyOnDisplay::find(std::nullopt, home + "/run-a/quillet-gone.sock").state, State::none);
    }

    void laterStartsHandOverUntilTheFirstStops()
    {
        QThread thread;
        auto *running = new SingleInstance;
        QCOMPARE(running->claim({}), SingleInstance::Claim::first);
        QStringList received;
        connect(running, &SingleInstance::argumentsReceived, this,
                [&](const QStringList &arguments) { received = arguments; });
        running->moveToThread(&thread);
        connect(&thread, &QThread::finished, running, &QObject::deleteLater);
        thread.start();

        {
            SingleInstance later;
            QCOMPARE(later.claim({QStringLiteral("quillet"), QStringLiteral("/tmp/a.png")}),
                     SingleInstance::Claim::handedOver);
        }
        QTRY_COMPARE(received, (QStringList{QStringLiteral("quillet"), QStringLiteral("/tmp/a.png")}));
        // The quick way before an application object exists delivers the same.
        QCOMPARE(SingleInstance::handOverEarly(CopyOnDisplay::findEarly(SingleInstance::socketPath()),
                                               {QStringLiteral("quillet"), QStringLiteral("/tmp/b c.png")}),
                 SingleInstance::Claim::handedOver);
        QTRY_COMPARE(received, (QStringList{QStringLiteral("quillet"), QStringLiteral("/tmp/b c.png")}));

        // Quitting: the running one stops listening first; a start now is the one instance.
        QMetaObject::invokeMethod(running, &SingleInstance::stop, Qt::BlockingQueuedConnection);
        QCOMPARE(SingleInstance::handOverEarly(CopyOnDisplay::findEarly(SingleInstance::socketPath()),
                                               {QStringLiteral("quillet")}),
                 SingleInstance::Claim::first);
        {
            SingleInstance successor;
            QCOMPARE(successor.claim({}), SingleInstance::Claim::first);
        }
        thread.quit();
        thread.wait();
    }

    // A start while the instance quits waits: for its end, and then it is the instance itself;
    // or, the quit called off, it is handed over after all.
    void aStartDuringTheQuitWaits_data()
    {
        QTest::addColumn<bool>("calledOff");
        QTest::newRow("the quit goes on") << false;
        QTest::newRow("the quit is called off") << true;
    }
    void aStartDuringTheQuitWaits()
    {
        QFETCH(bool, calledOff);
        const QByteArray waits = "launch: a second start waits for this copy to quit";
        const qsizetype waitedBefore = logged().count(waits);
        RunningOnAThread running;
        QVERIFY(running.claimed);
        running.call([](SingleInstance &instance) { instance.setQuitting(true); });
        auto handing = std::async(std::launch::async, [] {
            return SingleInstance::handOverEarly(CopyOnDisplay::findEarly(SingleInstance::socketPath()),
                                                 {"quillet", "--reopen"});
        });
        QTRY_COMPARE(logged().count(waits), waitedBefore + 1);
        if (calledOff)
            running.call([](SingleInstance &instance) { instance.setQuitting(false); });
        else
            running.call([](SingleInstance &instance) { instance.stop(); });
        QTRY_VERIFY(handing.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(handing.get(), calledOff ? SingleInstance::Claim::handedOver : SingleInstance::Claim::first);
        const QList<QStringList> handed = calledOff ? QList<QStringList>{{"quillet", "--reopen"}} : QList<QStringList>();
        QTRY_COMPARE(running.received, handed);
        QCOMPARE(running.passedOn, QList<QStringList>());
    }

    // What a start handed over while the instance could not act on it yet (it was launching) is
    // started again when the instance quits instead, never dropped.
    void whatWasHeldIsPassedOnAtTheQuit()
    {
        RunningOnAThread running;
        QVERIFY(running.claimed);
        running.call([](SingleInstance &instance) { instance.setReady(false); });
        auto handing = std::async(std::launch::async, [] {
            return SingleInstance::handOverEarly(CopyOnDisplay::findEarly(SingleInstance::socketPath()),
                                                 {"quillet", "--settings", "about"});
        });
        QTRY_VERIFY(handing.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(handing.get(), SingleInstance::Claim::handedOver);
        running.call([](SingleInstance &instance) { instance.setQuitting(true); });
        QTRY_COMPARE(running.passedOn, (QList<QStringList>{{"quillet", "--settings", "about"}}));
        QCOMPARE(running.received, QList<QStringList>());
    }

    // A display on a host with a long name, with a runtime folder that leaves the usual room for
    // the socket's name: the copy can still listen, and two such displays do not share a socket.
    void aLongDisplayNameStillFits()
    {
        const KeptEnvironment kept({"DISPLAY", "XDG_RUNTIME_DIR"});
        QTemporaryDir root(QStringLiteral("/tmp/qsi-XXXXXX"));
        QString run = root.path() + QStringLiteral("/r");
        run += QString(70 - run.size(), QLatin1Char('r')); // 70 + 32 bytes fit in a socket's path
        QVERIFY(QDir().mkpath(run));
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
        qputenv("DISPLAY", "build-workstation-07.example.org:10.0");
        const QString first = SingleInstance::socketPath();
        QCOMPARE(QFileInfo(first).path(), run);
        SingleInstance copy;
        QCOMPARE(copy.claim({}), SingleInstance::Claim::first);
        qputenv("DISPLAY", "build-workstation-08.example.org:10.0");
        QVERIFY(SingleInstance::socketPath() != first);
        QCOMPARE(SingleInstance::runningPid(), 0);
        copy.stop();
    }

    // Copies in environments of their own (each with its home and runtime folder under a build
    // folder too long for a socket's path) never reach each other, and each finds its own again.
    void copiesOfSeparateEnvironmentsStayApart()
    {
        const KeptEnvironment kept({"XDG_RUNTIME_DIR", "TMPDIR"});
        QTemporaryDir root(QStringLiteral("/tmp/qsi-XXXXXX"));
        const QString build = root.path() + QLatin1Char('/') + QString(80, QLatin1Char('b'));
        const auto enter = [&build](const QString &test) {
            const QString run = build + QStringLiteral("/testhome/") + test + QStringLiteral("/run");
            QDir().mkpath(run);
            QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QDir().mkpath(build + QStringLiteral("/testtmp/") + test);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
            qputenv("TMPDIR", QFile::encodeName(build + QStringLiteral("/testtmp/") + test));
        };
        enter(QStringLiteral("a"));
        SingleInstance a;
        QCOMPARE(a.claim({}), SingleInstance::Claim::first);
        enter(QStringLiteral("b"));
        QCOMPARE(SingleInstance::runningPid(), 0);
        SingleInstance b;
        QCOMPARE(b.claim({}), SingleInstance::Claim::first);
        enter(QStringLiteral("a"));
        QCOMPARE(SingleInstance::runningPid(), qint64(QCoreApplication::applicationPid()));
        // The copy takes the arguments on this thread, which goes on meanwhile.
        auto handing = std::async(std::launch::async, [] {
            return SingleInstance::handOverEarly(CopyOnDisplay::findEarly(SingleInstance::socketPath()), {"quillet"});
        });
        QTRY_VERIFY(handing.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(handing.get(), SingleInstance::Claim::handedOver);
        a.stop();
        b.stop();
        for (const QString &test : {QStringLiteral("a"), QStringLiteral("b")}) {
            enter(test);
            const QString folder = Paths::runtimeDir();
            Paths::tidyRuntimeDir();
            QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder)); // the stand-in in /tmp is gone
        }
    }
};

QUILLET_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
