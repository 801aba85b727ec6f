// Files dragged out of the real application (the drag-out handle, the current page's rail card)
// onto another program while their picture is still being drawn (held with a file), then a quit by
// each of its roads. Either the drawing goes on (the gate opened once the quit waits): the receiver
// gets the file, or, when it gave up first, the application says so; and the process ends. Or it
// does not: Ctrl+Q's alert lets the user quit at once, and a quit by a signal waits until the
// process is killed (as at the session's end), whose next start says what was not finished.
#include "HeldDrawing.h"

using namespace HeldDrawing;

class TestPendingDropsX11 : public QObject
{
    Q_OBJECT

    static void rows()
    {
        QTest::addColumn<QString>("drag");
        QTest::addColumn<QString>("road");
        // The handle's drop closes a canvas of one page: its quit comes from a signal (the tray's
        // Quit, which runs as Ctrl+Q does, cannot be reached from here).
        for (const char *road : {"SIGTERM", "--quit"})
            QTest::addRow("drag-out, %s", road) << QStringLiteral("drag-out") << QString::fromLatin1(road);
        for (const char *road : {"Ctrl+Q", "SIGTERM", "--quit"})
            QTest::addRow("rail card, %s", road) << QStringLiteral("rail card") << QString::fromLatin1(road);
    }

    // Starts the application, drags, drops on the target and asks for the quit, which waits for
    // the file; the problem, or empty.
    static QString droppedThenQuit(App &a, const QString &drag, const QString &road, QProcess &quitter)
    {
        if (const QString problem = a.start(drag == QLatin1String("rail card")); !problem.isEmpty())
            return problem;
        if (!a.showTarget())
            return QStringLiteral("no drop target");
        if (!(drag == QLatin1String("rail card") ? a.dropRailCard() : a.dropHandle()))
            return QStringLiteral("the target never took the drag");
        return a.quitWaits(road, quitter) ? QString() : QStringLiteral("the quit did not wait for the file");
    }

private slots:
    void drawingGoesOn_data() { rows(); }
    void drawingGoesOn()
    {
        QFETCH(QString, drag);
        QFETCH(QString, road);
        App a;
        QProcess quitter;
        const QString problem = droppedThenQuit(a, drag, road, quitter);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // The canvas answers meanwhile; once the file is drawn the quit ends with it.
        QCOMPARE(a.c.app.state(), QProcess::Running);
        a.letGo();
        QVERIFY(a.ended());
        QCOMPARE(a.c.app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(a.c.app.exitCode(), 0);
        // The receiver got the file, or gave up (its toolkit waits 5 s) and the user was told.
        QTRY_VERIFY_WITH_TIMEOUT(a.targetSaid().contains("done"), 20000);
        const QByteArray said = a.targetSaid();
        const bool told = a.log().contains("receiver gave up before the dragged");
        QVERIFY2(said.contains("file ") != told, said.constData());
        if (!told) {
            const QByteArray line = said.mid(said.indexOf("file ") + 5).split('\n').first();
            QVERIFY(!QImage(QString::fromUtf8(line)).isNull());
        }
        if (road == QLatin1String("--quit")) {
            QVERIFY(quitter.state() == QProcess::NotRunning || quitter.waitForFinished(20000));
            QCOMPARE(quitter.exitCode(), 0);
        }
    }

    // The drawing never ends. Ctrl+Q: the alert's Quit Now ends the process at once (no worker is
    // waited for). A signal: the quit waits with a note of the work until the process is killed;
    // the next start tells what was not finished, and the page is in the history.
    void drawingNeverEnds_data() { rows(); }
    void drawingNeverEnds()
    {
        QFETCH(QString, drag);
        QFETCH(QString, road);
        App a;
        QProcess quitter;
        const QString problem = droppedThenQuit(a, drag, road, quitter);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QByteArray what = drag == QLatin1String("rail card") ? "the pictures being dragged out of the rail"
                                                                    : "the picture being dragged out as a file";
        QVERIFY(a.log().contains(what));
        if (road == QLatin1String("Ctrl+Q")) {
            // The alert has the keyboard: Alt+Q is its "Quit Now".
            QVERIFY(a.alertHasTheKeyboard());
            a.input.chord({XK_Alt_L}, XK_q);
            QVERIFY(a.ended());
            QVERIFY(QFileInfo::exists(a.gate)); // never drawn
            QCOMPARE(a.c.app.exitCode(), 0);
            QVERIFY(a.log().contains("quit: the user chose not to wait for " + what));
            return;
        }
        const QString killed = a.killedWhileNoted(road, quitter, what);
        QVERIFY2(killed.isEmpty(), qPrintable(killed));
        // The page (and, with the rail, the earlier capture) is in the history.
        QCOMPARE(Recents::list().size(), drag == QLatin1String("rail card") ? 2 : 1);
        const QString told = a.nextStartTells(what);
        QVERIFY2(told.isEmpty(), qPrintable(told));
    }
};

QUILLET_TEST_MAIN(TestPendingDropsX11)
#include "tst_pendingdrops_x11.moc"
