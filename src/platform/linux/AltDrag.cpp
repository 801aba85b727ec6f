/*
 * Works out whether the window manager already uses Alt with a drag. Any manager that names itself
 * counts as taking it, except a GNOME one whose gsettings mouse-button modifier is known and is
 * not <Alt>. The answer is read once and cached under cachedLock. readAhead starts that read on a
 * one-thread pool that the exit does not wait for, and taken reads it itself while no answer is
 * stored; whichever stores first wins. setOverride puts an answer ahead of both.
 */
#include "platform/AltDrag.h"

#include "platform/WorkerPriority.h"

#include <QProcess>
#include <QThreadPool>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {
// Set only through setOverride; while it holds a value, taken answers with it and reads nothing.
std::optional<bool> overridden;
// Read on the main thread, or ahead on a thread of its own.
std::mutex cachedLock;
std::optional<bool> cached;

// xcb replies are allocated with malloc, so they are released with free.
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    // With no reply the atom is XCB_ATOM_NONE, not a failure.
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window manager's name from its check window, on a connection of our own; empty when no
// manager announces itself.
QString managerName()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return {};
    // xcb_connect gives back a connection in an error state rather than null, and that connection
    // must still be disconnected.
    xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return {};
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    QString name;
    Reply<xcb_get_property_reply_t> check(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr));
    // The check property must be a 32-bit value holding at least four bytes before it is read as a
    // window id.
    if (check && check->format == 32 && xcb_get_property_value_length(check.get()) >= 4) {
        const xcb_window_t w = *static_cast<const xcb_window_t *>(xcb_get_property_value(check.get()));
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 0, 256), nullptr));
        if (r && r->format == 8)
            name = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(r.get())),
                                     xcb_get_property_value_length(r.get()));
        // A manager with a check window but no readable name still gets a non-empty name, so
        // takenBy counts it as taking Alt.
        if (name.isEmpty())
            name = QStringLiteral("unnamed");
    }
    xcb_disconnect(c);
    return name;
}

std::optional<QString> gnomeModifier()
{
    QProcess p;
    p.start(QStringLiteral("gsettings"), {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.wm.preferences"),
                                          QStringLiteral("mouse-button-modifier")});
    // If gsettings cannot start within a second, runs over two seconds, crashes or fails, the
    // modifier stays unknown, and takenBy then treats the GNOME manager like any other.
    if (!p.waitForStarted(1000) || !p.waitForFinished(2000) || p.exitStatus() != QProcess::NormalExit
        || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(200);
        return std::nullopt;
    }
    QString value = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    // gsettings prints strings in single quotes, so '<Alt>' becomes <Alt>; a lone quote is left as
    // it is.
    if (value.size() >= 2 && value.startsWith(u'\'') && value.endsWith(u'\''))
        value = value.mid(1, value.size() - 2);
    return value;
}

bool isGnomeManager(const QString &manager)
{
    for (const char *name : {"GNOME Shell", "Mutter", "Metacity"})
        if (manager.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    return false;
}

bool readNow()
{
    const QString manager = managerName();
    return AltDrag::takenBy(manager, isGnomeManager(manager) ? gnomeModifier() : std::nullopt);
}
} // namespace

namespace AltDrag {

bool takenBy(const QString &manager, const std::optional<QString> &gnomeModifier)
{
    // Empty means that no manager announced itself, so nothing takes the drag.
    if (manager.isEmpty())
        return false;
    // Compared without case: '<alt>' counts as taking Alt, while '<Super>' or an empty setting
    // does not.
    if (isGnomeManager(manager) && gnomeModifier)
        return gnomeModifier->compare(QLatin1String("<Alt>"), Qt::CaseInsensitive) == 0;
    return true;
}

bool taken()
{
    if (overridden)
        return *overridden;
    {
        // The lock is released before readNow, which can wait seconds on gsettings, so the reader
        // thread and this one may both read; the first answer stored is kept, and both end up with
        // it.
        const std::lock_guard<std::mutex> hold(cachedLock);
        if (cached)
            return *cached;
    }
    // Not read ahead, or that read has not finished: read here.
    const bool on = readNow();
    const std::lock_guard<std::mutex> hold(cachedLock);
    if (!cached)
        cached = on;
    return *cached;
}

void readAhead()
{
    // Made once on the first call; its jobs are dropped at exit, so a quit never waits on a slow
    // read.
    static QThreadPool *const reader = WorkerPriority::processPool("window manager", 1, WorkerPriority::AtExit::drop);
    reader->start([] {
        {
            const std::lock_guard<std::mutex> hold(cachedLock);
            if (cached)
                return;
        }
        const bool on = readNow();
        const std::lock_guard<std::mutex> hold(cachedLock);
        if (!cached)
            cached = on;
    });
}

bool known()
{
    // True once either read has stored an answer; an override does not count.
    const std::lock_guard<std::mutex> hold(cachedLock);
    return cached.has_value();
}

void setOverride(std::optional<bool> on)
{
    overridden = on;
}

} // namespace AltDrag
