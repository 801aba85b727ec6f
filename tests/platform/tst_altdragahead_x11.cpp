// The window manager's answer read ahead, under a manager that calls itself GNOME Shell: its Alt
// setting comes from running gsettings, which runs on a thread of its own while this thread goes
// on, and the first use then takes the answer read without running it again.
#include "TestEnv.h"

#include "platform/AltDrag.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// The root's check window becomes one of the test's, named as GNOME's manager names its own.
void pretendGnome(xcb_connection_t *c)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t check = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, check, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const char name[] = "GNOME Shell";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, check, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 8,
                        uint32_t(std::strlen(name)), name);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom(c, "_NET_SUPPORTING_WM_CHECK"),
                        XCB_ATOM_WINDOW, 32, 1, &check);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

int linesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
}
} // namespace

class TestAltDragAheadX11 : public QObject
{
    Q_OBJECT

    QTemporaryDir bin;

private slots:
    void readAheadOnItsOwnThread()
    {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(c));
        pretendGnome(c);

        // A stand-in gsettings: notes each run, waits (two seconds at most) for the test to let it
        // answer, then says the manager moves windows with Alt.
        const QString runs = bin.filePath("runs"), go = bin.filePath("go");
        QFile script(bin.filePath("gsettings"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n[ \"$2 $3\" = \"org.gnome.desktop.wm.preferences mouse-button-modifier\" ] || exit 9\n"
                     "echo $$ >> '" + runs.toLocal8Bit() + "'\nn=0\nwhile [ ! -e '" + go.toLocal8Bit()
                     + "' ] && [ $n -lt 200 ]; do sleep 0.01; n=$((n+1)); done\necho \"'<Alt>'\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", bin.path().toLocal8Bit() + ":" + qgetenv("PATH"));

        QVERIFY(!AltDrag::known());
        AltDrag::readAhead();
        QTRY_COMPARE(linesOf(runs), 1); // running, while this thread turns its loop
        QVERIFY(!AltDrag::known());
        QFile(go).open(QIODevice::WriteOnly);
        QTRY_VERIFY(AltDrag::known());
        QVERIFY(AltDrag::taken());
        QCOMPARE(linesOf(runs), 1); // the first use ran nothing
        xcb_disconnect(c);
    }
};

QUILLET_TEST_MAIN(TestAltDragAheadX11)
#include "tst_altdragahead_x11.moc"
