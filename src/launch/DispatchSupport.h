#pragma once
#include "platform/RunningApp.h"

#include <QString>

class CaptureSession;

#include <exception>
#include <optional>

namespace DispatchSupport {
// Seconds on a monotonic clock.
double mediaTime();
// The application the user was in: the one in front now, or the last other one while Quillet
// itself is in front; nothing when there is none. Its name and icon are made ready for the canvas
// on the next turn of the event loop.
std::optional<RunningApp> frontmostApp();
// The text of a failed freeze for the alert and the log.
QString describe(const std::exception_ptr &error);
// Builds the canvas's toolbar and command sidebar once, off screen, and draws them: the fonts, the
// widget styles and the toolbar's symbols a canvas needs are then ready before the first one
// opens (they took about 40 ms of its first opening). The names and icons of the application
// Ctrl+Return sends to and of the one in front are made ready too.
void warmCanvasChrome();
// Lays out and draws the overlay's pointer label once, off screen: its digits' font would be
// loaded by the first capture's overlay otherwise (about 2 ms of its showing, and its glyphs
// 1-2 ms of its first frame).
void warmPointerLabel();
// Handles the toolkit's events other than the user's input until every overlay the session shows
// has drawn a frame (for a tenth of a second at most: an overlay the X server does not expose,
// covered by other windows, draws none).
void drawFirstFrames(const CaptureSession *session);
} // namespace DispatchSupport
