#pragma once
// The application that trusts the test server's certificate (reports_trusted_app), run to its end
// while the event loop turns, so that a server of the test's own can answer it.
#include "TestEnv.h"

#include <QProcess>

namespace TrustedApp {
struct Run {
    QProcess::ExitStatus exit = QProcess::CrashExit;
    int status = -1; // the exit status when it ended normally
    QStringList lines;
};

// The environment it runs in: the test's own, trusting the server's certificate.
inline QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLET_TEST_CA"), QStringLiteral(QUILLET_SOURCE_DIR "/tests/reports/report-server.crt"));
    return env;
}

inline Run run(const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(TestEnv::helperPath(QStringLiteral("reports_trusted_app")), arguments);
    Run run;
    if (!QTest::qWaitFor([&] { return app.state() == QProcess::NotRunning; }, 60000)) {
        app.kill();
        app.waitForFinished();
        return run;
    }
    run.exit = app.exitStatus();
    run.status = run.exit == QProcess::NormalExit ? app.exitCode() : -1;
    run.lines = QString::fromUtf8(app.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}
} // namespace TrustedApp
