// Where a self-check runs: on the display it is started on, as the application runs there; on the
// staged screen without a display, or with the plain offscreen platform named; a named X platform
// without a display says so and does not start. -platform counts as QT_QPA_PLATFORM does.
// (--report-check stands for every self-check: they pick their screen in one place.)
#include "AppUnderTest.h"
#include "ShellStart.h"
#include "TestEnv.h"

#include <QDir>

namespace {
QByteArray selfCheckLog() { return AppUnderTest::readFile(AppUnderTest::logDir() + "/self-check/app.log"); }
} // namespace

class TestSelfCheckPlatform : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestEnv::prepare(); }

    void runsWhereTheReadmeSays_data()
    {
        QTest::addColumn<bool>("display");
        QTest::addColumn<QString>("variable");   // QT_QPA_PLATFORM; empty: not set
        QTest::addColumn<QStringList>("option"); // -platform NAME
        QTest::addColumn<QByteArray>("where");   // the log's line, or "refused"
        const QByteArray onX = "self-check: on the platform xcb\n";
        const QByteArray staged = "self-check: on the platform offscreen, on the staged screen\n";
        for (bool display : {true, false}) {
            const char *d = display ? "a display" : "no display";
            QTest::addRow("%s, nothing named", d) << display << QString() << QStringList() << (display ? onX : staged);
            QTest::addRow("%s, QT_QPA_PLATFORM=offscreen", d) << display << "offscreen" << QStringList() << staged;
            QTest::addRow("%s, QT_QPA_PLATFORM=xcb", d)
                << display << "xcb" << QStringList() << (display ? onX : QByteArray("refused"));
            QTest::addRow("%s, -platform xcb", d)
                << display << QString() << QStringList{"-platform", "xcb"} << (display ? onX : QByteArray("refused"));
            QTest::addRow("%s, -platform offscreen", d)
                << display << "xcb" << QStringList{"-platform", "offscreen"} << staged;
        }
    }
    void runsWhereTheReadmeSays()
    {
        QFETCH(bool, display);
        QFETCH(QString, variable);
        QFETCH(QStringList, option);
        QFETCH(QByteArray, where);
        const QByteArray onX = "self-check: on the platform xcb\n";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QVERIFY(env.contains("DISPLAY"));
        env.remove("XDG_RUNTIME_DIR"); // a bare session: the toolkit's word about it is not passed on
        if (!display)
            env.remove("DISPLAY");
        if (variable.isEmpty())
            env.remove("QT_QPA_PLATFORM");
        else
            env.insert("QT_QPA_PLATFORM", variable);
        QFile::remove(AppUnderTest::logDir() + "/self-check/app.log");
        const ShellStart::Run r = ShellStart::run(option + QStringList{"--report-check", TestEnv::home() + "/reports"}, env);
        if (where == "refused") {
            QCOMPARE(r.status, 1);
            QCOMPARE(r.err, QByteArray("Quillet™ does not start: there is no X11 display (DISPLAY is not set).\n"));
            QVERIFY(!selfCheckLog().contains("self-check: on the platform"));
            return;
        }
        QVERIFY2(r.status == 0, r.out + r.err);
        if (where == onX) // the offscreen platform's own complaints are not heard on X
            QVERIFY2(!r.err.contains("does not support"), r.err.constData());
        QVERIFY2(!r.err.contains("XDG_RUNTIME_DIR"), r.err.constData());
        const QByteArray log = selfCheckLog();
        QVERIFY2(log.contains(" " + where), log.constData());
    }
};

QUILLET_TEST_MAIN(TestSelfCheckPlatform)
#include "tst_selfcheckplatform_x11.moc"
