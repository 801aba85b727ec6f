// The display's colour space as the root window's profile gives it, on the test's X server: kept
// between asks, and read again once the profile changes or goes.
#include "TestEnv.h"

#include "platform/DisplayProfile.h"
#include "platform/linux/X11Props.h"

#include <QGuiApplication>
#include <QTest>

#include <xcb/xcb.h>

namespace {
// Another client setting and removing the root window's profile.
class ColourManager
{
public:
    ColourManager() : c(xcb_connect(nullptr, nullptr)) {}
    ~ColourManager()
    {
        remove();
        xcb_disconnect(c);
    }
    void put(const QByteArray &profile)
    {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root(), X11Props::atom("_ICC_PROFILE"), XCB_ATOM_CARDINAL, 8,
                            uint32_t(profile.size()), profile.constData());
        xcb_aux_sync();
    }
    void remove()
    {
        xcb_delete_property(c, root(), X11Props::atom("_ICC_PROFILE"));
        xcb_aux_sync();
    }

private:
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
    // The change has reached the server before the test asks anything.
    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
    xcb_connection_t *c;
};

bool same(const QColorSpace &a, const QColorSpace &b)
{
    return a.primaries() == b.primaries() && a.transferFunction() == b.transferFunction();
}
} // namespace

class TestDisplayProfileX11 : public QObject
{
    Q_OBJECT
private slots:
    void keptUntilTheProfileChanges()
    {
        ColourManager manager;
        manager.remove();
        QTest::qWait(50);
        QVERIFY(same(DisplayProfile::colorSpace(), QColorSpace(QColorSpace::SRgb)));

        // A new profile is not read again while the application has not heard of the change...
        const QColorSpace p3(QColorSpace::DisplayP3);
        manager.put(p3.iccProfile());
        QVERIFY(same(DisplayProfile::colorSpace(), QColorSpace(QColorSpace::SRgb)));
        // ...and is once it has.
        QTRY_VERIFY(same(DisplayProfile::colorSpace(), p3));
        QVERIFY(same(DisplayProfile::colorSpace(), p3));

        const QColorSpace adobe(QColorSpace::AdobeRgb);
        manager.put(adobe.iccProfile());
        QTRY_VERIFY(same(DisplayProfile::colorSpace(), adobe));

        // A profile that is no profile, then none: sRGB.
        manager.put("not a profile");
        QTRY_VERIFY(same(DisplayProfile::colorSpace(), QColorSpace(QColorSpace::SRgb)));
        manager.put(p3.iccProfile());
        QTRY_VERIFY(same(DisplayProfile::colorSpace(), p3));
        manager.remove();
        QTRY_VERIFY(same(DisplayProfile::colorSpace(), QColorSpace(QColorSpace::SRgb)));
    }
};

QUILLET_TEST_MAIN(TestDisplayProfileX11)
#include "tst_displayprofile_x11.moc"
