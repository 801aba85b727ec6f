/*
 * Tests pasting into other X11 applications with synthesized keys. Each destination is a helper
 * key recorder, registered by a desktop entry and either started by the test or launched by the
 * paste; it writes the keys it receives to a file under the test home. Before each paste the test
 * brings its own window to the front, calls Destinations::pasteInto, then polls the recorded lines
 * and compares them. Two tests rewrite the server's keyboard map over a raw xcb connection to move
 * or remove the key for v, then put the saved rows back.
 */
#include "TestEnv.h"

#include "app/Toast.h"
#include "export/Destinations.h"
#include "platform/FrontApplication.h"
#include "platform/KeySynth.h"
#include "ToastText.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <csignal>
#include <cstdlib>
#include <vector>

namespace {
// One file per id: the recorder is given this path as an argument, and keysSeenBy reads it back.
QString outputOf(const QString &id)
{
    return TestEnv::home() + "/keys-" + id + ".txt";
}

// A missing file reads as no keys, so removing it before a paste resets what was seen; empty lines
// are dropped, leaving one entry per recorded line.
QStringList keysSeenBy(const QString &id)
{
    QFile file(outputOf(id));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Writes the entry under XDG_DATA_HOME/applications so the id resolves to the recorder; Exec
// passes the output path and id before %U, and extra is appended as further entry lines.
void writeEntry(const QString &id, const QString &name, const QString &extra = {})
{
    const QString folder = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/applications";
    QDir().mkpath(folder);
    QFile file(folder + "/" + id + ".desktop");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %3 %4 %U\n%5")
                   .arg(name, TestEnv::helperPath("export_helper_keyrecorder"), outputOf(id), id, extra)
                   .toUtf8());
}


// The keyboard map of a range of keycodes, to change and put back.
struct KeyMap
{
    xcb_keycode_t first = 0;
    uint8_t perCode = 0;
    std::vector<xcb_keysym_t> syms;

    // Asks for every keycode from min to max, i.e. max - min + 1 rows; on a null reply perCode
    // stays 0, so count() is 0.
    static KeyMap read(xcb_connection_t *c)
    {
        const xcb_setup_t *setup = xcb_get_setup(c);
        KeyMap map;
        map.first = setup->min_keycode;
        auto *reply = xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1), nullptr);
        if (!reply)
            return map;
        map.perCode = reply->keysyms_per_keycode;
        const xcb_keysym_t *s = xcb_get_keyboard_mapping_keysyms(reply);
        map.syms.assign(s, s + xcb_get_keyboard_mapping_keysyms_length(reply));
        std::free(reply);
        return map;
    }
    // Rows in the snapshot, guarded so that a failed read gives 0 rather than a division by zero.
    int count() const { return perCode ? int(syms.size() / perCode) : 0; }
    // Row-major lookup: with first 8 and perCode 7, code 10 column 1 is syms[2 * 7 + 1] =
    // syms[15].
    xcb_keysym_t at(int code, int column) const { return syms[(code - first) * perCode + column]; }
    void set(xcb_connection_t *c, int code, const std::vector<xcb_keysym_t> &row) const
    {
        // Sends one keycode's row; the row must hold perCode keysyms, since that width is what the
        // request declares.
        xcb_change_keyboard_mapping(c, 1, xcb_keycode_t(code), perCode, row.data());
    }
    // Copies from the snapshot, not the server, so after set() it still yields the values read at
    // the start; restoring relies on this.
    std::vector<xcb_keysym_t> row(int code) const
    {
        return {syms.begin() + (code - first) * perCode, syms.begin() + (code - first + 1) * perCode};
    }
};
} // namespace

class TestPasteX11 : public QObject
{
    Q_OBJECT
    QWidget home; // our own window, in front before each send
    // Recorders started by the test, parented to it and killed in cleanupTestCase.
    QList<QProcess *> recorders;

    // Waits until both Qt and FrontApplication see this window in front, so a paste must switch
    // the focus away from the test.
    void takeTheFront()
    {
        home.show();
        home.raise();
        home.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&home, 5000));
        QTRY_VERIFY(FrontApplication::shared().frontmost()
                    && FrontApplication::shared().frontmost()->window == quint32(home.winId()));
    }

    // Waits up to 10 s for FrontApplication to list a window for id, so the paste finds the
    // destination already running.
    void startRecorder(const QString &id)
    {
        auto *p = new QProcess(this);
        p->start(TestEnv::helperPath("export_helper_keyrecorder"), {outputOf(id), id});
        QVERIFY(p->waitForStarted());
        recorders << p;
        QTRY_VERIFY_WITH_TIMEOUT(!FrontApplication::shared().windowsOf(id).isEmpty(), 10000);
    }

private slots:
    // QSKIP here skips every test; the entries exist before watching starts.
    void initTestCase()
    {
        if (!KeySynth::shared().trusted())
            QSKIP("the X server has no XTEST extension");
        writeEntry("quilletkeys", "Key Recorder");
        writeEntry("quilletterm", "Recorder Terminal", "Categories=System;TerminalEmulator;\n");
        writeEntry("quilletlaunch", "Launched Recorder");
        home.setWindowTitle("Quillet test");
        home.setGeometry(700, 100, 300, 200);
        FrontApplication::shared().startWatching();
    }

    void cleanupTestCase()
    {
        for (QProcess *p : std::as_const(recorders)) {
            p->kill();
            p->waitForFinished();
        }
        // The launched recorder was not started through QProcess, so it is found by its windows
        // and sent SIGTERM where a pid is known.
        for (const RunningApp &launched : FrontApplication::shared().windowsOf("quilletlaunch")) {
            if (launched.pid > 0)
                ::kill(pid_t(launched.pid), SIGTERM);
        }
    }

    void pastesWithTheChordOfTheApp_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("seen");
        QTest::addColumn<QString>("name");
        QTest::newRow("app: Control+v") << "quilletkeys" << "4 118" << "Key Recorder";
        QTest::newRow("terminal: Control+Shift+v") << "quilletterm" << "5 118" << "Recorder Terminal";
    }
    void pastesWithTheChordOfTheApp()
    {
        QFETCH(QString, id);
        QFETCH(QString, seen);
        QFETCH(QString, name);
        startRecorder(id);
        takeTheFront();
        Destinations::pasteInto(id);
        // 118 is 0x76, the keysym the map tests look for; the rows differ only in the number
        // before it.
        QTRY_COMPARE_WITH_TIMEOUT(keysSeenBy(id), QStringList{seen}, 10000);
        QCOMPARE(FrontApplication::shared().frontmost()->identifier, id);
        QCOMPARE(toastText(), "Pasted into " + name);
        // The chord's modifiers must be released after the paste.
        QCOMPARE(KeySynth::shared().heldModifiers(), 0u); // nothing left pressed
    }

    void findsVOnTheKeyTheMapGivesItNow()
    {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(c));
        const KeyMap before = KeyMap::read(c);
        QVERIFY(before.count() > 0);
        int vCode = 0, freeCode = 0;
        // vCode is the first code with v in column 0; freeCode ends as the last all-empty row past
        // first + 8.
        for (int code = before.first; code < before.first + before.count(); ++code) {
            if (!vCode && before.at(code, 0) == 0x76)
                vCode = code;
            bool empty = true;
            for (int col = 0; col < before.perCode; ++col)
                empty = empty && before.at(code, col) == 0;
            if (empty && code > before.first + 8)
                freeCode = code;
        }
        QVERIFY(vCode && freeCode);
        std::vector<xcb_keysym_t> moved = before.row(vCode);
        before.set(c, freeCode, moved);
        before.set(c, vCode, std::vector<xcb_keysym_t>(before.perCode, 0));
        // Waiting for a reply makes the server handle the mapping changes before the paste looks
        // up the key.
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // a round trip

        QFile::remove(outputOf("quilletkeys"));
        takeTheFront();
        Destinations::pasteInto("quilletkeys");
        QTRY_COMPARE_WITH_TIMEOUT(keysSeenBy("quilletkeys"), QStringList{"4 118"}, 10000);

        // Puts v back and blanks freeCode again, using the snapshot's empty row.
        before.set(c, vCode, moved);
        before.set(c, freeCode, before.row(freeCode));
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // a round trip
        xcb_disconnect(c);
    }

    // Without a key for v nothing is pressed, and the user is told to paste by hand.
    void noKeyForVIsNoPaste()
    {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(c));
        const KeyMap before = KeyMap::read(c);
        QList<int> vCodes;
        // Collects each code with v in any column; a code is added once, thanks to the break.
        for (int code = before.first; code < before.first + before.count(); ++code) {
            for (int col = 0; col < before.perCode; ++col) {
                if (before.at(code, col) == 0x76) {
                    vCodes << code;
                    break;
                }
            }
        }
        QVERIFY(!vCodes.isEmpty());
        for (int code : vCodes)
            before.set(c, code, std::vector<xcb_keysym_t>(before.perCode, 0));
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

        QFile::remove(outputOf("quilletkeys"));
        takeTheFront();
        Destinations::pasteInto("quilletkeys");
        // The toast tells the user to paste by hand instead.
        QTRY_COMPARE_WITH_TIMEOUT(toastText(), QStringLiteral("Copied. Press Ctrl+V in Key Recorder."), 10000);
        for (int code : vCodes)
            before.set(c, code, before.row(code));
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
        // Checked after the map is back, so these checks run with the original keys.
        QVERIFY(keysSeenBy("quilletkeys").isEmpty());
        QCOMPARE(KeySynth::shared().heldModifiers(), 0u);
    }

    void launchesAnAppThatIsNotRunningAndPastesIntoIt()
    {
        // The destination must not be running, so the paste has to launch it through its entry.
        QVERIFY(FrontApplication::shared().windowsOf("quilletlaunch").isEmpty());
        takeTheFront();
        Destinations::pasteInto("quilletlaunch");
        QTRY_COMPARE_WITH_TIMEOUT(keysSeenBy("quilletlaunch"), QStringList{"4 118"}, 10000);
        // Exactly one window afterwards, so the paste did not start a second copy.
        QCOMPARE(FrontApplication::shared().windowsOf("quilletlaunch").size(), 1);
        QCOMPARE(toastText(), QStringLiteral("Pasted into Launched Recorder"));
    }
};

QUILLET_TEST_MAIN(TestPasteX11)
#include "tst_paste_x11.moc"
