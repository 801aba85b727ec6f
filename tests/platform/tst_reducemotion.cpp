#include "platform/ReduceMotion.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

// The desktop's answer comes from a stand-in gsettings on PATH that prints what the test says.
class TestReduceMotion : public QObject
{
    Q_OBJECT

    QTemporaryDir bin;
    QString settingsFile;

    void answer(const QByteArray &enableAnimations, int exitCode = 0)
    {
        QFile script(bin.filePath("gsettings"));
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\n[ \"$2 $3\" = \"org.gnome.desktop.interface enable-animations\" ] || exit 9\necho "
                     + enableAnimations + "\nexit " + QByteArray::number(exitCode) + "\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // What dconf does when any setting changes: its database file is replaced.
    void settingsChanged()
    {
        QFile f(settingsFile + ".new");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
        f.close();
        QFile::remove(settingsFile);
        QVERIFY(QFile::rename(settingsFile + ".new", settingsFile));
    }

private slots:
    void initTestCase()
    {
        qputenv("PATH", bin.path().toLocal8Bit() + ":" + qgetenv("PATH"));
        const QString dconf = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/dconf";
        QVERIFY(QDir().mkpath(dconf));
        settingsFile = dconf + "/user";
        QFile f(settingsFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    void readsTheDesktopAndFollowsChanges()
    {
        answer("false");
        ReduceMotion::isOn(); // asks
        QTRY_VERIFY(ReduceMotion::isOn());
        answer("true");
        QVERIFY(ReduceMotion::isOn()); // read once, until the settings change
        settingsChanged();
        QTRY_VERIFY(!ReduceMotion::isOn());

        answer("false");
        settingsChanged();
        QTRY_VERIFY(ReduceMotion::isOn());
        answer("", 1); // no such schema: motion allowed
        settingsChanged();
        QTRY_VERIFY(!ReduceMotion::isOn());
    }

    // A desktop slow to answer (a loaded machine, a settings service that hangs) holds up no one:
    // isOn() answers at once with the last answer while gsettings still runs, and the new answer
    // follows once it is read.
    void keepsItsAnswerWhileTheDesktopIsSlow()
    {
        answer("false");
        settingsChanged();
        QTRY_VERIFY(ReduceMotion::isOn());

        // It waits (two seconds at most) for the test to let it answer.
        const QString started = bin.filePath("started"), go = bin.filePath("go");
        QFile script(bin.filePath("gsettings"));
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\necho $$ > '" + started.toLocal8Bit() + "'\nn=0\nwhile [ ! -e '" + go.toLocal8Bit()
                     + "' ] && [ $n -lt 200 ]; do sleep 0.01; n=$((n+1)); done\necho true\n");
        script.close();
        settingsChanged();
        QTRY_VERIFY(QFile(started).size() > 0); // the read has begun, on its own
        QFile pidFile(started);
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const pid_t reader = pid_t(pidFile.readAll().trimmed().toLong());
        QVERIFY(reader > 0);
        QVERIFY(ReduceMotion::isOn()); // the last answer, at once
        QCOMPARE(::kill(reader, 0), 0); // and gsettings was neither waited for nor cut short
        QFile(go).open(QIODevice::WriteOnly);
        QTRY_VERIFY(!ReduceMotion::isOn());
    }

    void overrideWins()
    {
        answer("false");
        settingsChanged();
        QTRY_VERIFY(ReduceMotion::isOn());
        ReduceMotion::setOverride(false);
        QVERIFY(!ReduceMotion::isOn());
        ReduceMotion::setOverride(std::nullopt);
        QVERIFY(ReduceMotion::isOn());
    }
};

QUILLET_TEST_MAIN_CORE(TestReduceMotion)
#include "tst_reducemotion.moc"
