// One instance per user and display: a later start hands over to the running one, and once that
// one quits (stops listening) a later start runs on its own instead of handing over to it.
#include "launch/SingleInstance.h"
#include "platform/InstanceMark.h"

#include "TestEnv.h"

#include <QSignalSpy>
#include <QThread>

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    // The usual spellings of one local display name it one way; the screen is no part of it.
    void displaysAreNamedOneWay_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("key");
        for (const char *local : {":243", ":243.0", ":243.1", "unix:243", "unix:243.0"})
            QTest::newRow(local) << local << ":243";
        QTest::newRow("over the network") << "localhost:243.0" << "localhost:243";
        QTest::newRow("a protocol: left to the server") << "unix/host:243" << "unix/host:243";
        QTest::newRow("no number") << ":x" << ":x";
        QTest::newRow("no display") << "" << "";
    }
    void displaysAreNamedOneWay()
    {
        QFETCH(QString, display);
        QFETCH(QString, key);
        QCOMPARE(InstanceMark::displayKey(display), key);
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
        QCOMPARE(SingleInstance::handOverEarly({QStringLiteral("quillet"), QStringLiteral("/tmp/b c.png")}),
                 SingleInstance::Claim::handedOver);
        QTRY_COMPARE(received, (QStringList{QStringLiteral("quillet"), QStringLiteral("/tmp/b c.png")}));

        // Quitting: the running one stops listening first; a start now is the one instance.
        QMetaObject::invokeMethod(running, &SingleInstance::stop, Qt::BlockingQueuedConnection);
        QCOMPARE(SingleInstance::handOverEarly({QStringLiteral("quillet")}), SingleInstance::Claim::first);
        {
            SingleInstance successor;
            QCOMPARE(successor.claim({}), SingleInstance::Claim::first);
        }
        thread.quit();
        thread.wait();
    }
};

QUILLET_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
