#pragma once
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

// The steps from the release of the selection drag to the canvas's first frame on screen, each
// with the milliseconds since the release, written as one line of the activity log once the first
// frame has been handed to the X server ("canvas open: window 3.1, controller 9.0, ...").
namespace OverlayOpenSteps {
// Starts timing (at the release); a timing already running starts again.
void start();
// Notes that a step ended now; nothing while no timing runs.
void mark(const char *step);
// Whether a timing runs.
bool running();
// Notes the last step, writes the line and stops timing.
void finish(const char *step);
} // namespace OverlayOpenSteps
