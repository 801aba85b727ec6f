#pragma once
// A test that looks at windows on X servers of its own (PrivateDisplay) runs itself again on each:
// the run is a program of that display's session, on the X server, its scale taken from the
// server's Xft.dpi alone, and a marker in its environment makes its main() run the part meant for
// the display instead of the test cases.
#include "TestEnv.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

namespace SelfOnDisplay {

struct Run
{
    QByteArray said; // standard output and error, together
    bool ok = false; // it ended in time with status 0
};

// Runs this program on the display DISPLAY names, with the environment given added.
inline Run start(const QProcessEnvironment &added, int timeoutMs = 120000)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &key : added.keys())
        env.insert(key, added.value(key));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const char *name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI"})
        env.remove(QString::fromLatin1(name));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), {});
    const bool ended = run.waitForFinished(timeoutMs);
    return {run.readAll(), ended && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0};
}

} // namespace SelfOnDisplay

// main() of such a test: the part for the display where the marker is set, else the test cases.
#define QUILLET_SELF_ON_DISPLAY_MAIN(TestObject, marker, runOnDisplay)                            \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        if (qEnvironmentVariableIsSet(marker))                                                     \
            return runOnDisplay(argc, argv);                                                       \
        TestEnv::prepare();                                                                        \
        QCoreApplication app(argc, argv);                                                          \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
