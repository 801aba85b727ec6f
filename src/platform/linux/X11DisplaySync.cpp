#include "platform/DisplaySync.h"

#include "platform/linux/X11Asked.h"
#include "platform/linux/X11Props.h"

#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>

#include <cstdlib>
#include <xcb/xcb.h>

namespace DisplaySync {

bool waitForServer()
{
    // A reply comes after the server has handled everything sent before its request; looking for
    // it also sends what is still queued. The toolkit's own events stay queued for its loop.
    return !X11Props::connection() || X11Asked::answersNow(waitBoundMs);
}

void whenServerDone(QObject *context, std::function<void()> done)
{
    if (!context || !done)
        return;
    if (!X11Props::connection()) {
        QTimer::singleShot(0, context, std::move(done));
        return;
    }
    X11Asked::whenAnswered(context, std::move(done), {}, 2000);
}

void whenServerAnswers(QObject *context, std::function<void()> done, int giveUpMs)
{
    if (!context || !done)
        return;
    xcb_connection_t *c = X11Props::connection();
    if (!c) {
        done();
        return;
    }
    if (X11Asked::answersNow(briefMs)) {
        done();
        return;
    }
    // Held: the rest waits for the server's answer in the event loop.
    // Run once, by the answer or by the bound; never as the context goes.
    auto once = std::make_shared<std::function<void()>>(std::move(done));
    const auto run = [once, alive = QPointer<QObject>(context)] {
        if (alive && *once)
            std::exchange(*once, {})();
    };
    X11Asked::whenAnswered(context, run, run, giveUpMs);
}

} // namespace DisplaySync
