// A save or copy of the real application whose picture is never drawn (held with a file) when a
// quit comes: Ctrl+Q's alert lets the user quit at once, and the process ends without the worker;
// a quit by a signal waits, with a note of the work, until the process is killed as at the
// session's end, and the next start says what was not finished. Also while a copy is drawn:
// another program that takes the clipboard keeps it and nothing is told as copied; a reader that
// leaves while its request is held, then SIGTERM, ends the process cleanly.
#include "HeldDrawing.h"

#include <QClipboard>

using namespace HeldDrawing;

class TestQuitNowX11 : public QObject
{
    Q_OBJECT

    static QByteArray what(const QString &key)
    {
        return key == QLatin1String("Ctrl+S") ? QByteArray("the picture being saved to Shots")
                                               : QByteArray("the picture being copied to the clipboard");
    }

private slots:
    void drawingNeverEnds_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("road");
        for (const char *key : {"Ctrl+S", "Return"})
            for (const char *road : {"Ctrl+Q", "SIGTERM", "--quit"})
                QTest::addRow("%s, %s", key, road) << QString::fromLatin1(key) << QString::fromLatin1(road);
    }
    void drawingNeverEnds()
    {
        QFETCH(QString, key);
        QFETCH(QString, road);
        App a;
        const QString problem = a.start(false);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(a.ask(key));
        QProcess quitter;
        QVERIFY(a.quitWaits(road, quitter));
        QVERIFY(a.log().contains(what(key)));
        if (road == QLatin1String("Ctrl+Q")) {
            // The alert has the keyboard: Alt+Q is its "Quit Now". The process ends at once, the
            // drawing still held, with the canvas saved.
            QVERIFY(a.alertHasTheKeyboard());
            a.input.chord({XK_Alt_L}, XK_q);
            QVERIFY(a.ended());
            QVERIFY(QFileInfo::exists(a.gate));
            QCOMPARE(a.c.app.exitStatus(), QProcess::NormalExit);
            QCOMPARE(a.c.app.exitCode(), 0);
            QVERIFY(a.log().contains("quit: the user chose not to wait for " + what(key)));
            QVERIFY(!a.noted(false));
            QCOMPARE(Recents::list().size(), 1);
            return;
        }
        // Saved and closed at once, the canvas is in the history while the quit waits.
        QTRY_COMPARE(Recents::list().size(), 1);
        QCOMPARE(a.c.app.state(), QProcess::Running);
        const QString killed = a.killedWhileNoted(road, quitter, what(key));
        QVERIFY2(killed.isEmpty(), qPrintable(killed));
        QVERIFY(a.saved().isEmpty());
        const QString told = a.nextStartTells(what(key));
        QVERIFY2(told.isEmpty(), qPrintable(told));
    }

    // Another program takes the clipboard while our picture is drawn: it keeps it, nothing is told
    // as copied, and the canvas of one page stays open for the copy to be made again.
    void clipboardTakenWhileDrawn()
    {
        App a;
        const QString problem = a.start(false);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(a.ask(QStringLiteral("Return")));
        const QString theirs = a.dir.filePath(QStringLiteral("theirs.txt"));
        {
            QFile f(theirs);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("another program's words");
        }
        QProcess owner;
        owner.start(AppUnderTest::captureHelper(QStringLiteral("helper_clipboardowner")),
                    {theirs, QStringLiteral("text/plain")});
        QVERIFY(owner.waitForReadyRead(10000));
        a.letGo();
        QTRY_VERIFY_WITH_TIMEOUT(a.log().contains("export: another program took the clipboard while the picture was drawn"),
                                 20000);
        QVERIFY(!a.log().contains("export: clipboard "));
        QCOMPARE(a.c.desktop.window(QStringLiteral("Quillet™")), a.c.canvas);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("another program's words"));
        owner.kill();
        owner.waitForFinished();
        AppUnderTest::stop(a.c.app);
    }

    // A reader that asked for the copied picture while it was drawn (its request held) and left
    // before it was there, then SIGTERM while the drawing runs: the picture is finished, nothing is
    // written to the reader's window that has gone (no X error), and the process ends cleanly.
    void readerLeavesThenSigterm()
    {
        App a;
        // The toolkit tells of X errors (a request to a window that has gone) among its debug
        // messages.
        qputenv("QT_LOGGING_RULES", "qt.qpa.xcb.debug=true");
        const QString problem = a.start(false, QProcess::SeparateChannels);
        qunsetenv("QT_LOGGING_RULES");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(a.ask(QStringLiteral("Return")));
        QProcess reader;
        reader.start(AppUnderTest::binDir() + QStringLiteral("/../export/export_helper_clipboardonce"),
                     {a.dir.filePath(QStringLiteral("pasted"))});
        // Once its request is out, it is before the reader's end in the server's order: the
        // application has the request, and holds it.
        QVERIFY(reader.waitForReadyRead(10000));
        reader.kill();
        QVERIFY(reader.waitForFinished());
        ::kill(pid_t(a.c.app.processId()), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(a.log().contains("quit: waiting for"), 20000);
        a.letGo();
        QVERIFY(a.ended());
        const QByteArray errors = a.c.app.readAllStandardError();
        QCOMPARE(a.c.app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(a.c.app.exitCode(), 0);
        QVERIFY2(!errors.contains("BadWindow"), errors.constData());
        QVERIFY(a.log().contains("export: clipboard "));
    }
};

QUILLET_TEST_MAIN(TestQuitNowX11)
#include "tst_quitnow_x11.moc"
