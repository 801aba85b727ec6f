/*
 * Tests KeyTap's rule for choosing which callback sees a key, and its start-up while no display is
 * available, using a FakeKeyGrabber. Unmodified Escape goes to escape, keys with modifiers
 * (repeats included) go to handle, and any other bare key is passed on.
 */
#include "app/KeyTap.h"
#include "platform/KeyTable.h"
#include "platform/fake/FakeKeyGrabber.h"

#include "TestEnv.h"

class TestKeyTap : public QObject
{
    Q_OBJECT
private slots:
    void keyRule_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<quint64>("flags");
        QTest::addColumn<bool>("repeat");
        // "modifiers" is the integer that handle must receive after the event flags are translated
        // into Shortcut::Modifiers.
        QTest::addColumn<QString>("called"); // "escape", "handle" or ""
        QTest::addColumn<int>("modifiers");
        QTest::newRow("bare Escape") << 53 << quint64(0) << false << "escape" << 0;
        // The flag in this row does not count as a modifier, so Escape still goes to escape.
        QTest::newRow("Escape with Caps Lock") << 53 << quint64(0x10000) << false << "escape" << 0;
        // Once a modifier is present, Escape is an ordinary key for handle and no longer goes to
        // escape.
        QTest::newRow("Shift+Escape") << 53 << quint64(EventFlag::Shift) << false << "handle" << 4;
        QTest::newRow("Shift+A") << 0 << quint64(EventFlag::Shift) << false << "handle" << 4;
        QTest::newRow("bare F5") << 96 << quint64(0) << false << "" << 0;
        QTest::newRow("bare A") << 0 << quint64(0) << false << "" << 0;
        QTest::newRow("repeat of Ctrl+Shift+2")
            << 19 << quint64(EventFlag::Command | EventFlag::Shift) << true << "handle" << 12;
        QTest::newRow("Super+Alt+Space")
            << 49 << quint64(EventFlag::Control | EventFlag::Option) << false << "handle" << 3;
    }
    void keyRule()
    {
        QFETCH(int, keyCode);
        QFETCH(quint64, flags);
        QFETCH(bool, repeat);
        QFETCH(QString, called);
        QFETCH(int, modifiers);
        FakeKeyGrabber grabber;
        KeyTap tap(grabber);
        // Unset callbacks swallow nothing.
        QVERIFY(!tap.keyRule(keyCode, flags, repeat));

        QString seen;
        tap.escape = [&] {
            seen = QStringLiteral("escape");
            return true;
        };
        // handle returns true only when code, modifiers and repeat arrive translated as the row
        // expects, so a wrong translation makes keyRule return false against an expected true.
        tap.handle = [&](qint64 code, Shortcut::Modifiers mods, bool isRepeat) {
            seen = QStringLiteral("handle");
            return code == keyCode && int(mods.toInt()) == modifiers && isRepeat == repeat;
        };
        // keyRule swallows the key only when the chosen callback returns true; bare keys call
        // neither callback.
        QCOMPARE(tap.keyRule(keyCode, flags, repeat), !called.isEmpty());
        QCOMPARE(seen, called);
    }

    void waitsForTheDisplay()
    {
        FakeKeyGrabber grabber;
        grabber.available = false;
        KeyTap tap(grabber);
        int escapes = 0;
        tap.escape = [&] {
            ++escapes;
            return true;
        };
        // With no display, start does not install the tap and instead waits and retries, and the
        // presses made meanwhile are not swallowed.
        tap.start();
        QVERIFY(!tap.isInstalled());
        QVERIFY(tap.isWaiting());
        QVERIFY(!grabber.press(53, 0));

        grabber.available = true;
        // The retry runs on a timer of retryMilliseconds; the extra two seconds give a slow
        // machine some slack.
        QTRY_VERIFY_WITH_TIMEOUT(tap.isInstalled(), KeyTap::retryMilliseconds + 2000);
        QVERIFY(!tap.isWaiting());
        QVERIFY(grabber.press(53, 0));
        QCOMPARE(escapes, 1);
        // Installed is final: starting again changes nothing.
        tap.start();
        QVERIFY(!tap.isWaiting());
    }
};

QUILLET_TEST_MAIN_CORE(TestKeyTap)
#include "tst_keytap.moc"
