/*
 * Times the canvas opening with a file-level timer and step list that all four functions share.
 * start clears both; mark appends only while the timer is valid; finish logs the joined steps once
 * and invalidates the timer, so a second finish does nothing.
 */
#include "capture/OverlayOpenSteps.h"

#include "app/ActivityLog.h"

namespace {
QElapsedTimer sinceStart;
QStringList steps;
} // namespace

namespace OverlayOpenSteps {
void start()
{
    steps.clear();
    sinceStart.start();
}

bool running()
{
    return sinceStart.isValid();
}

void mark(const char *step)
{
    if (sinceStart.isValid())
        steps << QStringLiteral("%1 %2").arg(QLatin1String(step)).arg(double(sinceStart.nsecsElapsed()) / 1e6, 0, 'f', 1);
}

void finish(const char *step)
{
    if (!sinceStart.isValid())
        return;
    mark(step);
    activityLog(QStringLiteral("canvas open: ") + steps.join(QStringLiteral(", ")));
    steps.clear();
    sinceStart.invalidate();
}
} // namespace OverlayOpenSteps
