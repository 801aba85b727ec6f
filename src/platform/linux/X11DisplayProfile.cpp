#include "platform/DisplayProfile.h"

#include "platform/linux/X11Props.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QThread>

#include <xcb/xcb.h>

namespace {
std::optional<QColorSpace> &testSpace()
{
    static std::optional<QColorSpace> space;
    return space;
}

QColorSpace readSpace(xcb_atom_t icc)
{
    if (icc) {
        if (const auto data = X11Props::bytes(X11Props::root(), icc); data && !data->isEmpty()) {
            const QColorSpace space = QColorSpace::fromIccProfile(*data);
            if (space.isValid())
                return space;
        }
    }
    return QColorSpace(QColorSpace::SRgb);
}

// The space read last, kept until the root window's profile changes: reading it is a round trip
// to the X server (and the decoding of a profile), and a canvas asks for it whenever it shows a
// page.
class KeptSpace : public QAbstractNativeEventFilter
{
public:
    explicit KeptSpace(xcb_atom_t icc) : m_icc(icc)
    {
        X11Props::hear(X11Props::root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    QColorSpace space()
    {
        if (!m_space)
            m_space = readSpace(m_icc);
        return *m_space;
    }
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
            if (notify->window == X11Props::root() && notify->atom == m_icc)
                m_space.reset();
        }
        return false;
    }

private:
    xcb_atom_t m_icc;
    std::optional<QColorSpace> m_space;
};
} // namespace

QColorSpace DisplayProfile::colorSpace()
{
    if (testSpace())
        return *testSpace();
    const xcb_atom_t icc = X11Props::atom("_ICC_PROFILE");
    // Kept on the application's thread, which hears of the profile's changes; read anew elsewhere.
    const QCoreApplication *app = QCoreApplication::instance();
    if (!icc || !app || QThread::currentThread() != app->thread())
        return readSpace(icc);
    static KeptSpace *kept = new KeptSpace(icc); // lives until exit, with the application's filter
    return kept->space();
}

void DisplayProfile::setForTesting(std::optional<QColorSpace> space)
{
    testSpace() = std::move(space);
}
