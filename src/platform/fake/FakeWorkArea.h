#pragma once
#include "platform/WorkArea.h"

#include <QHash>
#include <QScreen>

// Visible frames that tests set by hand, by screen name; a screen without one is all free.
class FakeWorkArea : public WorkArea::Source
{
public:
    QRect visibleFrame(const QScreen *screen) override { return frames.value(screen->name()); }
    // Sets a screen's frame and says so, as a panel that came would.
    void set(const QScreen *screen, const QRect &frame)
    {
        frames.insert(screen->name(), frame);
        if (onChange)
            onChange();
    }
    QHash<QString, QRect> frames;
};
